#pragma once

#include "support/OpenRequests.h"
#include "ui/FileDialogs.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

// A FileDialogs for tests: records every request and installs itself while it lives. Each request
// waits until the test answers it with a path or a cancel.
class FakeFileDialogs : public FileDialogs
{
public:
    enum class Kind { Save, Open };

    struct Request
    {
        Kind kind;
        QPointer<QWidget> view;
        QString title;
        QString proposedName; // save only
        FileType type;
        Completion reply;
        bool answered = false;
    };

    QList<Request> requests;

    FakeFileDialogs() : m_installation(*this) {}

    void save(QWidget *view, const QString &title, const QString &proposedName, const FileType &type,
              Completion done) override
    {
        requests.append({Kind::Save, view, title, proposedName, type, std::move(done)});
    }

    void open(QWidget *view, const QString &title, const FileType &type, Completion done) override
    {
        requests.append({Kind::Open, view, title, QString(), type, std::move(done)});
    }

    // Requests not answered yet.
    qsizetype pending() const { return OpenRequests::count(requests); }

    // Answers the oldest open request with a path, or cancels it with none. False when none is open.
    bool answer(const std::optional<QString> &path)
    {
        return OpenRequests::answerOldest(requests, [&](const Request &r) {
            if (r.reply)
                r.reply(path);
        });
    }

private:
    FileDialogs::Installation m_installation;
};
