#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// One GET of an icon from the icon service, shared by every lookup that asks for the same address
// while it runs. The body is kept only when it stays within the size ceiling; a larger answer is
// cut off as soon as it is known. The transfer is aborted when the last waiting lookup leaves.
class IconFetch : public QObject
{
    Q_OBJECT

public:
    struct Result
    {
        bool finished = false;
        bool transferred = false; // completed without a network error and within the ceiling
        int status = 0;
        QByteArray body;
    };

    // The running fetch of the address, or a new one; counts the caller as a waiter. Every caller
    // awaits done() (unless result() is already final) and then calls release().
    static IconFetch *join(QNetworkAccessManager *network, const QUrl &url, qsizetype maxBytes, int timeoutMs);

    std::shared_ptr<const Result> result() const { return m_result; }
    // The caller no longer needs the answer (it still waits for done() and then calls release()).
    void leave();
    // The caller has resumed after done(); the fetch is deleted once every caller has.
    void release();

Q_SIGNALS:
    // Emitted once, when the transfer has ended; result() is final then.
    void done();

private:
    IconFetch(QNetworkAccessManager *network, const QUrl &url, qsizetype maxBytes, int timeoutMs);
    void finish();

    QUrl m_url;
    QNetworkReply *m_reply;
    qsizetype m_maxBytes;
    int m_waiters = 0; // callers that still want the answer
    int m_joined = 0;  // callers that have not released the fetch
    bool m_oversized = false;
    std::shared_ptr<Result> m_result;
};
