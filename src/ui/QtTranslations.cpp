#include "ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace QtTranslations {

bool install()
{
    static QPointer<QTranslator> installed;
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return false;
    if (installed)
        return true;
    // The catalogue is chosen by name, not by QLocale: the process may run in any locale.
    auto *translator = new QTranslator(application);
    if (!translator->load(u"qtbase_zh_CN"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    installed = translator;
    return true;
}

} // namespace QtTranslations
