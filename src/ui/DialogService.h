#pragma once

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

class QWidget;

// Alerts and confirmations shown without blocking: each call opens the dialog and returns at
// once; the completion runs later, when the user has answered. A dialog is window-modal on the
// window of the given view, or application-modal when there is no view or its window is not shown.
// Messages are plain text. Main thread only.
//
// Views reach the service through DialogService::current(); tests install a fake with
// DialogService::Installation.
class DialogService
{
public:
    virtual ~DialogService();

    // An alert whose text is `message`, with one default button ("好"). `done` (may be empty)
    // runs after it is dismissed.
    virtual void alert(QWidget *view, const QString &message, std::function<void()> done = {}) = 0;

    // A confirmation with the buttons "取消" (first) and `actionTitle` (second, for example "删除").
    // `done` runs once with true only when the second button was chosen; "取消", Escape and closing
    // the dialog give false.
    virtual void confirm(QWidget *view, const QString &message, const QString &actionTitle,
                         std::function<void(bool proceed)> done) = 0;

    // confirm() with a line of explanation (`informative`) under the message.
    virtual void confirm(QWidget *view, const QString &message, const QString &informative,
                         const QString &actionTitle, std::function<void(bool proceed)> done) = 0;

    // A dialog that edits a plain text before an action.
    struct TextEdit
    {
        QString message;     // the dialog's title line
        QString informative; // the explanation under it
        QString text;        // the text to edit
        QString acceptTitle; // the first button, the default one (the second is "取消")
    };
    // Opens a 360 × 120 plain-text editor holding request.text, focused at once. `done` runs once:
    // with the whole edited text when the first button was chosen, with nothing for "取消",
    // Escape or closing the dialog.
    virtual void editText(QWidget *view, const TextEdit &request,
                          std::function<void(std::optional<QString> text)> done) = 0;

    // A file dialog for choosing one or more existing image files, with the accept button
    // "附加". `done` runs once: with the chosen paths in the dialog's order, or empty when cancelled.
    virtual void chooseImageFiles(QWidget *view, std::function<void(QStringList paths)> done) = 0;

    // An alert for a failed operation whose text is the error's description.
    virtual void alertErrorText(QWidget *view, const QString &description, std::function<void()> done = {}) = 0;

    // alertErrorText() with ErrorText::describe() of the error.
    void alertError(QWidget *view, const std::exception &error, std::function<void()> done = {});
    void alertError(QWidget *view, std::exception_ptr error, std::function<void()> done = {});

    // The installed service, else the application's Qt dialogs.
    static DialogService &current();

    // Installs `service` as current() for the lifetime of this object and restores the previous
    // one afterwards. The service must outlive the installation.
    class Installation
    {
    public:
        explicit Installation(DialogService &service);
        ~Installation();
        Installation(const Installation &) = delete;
        Installation &operator=(const Installation &) = delete;

    private:
        DialogService *m_previous;
    };

protected:
    DialogService() = default;
    DialogService(const DialogService &) = default;
    DialogService &operator=(const DialogService &) = default;
};
