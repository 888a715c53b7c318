// Rendering cost of message text against the floor of a plain-text document of the same text,
// and the cost of streaming an answer with extend() against whole re-renders.
#include "BenchMarkdown.h"
#include "BenchReport.h"
#include "richtext/ChatRichText.h"
#include "ui/VeltoUI.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal width = 640;

// Words with struck-through spans among the others.
QString words(QRandomGenerator &random, int count) { return BenchMarkdown::words(random, count, true); }

// A mixed Markdown answer of `lines` lines: headings, numbered and bulleted lists, quotes, code
// blocks and paragraphs with inline spans.
QString markdownAnswer(int lines, quint32 seed)
{
    // A fixed seed gives the same answer on every run, so figures from different runs compare the
    // same text.
    QRandomGenerator random(seed);
    QStringList out;
    // Counts on across lists: the first list has items 1 to 3, the next one starts at 4.
    int number = 1;
    while (out.size() < lines) {
        // Values 5 to 7 fall to the default, so three draws in eight give a paragraph and one in
        // eight gives each other kind.
        switch (random.bounded(8)) {
        case 0: out << u"## "_s + words(random, 4) << QString(); break;
        case 1:
            for (int i = 0; i < 3; ++i)
                out << QString::number(number++) + u". "_s + words(random, 9);
            // The three-space indent makes this line a continuation of the last numbered item.
            out << u"   "_s + words(random, 5);
            break;
        case 2: out << u"- "_s + words(random, 7) << u"- "_s + words(random, 6); break;
        case 3: out << u"> "_s + words(random, 10) << u"> "_s + words(random, 7) << QString(); break;
        case 4:
            out << u"```cpp"_s << u"int value = compute(42);"_s << u"    return value * 2;"_s << QString()
                << u"}"_s << u"```"_s;
            break;
        default: out << words(random, 21) << QString(); break;
        }
    }
    // A code block adds six lines at once, so the loop can overshoot by up to five. The cut may
    // fall inside a block and leave its fence open at the end.
    out.resize(lines);
    return out.join(u'\n');
}

// The size is checked in UTF-8 bytes before each round, so the result reaches at least `bytes` and
// may exceed it by up to one round of markup.
QString htmlAnswer(int bytes)
{
    QRandomGenerator random(7);
    QString out = u"<h2>概览</h2>"_s;
    while (out.toUtf8().size() < bytes) {
        // Strips the Markdown marks that words() can produce, which would be literal characters in
        // HTML.
        out += u"<p class=\"x\">"_s + words(random, 14).remove(u'*').remove(u'`') + u"</p>"_s;
        out += u"<ul><li><strong>"_s + words(random, 3) + u"</strong> "_s + words(random, 6) + u"</li><li>"_s
               + words(random, 5) + u"</li></ul>"_s;
        out += u"<pre><code>int x = 1;\nreturn x;</code></pre><h3>"_s + words(random, 2) + u"</h3>"_s;
    }
    return out;
}

double layOut(QTextDocument &doc)
{
    doc.setTextWidth(width);
    // Asking for the document size forces the layout to be completed; setting the width alone
    // could leave part of it to be done later, outside the timing.
    return doc.documentLayout()->documentSize().height();
}

// Median milliseconds of `runs` calls.
double median(int runs, const std::function<void()> &work)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times << double(timer.nsecsElapsed()) / 1e6;
    }
    std::sort(times.begin(), times.end());
    // With an even count this is the upper of the two middle values. `runs` must be at least 1;
    // with 1 the result is simply that one timing.
    return times[times.size() / 2];
}

// Creating and destroying the document are inside the timed work, as they are in renderFor(), so
// the two compare like with like.
double floorFor(const QString &text)
{
    return median(15, [&] {
        QTextDocument doc;
        doc.setPlainText(text);
        layOut(doc);
    });
}

double renderFor(const QString &text)
{
    return median(15, [&] {
        const auto doc = ChatRichText::attributed(text, true);
        layOut(*doc);
    });
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    (void)VeltoUI::font(13);

    // Streaming: 100 tokens per second in 32-ms refreshes, about four characters per token.
    QString answer = markdownAnswer(2400, 2);
    answer = answer.left(60000);
    QList<qsizetype> steps;
    {
        QRandomGenerator random(3);
        qsizetype at = 0;
        double tokens = 0;
        while (at < answer.size()) {
            tokens += 100 * 0.032;
            while (tokens >= 1 && at < answer.size()) {
                at = std::min(answer.size(), at + 2 + random.bounded(5));
                tokens -= 1;
            }
            steps << at;
        }
    }
    // "bench_richtext stream" streams the answer incrementally and nothing else (for profiling).
    if (argc > 1 && qstrcmp(argv[1], "stream") == 0) {
        for (int run = 0; run < 20; ++run) {
            const auto streamed = ChatRichText::attributed(QString(), true);
            for (const qsizetype at : steps)
                ChatRichText::extend(*streamed, answer.left(at));
        }
        return 0;
    }

    const QString markdown = markdownAnswer(400, 1);
    const QString markdownText = markdown.left(20000);
    const QString html = htmlAnswer(20000);
    std::printf("markdown answer: %lld characters, %lld lines; HTML answer: %lld bytes\n",
                qlonglong(markdownText.size()), qlonglong(markdownText.count(u'\n') + 1),
                qlonglong(html.toUtf8().size()));

    // Warm caches (fonts, shaping) before measuring.
    renderFor(markdownText);
    floorFor(markdownText);

    const double mdFloor = floorFor(markdownText);
    const double mdRender = renderFor(markdownText);
    std::printf("markdown: render+layout %.2f ms, plain floor %.2f ms\n", mdRender, mdFloor);
    BenchReport::target("markdown_vs_plain", mdRender / mdFloor, 4);

    const double htmlFloor = floorFor(html);
    const double htmlRender = renderFor(html);
    std::printf("html: render+layout %.2f ms, plain floor %.2f ms\n", htmlRender, htmlFloor);
    BenchReport::target("html_vs_plain", htmlRender / htmlFloor, 3);

    // The machine may be shared: the best of several runs stands for each figure.
    double oneFull = 1e9;
    for (int i = 0; i < 15; ++i)
        oneFull = std::min(oneFull, median(1, [&] { (void)ChatRichText::attributed(answer, true); }));

    QElapsedTimer timer;
    qint64 incremental = std::numeric_limits<qint64>::max();
    for (int run = 0; run < 3; ++run) {
        const auto streamed = ChatRichText::attributed(QString(), true);
        qint64 total = 0;
        for (const qsizetype at : steps) {
            const QString prefix = answer.left(at);
            timer.start();
            ChatRichText::extend(*streamed, prefix);
            total += timer.nsecsElapsed();
        }
        incremental = std::min(incremental, total);
    }
    // The same stream as a view sees it: each render followed by the layout at the view's width.
    qint64 incrementalLaidOut = 0;
    {
        const auto viewed = ChatRichText::attributed(QString(), true);
        viewed->setTextWidth(width);
        for (const qsizetype at : steps) {
            const QString prefix = answer.left(at);
            timer.start();
            ChatRichText::extend(*viewed, prefix);
            (void)viewed->documentLayout()->documentSize();
            incrementalLaidOut += timer.nsecsElapsed();
        }
    }
    const double oneFullLaidOut = median(5, [&] {
        const auto doc = ChatRichText::attributed(answer, true);
        layOut(*doc);
    });

    // Whole re-renders are quadratic; time every 25th step and scale.
    constexpr int stride = 25;
    qint64 sampled = 0;
    qint64 sampledLaidOut = 0;
    for (qsizetype i = 0; i < steps.size(); i += stride) {
        const QString prefix = answer.left(steps[i]);
        timer.start();
        const auto doc = ChatRichText::attributed(prefix, true);
        sampled += timer.nsecsElapsed();
        layOut(*doc);
        sampledLaidOut += timer.nsecsElapsed();
    }
    std::printf("stream: %lld characters in %lld steps (whole re-renders: every %dth step timed, scaled)\n",
                qlonglong(answer.size()), qlonglong(steps.size()), stride);
    std::printf("  render: incremental total %.2f ms, whole re-renders total ~%.0f ms, one full render %.2f ms\n",
                double(incremental) / 1e6, double(sampled) * stride / 1e6, oneFull);
    std::printf("  render and layout at %.0f px: incremental total %.2f ms, whole re-renders total ~%.0f ms, "
                "one full render %.2f ms\n",
                width, double(incrementalLaidOut) / 1e6, double(sampledLaidOut) * stride / 1e6, oneFullLaidOut);
    BenchReport::target("stream_incremental_vs_one_full", double(incremental) / 1e6 / oneFull, 3);
    return 0;
}
