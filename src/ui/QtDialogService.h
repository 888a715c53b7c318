#pragma once

#include "ui/DialogService.h"

#include <QDialog>
#include <QMessageBox>

// DialogService on QMessageBox, QDialog and QFileDialog: opened with open() on the view's window
// (window-modal), or shown application-modally without a parent; deleted when closed.
class QtDialogService : public DialogService
{
public:
    void alert(QWidget *view, const QString &message, std::function<void()> done = {}) override;
    void confirm(QWidget *view, const QString &message, const QString &actionTitle,
                 std::function<void(bool proceed)> done) override;
    void alertErrorText(QWidget *view, const QString &description, std::function<void()> done = {}) override;
    void confirm(QWidget *view, const QString &message, const QString &informative, const QString &actionTitle,
                 std::function<void(bool proceed)> done) override;
    void editText(QWidget *view, const TextEdit &request, std::function<void(std::optional<QString> text)> done) override;
    void chooseImageFiles(QWidget *view, std::function<void(QStringList paths)> done) override;

    // The object names of the text editor dialog's parts, for finding them.
    static QString textEditorName() { return QStringLiteral("Velto.TextEditDialog.editor"); }

    // The window a dialog for `view` is modal on: the view's window when it is shown, else none.
    static QWidget *hostWindow(QWidget *view);

private:
    static QMessageBox *make(QWidget *view, const QString &message, QMessageBox::Icon icon);
    static void show(QDialog *box);
    static void alertWith(QWidget *view, const QString &message, QMessageBox::Icon icon, std::function<void()> done);
};
