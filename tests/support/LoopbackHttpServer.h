#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>

class QTcpServer;

// A scripted HTTP/1.1 server for tests, listening on 127.0.0.1 on a free port.
//
//   LoopbackHttpServer server;
//   server.route(u"/v1/chat/completions"_s,
//                LoopbackHttpServer::Response(200).header("Content-Type", "text/event-stream")
//                    .chunked().write("data: {...}\n\n").pause(50).write("data: [DONE]\n\n"));
//   ... request server.url(u"/v1/chat/completions"_s) ...
//   QCOMPARE(server.hits(u"/v1/chat/completions"_s), 1);
//
// Every request is recorded. Unrouted paths get an empty 404. Connections are kept alive unless the
// client asks otherwise or the response ends the connection.
class LoopbackHttpServer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QByteArray target; // as sent: path and query
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        QString path() const; // target without the query, percent-decoded
        bool hasHeader(const QByteArray &name) const; // case-insensitive name
        QByteArray header(const QByteArray &name) const; // first value, or empty
    };

    // A scripted response: a status line, headers, then body writes and pauses in order.
    class Response
    {
    public:
        explicit Response(int status = 200, QByteArray reason = {});
        static Response redirect(int status, const QByteArray &location);
        static Response silent(); // reads the request and never answers

        Response &header(const QByteArray &name, const QByteArray &value);
        Response &write(const QByteArray &bytes); // one write of body bytes
        Response &pause(int ms);                  // waits before the next step

        // Body framing, Content-Length by default (the sum of all writes).
        Response &chunked();        // Transfer-Encoding: chunked, one chunk per write
        Response &closeDelimited(); // no length; the server closes after the last write

        // How the response ends instead of completing normally.
        Response &abortAtEnd(); // after the last step, closes the connection inside the body
        Response &stallAtEnd(); // sends nothing more and keeps the connection open

    private:
        friend class LoopbackHttpServer;
        friend class LoopbackConnection;
        enum class Framing { length, chunked, closeDelimited };
        enum class End { complete, abort, stall };
        struct Step
        {
            QByteArray bytes;
            int pauseMs = -1; // >= 0: a pause
        };
        int m_status = 200;
        QByteArray m_reason;
        QList<QPair<QByteArray, QByteArray>> m_headers;
        QList<Step> m_steps;
        Framing m_framing = Framing::length;
        End m_end = End::complete;
        bool m_silent = false;
    };

    using Handler = std::function<Response(const Request &)>;

    explicit LoopbackHttpServer(QObject *parent = nullptr);
    ~LoopbackHttpServer() override;

    quint16 port() const;
    QUrl url(const QString &path = QStringLiteral("/")) const; // http://127.0.0.1:<port><path>

    void route(const QString &path, Response response); // answers every request to the path
    void setHandler(Handler handler);                   // consulted before the routes when set

    QList<Request> requests() const;
    int hits(const QString &path) const;
    int openConnections() const;
    int closedConnections() const;

    // Spin the event loop until the condition holds; false on timeout.
    bool waitForRequests(int count, int timeoutMs = 5000);
    bool waitForClosedConnections(int count, int timeoutMs = 5000);

Q_SIGNALS:
    void requestReceived();
    void connectionClosed();

private:
    friend class LoopbackConnection;
    Response respond(const Request &request);

    QTcpServer *m_server;
    QList<QPair<QString, Response>> m_routes;
    Handler m_handler;
    QList<Request> m_requests;
    int m_open = 0;
    int m_closed = 0;
};

Q_DECLARE_METATYPE(LoopbackHttpServer::Response)
