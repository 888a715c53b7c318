/*
 * Puts up file dialogs without blocking the caller and hands the choice back through a completion.
 * save() and open() both get a dialog from make(), set its mode and pass it to show(), which
 * connects the completion before the dialog appears. From then on the dialog deletes itself on
 * closing, and only a guarded pointer to the latest one is kept.
 */
#include "ui/QtFileDialogs.h"

#include <QDir>
#include <QFileDialog>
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

} // namespace

QFileDialog *QtFileDialogs::make(QWidget *view, const QString &title, const FileType &type)
{
    auto *dialog = new QFileDialog(hostWindow(view), title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Description "Text" with suffix "txt" gives "Text (*.txt)", so the suffix has to come without
    // its dot.
    dialog->setNameFilter(type.description + QStringLiteral(" (*.") + type.suffix + u')');
    dialog->setDefaultSuffix(type.suffix);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    dialog->setDirectory(QDir(documents).exists() ? documents : QDir::homePath());
    return dialog;
}

void QtFileDialogs::show(QFileDialog *dialog, Completion done)
{
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const QStringList files = dialog->selectedFiles();
        if (!done)
            return;
        // A cancelled dialog still reaches the completion, with nullopt, so the caller can wind up
        // either way.
        if (result == QDialog::Accepted && !files.isEmpty() && !files.first().isEmpty())
            done(files.first());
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
    QFileDialog *dialog = make(view, title, type);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(proposedName);
    show(dialog, std::move(done));
}

void QtFileDialogs::open(QWidget *view, const QString &title, const FileType &type, Completion done)
{
    QFileDialog *dialog = make(view, title, type);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    show(dialog, std::move(done));
}

QFileDialog *QtFileDialogs::shownDialog()
{
    QFileDialog *dialog = lastShown();
    return dialog && dialog->isVisible() ? dialog : nullptr;
}
