/*
 * Gives each accepted socket its own connection object, which collects bytes until a whole request
 * is there, records it on the server, asks the server for a scripted response and plays that
 * response step by step. Responses are plain data built beforehand; the connection turns them into
 * bytes, adding the framing header and the ending. A connection plays one response at a time, and
 * later bytes wait in its buffer until that response completes. Reads and pauses depend on the
 * event loop, so a test has to keep it running, for example through the wait methods.
 */
#include "support/LoopbackHttpServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

// --- Request ---------------------------------------------------------------------------------

QString LoopbackHttpServer::Request::path() const
{
    // The query is cut off before decoding, so an encoded "%3F" stays in the path: "/a%20b%3F?x=1"
    // gives "/a b?".
    const qsizetype query = target.indexOf('?');
    return QUrl::fromPercentEncoding(query < 0 ? target : target.left(query));
}

bool LoopbackHttpServer::Request::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray LoopbackHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    // A missing header looks the same as an empty one here; hasHeader tells them apart.
    return {};
}

// --- Response --------------------------------------------------------------------------------

LoopbackHttpServer::Response::Response(int status, QByteArray reason) : m_status(status), m_reason(std::move(reason))
{
}

LoopbackHttpServer::Response LoopbackHttpServer::Response::redirect(int status, const QByteArray &location)
{
    return Response(status).header("Location", location).header("Content-Type", "text/plain").write("moved");
}

LoopbackHttpServer::Response LoopbackHttpServer::Response::silent()
{
    Response r;
    // nextRequest checks this flag before it writes anything, so headers and steps added to a
    // silent response have no effect.
    r.m_silent = true;
    return r;
}

LoopbackHttpServer::Response &LoopbackHttpServer::Response::header(const QByteArray &name, const QByteArray &value)
{
    m_headers.append({name, value});
    return *this;
}

LoopbackHttpServer::Response &LoopbackHttpServer::Response::write(const QByteArray &bytes)
{
    m_steps.append({bytes, -1});
    return *this;
}

LoopbackHttpServer::Response &LoopbackHttpServer::Response::pause(int ms)
{
    // A pause below 0 would be taken for a write, since -1 marks a write step; pause(-5) becomes a
    // wait of 0 ms.
    m_steps.append({{}, qMax(ms, 0)});
    return *this;
}

LoopbackHttpServer::Response &LoopbackHttpServer::Response::chunked()
{
    m_framing = Framing::chunked;
    return *this;
}

LoopbackHttpServer::Response &LoopbackHttpServer::Response::closeDelimited()
{
    // There is one framing value, so the last call to chunked or closeDelimited wins. The ending
    // set by abortAtEnd and stallAtEnd works the same way.
    m_framing = Framing::closeDelimited;
    return *this;
}

LoopbackHttpServer::Response &LoopbackHttpServer::Response::abortAtEnd()
{
    m_end = End::abort;
    return *this;
}

LoopbackHttpServer::Response &LoopbackHttpServer::Response::stallAtEnd()
{
    m_end = End::stall;
    return *this;
}

// --- Connection ------------------------------------------------------------------------------

static QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // Used when the script gives no reason either: an unlisted 418 goes out as "418 Status".
    default: return "Status";
    }
}

// One accepted socket: parses requests and plays their scripted responses one after another.
class LoopbackConnection : public QObject
{
public:
    // Being a child of the socket, the object needs no other owner and is deleted together with
    // it.
    LoopbackConnection(LoopbackHttpServer *server, QTcpSocket *socket)
        : QObject(socket), m_server(server), m_socket(socket)
    {
        connect(socket, &QTcpSocket::readyRead, this, [this] { readMore(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { closed(); });
    }

private:
    void readMore()
    {
        m_buffer += m_socket->readAll();
        // While a response is playing, bytes only pile up and finishResponse looks at them later.
        // A silent or stalled response leaves m_busy set, so nothing more is parsed on that
        // connection.
        if (!m_busy)
            nextRequest();
    }

    void nextRequest()
    {
        // A request may arrive in several reads. Until it is complete nothing is taken from the
        // buffer, and the next read starts parsing again from the front.
        const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        LoopbackHttpServer::Request request;
        // Splitting at the line feed leaves a carriage return on each line, which the trimming
        // below removes. A short start line yields an empty method or target through value().
        const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        request.method = start.value(0);
        request.target = start.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon <= 0)
                continue;
            request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
        }
        // No Content-Length, or one that is not a number, reads as 0 and means no body. With the
        // head ending at 100 and a length of 20, the request is complete at 124 bytes.
        length = request.header("Content-Length").toLongLong();
        if (m_buffer.size() < headEnd + 4 + length)
            return;
        request.body = m_buffer.mid(headEnd + 4, length);
        // Only this request's bytes go; the start of a following one stays at the front of the
        // buffer.
        m_buffer.remove(0, headEnd + 4 + length);
        m_closeAfter = request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;

        // Recorded before the response is chosen, so a handler already finds the current request
        // in requests() and hits().
        m_server->m_requests.append(request);
        m_response = m_server->respond(request);
        // Set before the signal: a slot that spins the event loop could otherwise let readMore
        // start the next request before this one is answered.
        m_busy = true;
        Q_EMIT m_server->requestReceived();
        if (m_response.m_silent)
            return;
        sendHead();
        m_step = 0;
        playSteps();
    }

    void sendHead()
    {
        using Framing = LoopbackHttpServer::Response::Framing;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(m_response.m_status) + ' '
                          + (m_response.m_reason.isEmpty() ? reasonPhrase(m_response.m_status) : m_response.m_reason)
                          + "\r\n";
        for (const auto &h : m_response.m_headers)
            head += h.first + ": " + h.second + "\r\n";
        switch (m_response.m_framing) {
        case Framing::length: {
            qsizetype total = 0;
            // Pause steps hold no bytes and add 0. Writes of 5 and 7 bytes announce 12, or 13 when
            // the response aborts.
            for (const auto &step : m_response.m_steps)
                total += step.bytes.size();
            // An aborted response promises one byte more than it sends.
            if (m_response.m_end == LoopbackHttpServer::Response::End::abort)
                ++total;
            head += "Content-Length: " + QByteArray::number(total) + "\r\n";
            break;
        }
        case Framing::chunked: head += "Transfer-Encoding: chunked\r\n"; break;
        case Framing::closeDelimited: head += "Connection: close\r\n"; break;
        }
        m_socket->write(head + "\r\n");
    }

    void playSteps()
    {
        using Framing = LoopbackHttpServer::Response::Framing;
        while (m_step < m_response.m_steps.size()) {
            // The index moves on before the step is played, so after a pause the timer continues
            // with the step that follows it.
            const auto &step = m_response.m_steps[m_step++];
            if (step.pauseMs >= 0) {
                // With this object as the timer's context, a pause still pending when the
                // connection is deleted never fires.
                QTimer::singleShot(step.pauseMs, this, [this] { playSteps(); });
                return;
            }
            if (m_response.m_framing == Framing::chunked) {
                // A chunk of size 0 would end the body early, so empty writes are skipped. Sizes
                // are hexadecimal: 26 bytes are announced as "1a".
                if (!step.bytes.isEmpty())
                    m_socket->write(QByteArray::number(step.bytes.size(), 16) + "\r\n" + step.bytes + "\r\n");
            } else {
                m_socket->write(step.bytes);
            }
        }
        finishResponse();
    }

    void finishResponse()
    {
        using End = LoopbackHttpServer::Response::End;
        using Framing = LoopbackHttpServer::Response::Framing;
        switch (m_response.m_end) {
        // m_busy stays true and the socket stays open, so the client is left waiting for the rest.
        case End::stall: return;
        case End::abort:
            // Cut inside the body: a chunk is announced and never sent. (A close between chunks is
            // not reliably an error for every client.) What was written still goes out first.
            if (m_response.m_framing == Framing::chunked)
                m_socket->write("ff\r\n");
            m_socket->disconnectFromHost();
            return;
        case End::complete: break;
        }
        if (m_response.m_framing == Framing::chunked)
            m_socket->write("0\r\n\r\n");
        // A body without a length ends only when the connection closes, so closeDelimited closes
        // even if the client wanted to keep it alive.
        if (m_closeAfter || m_response.m_framing == Framing::closeDelimited) {
            m_socket->disconnectFromHost();
            return;
        }
        m_busy = false;
        // A request that arrived whole during the playback may bring no further readyRead, so the
        // buffer has to be checked here.
        nextRequest();
    }

    void closed()
    {
        // Keeps the counters right if the signal comes again: each connection leaves the open
        // count and joins the closed count once.
        if (m_done)
            return;
        m_done = true;
        --m_server->m_open;
        ++m_server->m_closed;
        Q_EMIT m_server->connectionClosed();
        // This also deletes the connection object, the socket's child. It is deferred because the
        // socket is still emitting the signal that led here.
        m_socket->deleteLater();
    }

    LoopbackHttpServer *m_server;
    QTcpSocket *m_socket;
    QByteArray m_buffer;
    LoopbackHttpServer::Response m_response;
    qsizetype m_step = 0;
    bool m_busy = false;
    bool m_closeAfter = false;
    bool m_done = false;
};

// --- Server ----------------------------------------------------------------------------------

LoopbackHttpServer::LoopbackHttpServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("loopback server cannot listen: %s", qPrintable(m_server->errorString()));
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal may stand for several waiting sockets, so the queue is emptied.
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            ++m_open;
            new LoopbackConnection(this, socket);
        }
    });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Sockets are children of the server; drop them without emitting into a half-destroyed object.
    m_server->close();
    // This removes signal connections and does not close the network link. The sockets are deleted
    // after this class's members are gone, and closed() must not reach the counters then.
    for (QTcpSocket *socket : m_server->findChildren<QTcpSocket *>())
        socket->disconnect();
}

quint16 LoopbackHttpServer::port() const { return m_server->serverPort(); }

QUrl LoopbackHttpServer::url(const QString &path) const
{
    return QUrl(u"http://127.0.0.1:"_s + QString::number(port()) + path);
}

void LoopbackHttpServer::route(const QString &path, Response response)
{
    // Routing a path again replaces its response, so a test can change the script between
    // requests.
    for (auto &r : m_routes)
        if (r.first == path) {
            r.second = std::move(response);
            return;
        }
    m_routes.append({path, std::move(response)});
}

void LoopbackHttpServer::setHandler(Handler handler) { m_handler = std::move(handler); }

LoopbackHttpServer::Response LoopbackHttpServer::respond(const Request &request)
{
    // A handler decides for every path; the routes are not tried after it.
    if (m_handler)
        return m_handler(request);
    // Routes are compared with the decoded path without its query, so they must be registered in
    // that form.
    const QString path = request.path();
    for (const auto &r : m_routes)
        if (r.first == path)
            return r.second;
    return Response(404);
}

QList<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const { return m_requests; }

int LoopbackHttpServer::hits(const QString &path) const
{
    int n = 0;
    for (const auto &r : m_requests)
        n += r.path() == path ? 1 : 0;
    return n;
}

int LoopbackHttpServer::openConnections() const { return m_open; }
int LoopbackHttpServer::closedConnections() const { return m_closed; }

bool LoopbackHttpServer::waitForRequests(int count, int timeoutMs)
{
    // Counts from the server's construction, not from this call: after one request, waiting for
    // another takes a count of 2.
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, timeoutMs);
}

bool LoopbackHttpServer::waitForClosedConnections(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_closed >= count; }, timeoutMs);
}
