// Typing cost in the composer against the floor of a bare plain-text editor: 2,000 keys, one at a
// time, into a draft that already holds 20,000 characters; after each key the composer is measured
// (heightFor) and laid out as its owner does.
#include "BenchReport.h"
#include "chat/ChatComposer.h"
#include "chat/ChatEditor.h"
#include "ui/VeltoUI.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <cstdio>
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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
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

    BenchReport::target("composer_key_vs_bare_editor", lines.composerMs / lines.floorMs, 3);
    BenchReport::target("composer_key_vs_bare_editor_one_paragraph", single.composerMs / single.floorMs, 3);
    return 0;
}
