// The store's encoder against the JSON writer: after any sequence of changes, the cached and
// piecewise encoding is byte for byte the encoding of the state it was given.

#include "model/AssetContext.h"
#include "store/StateEncoder.h"
#include "store/VeltoState.h"
#include "support/RecordFixtures.h"
#include "support/StoreTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace Qt::Literals::StringLiterals;

using Change = std::function<void(VeltoState &)>;
// QTest keeps each row's changes in its data table as a metatype value, so the list type has to be
// known to Qt's metatype system before addColumn() and QFETCH use it.
Q_DECLARE_METATYPE(QList<Change>)

namespace {

// The rows index into this shape without checks: conversations 0 to 2 must exist, and the middle
// one needs messages, because answer() calls last() on its list.
VeltoState baseState()
{
    VeltoState state;
    for (int i = 0; i < 3; ++i)
        state.conversations.append(RecordFixtures::conversation(i + 1, 4, i == 1 ? 1 : 0));
    state.favorites = {RecordFixtures::favorite(1, 1)};
    return state;
}

// The answer being streamed: the last message of the middle conversation.
QString &answer(VeltoState &state) { return state.conversations[1].messages.last().text; }

// The lambda holds its own copy of the text, since it runs long after the row was built. Appending
// keeps the former text as a prefix of the new one, which is the case a piecewise encoding can
// build on.
Change grow(const QString &text)
{
    return [text](VeltoState &state) { answer(state) += text; };
}

} // namespace

class TestStateEncoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encodingIsAlwaysTheStateInMemory_data()
    {
        QTest::addColumn<QList<Change>>("changes");
        using L = QList<Change>;
        QTest::newRow("answer grows") << L{grow(u"abc"_s), grow(u" def"_s), grow(u"g"_s)};
        QTest::newRow("answer grows in CJK and emoji") << L{grow(u"风起"_s), grow(u"于青萍之末。"_s), grow(u"\U0001F600"_s)};
        // The first step ends in a lone high surrogate and the second starts with its low half.
        // Only together do D83D DE00 make one character, so encoding the two pieces separately and
        // joining the bytes would not give the encoding of the whole text.
        QTest::newRow("growth completes a surrogate pair") << L{grow(u"x\xD83D"_s), grow(u"\xDE00y"_s)};
        QTest::newRow("grown text needs escapes")
            << L{grow(u"\"引号\" \\ "_s), grow(u"\n\t\r\b\f\u0001\u001f"_s), grow(u"a/b </script>"_s)};
        QTest::newRow("answer from empty") << L{[](VeltoState &s) { answer(s).clear(); }, grow(u"a"_s), grow(u"b"_s)};
        // Replacing the last two characters turns a text ending in "abc" into one ending in "aXY".
        // The length stays the same, so a comparison of lengths alone would miss the change.
        QTest::newRow("text replaced, not grown")
            << L{grow(u"abc"_s), [](VeltoState &s) { answer(s) = answer(s).chopped(2) + u"XY"_s; }, grow(u"z"_s)};
        // Here the new text is a prefix of the old one, the reverse of growth.
        QTest::newRow("text shortened") << L{[](VeltoState &s) { answer(s).chop(3); }};
        QTest::newRow("grows while finished")
            << L{grow(u"a"_s), [](VeltoState &s) {
                   // Text and flag are set in one step, so the message can differ outside its text
                   // while the text also grows.
                   answer(s) += u"b"_s;
                   s.conversations[1].messages.last().interrupted = false;
               }};
        // U+00E9 is C3 A9 in UTF-8, while e followed by U+0301 is 65 CC 81. Both show the same
        // letter, so a comparison that treats them as equal would leave the earlier bytes in the
        // output.
        QTest::newRow("canonically equal, other bytes")
            << L{[](VeltoState &s) { s.conversations[0].title = u"Caf\u00e9"_s; },
                 [](VeltoState &s) { s.conversations[0].title = u"Cafe\u0301"_s; },
                 [](VeltoState &s) { answer(s) = u"\u00e9"_s; }, [](VeltoState &s) { answer(s) = u"e\u0301"_s; }};
        // In C++ 0.0 == -0.0 is true, so a plain comparison of the options cannot see the second
        // step; the reference encoding decides what must be written.
        QTest::newRow("temperature 0 and -0")
            << L{[](VeltoState &s) { s.conversations[2].options.temperature = 0.0; },
                 [](VeltoState &s) { s.conversations[2].options.temperature = -0.0; }};
        QTest::newRow("draft, title and date outside the messages")
            << L{[](VeltoState &s) { s.conversations[1].draft.text = u"新草稿"_s; }, grow(u"a"_s),
                 [](VeltoState &s) { s.conversations[1].title = u"新标题"_s; },
                 [](VeltoState &s) { s.conversations[1].updatedAt = s.conversations[1].updatedAt.addingSeconds(1); }};
        // Once a message is appended, answer() refers to that one, so growth moves to another
        // message than before. The last step leaves the list empty, which the end of the test has
        // to allow for.
        QTest::newRow("messages added and removed")
            << L{[](VeltoState &s) { s.conversations[1].messages.append(RecordFixtures::message(77)); }, grow(u"a"_s),
                 [](VeltoState &s) { s.conversations[1].messages.removeFirst(); }, grow(u"b"_s),
                 [](VeltoState &s) { s.conversations[1].messages.clear(); }};
        QTest::newRow("attachment of a message changed")
            << L{[](VeltoState &s) { s.conversations[1].messages[0].attachments = {RecordFixtures::attachment(9, 10)}; }};
        QTest::newRow("conversation removed and put back")
            << L{[](VeltoState &s) { s.conversations.move(0, 2); },
                 [](VeltoState &s) { s.conversations.removeAt(1); },
                 [](VeltoState &s) { s.conversations.insert(1, baseState().conversations.at(1)); }};
        // A hand-edited file may hold two conversations with one id; each is written as it is.
        QTest::newRow("two conversations with one id")
            << L{[](VeltoState &s) { s.conversations.append(s.conversations.at(1)); }, grow(u"a"_s),
                 [](VeltoState &s) { s.conversations.last().messages.last().text += u"b"_s; }, grow(u"c"_s),
                 [](VeltoState &s) { s.conversations.removeLast(); }, grow(u"d"_s)};
        QTest::newRow("favourites and actions")
            << L{[](VeltoState &s) { s.favorites.append(RecordFixtures::favorite(2, 0)); },
                 [](VeltoState &s) { s.actions.append(RecordFixtures::action(3)); },
                 [](VeltoState &s) { s.actions.first().name = u"改名"_s; }};
    }

    // Each step is encoded, compared with a fresh encoding and then accepted, so the next step
    // builds on it. The second half encodes without accepting and checks that nothing of the
    // abandoned state shows up later.
    void encodingIsAlwaysTheStateInMemory()
    {
        QFETCH(QList<Change>, changes);
        QTemporaryDir root;
        const AssetContext assets{root.path()};
        VeltoState state = baseState();
        StateEncoder encoder;
        QCOMPARE(encoder.encode(state, assets).join(), referenceEncoding(state, assets));
        encoder.accept();
        for (qsizetype step = 0; step < changes.size(); ++step) {
            changes.at(step)(state);
            const QByteArray encoded = encoder.encode(state, assets).join();
            // The step number, counted from 0, goes into the message because one row runs this
            // check several times.
            QVERIFY2(encoded == referenceEncoding(state, assets), qPrintable(u"after change %1"_s.arg(step)));
            encoder.accept();
        }
        // An encoding that never reached the disk is not kept: the next one starts from the last
        // accepted, also where an abandoned answer grew further.
        if (state.conversations.size() < 2 || state.conversations[1].messages.isEmpty())
            state.conversations.insert(1, RecordFixtures::conversation(5, 3, 0));
        // The guard above gives answer() a message to work on: a row may end with a single
        // conversation or, as "messages added and removed" does, with an empty message list in the
        // middle one.
        QCOMPARE(encoder.encode(state, assets).join(), referenceEncoding(state, assets));
        encoder.accept();
        VeltoState abandoned = state;
        abandoned.conversations.first().title = u"未写入"_s;
        answer(abandoned) += u"未写入的文字"_s;
        // The result is dropped and accept() is not called, as after a write that failed.
        encoder.encode(abandoned, assets);
        QCOMPARE(encoder.encode(state, assets).join(), referenceEncoding(state, assets));
        encoder.encode(abandoned, assets);
        // The abandoned and the real text now share the accepted text as a prefix and then go
        // different ways, so continuing from the abandoned bytes would give a visible mix.
        answer(state) += u"另一段"_s;
        QCOMPARE(encoder.encode(state, assets).join(), referenceEncoding(state, assets));
        encoder.accept();
        answer(state) += u"再一段"_s;
        QCOMPARE(encoder.encode(state, assets).join(), referenceEncoding(state, assets));
    }

    // The state loaded at start-up is encoded off the main thread; the first write uses that
    // work and still writes exactly the state it is given, changed or not.
    void primedEncoderWritesTheGivenState()
    {
        QTemporaryDir root;
        const AssetContext assets{root.path()};
        VeltoState state = baseState();
        StateEncoder encoder;
        encoder.primeInBackground(state, assets);
        // Changing an answer and a title right after the hand-over makes the primed work out of
        // date for two conversations, while the third still matches what was primed.
        answer(state) += u"更多"_s;
        state.conversations[0].title = u"改过"_s;
        QCOMPARE(encoder.encode(state, assets).join(), referenceEncoding(state, assets));
        // Attachment files were written for the whole state.
        for (const MessageAttachment &a : state.conversations[1].messages.first().attachments)
            QCOMPARE(bytesOf(assets.filePath(a.id)), a.data);
    }
};

// The GUILESS variant runs the tests under a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestStateEncoder)
#include "test_state_encoder.moc"
