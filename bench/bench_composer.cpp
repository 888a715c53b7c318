// Typing cost in the composer against the floor of a bare plain-text editor: 2,000 keys, one at a
// time, into a draft that already holds 20,000 characters; after each key the composer is measured
// (heightFor) and laid out as its owner does.
// Then a key through the whole conversations screen on a 12.8 MB store (2,000 conversations of
// 20 messages, generated into a temporary directory) against the same on a store holding only the
// conversation typed into: a typist's bursts of keys with pauses between them, each key timed
// from its arrival to its paint, a key that meets the store's write of a burst waiting for it.
#include "BenchReport.h"
#include "chat/ChatComposer.h"
#include "chat/ChatEditor.h"
#include "chat/workspace/ChatWorkspace.h"
#include "support/StoreTestSupport.h"
#include "ui/VeltoUI.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr int composerWidth = 680;
constexpr int typedKeys = 2000;

// Mixed Chinese and English paragraphs, `length` characters in all; one paragraph when `lines` is false.
QString draftText(qsizetype length, bool lines)
{
    static const QStringList pool = {u"请帮我"_s, u"summarise"_s, u"这段"_s, u"layout"_s, u"内容"_s, u"and"_s,
                                     u"重点"_s,   u"explain"_s,   u"为什么"_s, u"render"_s, u"。"_s, u"，"_s};
    QRandomGenerator random(11);
    QString out;
    int sinceBreak = 0;
    while (out.size() < length) {
        out += pool[random.bounded(int(pool.size()))];
        out += u' ';
        if (lines && ++sinceBreak > 12 + random.bounded(20)) {
            out += u'\n';
            sinceBreak = 0;
        }
    }
    out.truncate(length);
    return out;
}

QKeyEvent keyFor(int i)
{
    const char c = i % 9 == 8 ? ' ' : char('a' + i % 26);
    return QKeyEvent(QEvent::KeyPress, c == ' ' ? Qt::Key_Space : Qt::Key_A + (c - 'a'), Qt::NoModifier,
                     QString(QLatin1Char(c)));
}

// Milliseconds for typing `keys` keys into `target`; the best of `runs` runs.
double typing(QWidget *target, int keys, int runs, const std::function<void()> &reset)
{
    double best = 1e12;
    for (int run = 0; run < runs; ++run) {
        reset();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < keys; ++i) {
            QKeyEvent press = keyFor(i);
            QApplication::sendEvent(target, &press);
        }
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

struct Result
{
    double floorMs;
    double composerMs;
};

Result measure(const QString &text, int keys, int runs)
{
    // The floor: a bare editor of the composer's text area, with the same text and font.
    QPlainTextEdit bare;
    bare.setFont(VeltoUI::font(14));
    bare.setFrameShape(QFrame::NoFrame);
    bare.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bare.document()->setDocumentMargin(0);
    bare.resize(composerWidth - 28, ChatComposer::maximumTextHeight);
    bare.show();

    QWidget window;
    window.resize(composerWidth + 40, 400);
    auto *composer = new ChatComposer(&window);
    MessageDraft saved;
    composer->onChange = [&saved](const MessageDraft &draft) { saved = draft; };
    auto place = [composer] {
        const int h = composer->heightFor(composerWidth);
        composer->setGeometry(20, 380 - h, composerWidth, h);
        composer->layoutNow();
    };
    composer->onResize = place;
    window.show();
    QApplication::processEvents();

    const auto resetBare = [&] {
        bare.setPlainText(text);
        bare.moveCursor(QTextCursor::End);
        bare.setFocus();
        QApplication::processEvents();
    };
    MessageDraft start;
    start.text = text;
    const auto resetComposer = [&] {
        composer->apply(MessageDraft(), false, false);
        composer->apply(start, false, false);
        place();
        composer->editor()->moveCursor(QTextCursor::End);
        composer->editor()->setFocus();
        QApplication::processEvents();
    };
    // Warm fonts and shaping caches.
    typing(&bare, keys / 4, 1, resetBare);
    Result result{};
    result.floorMs = typing(&bare, keys, runs, resetBare);
    // onResize measures and lays the composer out after each key, as the owner does.
    result.composerMs = typing(composer->editor(), keys, runs, resetComposer);
    if (saved.text.size() != text.size() + keys)
        std::printf("warning: the composer reported %lld characters\n", qlonglong(saved.text.size()));
    return result;
}

// A store file of `count` conversations of `messages` messages each, in the store's own format;
// the first conversation (the one typed into) is the most recent.
void writeStore(const QString &path, int count, int messages)
{
    ActionDefinition action = ActionDefinition::builtIns().constLast();
    VeltoState state;
    state.actions = ActionDefinition::builtIns();
    QRandomGenerator random(17);
    const VeltoDate now = VeltoDate::now();
    for (int c = 0; c < count; ++c) {
        Conversation chat(action, GenerationOptions(action));
        chat.title = u"会话 "_s + QString::number(c) + u" "_s + draftText(12, false);
        chat.updatedAt = now.addingSeconds(-c);
        for (int m = 0; m < messages; ++m) {
            ConversationMessage message;
            message.id = QUuid::createUuid();
            message.role = m % 2 ? MessageRole::assistant : MessageRole::user;
            message.text = draftText(m % 2 ? 98 + random.bounded(60) : 38 + random.bounded(30), m % 2 == 1);
            message.createdAt = chat.updatedAt;
            chat.messages.append(message);
        }
        state.conversations.append(chat);
    }
    writeStoreFile(path, state);
}

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct KeyCost
{
    double burstMs;     // the median over bursts of the mean time from a key's arrival to its paint
    double meanMs;      // the mean over all keys
    double p90Ms;
    double maxMs;
    double cpuPerKeyMs; // the process's CPU per key, the bursts' writes included
};

// Runs the event loop until `due` (milliseconds on `clock`); work that holds the main thread past
// it (a write) makes the caller late.
void runUntil(const QElapsedTimer &clock, double due)
{
    while (double(clock.nsecsElapsed()) / 1e6 < due) {
        QTimer::singleShot(std::max(0, int(due - double(clock.nsecsElapsed()) / 1e6)), Qt::PreciseTimer, [] {});
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// A typist on the conversations screen on the store at `path`: bursts of keys 60 to 180 ms apart,
// with pauses of 260 to 1,200 ms between them (so that the draft's write after a burst now and
// then meets the next key). Each key is timed from when it arrives until it is handled and
// painted; a key that arrives while the main thread writes waits for the write.
KeyCost typeThroughScreen(const QString &path, int bursts, int keysPerBurst)
{
    auto store = std::make_shared<VeltoStore>(path, std::make_shared<UnusedModelStreaming>(), VeltoEnvironment{});
    ChatWorkspace screen(store);
    screen.resize(1100, 760);
    screen.show();
    screen.layoutNow();
    QApplication::processEvents();
    const QUuid id = *screen.active();
    ChatEditor *editor = screen.composer()->editor();
    editor->setFocus();
    QRandomGenerator random(23);
    QList<double> latency;
    QList<double> burstMeans;
    QElapsedTimer clock;
    clock.start();
    double due = 0;
    double cpuStart = 0;
    int typed = 0;
    for (int burst = -1; burst < bursts; ++burst) { // burst -1 warms up (and waits for the loading's encoding)
        if (burst == 0)
            cpuStart = processCpuMs();
        for (int i = 0; i < keysPerBurst; ++i) {
            runUntil(clock, due);
            QKeyEvent press = keyFor(typed++);
            QApplication::sendEvent(editor, &press);
            QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, press.text());
            QApplication::sendEvent(editor, &release);
            QApplication::processEvents(); // layout and paint
            if (burst >= 0)
                latency.append(double(clock.nsecsElapsed()) / 1e6 - due);
            due = std::max(due, double(clock.nsecsElapsed()) / 1e6) + 60 + random.bounded(120);
        }
        if (burst >= 0) {
            double sum = 0;
            for (qsizetype k = latency.size() - keysPerBurst; k < latency.size(); ++k)
                sum += latency.at(k);
            burstMeans.append(sum / keysPerBurst);
        }
        due += 260 + random.bounded(940);
    }
    runUntil(clock, due + 400);
    const double cpu = processCpuMs() - cpuStart;
    if (store->conversation(id)->draft.text != editor->toPlainText())
        std::printf("warning: the draft was not written\n");
    double sum = 0;
    for (double value : std::as_const(latency))
        sum += value;
    return {BenchReport::median(burstMeans), sum / double(latency.size()), BenchReport::percentile(latency, 0.9),
            BenchReport::percentile(latency, 1), cpu / double(bursts * keysPerBurst)};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // "bench_composer large" types only through the screen on the large store (for profiling).
    if (argc > 1 && qstrcmp(argv[1], "large") == 0) {
        QTemporaryDir dir;
        const QString large = dir.filePath(u"large/workspace.json"_s);
        writeStore(large, 2000, 20);
        const KeyCost cost = typeThroughScreen(large, 15, 12);
        std::printf("%.3f ms/key\n", cost.burstMs);
        return 0;
    }
    const QString paragraphs = draftText(20000, true);
    const QString oneParagraph = draftText(20000, false);

    const Result lines = measure(paragraphs, typedKeys, 5);
    std::printf("draft of %lld characters in %lld lines, %d keys: composer %.3f ms/key, bare editor %.3f ms/key\n",
                qlonglong(paragraphs.size()), qlonglong(paragraphs.count(u'\n') + 1), typedKeys,
                lines.composerMs / typedKeys, lines.floorMs / typedKeys);
    // One long paragraph costs the bare editor a relayout of the whole paragraph per key: fewer keys.
    constexpr int singleKeys = 300;
    const Result single = measure(oneParagraph, singleKeys, 3);
    std::printf("draft of %lld characters in one paragraph, %d keys: composer %.3f ms/key, bare editor %.3f ms/key\n",
                qlonglong(oneParagraph.size()), singleKeys, single.composerMs / singleKeys,
                single.floorMs / singleKeys);

    QTemporaryDir dir;
    const QString large = dir.filePath(u"large/workspace.json"_s);
    const QString empty = dir.filePath(u"empty/workspace.json"_s);
    writeStore(large, 2000, 20);
    writeStore(empty, 1, 0);
    constexpr int bursts = 30;
    constexpr int keysPerBurst = 8;
    const KeyCost onEmpty = typeThroughScreen(empty, bursts, keysPerBurst);
    const KeyCost onLarge = typeThroughScreen(large, bursts, keysPerBurst);
    for (const auto &[name, cost] : {std::pair{"store of 2,000 conversations", onLarge}, std::pair{"one-conversation store", onEmpty}})
        std::printf("screen key to paint, %s: burst median %.3f ms, mean %.3f ms, p90 %.3f ms, max %.1f ms, "
                    "CPU %.2f ms/key\n",
                    name, cost.burstMs, cost.meanMs, cost.p90Ms, cost.maxMs, cost.cpuPerKeyMs);
    std::printf("large store file: %.1f MB, %d bursts of %d keys\n", double(QFileInfo(large).size()) / 1e6, bursts,
                keysPerBurst);

    BenchReport::target("composer_key_vs_bare_editor", lines.composerMs / lines.floorMs, 3);
    BenchReport::target("composer_key_vs_bare_editor_one_paragraph", single.composerMs / single.floorMs, 3);
    BenchReport::target("composer_key_large_store_vs_empty", onLarge.burstMs / onEmpty.burstMs, 2);
    return 0;
}
