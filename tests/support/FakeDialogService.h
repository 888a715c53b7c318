#pragma once

#include "ui/DialogService.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

// A DialogService for tests: records every request and installs itself while it lives. Each
// request waits until the test answers it, unless autoAnswer is set, in which case it is answered
// at once (confirmations with autoProceed).
class FakeDialogService : public DialogService
{
public:
    enum class Kind { Alert, Confirmation, Error };

    struct Request
    {
        Kind kind;
        QPointer<QWidget> view;
        QString message;
        QStringList buttons; // in order; "好" for alerts
        std::function<void(bool)> reply;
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
        for (qsizetype i = 0; i < requests.size(); ++i) {
            if (requests[i].answered)
                continue;
            requests[i].answered = true;
            auto reply = requests[i].reply; // the reply may record further requests
            if (reply)
                reply(proceed);
            return true;
        }
        return false;
    }

private:
    void record(Kind kind, QWidget *view, const QString &message, QStringList buttons, std::function<void(bool)> reply)
    {
        requests.append({kind, view, message, std::move(buttons), std::move(reply)});
        if (autoAnswer)
            answer(autoProceed);
    }

    DialogService::Installation m_installation;
};
