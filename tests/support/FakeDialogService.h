#pragma once

#include "support/OpenRequests.h"
#include "ui/DialogService.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

// A DialogService for tests: records every request and installs itself while it lives. Each
// request waits until the test answers it, unless autoAnswer is set, in which case it is answered
// at once (confirmations with autoProceed).
class FakeDialogService : public DialogService
{
public:
    enum class Kind { Alert, Confirmation, Error, TextEdit, ImageFiles };

    struct Request
    {
        Kind kind = Kind::Alert;
        QPointer<QWidget> view;
        QString message;
        QStringList buttons; // in order; "好" for alerts
        std::function<void(bool)> reply;
        QString informative; // confirmations and text edits
        QString text;        // the text a text edit opened with
        std::function<void(std::optional<QString>)> edited; // text edits
        std::function<void(QStringList)> chosen;            // image files
        bool answered = false;
    };

    bool autoAnswer = false;
    bool autoProceed = false;
    QList<Request> requests;

    FakeDialogService() : m_installation(*this) {}

    void alert(QWidget *view, const QString &message, std::function<void()> done = {}) override
    {
        record(Kind::Alert, view, message, {QStringLiteral("好")}, [done](bool) {
            if (done)
                done();
        });
    }

    void confirm(QWidget *view, const QString &message, const QString &actionTitle,
                 std::function<void(bool proceed)> done) override
    {
        record(Kind::Confirmation, view, message, {QStringLiteral("取消"), actionTitle}, std::move(done));
    }

    void confirm(QWidget *view, const QString &message, const QString &informative, const QString &actionTitle,
                 std::function<void(bool proceed)> done) override
    {
        record(Kind::Confirmation, view, message, {QStringLiteral("取消"), actionTitle}, std::move(done), informative);
    }

    // Answered with the text unchanged (or cancelled with answer(false)) unless answerText() is used.
    void editText(QWidget *view, const TextEdit &request, std::function<void(std::optional<QString>)> done) override
    {
        Request entry = make(Kind::TextEdit, view, request.message, {request.acceptTitle, QStringLiteral("取消")});
        entry.informative = request.informative;
        entry.text = request.text;
        entry.edited = done;
        const QString text = request.text;
        entry.reply = [done, text](bool proceed) {
            if (done)
                done(proceed ? std::optional<QString>(text) : std::nullopt);
        };
        add(std::move(entry));
    }

    // Answered with `imagePaths` (answer(true)) or as cancelled (answer(false)) unless answerFiles() is used.
    QStringList imagePaths;
    void chooseImageFiles(QWidget *view, std::function<void(QStringList)> done) override
    {
        Request entry = make(Kind::ImageFiles, view, QString(), {QStringLiteral("附加")});
        entry.chosen = done;
        const QStringList paths = imagePaths;
        entry.reply = [done, paths](bool proceed) {
            if (done)
                done(proceed ? paths : QStringList());
        };
        add(std::move(entry));
    }

    // Answers the oldest open text edit with `text` (nothing: cancelled). False when none is open.
    bool answerText(const std::optional<QString> &text)
    {
        return OpenRequests::answerOldest(
            requests, [](const Request &r) { return r.kind == Kind::TextEdit; },
            [&](const Request &r) {
                if (r.edited)
                    r.edited(text);
            });
    }

    // Answers the oldest open image file choice with `paths`. False when none is open.
    bool answerFiles(const QStringList &paths)
    {
        return OpenRequests::answerOldest(
            requests, [](const Request &r) { return r.kind == Kind::ImageFiles; },
            [&](const Request &r) {
                if (r.chosen)
                    r.chosen(paths);
            });
    }

    // The open (unanswered) requests.
    qsizetype openCount() const { return OpenRequests::count(requests); }

    void alertErrorText(QWidget *view, const QString &description, std::function<void()> done = {}) override
    {
        record(Kind::Error, view, description, {QStringLiteral("好")}, [done](bool) {
            if (done)
                done();
        });
    }

    // The messages of all requests, in order.
    QStringList messages() const
    {
        QStringList list;
        for (const Request &request : requests)
            list.append(request.message);
        return list;
    }

    // Answers the oldest open request: `proceed` picks a confirmation's second button. False when
    // none is open.
    bool answer(bool proceed = false)
    {
        return OpenRequests::answerOldest(requests, [&](const Request &r) {
            if (r.reply)
                r.reply(proceed);
        });
    }

private:
    void record(Kind kind, QWidget *view, const QString &message, QStringList buttons, std::function<void(bool)> reply,
                const QString &informative = QString())
    {
        Request entry = make(kind, view, message, std::move(buttons));
        entry.reply = std::move(reply);
        entry.informative = informative;
        add(std::move(entry));
    }

    static Request make(Kind kind, QWidget *view, const QString &message, QStringList buttons)
    {
        Request entry;
        entry.kind = kind;
        entry.view = view;
        entry.message = message;
        entry.buttons = std::move(buttons);
        return entry;
    }

    void add(Request entry)
    {
        requests.append(std::move(entry));
        if (autoAnswer)
            answer(autoProceed);
    }

    DialogService::Installation m_installation;
};
