#include "generation/ModelService.h"

#include "generation/ModelEventParser.h"
#include "generation/SseLineReader.h"
#include "model/VeltoError.h"
#include "model/PlatformError.h"
#include "model/TextRules.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QPointer>
#include <coroutine>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 readChunkBytes = 64 * 1024;
const QString connectionLostMessage = u"与模型的连接已断开，可以继续生成。"_s;

bool isLoopbackHost(const QString &host)
{
    if (host.compare("localhost"_L1, Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The proxy of each request: none for a loopback host, whose plain HTTP must stay on this machine;
// otherwise the configured proxy, or the system's settings (the proxy environment variables)
// looked up per request.
class RequestProxyFactory final : public QNetworkProxyFactory
{
public:
    explicit RequestProxyFactory(std::optional<QNetworkProxy> fixed) : m_fixed(std::move(fixed)) {}

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        if (isLoopbackHost(query.url().host()) || isLoopbackHost(query.peerHostName()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        if (m_fixed)
            return {*m_fixed};
        return QNetworkProxyFactory::systemProxyForQuery(query);
    }

private:
    std::optional<QNetworkProxy> m_fixed;
};

// Accepts no cookie and offers none.
class NoCookieJar final : public QNetworkCookieJar
{
public:
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// Lets the coroutine wait for news of its reply (headers, bytes, the end, or destruction). The
// coroutine is resumed from the event loop, never inside the reply's signal; events that come
// while nothing waits are picked up by the state checks before the next wait.
class ReplyWaiter
{
public:
    explicit ReplyWaiter(QNetworkReply *reply) : m_reply(reply)
    {
        const auto wake = [this] { resumeLater(); };
        m_connections = {QObject::connect(reply, &QNetworkReply::metaDataChanged, wake),
                         QObject::connect(reply, &QNetworkReply::readyRead, wake),
                         QObject::connect(reply, &QNetworkReply::finished, wake),
                         QObject::connect(reply, &QObject::destroyed, wake)};
    }
    ~ReplyWaiter()
    {
        for (const auto &c : std::as_const(m_connections))
            QObject::disconnect(c);
    }
    ReplyWaiter(const ReplyWaiter &) = delete;
    ReplyWaiter &operator=(const ReplyWaiter &) = delete;

    struct Awaiter
    {
        ReplyWaiter *waiter;
        bool await_ready() const noexcept { return waiter->m_reply.isNull() || waiter->m_reply->isFinished(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { waiter->m_waiting = handle; }
        void await_resume() const noexcept {}
    };
    Awaiter next() { return Awaiter{this}; }

private:
    void resumeLater()
    {
        if (!m_waiting)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle = std::exchange(m_waiting, {})] { handle.resume(); },
            Qt::QueuedConnection);
    }

    QPointer<QNetworkReply> m_reply;
    std::coroutine_handle<> m_waiting;
    QList<QMetaObject::Connection> m_connections;
};

// Ends a call's network activity on every exit: aborts the reply and releases the manager.
struct CallScope
{
    CancelToken cancel;
    int cancelId = 0;
    QPointer<QNetworkAccessManager> manager;
    QPointer<QNetworkReply> reply;

    ~CallScope()
    {
        cancel.removeOnCancel(cancelId);
        if (QNetworkReply *r = reply.data()) {
            r->disconnect();
            r->abort();
            r->deleteLater();
        }
        if (QNetworkAccessManager *m = manager.data())
            m->deleteLater();
    }
};

// With a status received, Qt also reports HTTP failures as errors; only these end the transfer itself.
bool isTransportError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return (code >= 1 && code <= 99) || error == QNetworkReply::ProtocolFailure;
}

[[noreturn]] void throwTransportError(QNetworkReply *reply)
{
    // A transfer timeout ends like an abort; cancellation is decided by the token alone.
    if (reply->error() == QNetworkReply::OperationCanceledError)
        throw PlatformError(u"模型服务响应超时，请检查网络后重试。"_s);
    throw PlatformError(reply->errorString());
}

QString httpErrorMessage(int status, const QByteArray &body)
{
    QString detail;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue error = document.object().value("error"_L1);
    const QJsonValue message = error.toObject().value("message"_L1);
    if (document.isObject() && error.isObject() && message.isString() && !message.toString().trimmed().isEmpty())
        detail = TextRules::characterPrefix(message.toString(), ModelService::maxErrorDetailGraphemes);
    const QString head = u"模型服务返回 HTTP "_s + QString::number(status);
    if (detail.isEmpty())
        return head + u"。"_s;
    return head + u"："_s + detail;
}

} // namespace

ModelService::ModelService(ModelServiceConfiguration configuration_) : configuration(std::move(configuration_)) {}

QCoro::Task<void> ModelService::stream(ModelRequest request, std::function<void(const QString &)> onText,
                                       CancelToken cancel)
{
    cancel.throwIfCancelled();

    CallScope scope{cancel, 0, new QNetworkAccessManager, nullptr};
    scope.manager->setCookieJar(new NoCookieJar);
    scope.manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    scope.manager->setProxyFactory(new RequestProxyFactory(configuration.proxy));

    QNetworkRequest urlRequest = request.urlRequest;
    urlRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    urlRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    urlRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    urlRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    urlRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    QNetworkReply *reply = scope.manager->post(urlRequest, request.body);
    scope.reply = reply;
    reply->setReadBufferSize(readChunkBytes);
    scope.cancelId = cancel.onCancel([guarded = QPointer<QNetworkReply>(reply)] {
        if (QNetworkReply *r = guarded.data())
            r->abort();
    });
    ReplyWaiter waiter(reply);
    const auto gone = [&scope] { return scope.reply.isNull(); };

    // The status line.
    while (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() && !reply->isFinished()) {
        co_await waiter.next();
        cancel.throwIfCancelled();
        if (gone())
            throw CancelledError();
    }
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid()) {
        if (reply->error() != QNetworkReply::NoError)
            throwTransportError(reply);
        throw VeltoError(u"模型服务未返回 HTTP 响应。"_s);
    }
    const int status = statusValue.toInt();

    // An HTTP failure: a bounded look at the body for the server's message.
    if (status < 200 || status > 299) {
        QByteArray body;
        while (body.size() < maxErrorBodyBytes) {
            if (reply->bytesAvailable() > 0) {
                body += reply->read(maxErrorBodyBytes - body.size());
                continue;
            }
            if (reply->isFinished()) {
                if (isTransportError(reply->error()))
                    throwTransportError(reply);
                break;
            }
            co_await waiter.next();
            cancel.throwIfCancelled();
            if (gone())
                throw CancelledError();
        }
        throw VeltoError(httpErrorMessage(status, body));
    }

    // The event stream, line by line; each piece is delivered before the next line is read.
    ModelEventParser parser(request.format);
    SseLineReader reader;
    QByteArrayView line;
    for (;;) {
        cancel.throwIfCancelled();
        const bool ended = reply->isFinished() && reply->bytesAvailable() == 0;
        const bool broken = ended && reply->error() != QNetworkReply::NoError;
        // Complete lines that came before a broken connection still count; its cut-off rest does not.
        while (reader.nextLine(line, ended && !broken)) {
            cancel.throwIfCancelled();
            const ModelEventParser::Event event = parser.parseLine(line);
            if (!event.piece.isEmpty()) {
                onText(event.piece);
                cancel.throwIfCancelled();
            }
            switch (event.end) {
            case ModelEventParser::Event::End::none: break;
            case ModelEventParser::Event::End::complete: co_return;
            case ModelEventParser::Event::End::failed: throw VeltoError(event.failure);
            }
        }
        cancel.throwIfCancelled();
        if (reader.overflowed())
            throw VeltoError(ModelEventParser::invalidDataMessage);
        // The server closing the connection inside the answer is the answer running out, like the
        // end of the body without a terminal event; other transport failures keep their own texts.
        if (broken && reply->error() != QNetworkReply::RemoteHostClosedError)
            throwTransportError(reply);
        if (ended)
            throw VeltoError(connectionLostMessage);
        if (reply->bytesAvailable() > 0) {
            reader.append(reply->read(readChunkBytes));
            continue;
        }
        co_await waiter.next();
        cancel.throwIfCancelled();
        if (gone())
            throw CancelledError();
    }
}
