/*
 * Runs a local HTTP stub server and a real QNetworkAccessManager in one process and checks what
 * the client observes against what the server recorded. Most cases script a Response, register it
 * for a path, fetch it through the blocking get() helper, then compare status, error and body with
 * the server's hit counts, request log or closed connections. Cases that need a custom header or a
 * transfer timeout build the request themselves. Each case creates its own server and network
 * manager, so counts and kept-alive connections start from zero.
 */
#include "support/LoopbackHttpServer.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using Response = LoopbackHttpServer::Response;

// The stub is shared by several test suites; these cases pin down what they rely on.
class TestLoopbackServer : public QObject
{
    Q_OBJECT

    struct Result
    {
        int status = 0;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QByteArray body;
        // Counts readyRead signals rather than bytes, so a test can tell a body delivered in
        // pieces from one delivered at once.
        int readyReads = 0;
    };

    // Turns the asynchronous request into a blocking call by spinning the event loop until
    // finished arrives. A null post, the default, sends a GET; a non-null array sends a POST, even
    // when it is empty.
    Result get(QNetworkAccessManager &nam, const QUrl &url, const QByteArray &post = {})
    {
        QNetworkRequest request(url);
        // Keeps a 302 visible to the caller; if redirects were followed, redirectTargetIsCounted
        // would see the target's status and a hit on it.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"text/plain"_s);
        QNetworkReply *reply = post.isNull() ? nam.get(request) : nam.post(request, post);
        Result result;
        connect(reply, &QNetworkReply::readyRead, this, [&] {
            ++result.readyReads;
            result.body += reply->readAll();
        });
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!finished.wait(5000))
            qFatal("request did not finish");
        // Collects bytes still buffered at the end; they join the body without raising readyReads.
        result.body += reply->readAll();
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.error = reply->error();
        reply->deleteLater();
        return result;
    }

private Q_SLOTS:
    // A system-wide proxy could otherwise intercept the loopback requests.
    void initTestCase() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }

    void routesRecordsAndKeepsAlive()
    {
        LoopbackHttpServer server;
        server.route(u"/a"_s, Response(201).header("X-Test", "yes").write("hello"));
        QNetworkAccessManager nam;
        // The route is registered as "/a", so this also checks that the query is ignored for
        // matching and hit counting, while the recorded target keeps "/a?x=1".
        Result a = get(nam, server.url(u"/a?x=1"_s), "payload");
        QCOMPARE(a.status, 201);
        QCOMPARE(a.body, "hello");
        // No route exists for this path: the client gets a 404, yet the request is still counted
        // and recorded.
        Result missing = get(nam, server.url(u"/b"_s));
        QCOMPARE(missing.status, 404);
        QCOMPARE(server.hits(u"/a"_s), 1);
        QCOMPARE(server.hits(u"/b"_s), 1);
        const auto requests = server.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].method, "POST");
        QCOMPARE(requests[0].target, "/a?x=1");
        QCOMPARE(requests[0].body, "payload");
        QVERIFY(requests[0].hasHeader("content-length"));
        // Both requests went over one kept-alive connection.
        QCOMPARE(server.openConnections(), 1);
    }

    void chunksArriveSeparatelyAfterPauses()
    {
        LoopbackHttpServer server;
        server.route(u"/s"_s, Response().chunked().write("one").pause(80).write("two").pause(80).write("three"));
        QNetworkAccessManager nam;
        Result r = get(nam, server.url(u"/s"_s));
        QCOMPARE(r.error, QNetworkReply::NoError);
        QCOMPARE(r.body, "onetwothree");
        // A lower bound, since one write may reach the client in several reads; the 80 ms pauses
        // keep the three writes from merging into fewer.
        QVERIFY(r.readyReads >= 3);
    }

    void endings_data()
    {
        QTest::addColumn<Response>("response");
        QTest::addColumn<int>("error");
        QTest::addColumn<QByteArray>("body");
        // Here closing the connection is the regular end of the body, so no error is expected.
        QTest::newRow("close-delimited") << Response().closeDelimited().write("ab").write("cd")
                                         << int(QNetworkReply::NoError) << "abcd"_ba;
        // The pause lets "ab" reach the client before the connection is dropped, so the body can
        // be checked along with the error.
        QTest::newRow("abort chunked") << Response().chunked().write("ab").pause(30).abortAtEnd()
                                       << int(QNetworkReply::RemoteHostClosedError) << "ab"_ba;
        QTest::newRow("abort with length") << Response().write("ab").pause(30).write("cd").abortAtEnd()
                                           << int(QNetworkReply::RemoteHostClosedError) << "abcd"_ba;
    }

    void endings()
    {
        QFETCH(Response, response);
        QFETCH(int, error);
        QFETCH(QByteArray, body);
        LoopbackHttpServer server;
        server.route(u"/e"_s, response);
        QNetworkAccessManager nam;
        Result r = get(nam, server.url(u"/e"_s));
        QCOMPARE(int(r.error), error);
        QCOMPARE(r.body, body);
        QVERIFY(server.waitForClosedConnections(1));
    }

    void redirectTargetIsCounted()
    {
        LoopbackHttpServer server;
        server.route(u"/from"_s, Response::redirect(302, server.url(u"/to"_s).toEncoded()));
        server.route(u"/to"_s, Response().write("target"));
        QNetworkAccessManager nam;
        Result r = get(nam, server.url(u"/from"_s));
        QCOMPARE(r.status, 302);
        // The client stopped at the 302, so the target is counted only after the explicit request
        // below.
        QCOMPARE(server.hits(u"/to"_s), 0);
        QCOMPARE(get(nam, server.url(u"/to"_s)).body, "target");
        QCOMPARE(server.hits(u"/to"_s), 1);
    }

    void stallKeepsConnectionUntilClientGivesUp()
    {
        LoopbackHttpServer server;
        server.route(u"/stall"_s, Response().chunked().write("x").stallAtEnd());
        server.route(u"/silent"_s, Response::silent());
        QNetworkAccessManager nam;
        for (const QString &path : {u"/stall"_s, u"/silent"_s}) {
            QNetworkRequest request(server.url(path));
            // The timeout lies between the two waits: at 150 ms the reply must still be pending,
            // and after about 300 ms without data the client cancels it.
            request.setTransferTimeout(300);
            QNetworkReply *reply = nam.get(request);
            QSignalSpy finished(reply, &QNetworkReply::finished);
            QVERIFY(!finished.wait(150));
            QVERIFY(finished.wait(3000));
            QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
            delete reply;
        }
        // One connection for each path: cancelling an unfinished HTTP/1.1 reply closes its
        // connection instead of returning it for reuse.
        QVERIFY(server.waitForClosedConnections(2));
    }

    void handlerSeesEachRequest()
    {
        LoopbackHttpServer server;
        server.setHandler([](const LoopbackHttpServer::Request &request) {
            // The body is built from the incoming header, which a fixed route could not do, so a
            // match proves the handler received this request.
            return Response(200).write(request.header("X-Echo"));
        });
        QNetworkAccessManager nam;
        QNetworkRequest request(server.url(u"/any"_s));
        request.setRawHeader("X-Echo", "value 1");
        QNetworkReply *reply = nam.get(request);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(5000));
        QCOMPARE(reply->readAll(), "value 1");
        delete reply;
    }
};

QTEST_GUILESS_MAIN(TestLoopbackServer)
#include "test_loopback_server.moc"
