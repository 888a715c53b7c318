// Encode and decode of a 10 MB state (2,000 conversations x 20 messages, no inline images),
// each measured against QJsonDocument alone on the same document and bytes.
#include "model/ActionDefinition.h"
#include "model/Conversation.h"
#include "model/JsonRead.h"
#include "model/JsonWrite.h"
#include "support/RecordFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int conversationCount = 2000;
constexpr int messagesPerConversation = 20;
constexpr int rounds = 9;
constexpr double limit = 2.5;

// decode() fills this by position, so the order of the two members must match the order of its two
// list calls.
struct State
{
    QList<ActionDefinition> actions;
    QList<Conversation> conversations;
};

State makeState()
{
    State state;
    state.actions = ActionDefinition::builtIns();
    for (int i = 0; i < 20; ++i)
        state.actions.append(RecordFixtures::action(i));
    const QString body = u"读者沿着手写荐书卡找下一本书。"_s;
    for (int c = 0; c < conversationCount; ++c) {
        Conversation conversation = RecordFixtures::conversation(c, messagesPerConversation);
        for (qsizetype m = 0; m < conversation.messages.size(); ++m) {
            ConversationMessage &message = conversation.messages[m];
            // The number makes each text distinct: message 7 of conversation 3 ends in 307. The
            // factor 100 keeps the numbers apart as long as a conversation has at most 100
            // messages.
            message.text = body + QString::number(c * 100 + m);
            // Only messages 0 and 10 of each 20 keep whatever source and quote the fixture gave
            // them, so most records go without these optional fields.
            if (m % 10 != 0) {
                message.source.reset();
                message.quote.reset();
            }
        }
        state.conversations.append(conversation);
    }
    return state;
}

QJsonObject encode(const State &state)
{
    QJsonObject root;
    root.insert("actions"_L1, JsonWrite::records(state.actions, nullptr));
    root.insert("conversations"_L1, JsonWrite::records(state.conversations, nullptr));
    return root;
}

State decode(const QJsonObject &root)
{
    return {JsonRead::list<ActionDefinition>(root, "actions"_L1, nullptr),
            JsonRead::list<Conversation>(root, "conversations"_L1, nullptr)};
}

double elapsedMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

struct Figures
{
    // Far above any real timing, so the first round replaces it.
    double measured = 1e300;
    double floor = 1e300;
};

// Fastest of several rounds each; the two alternate so that machine load hits both alike.
Figures compare(const std::function<void()> &measured, const std::function<void()> &floor)
{
    Figures figures;
    for (int i = 0; i < rounds; ++i) {
        figures.floor = std::min(figures.floor, elapsedMs(floor));
        figures.measured = std::min(figures.measured, elapsedMs(measured));
    }
    return figures;
}

void report(const char *name, double measured, double floor)
{
    const double ratio = measured / floor;
    std::printf("%s: %.1f ms, floor %.1f ms\n", name, measured, floor);
    std::printf("target %s: %.2fx (limit %.1fx) %s\n", name, ratio, limit, ratio <= limit ? "ok" : "over");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const State state = makeState();
    // Built once, outside the timed work. The encode floor is therefore serialization alone, while
    // the measured side builds the whole object tree again in each round.
    const QJsonDocument document(encode(state));
    const QByteArray bytes = document.toJson(QJsonDocument::Compact);
    std::printf("state: %d conversations x %d messages, %.1f MB\n", conversationCount, messagesPerConversation,
                static_cast<double>(bytes.size()) / 1e6);

    // A decoded state must equal the original, or the figures mean nothing.
    if (decode(QJsonDocument::fromJson(bytes).object()).conversations != state.conversations) {
        std::fprintf(stderr, "decoded state differs from the encoded one\n");
        // Stops before any timing, so no figures are printed for a failed round trip.
        return 1;
    }

    // Every timed call adds the size of its result here and the exit code depends on the sum, so
    // the compiler cannot drop the work as unused.
    qsizetype sink = 0;
    const Figures encoding =
        compare([&] { sink += QJsonDocument(encode(state)).toJson(QJsonDocument::Compact).size(); },
                [&] { sink += document.toJson(QJsonDocument::Compact).size(); });
    // Both sides parse the bytes, so the ratio includes the parse itself. With a floor of 100 ms
    // the limit is 250 ms, which leaves 150 ms for turning the JSON into records.
    const Figures decoding =
        compare([&] { sink += decode(QJsonDocument::fromJson(bytes).object()).conversations.size(); },
                [&] { sink += QJsonDocument::fromJson(bytes).object().size(); });

    report("encode", encoding.measured, encoding.floor);
    report("decode", decoding.measured, decoding.floor);
    // The exit code reflects only the sink; a target that is over is reported in the output and
    // still exits with 0.
    return sink > 0 ? 0 : 1;
}
