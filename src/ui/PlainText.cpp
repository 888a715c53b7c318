#include "ui/PlainText.h"

#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace PlainText {

QString toolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return u"<p style='white-space:pre'>"_s + text.toHtmlEscaped() + u"</p>"_s;
}

QString menuTitle(const QString &text)
{
    QString out = text;
    out.replace(u'&', u"&&"_s);
    return out;
}

} // namespace PlainText
