#include "generation/ModelService.h"
#include "model/VeltoError.h"
#include "model/PlatformError.h"
#include "support/LoopbackHttpServer.h"
#include "support/ServerEvents.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using Response = LoopbackHttpServer::Response;
using Format = ModelRequest::WireFormat;

// Test data columns store their values in QVariant, which needs the enum known as a metatype. The
// macro has to stand at global scope, so it cannot move into the namespace below.
Q_DECLARE_METATYPE(ModelRequest::WireFormat)

namespace {

const QString chatPath = u"/v1/chat/completions"_s;

// Result of one call, filled from two sides: the text callback appends to pieces while the stream
// runs, and runStream writes the rest once it has ended.
struct Outcome
{
    QStringList pieces;
    QString kind; // "ok", "velto", "platform" or "cancelled"
    QString message;
    // Waiters poll this flag; kind and message are meaningful only after it is true.
    bool done = false;
};

// Turns the ways a stream can end into plain data, because an exception inside a coroutine would
// not reach the test function that started it. Request, token and callback are taken by value so
// that they live in the coroutine frame across suspension. The service and the outcome are raw
// pointers, so both must outlive the coroutine; callers drop the returned task and watch
// outcome->done instead.
QCoro::Task<void> runStream(ModelStreaming *service, ModelRequest request, CancelToken cancel, Outcome *outcome,
                            std::function<void(const QString &)> onText)
{
    try {
        co_await service->stream(std::move(request), std::move(onText), cancel);
        outcome->kind = u"ok"_s;
    } catch (const VeltoError &e) {
        outcome->kind = u"velto"_s;
        outcome->message = e.message;
    } catch (const PlatformError &e) {
        outcome->kind = u"platform"_s;
        outcome->message = e.description;
    } catch (const CancelledError &) {
        outcome->kind = u"cancelled"_s;
    }
    // Set last, so a waiter that sees it also sees the final kind and message. An exception of
    // another type would skip this line, and run would then abort after its wait.
    outcome->done = true;
}

// The default timeout of 10000 ms stays below the 15000 ms that run waits. A stalled stream
// therefore ends with the service's own timeout, which a test can inspect, before run gives up.
ModelRequest requestTo(const QUrl &url, Format format = Format::chatCompletions, int timeoutMs = 10000)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    request.setRawHeader("Accept", "text/event-stream");
    request.setRawHeader("Authorization", "Bearer test-key");
    request.setTransferTimeout(timeoutMs);
    // The body is the same for both formats; the format only tells the service how to read the
    // answer. requestGoesOutAsBuilt compares these exact bytes.
    return ModelRequest(request, R"({"model":"m","stream":true})"_ba, format);
}

using ServerEvents::chatStop;
using ServerEvents::completed;
using ServerEvents::eventStream;
// The events' texts go into the JSON as they stand: escapes and broken UTF-8 included.
constexpr auto chatPiece = &ServerEvents::rawChatPiece;
constexpr auto deltaEvent = &ServerEvents::rawDeltaEvent;

} // namespace

// Qt Test runs the private slots on one object, so the service member is shared by the tests that
// do not build their own client. State left over from one call would therefore be visible to the
// next.
class TestModelService : public QObject
{
    Q_OBJECT

    ModelService service{ModelServiceConfiguration{QNetworkProxy(QNetworkProxy::NoProxy)}};

    // Runs one stream to its end and returns what happened. The callback holds a reference to the
    // local outcome, which is valid because this function does not return before done is set; on a
    // timeout it aborts the whole program instead of returning while the coroutine still points at
    // the local.
    Outcome run(const ModelRequest &request, CancelToken cancel = {},
                std::function<void(Outcome &, const QString &)> onPiece = {})
    {
        Outcome outcome;
        auto onText = [&outcome, onPiece](const QString &piece) {
            // Recorded before onPiece runs, so a piece whose callback cancels the stream still
            // appears in the result.
            outcome.pieces.append(piece);
            if (onPiece)
                onPiece(outcome, piece);
        };
        runStream(&service, request, cancel, &outcome, onText);
        if (!QTest::qWaitFor([&] { return outcome.done; }, 15000))
            qFatal("stream did not end");
        return outcome;
    }

    // Sends the writes without pauses, so several may arrive in one read; lineSplitting adds
    // pauses where the boundaries matter. The server is local and has to stay alive until run
    // returns.
    Outcome runBody(Format format, const QList<QByteArray> &writes)
    {
        LoopbackHttpServer server;
        Response response = eventStream();
        for (const QByteArray &w : writes)
            response.write(w);
        server.route(chatPath, response);
        return run(requestTo(server.url(chatPath), format));
    }

private Q_SLOTS:
    // Each row gives the wire format, the body writes, the pieces expected in order, and the
    // expected end. Rows ending as "platform" leave the message empty, because events then only
    // asks for some text.
    void events_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<QList<QByteArray>>("writes");
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");

        // These four texts are compared exactly. noText is expected when an end signal comes
        // before any delivered text, lost when the body ends without a signal, invalid when the
        // payload is JSON but no object, and failed when an error carries no usable message.
        const QString noText = u"模型没有返回文字内容，请检查模型配置后重试。"_s;
        const QString lost = u"与模型的连接已断开，可以继续生成。"_s;
        const QString invalid = u"模型服务发送了无效的数据。"_s;
        const QString failed = u"模型请求失败。"_s;
        const auto chat = Format::chatCompletions;
        const auto resp = Format::responses;
        using L = QList<QByteArray>;

        QTest::newRow("chat pieces then stop")
            << chat << L{chatPiece("Hel"), chatPiece("lo"), chatStop} << QStringList{u"Hel"_s, u"lo"_s} << u"ok"_s << QString();
        // No space follows the colon and no blank line follows the data, so a data line has to
        // take effect by itself, without waiting for the end of an event block.
        QTest::newRow("chat pieces then DONE")
            << chat << L{chatPiece("a"), "data:[DONE]\n"} << QStringList{u"a"_s} << u"ok"_s << QString();
        QTest::newRow("DONE with spaces around")
            << chat << L{chatPiece("a"), "data:   [DONE]  \n"} << QStringList{u"a"_s} << u"ok"_s << QString();
        // Trimming has to know Unicode whitespace: U+3000 and U+00A0 take several bytes in UTF-8,
        // so stripping only ASCII blanks would leave them around [DONE] and the marker would not
        // match.
        QTest::newRow("DONE with tab and ideographic space")
            << chat << L{chatPiece("a"), "data:\t\u3000[DONE]\u00a0\n"_ba} << QStringList{u"a"_s} << u"ok"_s << QString();
        QTest::newRow("DONE first") << chat << L{"data: [DONE]\n"} << QStringList() << u"velto"_s << noText;
        // A chunk with a role but no content counts as no text, so the later stop is reported as
        // an empty answer and not as success.
        QTest::newRow("role-only chunks then stop")
            << chat << L{R"(data: {"choices":[{"delta":{"role":"assistant"},"finish_reason":null}]})" "\n", chatStop}
            << QStringList() << u"velto"_s << noText;
        // The text of a chunk is delivered before its finish_reason is acted on; the other order
        // would lose "end".
        QTest::newRow("last text with stop in one chunk")
            << chat << L{R"(data: {"choices":[{"delta":{"content":"end"},"finish_reason":"stop"}]})" "\n"}
            << QStringList{u"end"_s} << u"ok"_s << QString();
        // A finish_reason other than stop makes the call fail, with the reason quoted in the
        // message. The text "b" from the same chunk still has to arrive first.
        QTest::newRow("last text with length")
            << chat << L{chatPiece("a"), R"(data: {"choices":[{"delta":{"content":"b"},"finish_reason":"length"}]})" "\n"}
            << QStringList{u"a"_s, u"b"_s} << u"velto"_s << u"模型提前结束了回答（length），可以继续生成。"_s;
        QTest::newRow("null content delivers refusal")
            << chat << L{R"(data: {"choices":[{"delta":{"content":null,"refusal":"no"}}]})" "\n", "data: [DONE]\n"}
            << QStringList{u"no"_s} << u"ok"_s << QString();
        // An empty string is still a string, so the refusal beside it is not consulted. Only a
        // null content, as in the row above, lets the refusal through.
        QTest::newRow("empty content hides refusal")
            << chat << L{R"(data: {"choices":[{"delta":{"content":"","refusal":"no"}}]})" "\n", "data: [DONE]\n"}
            << QStringList() << u"velto"_s << noText;
        // The second choice carries both text and a length reason. Reading it would add "2" and
        // turn the result into an error.
        QTest::newRow("only the first choice")
            << chat << L{R"(data: {"choices":[{"delta":{"content":"1"}},{"delta":{"content":"2"},"finish_reason":"length"}]})" "\n", chatStop}
            << QStringList{u"1"_s} << u"ok"_s << QString();
        // The last odd chunk has the number 1 as its first choice. The service must not move on to
        // the second entry, whose text "x" and length reason would change both the pieces and the
        // result.
        QTest::newRow("chunks without usable choices are ignored")
            << chat
            << L{"data: {}\n", R"(data: {"choices":[]})" "\n", R"(data: {"choices":{"a":1}})" "\n",
                 R"(data: {"choices":[1,{"delta":{"content":"x"},"finish_reason":"length"}]})" "\n", chatPiece("ok"), chatStop}
            << QStringList{u"ok"_s} << u"ok"_s << QString();
        // The field name is case sensitive: the line starting with "Data:" holds an error object
        // that would end the stream if it were read. A data line that is empty or blank is skipped
        // and not parsed as JSON.
        QTest::newRow("lines that are not data are ignored")
            << chat
            << L{"event: message\n", ": keep-alive\n", "id: 7\n", R"(Data: {"error":{"message":"x"}})" "\n",
                 "data:\n", "data:   \n", "retry: 10\n", chatPiece("a"), chatStop}
            << QStringList{u"a"_s} << u"ok"_s << QString();
        QTest::newRow("chat stream ends without signal")
            << chat << L{chatPiece("a"), chatPiece("b")} << QStringList{u"a"_s, u"b"_s} << u"velto"_s << lost;
        // The literal is split after \xff because the b would otherwise be taken as another hex
        // digit. In the second piece \xc3 lacks its continuation byte and \x80 lacks a lead byte,
        // so each becomes U+FFFD while the parenthesis between them survives. The third is a
        // complete three-byte character.
        QTest::newRow("invalid UTF-8 bytes read as U+FFFD")
            << chat << L{chatPiece("a\xff" "b"), chatPiece("\xc3(\x80"), chatPiece("\xe4\xb8\xad"), chatStop}
            << QStringList{u"a\uFFFDb"_s, u"\uFFFD(\uFFFD"_s, u"中"_s} << u"ok"_s << QString();
        QTest::newRow("invalid UTF-8 in a responses delta")
            << resp << L{deltaEvent("x\xfe"), completed} << QStringList{u"x\uFFFD"_s} << u"ok"_s << QString();
        // An array parses but is no object, which is a VeltoError with a fixed text. The next
        // three rows, a bare string, a bare number and a cut-off object, are expected as
        // PlatformError instead.
        QTest::newRow("array payload") << chat << L{"data: [1]\n"} << QStringList() << u"velto"_s << invalid;
        QTest::newRow("string payload") << chat << L{"data: \"text\"\n"} << QStringList() << u"platform"_s << QString();
        QTest::newRow("bare number") << chat << L{chatPiece("a"), "data: 123\n"} << QStringList{u"a"_s} << u"platform"_s << QString();
        QTest::newRow("truncated object") << resp << L{"data: {\"type\":\n"} << QStringList() << u"platform"_s << QString();
        QTest::newRow("chat error object")
            << chat << L{chatPiece("a"), R"(data: {"error":{"message":"quota exceeded"}})" "\n"}
            << QStringList{u"a"_s} << u"velto"_s << u"quota exceeded"_s;
        QTest::newRow("error object without message")
            << chat << L{R"(data: {"error":{"code":1}})" "\n"} << QStringList() << u"velto"_s << failed;
        // Inside the raw string the \n is a JSON escape, so the parsed message is a space and a
        // line feed. Whitespace alone counts as no message.
        QTest::newRow("error object with blank message")
            << chat << L{R"(data: {"error":{"message":" \n"}})" "\n"} << QStringList() << u"velto"_s << failed;
        // Only an error that is an object ends the stream. Here it is a string, so the choices in
        // the same chunk are read as usual.
        QTest::newRow("error as text is no error object")
            << chat << L{R"(data: {"error":"text","choices":[{"delta":{"content":"a"}}]})" "\n", chatStop}
            << QStringList{u"a"_s} << u"ok"_s << QString();

        QTest::newRow("deltas then completed")
            << resp << L{deltaEvent("Hi"), deltaEvent(" there"), completed} << QStringList{u"Hi"_s, u" there"_s} << u"ok"_s << QString();
        QTest::newRow("refusal delta is delivered")
            << resp << L{R"(data: {"type":"response.refusal.delta","delta":"sorry"})" "\n", completed}
            << QStringList{u"sorry"_s} << u"ok"_s << QString();
        // Neither an empty string nor a number produces a piece, so completed finds that nothing
        // was delivered.
        QTest::newRow("empty and non-text deltas")
            << resp << L{deltaEvent(""), R"(data: {"type":"response.output_text.delta","delta":5})" "\n", completed}
            << QStringList() << u"velto"_s << noText;
        QTest::newRow("completed first") << resp << L{completed} << QStringList() << u"velto"_s << noText;
        QTest::newRow("DONE ends responses too")
            << resp << L{deltaEvent("a"), "data: [DONE]\n"} << QStringList{u"a"_s} << u"ok"_s << QString();
        QTest::newRow("deltas then close")
            << resp << L{deltaEvent("a"), deltaEvent("b")} << QStringList{u"a"_s, u"b"_s} << u"velto"_s << lost;
        // Both messages are present, and the nested one wins. The next row empties the nested
        // message to show that the outer one is then used.
        QTest::newRow("response.failed uses the response error")
            << resp << L{R"(data: {"type":"response.failed","message":"top","response":{"error":{"message":"inner"}}})" "\n"}
            << QStringList() << u"velto"_s << u"inner"_s;
        QTest::newRow("response.failed falls back to the top message")
            << resp << L{R"(data: {"type":"response.failed","message":"top","response":{"error":{"message":""}}})" "\n"}
            << QStringList() << u"velto"_s << u"top"_s;
        QTest::newRow("error type with message")
            << resp << L{deltaEvent("a"), R"(data: {"type":"error","message":"rate limited"})" "\n"}
            << QStringList{u"a"_s} << u"velto"_s << u"rate limited"_s;
        QTest::newRow("error type without message")
            << resp << L{R"(data: {"type":"error","code":"x"})" "\n"} << QStringList() << u"velto"_s << failed;
        QTest::newRow("incomplete")
            << resp << L{deltaEvent("a"), R"(data: {"type":"response.incomplete"})" "\n"}
            << QStringList{u"a"_s} << u"velto"_s << u"服务端中断了回答，可以继续生成。"_s;
        // The done event repeats text in another field; delivering it would duplicate what the
        // deltas already gave. A delta whose type is absent or a number is skipped as well.
        QTest::newRow("unknown and missing types change nothing")
            << resp
            << L{R"(data: {"type":"response.created"})" "\n", R"(data: {"delta":"x"})" "\n",
                 R"(data: {"type":7,"delta":"x"})" "\n", R"(data: {"type":"response.output_text.done","text":"x"})" "\n",
                 deltaEvent("a"), completed}
            << QStringList{u"a"_s} << u"ok"_s << QString();
        // The error object is checked before the type, so the delta "x" in the same payload is not
        // delivered.
        QTest::newRow("top-level error wins over a delta type")
            << resp << L{R"(data: {"type":"response.output_text.delta","delta":"x","error":{"message":"bad"}})" "\n"}
            << QStringList() << u"velto"_s << u"bad"_s;
        QTest::newRow("chat chunk under responses is ignored")
            << resp << L{chatPiece("x"), deltaEvent("a"), completed} << QStringList{u"a"_s} << u"ok"_s << QString();
        // The delta after completed may already be in the client's buffer, yet reading has to stop
        // at the end signal.
        QTest::newRow("events after the end are not read")
            << resp << L{deltaEvent("a"), completed, deltaEvent("b")} << QStringList{u"a"_s} << u"ok"_s << QString();
    }

    void events()
    {
        QFETCH(Format, format);
        QFETCH(QList<QByteArray>, writes);
        QFETCH(QStringList, pieces);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const Outcome outcome = runBody(format, writes);
        QCOMPARE(outcome.kind, kind);
        QCOMPARE(outcome.pieces, pieces);
        // The message is compared exactly only for VeltoError. For PlatformError any non-empty
        // text will do here, since the rows do not fix its wording.
        if (kind == u"velto"_s)
            QCOMPARE(outcome.message, message);
        if (kind == u"platform"_s)
            QVERIFY(!outcome.message.isEmpty());
    }

    void lineSplitting_data()
    {
        QTest::addColumn<QList<QByteArray>>("writes");
        QTest::addColumn<QStringList>("pieces");
        using L = QList<QByteArray>;
        // One character of three UTF-8 bytes, which the last row cuts into single bytes.
        const QByteArray zhong = "中";
        // The first piece loses its blank line, so two data lines follow each other directly and
        // must still give two pieces.
        QTest::newRow("LF") << L{chatPiece("a").replace("\n\n", "\n") + chatPiece("b") + chatStop} << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("CR") << L{QByteArray(chatPiece("a") + chatPiece("b") + chatStop).replace('\n', '\r')} << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("CRLF") << L{QByteArray(chatPiece("a") + chatPiece("b") + chatStop).replace("\n", "\r\n")} << QStringList{u"a"_s, u"b"_s};
        // chopped(2) removes both line feeds, then a CR ends one write and its LF opens the next.
        // The split terminator must neither glue the two events together nor damage the second
        // one.
        QTest::newRow("CR and LF in separate writes")
            << L{chatPiece("a").chopped(2) + "\r", "\n" + chatPiece("b").chopped(2) + "\r", "\n", chatStop}
            << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("line across writes")
            << L{"da", "ta: {\"choices\":[{\"del", "ta\":{\"content\":\"ab\"}}]}", "\n" + chatStop} << QStringList{u"ab"_s};
        // The three bytes arrive in separate writes. Decoding each read by itself would give
        // replacement characters, so bytes have to be collected until the line is complete.
        QTest::newRow("UTF-8 character across writes")
            << L{"data: {\"choices\":[{\"delta\":{\"content\":\"x" + zhong.left(1), zhong.mid(1, 1), zhong.mid(2) + "y\"}}]}\n", chatStop}
            << QStringList{u"x中y"_s};
    }

    void lineSplitting()
    {
        QFETCH(QList<QByteArray>, writes);
        QFETCH(QStringList, pieces);
        LoopbackHttpServer server;
        Response response = eventStream();
        // The 25 ms pause gives the client time to read each write separately; without it the
        // writes could merge and the boundaries under test would vanish.
        for (const QByteArray &w : writes)
            response.write(w).pause(25);
        server.route(chatPath, response);
        const Outcome outcome = run(requestTo(server.url(chatPath)));
        QCOMPARE(outcome.kind, u"ok"_s);
        QCOMPARE(outcome.pieces, pieces);
    }

    // Here the body ends in an orderly way when the connection closes, so a last line without a
    // terminator counts as a line. An unterminated [DONE] thus ends the stream with success, and
    // an unterminated piece of JSON fails in parsing instead of being reported as a lost
    // connection.
    void lastLineWithoutTerminator()
    {
        LoopbackHttpServer server;
        server.route(chatPath, Response(200).closeDelimited().write(chatPiece("a")).pause(20).write("data: [DONE]"));
        QCOMPARE(run(requestTo(server.url(chatPath))).kind, u"ok"_s);
        server.route(chatPath, Response(200).closeDelimited().write(chatPiece("a") + "data: {\"choices\":"));
        const Outcome cut = run(requestTo(server.url(chatPath)));
        QCOMPARE(cut.kind, u"platform"_s); // the unterminated rest is still read as a line
        QCOMPARE(cut.pieces, QStringList{u"a"_s});
    }

    // One data line grows to 17 MiB and never gets a terminator, and the server then stalls. The
    // failure has to come from the length of the line: waiting for more would end in a timeout,
    // which is a PlatformError. The earlier piece stays delivered.
    void overlongLineFails()
    {
        LoopbackHttpServer server;
        const QByteArray block(1024 * 1024, 'x');
        Response response = eventStream().write(chatPiece("a")).write("data: \"");
        for (int i = 0; i < 17; ++i)
            response.write(block);
        server.route(chatPath, response.stallAtEnd());
        const Outcome outcome = run(requestTo(server.url(chatPath)));
        QCOMPARE(outcome.kind, u"velto"_s);
        QCOMPARE(outcome.message, u"模型服务发送了无效的数据。"_s);
        QCOMPARE(outcome.pieces, QStringList{u"a"_s});
        // The server does not hang up by itself after stalling, so a closed connection shows that
        // the client let go of it.
        QVERIFY(server.waitForClosedConnections(1));
    }

    // A message from the body is used only when the body is a JSON object whose error is an object
    // with a non-blank text message. In the other rows the expected text is the status alone,
    // ending in a full stop instead of a colon and a message.
    void httpErrors_data()
    {
        QTest::addColumn<Response>("response");
        QTest::addColumn<QString>("message");
        const auto json = [](int status, const QByteArray &body) {
            return Response(status).header("Content-Type", "application/json").write(body);
        };
        // 400 graphemes make 800 code points, and the expected cut at 350 graphemes keeps 700 of
        // them. A limit counted in code units would stop after 175 graphemes. In UTF-8 the message
        // takes 1200 bytes, well under the 8192-byte limit on the body, so only the grapheme limit
        // acts here.
        QString longMessage;
        for (int i = 0; i < 400; ++i)
            longMessage += u"e\u0301"_s; // two code points, one grapheme
        QString cut;
        for (int i = 0; i < 350; ++i)
            cut += u"e\u0301"_s;
        const QByteArray longBody = "{\"error\":{\"message\":\"" + longMessage.toUtf8() + "\"}}";

        QTest::newRow("401 with message")
            << json(401, R"({"error":{"message":"Incorrect API key","type":"invalid_request_error"}})")
            << u"模型服务返回 HTTP 401：Incorrect API key"_s;
        QTest::newRow("500 with HTML")
            << Response(500).header("Content-Type", "text/html").write("<html><b>oops</b></html>")
            << u"模型服务返回 HTTP 500。"_s;
        QTest::newRow("empty message") << json(400, R"({"error":{"message":""}})") << u"模型服务返回 HTTP 400。"_s;
        QTest::newRow("blank message") << json(400, R"({"error":{"message":"  "}})") << u"模型服务返回 HTTP 400。"_s;
        QTest::newRow("error as text") << json(429, R"({"error":"slow down"})") << u"模型服务返回 HTTP 429。"_s;
        QTest::newRow("message not text") << json(403, R"({"error":{"message":5}})") << u"模型服务返回 HTTP 403。"_s;
        QTest::newRow("array body") << json(404, R"([{"error":{"message":"x"}}])") << u"模型服务返回 HTTP 404。"_s;
        QTest::newRow("cut to 350 graphemes") << json(400, longBody) << u"模型服务返回 HTTP 400："_s + cut;
        // After 8192 bytes the string is still open, so the kept part does not parse and only the
        // status is reported.
        QTest::newRow("body over 8192 bytes is cut before parsing")
            << json(400, "{\"error\":{\"message\":\"" + QByteArray(9000, 'm') + "\"}}") << u"模型服务返回 HTTP 400。"_s;
        // The JSON is 29 bytes long and the padding brings the body to exactly 8192, so a body
        // that just fills the limit is still read whole.
        QTest::newRow("message within the first 8192 bytes")
            << json(400, R"({"error":{"message":"short"}})" + QByteArray(8192 - 29, ' '))
            << u"模型服务返回 HTTP 400：short"_s;
        // The object is spread over two chunks 20 ms apart, so the client has to collect the body
        // before parsing it.
        QTest::newRow("chunked error body")
            << Response(503).chunked().write(R"({"error":)").pause(20).write(R"({"message":"busy"}})")
            << u"模型服务返回 HTTP 503：busy"_s;
        QTest::newRow("empty body") << Response(502) << u"模型服务返回 HTTP 502。"_s;
    }

    void httpErrors()
    {
        QFETCH(Response, response);
        QFETCH(QString, message);
        LoopbackHttpServer server;
        server.route(chatPath, response);
        const Outcome outcome = run(requestTo(server.url(chatPath)));
        QCOMPARE(outcome.kind, u"velto"_s);
        QCOMPARE(outcome.message, message);
        QVERIFY(outcome.pieces.isEmpty());
    }

    void errorBodyIsReadOnlyToTheLimit()
    {
        // The server would keep sending; the client stops after 8192 bytes and closes.
        LoopbackHttpServer server;
        // At 1 KiB every 10 ms the limit is reached after 8 writes, about 80 ms, which leaves a
        // wide margin to the 2000 ms bound checked below.
        Response response = Response(500).chunked();
        for (int i = 0; i < 300; ++i)
            response.write(QByteArray(1024, 'z')).pause(10);
        server.route(chatPath, response.stallAtEnd());
        QElapsedTimer timer;
        timer.start();
        const Outcome outcome = run(requestTo(server.url(chatPath)));
        QCOMPARE(outcome.message, u"模型服务返回 HTTP 500。"_s);
        QVERIFY2(timer.elapsed() < 2000, "the whole body was read"); // sending it all takes over 3 s
        QVERIFY(server.waitForClosedConnections(1));
    }

    void redirectsAreRefused_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("301") << 301;
        QTest::newRow("302") << 302;
        QTest::newRow("307") << 307;
        QTest::newRow("308") << 308;
    }

    void redirectsAreRefused()
    {
        QFETCH(int, status);
        LoopbackHttpServer server;
        server.route(chatPath, Response::redirect(status, server.url(u"/elsewhere"_s).toEncoded()));
        // The target would answer with a valid stream, so following the redirect would show up as
        // a hit, a second request and a successful call.
        server.route(u"/elsewhere"_s, eventStream().write(chatPiece("leak")).write(chatStop));
        const Outcome outcome = run(requestTo(server.url(chatPath)));
        QCOMPARE(outcome.message, u"模型服务返回 HTTP "_s + QString::number(status) + u"。"_s);
        // The hit count shows that the request, with its Authorization header, was not sent on to
        // the new location.
        QCOMPARE(server.hits(u"/elsewhere"_s), 0);
        QCOMPARE(server.requests().size(), 1);
    }

    // Plain HTTP to a loopback host stays on this machine: no proxy ever sees it (nor its key),
    // while other hosts keep the proxy of the environment or of the configuration.
    void proxyIsNeverUsedForLoopback_data()
    {
        // Names either the environment variable to set or, as "configuration", the proxy field of
        // the client's configuration.
        QTest::addColumn<QString>("proxySource");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("proxied");
        for (const QString &source : {u"http_proxy"_s, u"HTTP_PROXY"_s, u"configuration"_s}) {
            QTest::addRow("%s, 127.0.0.1", qPrintable(source)) << source << u"127.0.0.1"_s << false;
            // The mixed case checks that recognising the loopback name does not depend on letter
            // case.
            QTest::addRow("%s, localhost", qPrintable(source)) << source << u"LocalHost"_s << false;
            // The .invalid domain is reserved and does not resolve, so this request can only be
            // seen at the proxy.
            QTest::addRow("%s, another host", qPrintable(source)) << source << u"velto-model.invalid"_s << true;
        }
    }

    // Two loopback servers play the proxy and the real target, and the test decides by which of
    // them received the request. It builds its own client because the shared service is configured
    // with NoProxy.
    void proxyIsNeverUsedForLoopback()
    {
        QFETCH(QString, proxySource);
        QFETCH(QString, host);
        QFETCH(bool, proxied);
        LoopbackHttpServer proxy;
        LoopbackHttpServer server;
        server.route(chatPath, eventStream().write(chatPiece("a")).write(chatStop));

        const QByteArray variable = proxySource.toLatin1();
        const bool fromEnvironment = proxySource != u"configuration"_s;
        // Set before the client is constructed, so the variable is in place whether it is read at
        // construction or per call.
        if (fromEnvironment)
            qputenv(variable.constData(), "http://127.0.0.1:" + QByteArray::number(proxy.port()));
        // QCOMPARE and QVERIFY return from the function on failure, so the variable is removed by
        // a guard; otherwise it would affect the tests that follow.
        const auto restore = qScopeGuard([&] {
            if (fromEnvironment)
                qunsetenv(variable.constData());
        });
        ModelServiceConfiguration configuration;
        if (!fromEnvironment)
            configuration.proxy = QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_s, proxy.port());
        ModelService client(configuration);

        QUrl url = server.url(chatPath);
        // Only the host changes; the port still belongs to the target server, so the loopback
        // names reach it directly.
        url.setHost(host);
        Outcome outcome;
        runStream(&client, requestTo(url), {}, &outcome, [&](const QString &piece) { outcome.pieces.append(piece); });
        QVERIFY(QTest::qWaitFor([&] { return outcome.done; }, 15000));
        if (proxied) {
            QCOMPARE(proxy.requests().size(), 1);
            // A client talking to an HTTP proxy puts the full URL in the request line, where a
            // direct request has only the path. The outcome of the call is not checked, as the
            // proxy has no route for it.
            QVERIFY(proxy.requests().first().target.startsWith("http://velto-model.invalid:"));
            QCOMPARE(server.requests().size(), 0);
        } else {
            QCOMPARE(outcome.kind, u"ok"_s);
            QCOMPARE(server.requests().size(), 1);
            QCOMPARE(server.requests().first().header("Authorization"), "Bearer test-key");
            QCOMPARE(proxy.requests().size(), 0);
            // Stronger than having no requests: the client did not even open a connection to the
            // proxy.
            QCOMPARE(proxy.closedConnections() + proxy.openConnections(), 0);
        }
    }

    void requestGoesOutAsBuilt()
    {
        LoopbackHttpServer server;
        server.route(chatPath, eventStream().write(chatPiece("a")).write(chatStop));
        QCOMPARE(run(requestTo(server.url(chatPath))).kind, u"ok"_s);
        // value(0) gives a default-constructed request if the list is empty, so the comparisons
        // below fail instead of an index assertion stopping the program.
        const auto request = server.requests().value(0);
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.body, R"({"model":"m","stream":true})");
        QCOMPARE(request.header("Authorization"), "Bearer test-key");
        QCOMPARE(request.header("Accept"), "text/event-stream");
        QCOMPARE(request.header("Content-Type"), "application/json");
    }

    void transportFailures()
    {
        QUrl closedPort;
        {
            // The inner scope destroys the server before the request is made, which leaves a port
            // with no listener, so the connection is refused.
            LoopbackHttpServer gone;
            closedPort = gone.url(chatPath);
        }
        const Outcome refused = run(requestTo(closedPort));
        QCOMPARE(refused.kind, u"platform"_s);
        QVERIFY(!refused.message.isEmpty());

    }

    // The server closing the connection after the response head, before the terminal event, is
    // the answer running out: the text that lets the user continue, after every complete line.
    void serverClosingInsideTheAnswer_data()
    {
        QTest::addColumn<Response>("response");
        QTest::addColumn<QStringList>("pieces");
        // The pause lets the piece arrive in a read of its own before the connection breaks.
        QTest::newRow("after a complete event, chunked")
            << eventStream().write(chatPiece("a")).pause(30).abortAtEnd() << QStringList{u"a"_s};
        QTest::newRow("inside a line, chunked")
            << eventStream().write(chatPiece("a")).pause(30).write("data: {\"cho").abortAtEnd() << QStringList{u"a"_s};
        // Complete lines in the last read before the close are still delivered; the cut-off rest is not.
        QTest::newRow("complete lines in the last read")
            << eventStream().write(chatPiece("a") + chatPiece("b") + chatPiece("c").left(20)).abortAtEnd()
            << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("before the announced length")
            << Response(200).header("Content-Type", "text/event-stream").write(chatPiece("a")).pause(30).abortAtEnd()
            << QStringList{u"a"_s};
        // Without any text the end is still reported as a lost connection: once the head has
        // arrived, a close counts as the answer running out, unlike the refused connection in
        // transportFailures.
        QTest::newRow("right after the head")
            << eventStream().pause(30).abortAtEnd() << QStringList();
    }

    void serverClosingInsideTheAnswer()
    {
        QFETCH(Response, response);
        QFETCH(QStringList, pieces);
        LoopbackHttpServer server;
        server.route(chatPath, response);
        const Outcome outcome = run(requestTo(server.url(chatPath)));
        // The cut-off rest must not be parsed, in contrast to lastLineWithoutTerminator. Parsing
        // it would give a PlatformError and hide the message that offers to continue.
        QCOMPARE(outcome.kind, u"velto"_s);
        QCOMPARE(outcome.message, u"与模型的连接已断开，可以继续生成。"_s);
        QCOMPARE(outcome.pieces, pieces);
    }

    void timeoutIsATransportError()
    {
        LoopbackHttpServer server;
        server.route(chatPath, eventStream().write(chatPiece("a")).stallAtEnd());
        server.route(u"/silent"_s, Response::silent());
        // The first path stalls after one piece and the second sends no answer at all. With a
        // timeout of 300 ms both must end with the same message, so a stall after the head is not
        // mistaken for a closed connection.
        for (const QString &path : {chatPath, u"/silent"_s}) {
            const Outcome outcome = run(requestTo(server.url(path), Format::chatCompletions, 300));
            QCOMPARE(outcome.kind, u"platform"_s);
            QCOMPARE(outcome.message, u"模型服务响应超时，请检查网络后重试。"_s);
        }
        QVERIFY(server.waitForClosedConnections(2));
    }

    void stopMidStream()
    {
        LoopbackHttpServer server;
        server.route(chatPath, eventStream().write(chatPiece("1") + chatPiece("2")).pause(50).write(chatPiece("3")).stallAtEnd());
        // The token is passed on by value, so the test relies on copies sharing their state:
        // cancelling this one has to reach the copy inside the service.
        CancelToken cancel;
        const Outcome outcome = run(requestTo(server.url(chatPath)), cancel, [&](Outcome &, const QString &) { cancel.cancel(); });
        QCOMPARE(outcome.kind, u"cancelled"_s);
        QCOMPARE(outcome.pieces, QStringList{u"1"_s}); // "2" came in the same read, yet is not delivered
        QVERIFY(server.waitForClosedConnections(1));

        // A stop during the last piece wins over the end that came with it.
        server.route(chatPath, eventStream().write(R"(data: {"choices":[{"delta":{"content":"end"},"finish_reason":"stop"}]})" "\n"));
        // A fresh token is needed, since one that is already cancelled would end the call before
        // anything is sent.
        CancelToken late;
        const Outcome last = run(requestTo(server.url(chatPath)), late, [&](Outcome &, const QString &) { late.cancel(); });
        QCOMPARE(last.kind, u"cancelled"_s);
        QCOMPARE(last.pieces, QStringList{u"end"_s});
    }

    void stopWhileWaiting()
    {
        LoopbackHttpServer server;
        server.route(chatPath, eventStream().write(chatPiece("1")).stallAtEnd());
        CancelToken cancel;
        Outcome outcome;
        // Started directly because run would block until the stream ends, and the stop here has to
        // come from outside the text callback.
        runStream(&service, requestTo(server.url(chatPath)), cancel, &outcome,
                  [&](const QString &piece) { outcome.pieces.append(piece); });
        // After the first piece the server stalls, so at the time of the stop the service is
        // waiting for data.
        QVERIFY(QTest::qWaitFor([&] { return !outcome.pieces.isEmpty(); }, 5000));
        cancel.cancel();
        // The stream may finish only after control is back in the event loop. Completion inside
        // cancel() would run the awaiting code in the middle of the caller's own function.
        QVERIFY2(!outcome.done, "completion delivered inside cancel()");
        QVERIFY(QTest::qWaitFor([&] { return outcome.done; }, 5000));
        QCOMPARE(outcome.kind, u"cancelled"_s);
        QCOMPARE(outcome.pieces, QStringList{u"1"_s});
        QVERIFY(server.waitForClosedConnections(1));
    }

    void cancelledBeforeStartSendsNothing()
    {
        LoopbackHttpServer server;
        CancelToken cancel;
        cancel.cancel();
        QCOMPARE(run(requestTo(server.url(chatPath)), cancel).kind, u"cancelled"_s);
        // Gives a request sent by mistake time to arrive; checking at once could pass merely
        // because the server had not seen it yet.
        QTest::qWait(50);
        QCOMPARE(server.requests().size(), 0);
    }

    // All 20 pieces come in one write, and each callback runs a nested event loop for 5 ms. More
    // data or the end can arrive during that time, yet the service must wait for the callback to
    // return before delivering the next piece, and must keep the order.
    void onTextRunningTheEventLoopNeverOverlaps()
    {
        LoopbackHttpServer server;
        Response response = eventStream();
        QByteArray all;
        QStringList expected;
        for (int i = 0; i < 20; ++i) {
            all += chatPiece(QByteArray::number(i));
            expected << QString::number(i);
        }
        server.route(chatPath, response.write(all).write(chatStop));
        bool inside = false;
        bool overlapped = false;
        const Outcome outcome = run(requestTo(server.url(chatPath)), {}, [&](Outcome &, const QString &) {
            // Finding inside already true means the callback was entered again before it returned.
            // The result is latched, so later clean calls do not erase it.
            overlapped = overlapped || inside;
            inside = true;
            QTest::qWait(5);
            inside = false;
        });
        QCOMPARE(outcome.kind, u"ok"_s);
        QVERIFY(!overlapped);
        QCOMPARE(outcome.pieces, expected);
    }

    // Covers success, an HTTP error, a payload that ends the call in the parser, and a stop by the
    // user, since each leaves the stream by a different route and all have to release the
    // connection.
    void networkObjectsAreReleasedAfterEveryEnd_data()
    {
        QTest::addColumn<Response>("response");
        QTest::addColumn<bool>("stop");
        QTest::newRow("complete") << eventStream().write(chatPiece("a")).write(chatStop) << false;
        QTest::newRow("http error") << Response(400).write(R"({"error":{"message":"x"}})") << false;
        QTest::newRow("protocol error") << eventStream().write("data: [1]\n") << false;
        QTest::newRow("stop") << eventStream().write(chatPiece("a")).stallAtEnd() << true;
    }

    void networkObjectsAreReleasedAfterEveryEnd()
    {
        // The server keeps connections alive; only releasing the client's manager closes them.
        QFETCH(Response, response);
        QFETCH(bool, stop);
        LoopbackHttpServer server;
        server.route(chatPath, response);
        CancelToken cancel;
        // In the three rows without a stop the callback does nothing, and the stream ends by
        // itself.
        const Outcome outcome = run(requestTo(server.url(chatPath)), cancel, [&](Outcome &, const QString &) {
            if (stop)
                cancel.cancel();
        });
        QVERIFY(outcome.done);
        QVERIFY(server.waitForClosedConnections(1));
        QCOMPARE(server.openConnections(), 0);
    }

    void noCookieIsCarriedToTheNextCall()
    {
        LoopbackHttpServer server;
        // The cookie is valid for the whole host, so a cookie store kept between calls would send
        // it back with the second request to the same path.
        server.route(chatPath, eventStream().header("Set-Cookie", "session=abc; Path=/").write(chatPiece("a")).write(chatStop));
        QCOMPARE(run(requestTo(server.url(chatPath))).kind, u"ok"_s);
        QCOMPARE(run(requestTo(server.url(chatPath))).kind, u"ok"_s);
        QCOMPARE(server.requests().size(), 2);
        // The size check above returns on failure, so index 1 exists here.
        QVERIFY(!server.requests()[1].hasHeader("Cookie"));
    }
};

// Provides a main with a core application, which the network code needs for its event loop, but no
// GUI. The moc file is included after it because the Q_OBJECT class is defined in a source file
// and not in a header.
QTEST_GUILESS_MAIN(TestModelService)
#include "test_model_service.moc"
