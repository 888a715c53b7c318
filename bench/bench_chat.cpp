// Costs of the conversations screen, each against a floor measured in the same run:
// (1) one streaming refresh, the visible transcript painted, with a long conversation open
//     against the same with a short one; (2) a wheel step through a 500-message conversation
//     (layout and paint) against a QTextBrowser holding the same rendered text scrolled by the
//     same steps; (3) one list-search keystroke over 2,000 conversations against 20 plus Qt's
//     case-insensitive QString::contains over the same texts; (4) opening a long conversation
//     until it is laid out against QTextDocument laying out the same texts (Markdown answers
//     through its own Markdown reader); (5) the process's resident memory with all of it loaded.
#include "BenchChild.h"
#include "BenchReport.h"
#include "chat/ChatSearchInput.h"
#include "chat/workspace/ChatWorkspace.h"
#include "chat/workspace/ConversationListPane.h"
#include "chat/workspace/TranscriptView.h"
#include "richtext/ChatRichText.h"
#include "support/ScriptedStream.h"
#include "support/StoreTestSupport.h"
#include "ui/VeltoUI.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QWheelEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QMenu>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;
using BenchReport::target;

namespace {

// The queries éc and ÉCO used below differ from the start of École only in case.
const QStringList pool = {u"计划"_s, u"report"_s, u"模型"_s, u"answer"_s, u"会议"_s, u"summary"_s, u"翻译"_s,
                          u"draft"_s, u"要点"_s, u"window"_s, u"列表"_s, u"Straße"_s, u"École"_s, u"σοφία"_s};

// Fixed by its arguments, so runs compare equal work. The pool has 14 words: seed * 7 leaves
// remainder 0 or 7, so only the seed's parity counts, and each i * 13 moves one word back. Seed 2
// takes indexes 0, 13, 12 and seed 3 takes 7, 6, 5; from 14 words on, a sentence holds the whole
// pool.
QString sentence(int seed, int words)
{
    QStringList out;
    for (int i = 0; i < words; ++i)
        out << pool.at((seed * 7 + i * 13) % pool.size());
    return out.join(u' ');
}

QString answerText(int seed)
{
    return u"## "_s + sentence(seed, 3) + u"\n\n1. "_s + sentence(seed + 1, 12) + u"\n2. **"_s + sentence(seed + 2, 4)
           + u"** "_s + sentence(seed + 3, 10) + u"\n\n"_s + sentence(seed + 4, 30);
}

// Even indexes are the user's messages and odd ones the assistant's; seed + i makes the text vary
// along the conversation.
Conversation makeConversation(const ActionDefinition &action, int seed, int messages)
{
    Conversation chat(action, GenerationOptions(action));
    chat.title = u"会话 "_s + QString::number(seed) + u" "_s + sentence(seed, 3);
    // Each higher seed is about a second older, so conversation 0 is the most recently updated.
    chat.updatedAt = VeltoDate::now().addingSeconds(-seed);
    for (int i = 0; i < messages; ++i) {
        ConversationMessage message;
        message.id = QUuid::createUuid();
        message.role = i % 2 ? MessageRole::assistant : MessageRole::user;
        message.text = i % 2 ? answerText(seed + i) : sentence(seed + i, 18);
        message.createdAt = chat.updatedAt;
        chat.messages.append(message);
    }
    return chat;
}

// An action of the local provider, which needs no key.
ActionDefinition localAction()
{
    static const ActionDefinition action = [] {
        ActionDefinition made;
        made.name = u"本机问答"_s;
        made.provider = u"本地兼容服务"_s;
        made.model = u"local-model"_s;
        return made;
    }();
    return action;
}

// A store file with `count` conversations of `messages` messages (the first one `first` long).
std::shared_ptr<VeltoStore> storeWith(const QString &path, int count, int messages, int first,
                                      std::shared_ptr<ModelStreaming> stream = std::make_shared<UnusedModelStreaming>())
{
    VeltoState state;
    state.actions.append(localAction());
    // The long conversation is index 0: a count of 2 with 6 and 500 writes 500 messages, then 6.
    // With a count of 1, `messages` has no effect.
    for (int i = 0; i < count; ++i)
        state.conversations.append(makeConversation(localAction(), i, i == 0 ? first : messages));
    writeStoreFile(path, state);
    return std::make_shared<VeltoStore>(path, std::move(stream), VeltoEnvironment{});
}

// Counts the calling thread's CPU time, so waiting stays out of the figure, and so does work done
// on another thread.
double cpuMs(const std::function<void()> &work)
{
    const qint64 start = BenchReport::threadCpuNs();
    work();
    return double(BenchReport::threadCpuNs() - start) / 1e6;
}

// Keeps the smallest result, as other load tends to add time. The start value lies above any real
// figure, so the first run replaces it.
double best(int runs, const std::function<double()> &one)
{
    double result = 1e18;
    for (int i = 0; i < runs; ++i)
        result = std::min(result, one());
    return result;
}

// Paints the visible part of a scroll area (its viewport and what shows in it) into an image.
void paintVisible(QAbstractScrollArea &area)
{
    QImage image(area.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    area.viewport()->render(&image);
}

// One streaming refresh: a piece of the answer arrives, then the generation notification's
// handler runs, the layout it asks for, and the visible transcript is painted (the store's own
// refresh timer runs afterwards, unmeasured).
double streamingRefresh(ChatWorkspace &workspace, ScriptedCall *call)
{
    const QUuid id = *workspace.active();
    QList<double> times;
    for (int i = 0; i < 40; ++i) {
        call->piece(u"继续生成的内容 token "_s + QString::number(i) + u" "_s);
        times.append(cpuMs([&] {
            workspace.generationChanged(id);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            paintVisible(*workspace.transcript());
        }));
        QCoreApplication::processEvents();
    }
    return BenchReport::median(times);
}

// The median CPU of one wheel step up (layout and paint of what comes into view), `steps` steps
// from the end of `area`.
double wheelSteps(QAbstractScrollArea &area, int steps)
{
    QList<double> times;
    QWidget *viewport = area.viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    for (int i = 0; i < steps; ++i) {
        times.append(cpuMs([&] {
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            paintVisible(area);
        }));
    }
    return BenchReport::median(times);
}

// Starts an answer in the screen's active conversation.
ScriptedCall *startAnswer(ChatWorkspace &workspace, ScriptedStream &stream)
{
    const QUuid id = *workspace.active();
    MessageDraft draft;
    draft.text = u"请继续"_s;
    workspace.store()->setDraft(draft, id);
    // Read before send(): the number of earlier calls is the index of the one that send() causes.
    const qsizetype before = stream.calls().size();
    workspace.store()->send(id);
    ScriptedCall *call = stream.waitForCall(before);
    call->piece(u"## 回答\n\n"_s);
    QCoreApplication::processEvents();
    workspace.layoutNow();
    return call;
}

double residentMB() { return BenchChild::residentMB(u"/proc/self/status"_s); }

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    (void)VeltoUI::font(13);
    QTemporaryDir dir;
    std::printf("resident at start: %.1f MB\n", residentMB());
    // "bench_chat open" measures only the opening figure, "bench_chat search" only the search
    // figure (for profiling).
    const bool onlyOpen = argc > 1 && qstrcmp(argv[1], "open") == 0;
    const bool onlySearch = argc > 1 && qstrcmp(argv[1], "search") == 0;
    // "bench_chat memory": a process of its own holds the 2,000-conversation store with a
    // 500-message conversation open and prints its resident memory.
    if (argc > 1 && qstrcmp(argv[1], "memory") == 0) {
        auto store = storeWith(dir.filePath(u"memory/workspace.json"_s), 2000, 20, 500);
        ChatWorkspace screen(store);
        screen.resize(1100, 760);
        screen.show();
        screen.layoutNow();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::printf("%.2f\n", residentMB());
        return 0;
    }

    std::shared_ptr<VeltoStore> many;
    std::unique_ptr<ChatWorkspace> manyScreen;
    if (!onlyOpen) {
    if (!onlySearch) {
    // (1) Streaming refresh, 500 messages against 5.
    double longRefresh = 0;
    double shortRefresh = 0;
    {
        auto smallStream = std::make_shared<ScriptedStream>();
        auto largeStream = std::make_shared<ScriptedStream>();
        auto small = storeWith(dir.filePath(u"small/workspace.json"_s), 1, 5, 5, smallStream);
        auto large = storeWith(dir.filePath(u"large/workspace.json"_s), 1, 500, 500, largeStream);
        ChatWorkspace smallScreen(small);
        ChatWorkspace largeScreen(large);
        for (ChatWorkspace *screen : {&smallScreen, &largeScreen}) {
            screen->resize(1100, 760);
            screen->show();
            screen->layoutNow();
        }
        QCoreApplication::processEvents();
        ScriptedCall *smallCall = startAnswer(smallScreen, *smallStream);
        ScriptedCall *largeCall = startAnswer(largeScreen, *largeStream);
        for (int run = 0; run < 3; ++run) {
            shortRefresh = run ? std::min(shortRefresh, streamingRefresh(smallScreen, smallCall))
                               : streamingRefresh(smallScreen, smallCall);
            longRefresh = run ? std::min(longRefresh, streamingRefresh(largeScreen, largeCall))
                              : streamingRefresh(largeScreen, largeCall);
        }
        smallCall->end();
        largeCall->end();
    }
    std::printf("streaming refresh: 500 messages %.3f ms, 5 messages %.3f ms\n", longRefresh, shortRefresh);
    target("stream_refresh_500_vs_5", longRefresh / shortRefresh, 1.5);

    // (2) Wheel steps up through a 500-message conversation, against a QTextBrowser holding the
    // same rendered messages one after another in the transcript's size, scrolled by the same steps.
    double screenStep = 0;
    double browserStep = 0;
    {
        auto scrolled = storeWith(dir.filePath(u"scroll/workspace.json"_s), 1, 500, 500);
        const Conversation chat = scrolled->conversations().constFirst();
        ChatWorkspace screen(scrolled);
        screen.resize(1100, 760);
        screen.show();
        screen.layoutNow();
        QCoreApplication::processEvents();
        TranscriptView &transcript = *screen.transcript();
        const int column = transcript.document()->width() - 32;

        QTextBrowser browser;
        browser.setFrameShape(QFrame::NoFrame);
        browser.setLineWrapMode(QTextEdit::FixedPixelWidth);
        browser.setLineWrapColumnOrWidth(column);
        browser.resize(transcript.viewport()->size());
        QTextCursor cursor(browser.document());
        for (const ConversationMessage &message : chat.messages) {
            const auto rendered = ChatRichText::attributed(message.text, message.role == MessageRole::assistant);
            cursor.insertFragment(QTextDocumentFragment(rendered.get()));
            cursor.insertBlock();
        }
        browser.show();
        browser.verticalScrollBar()->setSingleStep(transcript.verticalScrollBar()->singleStep());
        browser.verticalScrollBar()->setValue(browser.verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        constexpr int steps = 60;
        for (int run = 0; run < 3; ++run) {
            transcript.verticalScrollBar()->setValue(transcript.verticalScrollBar()->maximum());
            browser.verticalScrollBar()->setValue(browser.verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
            const int screenFrom = transcript.verticalScrollBar()->value();
            const int browserFrom = browser.verticalScrollBar()->value();
            const double screenRun = wheelSteps(transcript, steps);
            const double browserRun = wheelSteps(browser, steps);
            if (run == 0)
                std::printf("wheel steps moved the transcript by %d px, the browser by %d px\n",
                            screenFrom - transcript.verticalScrollBar()->value(),
                            browserFrom - browser.verticalScrollBar()->value());
            screenStep = run ? std::min(screenStep, screenRun) : screenRun;
            browserStep = run ? std::min(browserStep, browserRun) : browserRun;
        }
        std::printf("wheel step (%d px): 500-message transcript %.3f ms, QTextBrowser %.3f ms\n",
                    transcript.verticalScrollBar()->singleStep() * QApplication::wheelScrollLines(), screenStep,
                    browserStep);
    }
    target("scroll_500_vs_textbrowser", screenStep / browserStep, 2.0);
    }

    // (3) One search keystroke, 2,000 conversations of 20 messages against 20.
    many = storeWith(dir.filePath(u"many/workspace.json"_s), 2000, 20, 20);
    auto few = storeWith(dir.filePath(u"few/workspace.json"_s), 20, 20, 20);
    manyScreen = std::make_unique<ChatWorkspace>(many);
    ChatWorkspace fewScreen(few);
    for (ChatWorkspace *screen : {manyScreen.get(), &fewScreen}) {
        screen->resize(1100, 760);
        screen->show();
        screen->layoutNow();
    }
    const QStringList queries = {u"r"_s, u"re"_s, u"rep"_s, u"repo"_s, u"repor"_s, u"report"_s, u"reporx"_s, u"é"_s,
                                 u"éc"_s, u"ÉCO"_s, u"要"_s, u"要点"_s};
    const auto keystrokes = [&](ChatWorkspace &screen) {
        QLineEdit *field = screen.listPane()->search()->input();
        QList<double> times;
        for (const QString &query : queries) {
            // The keystroke with what the event loop does for it before the next one: the layout,
            // and the release of the rows it replaced.
            times.append(cpuMs([&] {
                field->setText(query);
                QCoreApplication::sendPostedEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }));
        }
        field->clear();
        return BenchReport::median(times);
    };
    keystrokes(*manyScreen); // the first pass folds every text once
    keystrokes(fewScreen);
    const double manyKey = best(3, [&] { return keystrokes(*manyScreen); });
    const double fewKey = best(3, [&] { return keystrokes(fewScreen); });
    const QList<Conversation> all = many->conversations();
    const double bareSearch = best(3, [&] {
        QList<double> times;
        for (const QString &query : queries) {
            times.append(cpuMs([&] {
                int kept = 0;
                for (const Conversation &chat : all) {
                    bool hit = chat.title.contains(query, Qt::CaseInsensitive);
                    for (qsizetype m = 0; !hit && m < chat.messages.size(); ++m)
                        hit = chat.messages.at(m).text.contains(query, Qt::CaseInsensitive);
                    kept += hit ? 1 : 0;
                }
                if (kept < 0)
                    std::printf("%d\n", kept);
            }));
        }
        return BenchReport::median(times);
    });
    std::printf("search keystroke: 2000 conversations %.3f ms, 20 conversations %.3f ms, "
                "QString::contains (case-insensitive) %.3f ms\n",
                manyKey, fewKey, bareSearch);
    target("search_keystroke_2000", manyKey / (fewKey + 1.5 * bareSearch), 1.0);
    if (onlySearch)
        return 0;
    }

    std::printf("resident after the search figures: %.1f MB\n", residentMB());
    // (4) Opening a 500-message conversation until it is laid out, against QTextDocument laying
    // out the same texts at the column's width (answers read by its Markdown reader).
    auto opened = storeWith(dir.filePath(u"open/workspace.json"_s), 2, 6, 500);
    const QList<Conversation> conversations = opened->conversations();
    const Conversation longest = conversations.at(0).messages.size() >= 500 ? conversations.at(0) : conversations.at(1);
    const Conversation other = conversations.at(0).messages.size() >= 500 ? conversations.at(1) : conversations.at(0);
    ChatWorkspace openScreen(opened);
    openScreen.resize(1100, 760);
    openScreen.show();
    openScreen.openConversation(other.id);
    openScreen.layoutNow();
    // Each round opens the conversation and then lays out the floor right after it, so that both
    // see the machine alike; the median of the rounds' ratios stands.
    const auto openOnce = [&] {
        openScreen.openConversation(other.id);
        openScreen.layoutNow();
        return cpuMs([&] {
            openScreen.openConversation(longest.id);
            openScreen.layoutNow();
        });
    };
    const auto floorOnce = [&] {
        return cpuMs([&] {
            for (const ConversationMessage &message : longest.messages) {
                QTextDocument document;
                document.setDefaultFont(VeltoUI::font(14));
                if (message.role == MessageRole::assistant)
                    document.setMarkdown(message.text);
                else
                    document.setPlainText(message.text);
                document.setTextWidth(1100 - 350 - 32);
                (void)document.documentLayout()->documentSize();
            }
        });
    };
    QList<double> opens;
    QList<double> floors;
    QList<double> ratios;
    for (int round = 0; round < 5; ++round) {
        opens.append(openOnce());
        floors.append(floorOnce());
        ratios.append(opens.constLast() / floors.constLast());
    }
    const double openCost = BenchReport::median(opens);
    const double renderFloor = BenchReport::median(floors);
    std::printf("resident with the long conversation open: %.1f MB\n", residentMB());
    std::printf("open 500 messages: %.1f ms, QTextDocument layout of the same texts %.1f ms (medians of 5 rounds)\n",
                openCost, renderFloor);
    target("open_500_vs_render", BenchReport::median(ratios), 2.0);

    // (5) Resident memory with the 2,000-conversation store loaded and its 500-message
    // conversation open, in a process that does nothing else.
    // A child that does not start, crashes, hangs or reports no figure fails the benchmark.
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {u"memory"_s});
    const bool finished = child.waitForFinished(600000);
    if (!finished)
        child.kill();
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    bool parsed = false;
    const double resident = lines.constLast().toDouble(&parsed);
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || !parsed
        || resident <= 0) {
        std::printf("resident memory: the child gave no figure (%s, exit %d)\n",
                    finished ? "finished" : "timed out", child.exitCode());
        std::printf("target resident_memory: failed (limit 200.00 MB) over\n");
        return 1;
    }
    target("resident_memory", resident, 200, " MB");
    return 0;
}
