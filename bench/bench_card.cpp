// A message card streaming a long Markdown answer: the whole stream of update() and position()
// calls against one full render and layout of the final text, and position() at an unchanged
// width and text against the floor of asking the laid-out document its size.
#include "BenchMarkdown.h"
#include "BenchReport.h"
#include "chat/ChatMessageCard.h"
#include "richtext/ChatBodyText.h"
#include "richtext/ChatRichText.h"
#include "ui/VeltoUI.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal cardWidth = 640;

using BenchMarkdown::words;

// Headings, numbered and bulleted lists, quotes, code blocks and paragraphs with inline spans.
QString markdownAnswer(qsizetype characters)
{
    QRandomGenerator random(11);
    QStringList out;
    qsizetype size = 0;
    int number = 1;
    while (size < characters) {
        QStringList part;
        switch (random.bounded(7)) {
        case 0: part << u"## "_s + words(random, 4) << QString(); break;
        case 1:
            for (int i = 0; i < 3; ++i)
                part << QString::number(number++) + u". "_s + words(random, 9);
            break;
        case 2: part << u"- "_s + words(random, 7) << u"- "_s + words(random, 6); break;
        case 3: part << u"> "_s + words(random, 10) << QString(); break;
        case 4: part << u"```cpp"_s << u"int value = compute(42);"_s << u"return value * 2;"_s << u"```"_s; break;
        default: part << words(random, 24) << QString(); break;
        }
        for (const QString &line : part)
            size += line.size() + 1;
        out << part;
    }
    return out.join(u'\n').left(characters);
}

ChatMessageCard *makeCard(const QString &text)
{
    ConversationMessage message;
    message.id = QUuid::createUuid();
    message.role = MessageRole::assistant;
    message.text = text;
    auto none = [] {};
    return new ChatMessageCard(message, true, [](int) {}, none, none, none, none, [](const QString &) {}, none);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    (void)VeltoUI::font(13);
    (void)VeltoUI::font(13, QFont::Medium);

    const QString answer = markdownAnswer(60000);
    QList<qsizetype> steps;
    {
        QRandomGenerator random(5);
        qsizetype at = 0;
        while (at < answer.size()) {
            at = std::min(answer.size(), at + 80 + random.bounded(41)); // about 100 characters a step
            steps << at;
        }
    }
    std::printf("answer: %lld characters, %lld lines, %lld steps\n", qlonglong(answer.size()),
                qlonglong(answer.count(u'\n') + 1), qlonglong(steps.size()));

    // One full render and layout of the final text at the card's width; the best of several runs.
    double oneFull = 1e12;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto doc = ChatRichText::attributed(answer, true);
        doc->setTextWidth(cardWidth);
        (void)doc->documentLayout()->documentSize();
        oneFull = std::min(oneFull, double(timer.nsecsElapsed()));
    }

    // The stream through a card: update() then position() at every step.
    double stream = 1e12;
    for (int run = 0; run < 3; ++run) {
        std::unique_ptr<ChatMessageCard> card(makeCard(QString()));
        (void)card->position(cardWidth);
        QElapsedTimer timer;
        timer.start();
        for (const qsizetype at : steps) {
            card->update(answer.left(at), true);
            (void)card->position(cardWidth);
        }
        stream = std::min(stream, double(timer.nsecsElapsed()));
        if (card->body()->document()->toPlainText() != ChatRichText::attributed(answer, true)->toPlainText()) {
            std::printf("stream ended on a different text\n");
            return 1;
        }
    }
    std::printf("stream: %.1f ms; one full render and layout: %.1f ms\n", stream / 1e6, oneFull / 1e6);
    BenchReport::target("card_stream_vs_one_full", stream / oneFull, 4);

    // A card made for the whole answer and laid out once (a transcript opened on a long answer).
    double built = 1e12;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<ChatMessageCard> made(makeCard(answer));
        (void)made->position(cardWidth);
        built = std::min(built, double(timer.nsecsElapsed()));
    }
    std::printf("card made and laid out for the whole answer: %.1f ms (%.2f of one full render)\n", built / 1e6,
                built / oneFull);

    // position() again at the same width and text, against asking the laid-out document its size.
    std::unique_ptr<ChatMessageCard> card(makeCard(answer));
    (void)card->position(cardWidth);
    QAbstractTextDocumentLayout *layout = card->body()->document()->documentLayout();
    constexpr int calls = 200000;
    double floorNs = 1e12;
    double positionNs = 1e12;
    qreal sink = 0;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < calls; ++i)
            sink += layout->documentSize().height();
        floorNs = std::min(floorNs, double(timer.nsecsElapsed()) / calls);
        timer.start();
        for (int i = 0; i < calls; ++i)
            sink += card->position(cardWidth);
        positionNs = std::min(positionNs, double(timer.nsecsElapsed()) / calls);
    }
    std::printf("position at an unchanged width: %.1f ns; document size floor: %.1f ns (%g)\n", positionNs, floorNs,
                double(sink > 0));
    BenchReport::target("card_position_unchanged_vs_size_floor", positionNs / floorNs, 1.5);
    return 0;
}
