#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// What another Velto instance reads from a store file, through a real second process
// (velto_store_peer): the draft and the message texts of the first conversation with a title.
struct StorePeerView
{
    bool found = false;
    QString draft;
    QStringList messages;
    QString failure; // the peer's own failure, if any
};

inline StorePeerView seenByAnotherInstance(const QString &storePath, const QString &title)
{
    StorePeerView view;
    QProcess peer;
    peer.start(QStringLiteral(VELTO_TEST_BIN_DIR "/velto_store_peer"), {QStringLiteral("show"), storePath, title});
    if (!peer.waitForFinished(30000)) {
        view.failure = QStringLiteral("the peer did not finish");
        return view;
    }
    const QByteArray out = peer.readAllStandardOutput().trimmed();
    const QJsonDocument document = QJsonDocument::fromJson(out);
    if (!document.isObject()) {
        view.failure = QString::fromUtf8(out + peer.readAllStandardError());
        return view;
    }
    view.found = true;
    view.draft = document.object().value(QStringLiteral("draft")).toString();
    for (const QJsonValue &message : document.object().value(QStringLiteral("messages")).toArray())
        view.messages.append(message.toString());
    return view;
}
