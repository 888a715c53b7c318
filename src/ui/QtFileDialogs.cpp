#include "ui/QtFileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

namespace {

// The QPointer turns null by itself when the dialog is deleted, so shownDialog() has no dangling
// pointer to return.
QPointer<QFileDialog> &lastShown()
{
    static QPointer<QFileDialog> dialog;
    return dialog;
}

// A hidden window also gives null, which leaves the dialog without a parent and sends show() down
// its application-modal branch.
QWidget *hostWindow(QWidget *view)
{
    if (!view)
        return nullptr;
    QWidget *window = view->window();
    return window && window->isVisible() ? window : nullptr;
}

// A save dialog that gives a typed name its file type's suffix before it accepts, so that the
// question about replacing an existing file is about the file that will be written.
class SaveDialog : public QFileDialog
{
public:
    SaveDialog(QWidget *parent, const QString &title, FileDialogs::FileType type)
        : QFileDialog(parent, title), m_type(std::move(type))
    {
    }

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (files.size() == 1 && !QFileInfo(files.first()).isDir()) {
            const QString named = FileDialogs::withSuffix(files.first(), m_type);
            if (named != files.first())
                selectFile(named);
        }
        QFileDialog::accept();
    }

private:
    FileDialogs::FileType m_type;
};

} // namespace

QFileDialog *QtFileDialogs::make(QWidget *view, const QString &title, const FileType &type, bool save)
{
    QFileDialog *dialog = nullptr;
    if (save)
        dialog = new SaveDialog(hostWindow(view), title, type);
    else
        dialog = new QFileDialog(hostWindow(view), title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setNameFilter(type.description + QStringLiteral(" (*.") + type.suffix + u')');
    dialog->setDefaultSuffix(type.suffix);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    dialog->setDirectory(QDir(documents).exists() ? documents : QDir::homePath());
    return dialog;
}

void QtFileDialogs::show(QFileDialog *dialog, std::function<QString(const QString &)> named, Completion done)
{
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, named = std::move(named), done = std::move(done)](int result) {
        const QStringList files = dialog->selectedFiles();
        if (!done)
            return;
        if (result == QDialog::Accepted && !files.isEmpty() && !files.first().isEmpty())
            done(named(files.first()));
        else
            done(std::nullopt);
    });
    lastShown() = dialog;
    if (dialog->parentWidget()) {
        dialog->open(); // window-modal on the parent's window
    } else {
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
    }
}

void QtFileDialogs::save(QWidget *view, const QString &title, const QString &proposedName, const FileType &type,
                         Completion done)
{
    QFileDialog *dialog = make(view, title, type, true);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(proposedName);
    // A platform dialog may return a name without the suffix; Qt's own has added it before asking
    // about replacing a file.
    show(dialog, [type](const QString &path) { return withSuffix(path, type); }, std::move(done));
}

void QtFileDialogs::open(QWidget *view, const QString &title, const FileType &type, Completion done)
{
    QFileDialog *dialog = make(view, title, type, false);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    show(dialog, [](const QString &path) { return path; }, std::move(done));
}

QFileDialog *QtFileDialogs::shownDialog()
{
    QFileDialog *dialog = lastShown();
    return dialog && dialog->isVisible() ? dialog : nullptr;
}
