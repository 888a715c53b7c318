/*
 * Shares one network GET among callers that ask for the same URL. join() counts each caller twice:
 * m_waiters falls in leave() and can abort the transfer, while m_joined falls in release() and
 * decides deletion. However the transfer ends, finish() fills the shared result and emits done().
 */
#include "ui/IconFetch.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace {

// A QPointer turns null when its fetch is destroyed, for example with the parent network manager,
// so join() then starts a new one.
QHash<QUrl, QPointer<IconFetch>> &running()
{
    static QHash<QUrl, QPointer<IconFetch>> fetches;
    return fetches;
}

} // namespace

IconFetch *IconFetch::join(QNetworkAccessManager *network, const QUrl &url, qsizetype maxBytes, int timeoutMs)
{
    // The first caller's size ceiling and timeout stay in force; those of callers who join later
    // are not used.
    IconFetch *fetch = running().value(url).data();
    if (!fetch) {
        fetch = new IconFetch(network, url, maxBytes, timeoutMs);
        running().insert(url, fetch);
    }
    ++fetch->m_waiters;
    ++fetch->m_joined;
    return fetch;
}

IconFetch::IconFetch(QNetworkAccessManager *network, const QUrl &url, qsizetype maxBytes, int timeoutMs)
    : QObject(network), m_url(url), m_maxBytes(maxBytes), m_result(std::make_shared<Result>())
{
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    m_reply = network->get(request);
    m_reply->setParent(this);
    auto tooLarge = [this](qint64 bytes) {
        if (bytes > m_maxBytes && !m_oversized) {
            // Set before abort(), which emits finished() synchronously, so that finish() already
            // sees the flag.
            m_oversized = true;
            m_reply->abort();
        }
    };
    // A declared length can end the transfer before the body arrives; the progress check covers
    // answers that declare none.
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this, tooLarge] {
        bool ok = false;
        const qlonglong length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok)
            tooLarge(length);
    });
    connect(m_reply, &QNetworkReply::downloadProgress, this, [tooLarge](qint64 received, qint64) { tooLarge(received); });
    connect(m_reply, &QNetworkReply::finished, this, &IconFetch::finish);
}

void IconFetch::release()
{
    if (--m_joined <= 0 && m_result->finished)
        deleteLater();
}

void IconFetch::leave()
{
    if (m_result->finished || m_waiters <= 0)
        return;
    if (--m_waiters == 0)
        m_reply->abort(); // finishes at once
}

void IconFetch::finish()
{
    if (m_result->finished)
        return;
    // Unregistered before done() is emitted, so a join() from then on starts a fresh transfer.
    if (running().value(m_url) == this)
        running().remove(m_url);
    m_result->finished = true;
    m_result->status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_result->transferred = !m_oversized && m_reply->error() == QNetworkReply::NoError;
    if (m_result->transferred)
        m_result->body = m_reply->readAll();
    m_reply->disconnect(this);
    // Waiters resume through queued calls on this object; the last one to release it deletes it.
    Q_EMIT done();
}
