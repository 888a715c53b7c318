// Streaming client throughput against the loopback server (run by hand).
//   bench_stream
// Prints pieces per second and the parser's share, checks the client's CPU time per chunk against
// QJsonDocument::fromJson on the same payloads, and checks that a 5 MB line arriving in 4 KB writes
// costs no more than the same line in one write (one linear scan, one parse).

#include "generation/ModelEventParser.h"
#include "generation/ModelService.h"
#include "generation/SseLineReader.h"
#include "model/VeltoError.h"
#include "model/PlatformError.h"
#include "support/LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <cstdio>
#include <ctime>

#include "BenchReport.h"

using namespace Qt::StringLiterals;
using namespace BenchReport;
using Response = LoopbackHttpServer::Response;

namespace {

// Readings count from an arbitrary start, so callers subtract two of them. 1 s and 500,000,000 ns
// become 1.5.
double cpuSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A server on its own thread, so that its CPU time can be told apart from the client's.
class ServerThread
{
public:
    // The thread starts and takes over m_context before the first inThread call, which needs a
    // running event loop there. Creating the server inside that call gives it the affinity of the
    // server's thread.
    ServerThread()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        inThread([this] { m_server = new LoopbackHttpServer; });
    }
    // The server is deleted on its own thread while the loop still runs; after quit() the blocking
    // call would have nobody to answer it. wait() lets the thread end before the QThread member is
    // destroyed.
    ~ServerThread()
    {
        inThread([this] { delete m_server; });
        m_thread.quit();
        m_thread.wait();
    }
    void route(const QString &path, const Response &response)
    {
        inThread([&] { m_server->route(path, response); });
    }
    QUrl url(const QString &path) { return QUrl(u"http://127.0.0.1:"_s + QString::number(m_server->port()) + path); }
    // CLOCK_THREAD_CPUTIME_ID measures whichever thread asks, so the reading itself has to run on
    // the server's thread.
    double cpu()
    {
        double seconds = 0;
        inThread([&] { seconds = cpuSeconds(CLOCK_THREAD_CPUTIME_ID); });
        return seconds;
    }

private:
    // Blocks until f has run on the server's thread, which is why callers may capture locals by
    // reference. Calling it from that thread would deadlock.
    void inThread(const std::function<void()> &f)
    {
        QMetaObject::invokeMethod(&m_context, f, Qt::BlockingQueuedConnection);
    }
    QThread m_thread;
    QObject m_context;
    LoopbackHttpServer *m_server = nullptr;
};

// The coroutine keeps raw pointers across its suspension, so the caller must hold service and the
// three results alive until *done is true. The request is taken by value and lives in the
// coroutine frame. Either error type ends as text in *error, and done is set afterwards.
QCoro::Task<void> runStream(ModelService *service, ModelRequest request, qint64 *pieces, QString *error, bool *done)
{
    try {
        co_await service->stream(std::move(request), [pieces](const QString &) { ++*pieces; }, CancelToken());
    } catch (const VeltoError &e) {
        *error = e.message;
    } catch (const PlatformError &e) {
        *error = e.description;
    }
    *done = true;
}

struct Run
{
    double wall = 0;
    double clientCpu = 0; // the whole process except the server's thread
    double mainCpu = 0;
    qint64 pieces = 0;
};

// One measured request with a service of its own. The proxy is switched off so that a system proxy
// can't get between client and loopback server.
Run stream(ServerThread &server, const Response &response, ModelRequest::WireFormat format)
{
    server.route(u"/v1/chat/completions"_s, response);
    ModelService service(ModelServiceConfiguration{QNetworkProxy(QNetworkProxy::NoProxy)});
    QNetworkRequest request(server.url(u"/v1/chat/completions"_s));
    request.setRawHeader("Content-Type", "application/json");
    request.setTransferTimeout(60000);
    Run run;
    QString error;
    bool done = false;
    // The server's clock is read first here and last at the end, so its interval encloses the
    // process interval.
    const double server0 = server.cpu(), process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID),
                 main0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    QElapsedTimer timer;
    timer.start();
    // The returned task is dropped: a QCoro task starts at once and runs on after its handle is
    // gone. Completion is seen through done.
    runStream(&service, ModelRequest(request, "{}", format), &run.pieces, &error, &done);
    // Sleeping until an event arrives keeps the wait itself from adding CPU time, which a polling
    // loop would do.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    run.wall = double(timer.nsecsElapsed()) / 1e9;
    run.mainCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main0;
    // The process clock includes the server's thread, so its share is taken off: 2.0 s for the
    // process and 0.5 s for the server leave 1.5 s.
    run.clientCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0 - (server.cpu() - server0);
    // A failed stream ends the whole benchmark, since a partial piece count would make the
    // per-chunk figures meaningless.
    if (!error.isEmpty()) {
        std::fprintf(stderr, "stream failed: %s\n", qPrintable(error));
        std::exit(1);
    }
    return run;
}

// Parser alone: the whole body fed in pieces of `step` bytes, every line parsed; the best of
// `repeat` runs (the machine may be busy).
double parserSeconds(const QByteArray &body, qsizetype step, ModelRequest::WireFormat format, int repeat)
{
    double best = 1e9;
    // Adding up the sizes gives the parsing a visible result, so the optimiser can't drop the
    // work. The test after the loop uses the sum.
    qint64 sink = 0;
    for (int r = 0; r < repeat; ++r) {
        const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        // Reader and parser are new in each run, so no state carries over; building them is part
        // of the measured time.
        SseLineReader reader;
        ModelEventParser parser(format);
        QByteArrayView line;
        // mid() clips the last piece: 10,000 bytes with a step of 4096 are fed as 4096, 4096 and
        // 1808.
        for (qsizetype at = 0; at < body.size(); at += step) {
            reader.append(body.mid(at, step));
            // The line is a view that doesn't own its bytes, so each one is parsed before the next
            // append.
            while (reader.nextLine(line))
                sink += parser.parseLine(line).piece.size();
        }
        best = qMin(best, cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start);
    }
    if (sink < 0)
        std::puts("");
    return best;
}

// The floor: QJsonDocument::fromJson on every payload; the best of `repeat` runs.
double fromJsonSeconds(const QList<QByteArray> &payloads, int repeat)
{
    double best = 1e9;
    qsizetype sink = 0;
    for (int r = 0; r < repeat; ++r) {
        const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        for (const QByteArray &payload : payloads)
            sink += QJsonDocument::fromJson(payload).object().size();
        best = qMin(best, cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start);
    }
    if (sink < 0)
        std::puts("");
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ServerThread server;

    // 50,000 chat-completion chunks.
    constexpr int chunks = 50000;
    QList<QByteArray> payloads;
    QByteArray body;
    for (int i = 0; i < chunks; ++i) {
        // Each chunk carries one character and a digit, so i = 123 sends 词3.
        const QByteArray payload = R"({"id":"chatcmpl-9","object":"chat.completion.chunk","created":1767000000,)"
                                   R"("model":"m-1","choices":[{"index":0,"delta":{"content":"词)"
                                   + QByteArray::number(i % 10) + R"("},"finish_reason":null}]})";
        payloads.append(payload);
        body += "data: " + payload + "\n\n";
    }
    // The finishing event and the end marker are in the body but not in payloads, so the fromJson
    // floor covers exactly the 50,000 chunks.
    body += "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\"}]}\n\ndata: [DONE]\n\n";
    const auto chat = ModelRequest::WireFormat::chatCompletions;
    // As one body in 64 KB writes: the cost is the client's own.
    Response burst = Response(200).header("Content-Type", "text/event-stream");
    for (qsizetype at = 0; at < body.size(); at += 64 * 1024)
        burst.write(body.mid(at, 64 * 1024));
    stream(server, burst, chat); // warm-up
    Run run = stream(server, burst, chat);
    // The best of three runs by client CPU is kept whole, so its wall time and piece count belong
    // together.
    for (int i = 0; i < 2; ++i) {
        const Run again = stream(server, burst, chat);
        if (again.clientCpu < run.clientCpu)
            run = again;
    }
    const double floor = fromJsonSeconds(payloads, 5);
    const double parser = parserSeconds(body, 64 * 1024, chat, 5);
    std::printf("chat chunks, one body: %d pieces in %.3f s wall: %.0f pieces/s\n", int(run.pieces), run.wall,
                double(run.pieces) / run.wall);
    std::printf("  per chunk: client cpu %.2f us (main thread %.2f us), parser %.2f us, fromJson floor %.2f us\n",
                run.clientCpu / chunks * 1e6, run.mainCpu / chunks * 1e6, parser / chunks * 1e6, floor / chunks * 1e6);
    // The parser was timed separately from the stream, so noise could push the ratio above 1; it
    // is capped at 100%.
    std::printf("  parser share of client cpu: %.0f%%\n", 100 * qMin(1.0, parser / run.clientCpu));
    target("chat_chunk_client_cpu_vs_fromjson", run.clientCpu / floor, 3.0);

    // One HTTP chunk per event, as providers flush them: Qt's transport then pays per HTTP chunk.
    Response flushed = Response(200).header("Content-Type", "text/event-stream").chunked();
    for (const QByteArray &payload : payloads)
        flushed.write("data: " + payload + "\n\n");
    flushed.write("data: [DONE]\n\n");
    const Run perChunk = stream(server, flushed, chat);
    std::printf("chat chunks, one HTTP chunk each: %.0f pieces/s; per chunk: client cpu %.2f us, main thread %.2f us "
                "(the rest is Qt's network thread)\n",
                double(perChunk.pieces) / perChunk.wall, perChunk.clientCpu / chunks * 1e6, perChunk.mainCpu / chunks * 1e6);

    // One 5 MB final line in 4 KB writes.
    const QByteArray big(5 * 1024 * 1024, 'a');
    const QByteArray bigPayload = R"({"choices":[{"delta":{"content":")" + big + R"("},"finish_reason":"stop"}]})";
    const QByteArray bigLine = "data: " + bigPayload + "\n";
    Response large = Response(200).header("Content-Type", "text/event-stream");
    // The 5 MB text fills 1280 pieces of 4096 bytes and the JSON around it spills into one more,
    // 1281 writes in all.
    for (qsizetype at = 0; at < bigLine.size(); at += 4096)
        large.write(bigLine.mid(at, 4096)).pause(0);
    const Run bigRun = stream(server, large, chat);
    const double bigFloor = fromJsonSeconds({bigPayload}, 5);
    const double bigParser = parserSeconds(bigLine, 4096, chat, 5);
    // With the step equal to the line's size the loop appends once, which gives the baseline for
    // the ratio below.
    const double bigWhole = parserSeconds(bigLine, bigLine.size(), chat, 5);
    std::printf("5 MB line in 4 KB writes: %.3f s wall, client cpu %.1f ms; parser %.1f ms (%.1f ms in one write), "
                "fromJson floor %.1f ms\n",
                bigRun.wall, bigRun.clientCpu * 1e3, bigParser * 1e3, bigWhole * 1e3, bigFloor * 1e3);
    std::printf("  parser / fromJson on the line: %.2f (the rest is turning 5 MB into the piece's text)\n",
                bigParser / bigFloor);
    // Rescanning the line from its start after each of the 1281 writes would read it about 641
    // times over, far beyond a ratio of 2. A single linear scan stays near 1.
    target("line_5mb_4k_writes_vs_one_write", bigParser / bigWhole, 2.0);
    return 0;
}
