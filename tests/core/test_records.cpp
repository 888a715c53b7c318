/*
 * Exercises the JSON form of the stored records (actions, options, attachments, drafts, messages,
 * conversations, favorites) and the text and UUID helpers used with them. Fixtures supply known
 * good records; a test writes one out, changes either the record or its JSON, reads it back, and
 * checks the result or the exception that comes out. Most of the table-driven rows are literal
 * inputs, but the strict decoding rows are generated from the fixtures' own JSON through a table
 * of record kinds. Attachment bytes take one of two routes: inline as base64 when no asset
 * directory is given, or as a file named by the attachment's id when one is. The tests that touch
 * files each make their own temporary directory, so no state passes between them.
 */
#include "model/VeltoError.h"
#include "model/AssetContext.h"
#include "model/Conversation.h"
#include "model/FavoriteMessage.h"
#include "model/JsonRead.h"
#include "model/TextRules.h"
#include "model/UuidText.h"
#include "support/RecordFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// The enumerators are used as indexes into the table in info(), so their order must match the
// order of its rows. A kind added in the middle needs its row in the same place.
enum class Kind { action, options, attachment, draft, message, conversation, favorite };

// Hides the record's type behind two plain function pointers, so that one test body can treat all
// kinds alike.
struct KindInfo
{
    const char *name;
    // Builds fresh JSON on each call, so a test may change its copy freely. No asset directory is
    // passed, which keeps attachment bytes inline in the result.
    QJsonObject (*valid)();
    void (*decode)(const QJsonObject &);
    // Keys whose absence or null is not expected to give a JSON error. They get no "missing" or
    // "null" row, but a value of the wrong type must still be refused.
    QStringList optionalKeys;
};

// Drops the decoded record: callers only look at whether the read throws, and what. The null asset
// context means no file is consulted.
template <typename T>
void decodeAs(const QJsonObject &json)
{
    T::fromJson(json, nullptr);
}

// Returns a reference into a static table that is built on the first call and lives until exit, so
// callers can hold the reference.
const KindInfo &info(Kind kind)
{
    static const KindInfo table[] = {
        {"action", [] { return RecordFixtures::action().toJson(); }, decodeAs<ActionDefinition>, {}},
        {"options", [] { return GenerationOptions(RecordFixtures::action()).toJson(); }, decodeAs<GenerationOptions>,
         {}},
        {"attachment", [] { return RecordFixtures::attachment().toJson(); }, decodeAs<MessageAttachment>,
         {u"data"_s}},
        {"draft", [] { return RecordFixtures::conversation(1, 0, 1).draft.toJson(); }, decodeAs<MessageDraft>,
         {u"source"_s, u"quote"_s}},
        {"message", [] { return RecordFixtures::message(1, MessageRole::user, 1).toJson(); },
         decodeAs<ConversationMessage>, {u"source"_s, u"quote"_s}},
        {"conversation", [] { return RecordFixtures::conversation(1, 2, 1).toJson(); }, decodeAs<Conversation>,
         {u"previewSummary"_s}},
        {"favorite", [] { return RecordFixtures::favorite().toJson(); }, decodeAs<FavoriteMessage>, {}},
    };
    // Unchecked index: a Kind without a row would read past the end of the table.
    return table[static_cast<int>(kind)];
}

// Drives the generated rows of strictDecoding_data(). A kind left out here would still work in
// info() but would get no rows there.
constexpr Kind allKinds[] = {Kind::action,  Kind::options,      Kind::attachment, Kind::draft,
                             Kind::message, Kind::conversation, Kind::favorite};

// A value of another JSON type than `value`.
QJsonValue wrongType(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String: return 5;
    // The replacement spells the same sort of value as text, so a reader that converts strings
    // leniently would accept it and the row would fail. The number case below does the same with
    // "1".
    case QJsonValue::Bool: return u"true"_s;
    case QJsonValue::Double: return u"1"_s;
    // Arrays and objects are swapped for each other while empty, so only the container type can be
    // the reason for the refusal.
    case QJsonValue::Array: return QJsonObject();
    case QJsonValue::Object: return QJsonArray();
    default: return QJsonValue();
    }
}

// Passes the JSON through its compact text form. Comparing in-memory values alone would not show a
// loss that happens when numbers or strings are printed and parsed.
QJsonObject reparsed(const QJsonObject &json)
{
    return QJsonDocument::fromJson(QJsonDocument(json).toJson(QJsonDocument::Compact)).object();
}

// Uses the same asset context for writing and reading. With the default null the attachment bytes
// travel inline; with a directory they would have to come back from the files.
template <typename T>
T roundTrip(const T &record, const AssetContext *assets = nullptr)
{
    return T::fromJson(reparsed(record.toJson(assets)), assets);
}

// Exposes the exact representation of a date. QCOMPARE on two doubles is a fuzzy comparison and
// would let a change in the last digits pass.
quint64 bits(VeltoDate date)
{
    return std::bit_cast<quint64>(date.secondsSinceReferenceDate);
}

// A file that cannot be opened gives the same empty result as an empty file, so this is only
// useful against expected bytes that are not empty.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The same visible word in two encodings: four UTF-16 units with a composed last letter here, five
// units with a separate accent below. A plain QString comparison calls them different.
const QString nfc = u"caf\u00E9"_s;
const QString nfd = u"cafe\u0301"_s;

} // namespace

// Lets Kind be a column type in the data tables. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Kind)

class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs slots by name: the slot ending in _data fills a table, then the slot without
    // the ending runs once per row. A slot with no such partner runs once.
    void uuidText_data();
    void uuidText();
    void uuidFormatIsUpperCase();
    void textRules();
    void canonicalEquality_data();
    void canonicalEquality();
    void codePointOrder_data();
    void codePointOrder();

    void strictDecoding_data();
    void strictDecoding();
    void nestedErrorsNameTheirPath_data();
    void nestedErrorsNameTheirPath();
    void optionalKeys();
    void badValues_data();
    void badValues();
    void unknownKeysAreIgnored();

    void roundTrips();
    void datesAreBitExact();
    void nonFiniteNumbersAreRefused_data();
    void nonFiniteNumbersAreRefused();

    void attachmentFileWrittenOnce();
    void attachmentInlineDataWins();
    void attachmentMissing();
    void attachmentPathComesFromParsedId();
    void attachmentUnwritableDirectory();

    void equality();

    void hasContent_data();
    void hasContent();
    void summary_data();
    void summary();
    void textWithQuote_data();
    void textWithQuote();
};

void TestRecords::uuidText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("upper") << u"598AD9C4-9783-4870-81AA-000000000004"_s << true;
    QTest::newRow("lower") << u"598ad9c4-9783-4870-81aa-00000000000f"_s << true;
    // The nil UUID is a valid text, so a parser cannot use a null QUuid to signal failure.
    QTest::newRow("nil") << u"00000000-0000-0000-0000-000000000000"_s << true;
    // QUuid::fromString accepts braces, so parsing cannot simply be handed to it.
    QTest::newRow("braces") << u"{598AD9C4-9783-4870-81AA-000000000004}"_s << false;
    // The literal holds a space that is removed at run time, leaving the 32 hex digits without
    // separators.
    QTest::newRow("no hyphens") << u"598AD9C4978348708 1AA000000000004"_s.remove(u' ') << false;
    QTest::newRow("35 chars") << u"598AD9C4-9783-4870-81AA-00000000000"_s << false;
    QTest::newRow("37 chars") << u"598AD9C4-9783-4870-81AA-0000000000040"_s << false;
    QTest::newRow("non-hex") << u"598AD9C4-9783-4870-81AA-00000000000G"_s << false;
    // Groups of 7, 5, 4, 4 and 12 digits still add up to 36 characters with four hyphens, so the
    // length and the hyphen count cannot catch this; the positions must be checked.
    QTest::newRow("hyphen moved") << u"598AD9C-49783-4870-81AA-000000000004"_s << false;
    // U+FF14 counts as a decimal digit in Unicode, so a check based on Unicode digit classes would
    // let it through. Only ASCII hex digits are valid.
    QTest::newRow("full-width digit") << u"598AD9C4-9783-4870-81AA-00000000000\uFF14"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestRecords::uuidText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const std::optional<QUuid> parsed = UuidText::parse(text);
    QCOMPARE(parsed.has_value(), valid);
    // Rejected rows stop at the check above, because the optional must not be dereferenced when it
    // is empty. For accepted rows the value must agree with Qt's own parser, and formatting must
    // give upper case even for lower-case input.
    if (valid) {
        QCOMPARE(*parsed, QUuid::fromString(text));
        QCOMPARE(UuidText::format(*parsed), text.toUpper());
    }
}

void TestRecords::uuidFormatIsUpperCase()
{
    for (int i = 0; i < 50; ++i) {
        const QUuid id = QUuid::createUuid();
        // QUuid prints its digits in lower case, so the expected text has to be raised. Random ids
        // cover far more digit combinations than the fixed rows above.
        QCOMPARE(UuidText::format(id), id.toString(QUuid::WithoutBraces).toUpper());
    }
}

void TestRecords::textRules()
{
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s; // one cluster, 8 units
    // Counts clusters, not UTF-16 units: 1 for the family, 1 for the "a" and 4 for the decomposed
    // word gives 6, while the string holds 8 + 1 + 5 = 14 units.
    QCOMPARE(TextRules::characterCount(family + u"a"_s + nfd), 6);
    // Two whole clusters are 16 units. A cut by units or code points would split a family at a
    // joiner.
    QCOMPARE(TextRules::characterPrefix(family.repeated(3), 2), family.repeated(2));
    QCOMPARE(TextRules::characterPrefix(nfd, 4), nfd); // the accent stays with its letter
    QCOMPARE(TextRules::characterPrefix(u"abc"_s, 0), QString());

    QVERIFY(TextRules::canonicallyEqual(nfc, nfd));
    QVERIFY(!TextRules::canonicallyEqual(nfc, u"cafe"_s));
    QVERIFY(TextRules::canonicallyEqual(std::optional<QString>(), std::optional<QString>()));
    // An absent text and a present but empty one are different values. The records depend on this
    // to tell a missing quote from an empty one.
    QVERIFY(!TextRules::canonicallyEqual(std::optional<QString>(), std::optional<QString>(QString())));

    // One string covers each line break that must split, with \r\n acting as a single break. The
    // empty line before the last entry is dropped, but the blanks around "i" stay, since lines are
    // not trimmed.
    QCOMPARE(TextRules::nonEmptyLines(u"a\r\nb\u000Bc\u000Cd\re\u0085f\u2028g\u2029h\n\n i "_s),
             (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s, u"h"_s, u" i "_s}));
    QCOMPARE(TextRules::nonEmptyLines(u"\n\r\n"_s), QStringList());
}

void TestRecords::canonicalEquality_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("equal");
    // 9 characters repeated 200 times give 1800 shared characters. A comparison that skips a
    // common start must still get the right answer when the texts part in the middle of a composed
    // sequence.
    const QString longPrefix = u"第一行 line\n"_s.repeated(200);
    QTest::newRow("composed vs decomposed") << u"caf\u00E9"_s << u"cafe\u0301"_s << true;
    QTest::newRow("after a long shared prefix") << longPrefix + u"caf\u00E9"_s << longPrefix + u"cafe\u0301"_s << true;
    QTest::newRow("mark composing across the shared prefix")
        << longPrefix + u"\u00E9"_s << longPrefix + u"e\u0301"_s << true;
    // The dot below and the acute accent have different combining classes, so their order carries
    // no meaning and normalising sorts them alike.
    QTest::newRow("marks reordered") << u"a\u0323\u0301"_s << u"a\u0301\u0323"_s << true;
    QTest::newRow("marks reordered after shared non-ASCII")
        << u"x\u4E2Da\u0323\u0301"_s << u"x\u4E2Da\u0301\u0323"_s << true;
    QTest::newRow("grown text") << longPrefix + u"更多"_s << longPrefix + u"更多文字"_s << false;
    // The shared part runs through the "e" and one text simply ends there. The accent that follows
    // in the other belongs to that letter, so being equal up to the end of the shorter text is not
    // enough.
    QTest::newRow("mark added to a shared letter") << longPrefix + u"e"_s << longPrefix + u"e\u0301"_s << false;
    QTest::newRow("different early") << u"a"_s + longPrefix << u"b"_s + longPrefix << false;
    // Hangul syllables compose by rule: U+1100 followed by U+1161 is canonically the single
    // syllable U+AC00.
    QTest::newRow("hangul syllable vs jamo") << u"\uAC00"_s << u"\u1100\u1161"_s << true;
    QTest::newRow("hangul jamo after shared syllable start")
        << longPrefix + u"\u1100\u1161"_s << longPrefix + u"\uAC00"_s << true;
    // A null QString and an empty one count as the same text. Only the optional overload tells
    // absent from empty.
    QTest::newRow("empty vs empty") << QString() << u""_s << true;
}

void TestRecords::canonicalEquality()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, equal);
    QCOMPARE(TextRules::canonicallyEqual(a, b), equal);
    // Checked in both orders, because the two sides differ in length and form and the answer must
    // not depend on which comes first.
    QCOMPARE(TextRules::canonicallyEqual(b, a), equal);
    // The same answer as normalising both texts whole.
    QCOMPARE(a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C), equal);
}

void TestRecords::codePointOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");
    QTest::newRow("ascii") << u"abc"_s << u"abd"_s << -1;
    QTest::newRow("prefix") << u"ab"_s << u"abc"_s << -1;
    QTest::newRow("equal") << u"会话"_s << u"会话"_s << 0;
    // U+1F600 is above U+FFFD although its first UTF-16 unit (0xD83D) is below.
    QTest::newRow("astral after BMP") << u"\U0001F600"_s << u"\uFFFD"_s << 1;
    // U+10000 starts with the unit 0xD800, which is below 0xE000, so comparing UTF-16 units would
    // put these two the wrong way round.
    QTest::newRow("BMP before astral") << u"\uE000"_s << u"\U00010000"_s << -1;
    // Both start with the same high surrogate, so the order is settled by the second unit.
    QTest::newRow("astral pair") << u"\U0001F600"_s << u"\U0001F601"_s << -1;
}

void TestRecords::codePointOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    // Compares the value itself and not just its sign, so the function has to return exactly -1, 0
    // or 1.
    QCOMPARE(TextRules::compareCodePoints(a, b), expected);
    QCOMPARE(TextRules::compareCodePoints(b, a), -expected);
}

// Takes the keys from the fixtures' own JSON, so a new field is covered without an edit here,
// provided the fixture writes it. A record with four keys, one of them optional, gives 3 * 3 + 1 =
// 10 rows.
void TestRecords::strictDecoding_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("replacement"); // undefined: the key is removed

    for (Kind kind : allKinds) {
        const KindInfo &k = info(kind);
        const QJsonObject valid = k.valid();
        for (auto it = valid.begin(); it != valid.end(); ++it) {
            const QString key = it.key();
            if (!k.optionalKeys.contains(key)) {
                QTest::addRow("%s missing %s", k.name, qPrintable(key)) << kind << key << QJsonValue(QJsonValue::Undefined);
                QTest::addRow("%s null %s", k.name, qPrintable(key)) << kind << key << QJsonValue(QJsonValue::Null);
            }
            // Added for optional keys too: a key may be left out, but when it holds a value other
            // than null the type has to be right.
            QTest::addRow("%s wrong type %s", k.name, qPrintable(key)) << kind << key << wrongType(it.value());
        }
    }
}

void TestRecords::strictDecoding()
{
    QFETCH(Kind, kind);
    QFETCH(QString, key);
    QFETCH(QJsonValue, replacement);
    const KindInfo &k = info(kind);

    QJsonObject json = k.valid();
    k.decode(json); // the unchanged fixture reads
    if (replacement.isUndefined())
        json.remove(key);
    else
        json.insert(key, replacement);

    try {
        k.decode(json);
        // Reached only when nothing was thrown. An exception of another type is not caught below,
        // so it cannot pass for a proper JSON error.
        QFAIL("the read succeeded");
    } catch (const JsonRead::Error &error) {
        // The change is made at the top level, so the path is the bare key with no prefix. Nested
        // paths have their own test below.
        QCOMPARE(error.path, key);
        QVERIFY2(error.description.contains(key), qPrintable(error.description));
    }
}

void TestRecords::nestedErrorsNameTheirPath_data()
{
    QTest::addColumn<QStringList>("path"); // keys and array indexes down to the changed value
    QTest::addColumn<QJsonValue>("replacement");
    QTest::addColumn<QString>("reported");

    QTest::newRow("role") << QStringList{u"messages"_s, u"1"_s, u"role"_s} << QJsonValue(u"system"_s)
                          << u"messages[1].role"_s;
    // Role names are matched with their case: "User" is as unknown as "system".
    QTest::newRow("role case") << QStringList{u"messages"_s, u"0"_s, u"role"_s} << QJsonValue(u"User"_s)
                               << u"messages[0].role"_s;
    // A default QJsonValue is null, not undefined, so the key stays in the object and holds null.
    QTest::newRow("snapshot key") << QStringList{u"actionSnapshot"_s, u"openChat"_s} << QJsonValue()
                                  << u"actionSnapshot.openChat"_s;
    QTest::newRow("attachment id") << QStringList{u"messages"_s, u"0"_s, u"attachments"_s, u"0"_s, u"id"_s}
                                   << QJsonValue(u"not-a-uuid"_s) << u"messages[0].attachments[0].id"_s;
    // Here the array element itself is replaced, so the reported path ends at the index with no
    // field after it.
    QTest::newRow("message not an object") << QStringList{u"messages"_s, u"1"_s} << QJsonValue(true)
                                           << u"messages[1]"_s;
    QTest::newRow("draft quote") << QStringList{u"draft"_s, u"quote"_s} << QJsonValue(1) << u"draft.quote"_s;
}

void TestRecords::nestedErrorsNameTheirPath()
{
    QFETCH(QStringList, path);
    QFETCH(QJsonValue, replacement);
    QFETCH(QString, reported);

    // Rebuilds the document with the value at `path` replaced (or removed when undefined).
    const std::function<QJsonValue(QJsonValue, qsizetype)> change = [&](QJsonValue node, qsizetype depth) {
        // The end of the path: the replacement goes up one level, and each caller puts it into its
        // own copy of the container. For messages, 0, role the lambda calls itself three times
        // before it gets here.
        if (depth == path.size())
            return replacement;
        if (node.isArray()) {
            QJsonArray array = node.toArray();
            // Path parts are strings even for arrays, so "1" is turned into index 1. The type of
            // the node decides how a part is read.
            const int index = path[depth].toInt();
            array[index] = change(array.at(index), depth + 1);
            return QJsonValue(array);
        }
        QJsonObject object = node.toObject();
        const QJsonValue inner = change(object.value(path[depth]), depth + 1);
        // Undefined stands for removal. It has to be handled by the parent, since only the parent
        // holds the key.
        if (inner.isUndefined())
            object.remove(path[depth]);
        else
            object.insert(path[depth], inner);
        return QJsonValue(object);
    };
    // This fixture has at least two messages, and its first message has an attachment, which the
    // paths in the table need.
    const QJsonObject json = change(RecordFixtures::conversation(1, 2, 1).toJson(), 0).toObject();

    try {
        Conversation::fromJson(json);
        QFAIL("the read succeeded");
    } catch (const JsonRead::Error &error) {
        QCOMPARE(error.path, reported);
        QVERIFY2(error.description.contains(reported), qPrintable(error.description));
    }
}

void TestRecords::optionalKeys()
{
    ConversationMessage message = RecordFixtures::message();
    message.source.reset();
    message.quote.reset();
    const QJsonObject written = message.toJson();
    // An absent optional is left out of the JSON, not written as null.
    QVERIFY(!written.contains(u"source"_s));
    QVERIFY(!written.contains(u"quote"_s));
    QCOMPARE(ConversationMessage::fromJson(written), message);

    QJsonObject withNulls = written;
    // Null is accepted on reading and means the same as a missing key. Writing the record again
    // drops the key, so both forms end up as the same JSON.
    withNulls.insert(u"source"_s, QJsonValue::Null);
    withNulls.insert(u"quote"_s, QJsonValue::Null);
    const ConversationMessage read = ConversationMessage::fromJson(withNulls);
    QVERIFY(!read.source && !read.quote);
    QCOMPARE(read.toJson(), written);

    // Present but empty is not absent.
    message.quote = QString();
    QVERIFY(message.toJson().contains(u"quote"_s));
    // Compared as an optional, because comparing only the text would not show whether the quote
    // came back absent or empty.
    QCOMPARE(roundTrip(message).quote, std::optional<QString>(QString()));

    Conversation conversation = RecordFixtures::conversation();
    conversation.previewSummary.reset();
    QVERIFY(!conversation.toJson().contains(u"previewSummary"_s));
    QCOMPARE(roundTrip(conversation), conversation);
}

// These values have the right JSON type but unusable content, which the generated rows of
// strictDecoding_data() cannot cover.
void TestRecords::badValues_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");

    QTest::newRow("uuid braces") << Kind::attachment << u"id"_s
                                 << QJsonValue(u"{598AD9C4-9783-4870-81AA-000000000004}"_s);
    // The id is used to build the attachment's file name, so text that is not a UUID must be
    // refused before a path is made from it.
    QTest::newRow("uuid path traversal") << Kind::attachment << u"id"_s << QJsonValue(u"../../../../etc/passwd"_s);
    QTest::newRow("uuid empty") << Kind::favorite << u"messageID"_s << QJsonValue(QString());
    QTest::newRow("base64 bad char") << Kind::attachment << u"data"_s << QJsonValue(u"iVBO*w0K"_s);
    // Ten characters are not a multiple of four; two padding characters would be needed to reach
    // twelve.
    QTest::newRow("base64 unpadded") << Kind::attachment << u"data"_s << QJsonValue(u"iVBORw0KGg"_s);
    QTest::newRow("base64 line break") << Kind::attachment << u"data"_s << QJsonValue(u"iVBO\nRw0K"_s);
    // Four characters, so the length is right and only the alphabet is wrong: "-" and "_" belong
    // to the URL variant of base64.
    QTest::newRow("base64 url alphabet") << Kind::attachment << u"data"_s << QJsonValue(u"ab-_"_s);
    QTest::newRow("base64 non-latin") << Kind::attachment << u"data"_s << QJsonValue(u"图图图图"_s);
    QTest::newRow("role unknown") << Kind::message << u"role"_s << QJsonValue(u"system"_s);
    QTest::newRow("role empty") << Kind::message << u"role"_s << QJsonValue(QString());
}

void TestRecords::badValues()
{
    QFETCH(Kind, kind);
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QJsonObject json = info(kind).valid();
    json.insert(key, value);
    // Only the exception type is checked here; strictDecoding() and nestedErrorsNameTheirPath()
    // check the path and the description.
    QVERIFY_THROWS_EXCEPTION(JsonRead::Error, info(kind).decode(json));
}

void TestRecords::unknownKeysAreIgnored()
{
    const Conversation conversation = RecordFixtures::conversation();
    QJsonObject json = conversation.toJson();
    json.insert(u"futureField"_s, QJsonArray{1, 2});
    // toObject() returns a copy, so the changed options must be inserted again below or the nested
    // extra key would never reach the reader.
    QJsonObject options = json.value(u"options"_s).toObject();
    options.insert(u"topP"_s, 0.9);
    json.insert(u"options"_s, options);
    QCOMPARE(Conversation::fromJson(json), conversation);
}

void TestRecords::roundTrips()
{
    const ActionDefinition action = RecordFixtures::action(3);
    QCOMPARE(roundTrip(action), action);
    const GenerationOptions options(action);
    QCOMPARE(roundTrip(options), options);
    const MessageAttachment attachment = RecordFixtures::attachment(4, 1000);
    QCOMPARE(roundTrip(attachment), attachment);
    // Looks at the bytes directly, so the check does not rest on the record's own equality
    // operator.
    QCOMPARE(roundTrip(attachment).data, attachment.data);
    const Conversation conversation = RecordFixtures::conversation(5, 4, 2);
    QCOMPARE(roundTrip(conversation), conversation);
    QCOMPARE(roundTrip(conversation.draft), conversation.draft);
    QCOMPARE(roundTrip(conversation.messages.at(1)), conversation.messages.at(1));
    const FavoriteMessage favorite = RecordFixtures::favorite(6, 2);
    QCOMPARE(roundTrip(favorite), favorite);

    // Exact forms of the values.
    const QJsonObject json = conversation.toJson();
    QCOMPARE(json.value(u"id"_s).toString(), conversation.id.toString(QUuid::WithoutBraces).toUpper());
    const QJsonObject message = json.value(u"messages"_s).toArray().at(1).toObject();
    QCOMPARE(message.value(u"role"_s).toString(), u"assistant"_s);
    const QJsonObject attachmentJson = message.value(u"attachments"_s).toArray().at(0).toObject();
    QCOMPARE(attachmentJson.value(u"data"_s).toString(),
             QString::fromLatin1(conversation.messages.at(1).attachments.at(0).data.toBase64()));
    // Comparing the text with its own upper-case form shows that it holds no lower-case hex digit,
    // without repeating the id here.
    QCOMPARE(attachmentJson.value(u"id"_s).toString(), attachmentJson.value(u"id"_s).toString().toUpper());
    // Pins the number of keys in the snapshot's JSON. Adding or removing a field there means
    // changing this count.
    QCOMPARE(json.value(u"actionSnapshot"_s).toObject().size(), 21);

    // Lower-case UUIDs read and are written upper case.
    QJsonObject lower = favorite.toJson();
    lower.insert(u"messageID"_s, favorite.messageID.toString(QUuid::WithoutBraces));
    QCOMPARE(FavoriteMessage::fromJson(lower).toJson().value(u"messageID"_s).toString(),
             favorite.messageID.toString(QUuid::WithoutBraces).toUpper());
}

void TestRecords::datesAreBitExact()
{
    // Zero, ordinary fractions, a date before 2001, a tiny value, the smallest subnormal, the
    // largest finite double, and the double just above a whole second, which lies only about
    // 1.2e-7 away from it. Each needs enough digits in the JSON text to come back unchanged.
    const double values[] = {0.0, 789012345.67890123, -123.000000001, 1e-300, 4.9e-324, 1.7976931348623157e308,
                             std::nextafter(721692804.0, 1e9)};
    for (double value : values) {
        ConversationMessage message = RecordFixtures::message();
        message.createdAt = {value};
        QCOMPARE(bits(roundTrip(message).createdAt), bits(message.createdAt));
    }
    // Zero is 2001-01-01 00:00:00 UTC.
    QCOMPARE(VeltoDate{0}.toDateTime(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    // The two epochs are 978,307,200 seconds apart: 1,700,000,004 - 978,307,200 = 721,692,804.
    QCOMPARE(VeltoDate::fromUnixSeconds(1'700'000'004).secondsSinceReferenceDate, 721'692'804.0);
    const VeltoDate now = VeltoDate::now();
    // The clock is read twice, at slightly different moments, so the test allows two seconds
    // instead of asking for equality.
    QVERIFY(std::abs(now.unixSeconds() - QDateTime::currentMSecsSinceEpoch() / 1000.0) < 2.0);
}

// JSON has no notation for these values, and Qt would write null in their place. Writing has to
// fail, since the reader would refuse that null later and the record could not be loaded.
void TestRecords::nonFiniteNumbersAreRefused_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("+inf") << std::numeric_limits<double>::infinity();
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity();
}

void TestRecords::nonFiniteNumbersAreRefused()
{
    QFETCH(double, value);

    ActionDefinition action = RecordFixtures::action();
    action.temperature = value;
    QVERIFY_THROWS_EXCEPTION(PlatformError, action.toJson());

    Conversation conversation = RecordFixtures::conversation();
    conversation.options.temperature = value;
    // The bad number sits inside a nested record, so the error must come out through the
    // conversation's toJson() and not be swallowed on the way.
    QVERIFY_THROWS_EXCEPTION(PlatformError, conversation.toJson());

    // Starts again from the fixture so that one field alone is bad. Otherwise the earlier change
    // would cause the exception and hide a missing check on this field.
    conversation = RecordFixtures::conversation();
    conversation.actionSnapshot.createdAt = {value};
    QVERIFY_THROWS_EXCEPTION(PlatformError, conversation.toJson());

    conversation = RecordFixtures::conversation();
    conversation.messages[1].createdAt = {value};
    QVERIFY_THROWS_EXCEPTION(PlatformError, conversation.toJson());

    FavoriteMessage favorite = RecordFixtures::favorite();
    favorite.createdAt = {value};
    QVERIFY_THROWS_EXCEPTION(PlatformError, favorite.toJson());
}

void TestRecords::attachmentFileWrittenOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const AssetContext assets{dir.path()};
    const MessageAttachment attachment = RecordFixtures::attachment(9, 4096);
    // The file name is the upper-case UUID without braces and without an extension.
    const QString path = dir.filePath(attachment.id.toString(QUuid::WithoutBraces).toUpper());

    const QJsonObject json = attachment.toJson(&assets);
    // The bytes are left out of the JSON because they went to the file. QJsonObject returns its
    // keys sorted, so the expected list has to be in that order.
    QCOMPARE(QStringList(json.keys()), (QStringList{u"id"_s, u"mimeType"_s, u"name"_s}));
    QCOMPARE(fileBytes(path), attachment.data);
    const QFileDevice::Permissions mode = QFileInfo(path).permissions();
    // The high group of bits holds the owner's permissions, which must be read and write and
    // nothing else. The bits 0x0700 describe the current user and are covered by neither mask.
    QCOMPARE(mode & 0xF000, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(mode & 0x00FF, 0); // nothing for group and others
    // Hidden files are listed too, so a temporary file left behind by the write would show up.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});

    // An existing file is left as it is, even when the bytes differ.
    const QDateTime modified = QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
    // Gives the clock time to move on, so that a rewrite of the file would be visible as a new
    // modification time below.
    QTest::qSleep(20);
    MessageAttachment changed = attachment;
    // The id stays the same, and the id alone decides the path. An attachment's bytes therefore
    // must not change under the same id once they have been written.
    changed.data = "other bytes";
    changed.toJson(&assets);
    QCOMPARE(fileBytes(path), attachment.data);
    QCOMPARE(QFileInfo(path).fileTime(QFileDevice::FileModificationTime), modified);

    // Reading with the directory takes the file's bytes.
    QCOMPARE(MessageAttachment::fromJson(json, &assets), attachment);

    // A whole conversation writes each attachment's file and reads back equal.
    const Conversation conversation = RecordFixtures::conversation(2, 3, 2);
    const QJsonObject conversationJson = conversation.toJson(&assets);
    // Searches the whole text for the quoted key, so inline bytes at any depth would be found.
    QVERIFY(!QJsonDocument(conversationJson).toJson().contains("\"data\""));
    QCOMPARE(Conversation::fromJson(reparsed(conversationJson), &assets), conversation);
}

void TestRecords::attachmentInlineDataWins()
{
    QTemporaryDir dir;
    const AssetContext assets{dir.path()};
    const MessageAttachment attachment = RecordFixtures::attachment(3);
    // Puts other bytes exactly where the reader would look for this attachment, so the result
    // shows which source was used.
    QFile file(assets.filePath(attachment.id));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("bytes on disk");
    file.close();

    // Written without a directory, the JSON carries the bytes itself. They take precedence even
    // though a directory is given for reading and the file exists.
    QCOMPARE(MessageAttachment::fromJson(attachment.toJson(nullptr), &assets).data, attachment.data);
}

void TestRecords::attachmentMissing()
{
    const MessageAttachment attachment = RecordFixtures::attachment(7);
    QJsonObject json = attachment.toJson(nullptr);
    // Leaves the form that is normally written with a directory: id, name and type, but no bytes.
    json.remove(u"data"_s);

    // No directory and no inline data.
    try {
        MessageAttachment::fromJson(json);
        QFAIL("the read succeeded");
    } catch (const VeltoError &error) {
        // The message names the attachment by its name, not by its id or a path.
        QCOMPARE(error.message, u"缺少附件文件 图 7.png。"_s);
    }

    // A directory without the file: the file system's error, and the whole conversation fails.
    QTemporaryDir dir;
    const AssetContext assets{dir.path()};
    QVERIFY_THROWS_EXCEPTION(PlatformError, MessageAttachment::fromJson(json, &assets));
    const Conversation conversation = RecordFixtures::conversation(4, 2, 1);
    QJsonObject conversationJson = conversation.toJson(&assets);
    // The write above created the files; taking one away leaves JSON that is well formed but whose
    // bytes cannot be loaded.
    QVERIFY(QFile::remove(assets.filePath(conversation.messages.at(1).attachments.at(0).id)));
    try {
        Conversation::fromJson(conversationJson, &assets);
        QFAIL("the read succeeded");
    } catch (const JsonRead::Error &) {
        QFAIL("a missing file is not a JSON error");
    } catch (const PlatformError &error) {
        QVERIFY(!error.description.isEmpty());
    }
}

void TestRecords::attachmentPathComesFromParsedId()
{
    QTemporaryDir dir;
    const AssetContext assets{dir.path()};
    const MessageAttachment attachment = RecordFixtures::attachment(5);
    attachment.toJson(&assets);

    // The file exists by now, so this call only produces the JSON.
    QJsonObject json = attachment.toJson(&assets);
    json.insert(u"id"_s, attachment.id.toString(QUuid::WithoutBraces)); // lower case in the document
    // The file on disk has an upper-case name. On a file system that respects case it is found
    // only if the path is built from the parsed id and not from the text in the document.
    QCOMPARE(MessageAttachment::fromJson(json, &assets).data, attachment.data);
    QCOMPARE(assets.filePath(attachment.id), dir.path() + u'/' + UuidText::format(attachment.id));
}

void TestRecords::attachmentUnwritableDirectory()
{
    QTemporaryDir dir;
    // Neither level of this path exists. Writing must report that and not create the directories.
    const AssetContext assets{dir.filePath(u"missing/images"_s)};
    QVERIFY_THROWS_EXCEPTION(PlatformError, RecordFixtures::attachment().toJson(&assets));
    QVERIFY_THROWS_EXCEPTION(PlatformError, RecordFixtures::conversation(1, 2, 1).toJson(&assets));
}

void TestRecords::equality()
{
    // Canonically equivalent texts are equal, in every text field.
    Conversation a = RecordFixtures::conversation(1, 2, 1);
    Conversation b = a;
    a.title = nfc;
    b.title = nfd;
    a.messages[0].quote = nfc;
    b.messages[0].quote = nfd;
    a.draft.text = nfc;
    b.draft.text = nfd;
    a.actionSnapshot.name = nfc;
    b.actionSnapshot.name = nfd;
    // Holds although the strings differ in their units, because the records compare text by
    // canonical equivalence.
    QCOMPARE(a, b);

    // Each difference is seen, also deep inside.
    const auto differs = [&](const std::function<void(Conversation &)> &change) {
        Conversation c = a;
        change(c);
        return !(c == a) && !(a == c);
    };
    QVERIFY(differs([](Conversation &c) { c.title = u"cafe"_s; }));
    QVERIFY(differs([](Conversation &c) { c.previewSummary.reset(); }));
    // Together with the line before, this covers both ways to lose a summary: absent and empty
    // each differ from the text in the fixture.
    QVERIFY(differs([](Conversation &c) { c.previewSummary = QString(); }));
    QVERIFY(differs([](Conversation &c) { c.messages[1].attachments[0].data[0] = 'x'; }));
    // Dates are compared without tolerance. Around 7.2e8 neighbouring doubles are about 1.2e-7
    // apart, so there this addition rounds to a single step.
    QVERIFY(differs([](Conversation &c) { c.messages[1].createdAt.secondsSinceReferenceDate += 1e-7; }));
    QVERIFY(differs([](Conversation &c) { c.messages[0].source.reset(); }));
    QVERIFY(differs([](Conversation &c) { c.messages.removeLast(); }));
    QVERIFY(differs([](Conversation &c) { c.actionSnapshot.openChat = !c.actionSnapshot.openChat; }));
    QVERIFY(differs([](Conversation &c) { c.options.temperature = 0.5; }));
    QVERIFY(differs([](Conversation &c) { c.draft.quote.reset(); }));

    // NaN makes a record unequal to itself.
    ActionDefinition action = RecordFixtures::action();
    // NaN compares unequal to everything, itself included, and the records do not hide that. Code
    // that compares records to detect changes would see a difference each time, even against an
    // exact copy.
    action.temperature = std::numeric_limits<double>::quiet_NaN();
    const ActionDefinition copy = action;
    QVERIFY(!(action == copy));
}

void TestRecords::hasContent_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("attachments");
    QTest::addColumn<std::optional<QString>>("quote");
    QTest::addColumn<bool>("expected");
    QTest::newRow("empty") << QString() << 0 << std::optional<QString>() << false;
    QTest::newRow("blanks and newline") << u"  \n\t "_s << 0 << std::optional<QString>() << false;
    // U+3000 is a blank outside ASCII, so testing for the ASCII blanks alone would count it as
    // content.
    QTest::newRow("ideographic space") << u"\u3000"_s << 0 << std::optional<QString>() << false;
    QTest::newRow("text") << u" 你好 "_s << 0 << std::optional<QString>() << true;
    QTest::newRow("attachment") << QString() << 1 << std::optional<QString>() << true;
    QTest::newRow("empty quote") << u" "_s << 0 << std::optional<QString>(QString()) << false;
    // The text is judged without its blanks, but the quote is not: a single blank makes it count,
    // while the empty quote in the row above does not.
    QTest::newRow("quote of one blank") << u" \n"_s << 0 << std::optional<QString>(u" "_s) << true;
}

void TestRecords::hasContent()
{
    QFETCH(QString, text);
    QFETCH(int, attachments);
    QFETCH(std::optional<QString>, quote);
    QFETCH(bool, expected);
    // The source is set in each row, including those that expect false, which shows that a source
    // alone is not content.
    MessageDraft draft{.text = text, .attachments = {}, .source = u"来源"_s, .quote = quote};
    for (int i = 0; i < attachments; ++i)
        draft.attachments.append(RecordFixtures::attachment(i));
    QCOMPARE(draft.hasContent(), expected);
}

namespace {

// Holds only the parts of a conversation that the summary rows vary; summary() puts them into an
// otherwise default one.
struct SummaryCase
{
    std::optional<QString> previewSummary;
    QList<ConversationMessage> messages;
    MessageDraft draft;
};

ConversationMessage plainMessage(MessageRole role, const QString &text, int attachments = 0,
                                 std::optional<QString> quote = std::nullopt)
{
    // The first fixture argument is the attachment count plus one. The expected rows rely on this
    // to build the same attachments again: a message with 2 attachments matches
    // RecordFixtures::message(3, R::user, 2).
    ConversationMessage message = RecordFixtures::message(attachments + 1, role, attachments);
    message.text = text;
    message.quote = std::move(quote);
    return message;
}

} // namespace

Q_DECLARE_METATYPE(SummaryCase)

void TestRecords::summary_data()
{
    // The rows fix an order of choice. A set preview summary wins; then the last user message
    // gives its text, its first image's name or its quote; if it has none of these, the draft's
    // image or the placeholder follows. Draft text is used only when there is no user message.
    QTest::addColumn<SummaryCase>("input");
    QTest::addColumn<QString>("expected");
    using R = MessageRole;
    const QString hundred = u"一二三四五六七八九十"_s.repeated(10);
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
    const MessageAttachment image = RecordFixtures::attachment(42);

    QTest::newRow("preview summary wins")
        << SummaryCase{u"固定"_s, {plainMessage(R::user, u"文本"_s)}, {}} << u"固定"_s;
    QTest::newRow("lines joined")
        << SummaryCase{{}, {plainMessage(R::user, u"第一行\n\n第二行"_s), plainMessage(R::assistant, u"答"_s)}, {}}
        << u"第一行 第二行"_s;
    QTest::newRow("every newline kind")
        << SummaryCase{{}, {plainMessage(R::user, u"a\r\nb\u2028c\u000Bd\u0085e\u2029f\u000Cg\rh"_s)}, {}}
        << u"a b c d e f g h"_s;
    // Blanks are kept and count as text here, unlike in hasContent().
    QTest::newRow("blanks kept") << SummaryCase{{}, {plainMessage(R::user, u"  "_s)}, {}} << u"  "_s;
    QTest::newRow("cut to 96") << SummaryCase{{}, {plainMessage(R::user, hundred)}, {}} << hundred.left(96);
    // The limit counts clusters: 96 families are 768 UTF-16 units, all of which are kept.
    QTest::newRow("cut counts clusters")
        << SummaryCase{{}, {plainMessage(R::user, family.repeated(100))}, {}} << family.repeated(96);
    // 94 characters, the joining space and one more character make 96, so the cut falls inside the
    // second line.
    QTest::newRow("cut inside a later line")
        << SummaryCase{{}, {plainMessage(R::user, hundred.left(94) + u"\n甲乙丙"_s)}, {}}
        << hundred.left(94) + u" 甲"_s;
    // Each line takes three characters with its joining space, and 32 * 3 = 96, so the result ends
    // in a space that is not trimmed.
    QTest::newRow("many short lines")
        << SummaryCase{{}, {plainMessage(R::user, u"ab\n"_s.repeated(200))}, {}} << u"ab "_s.repeated(32);
    // The accent that starts the second line attaches to the joining space and forms one cluster
    // with it: 94 + 1 + 1 for "b" = 96. Counting each line on its own would count the accent
    // separately and cut too early.
    QTest::newRow("mark joins the space")
        << SummaryCase{{}, {plainMessage(R::user, u"字"_s.repeated(94) + u"\n\u0301b\nc"_s)}, {}}
        << u"字"_s.repeated(94) + u" \u0301b"_s;
    QTest::newRow("last user message")
        << SummaryCase{{}, {plainMessage(R::user, u"早"_s), plainMessage(R::user, u"晚"_s)}, {}} << u"晚"_s;
    QTest::newRow("draft without messages")
        << SummaryCase{{}, {}, {.text = u"草稿\n文本"_s, .attachments = {}, .source = {}, .quote = {}}}
        << u"草稿 文本"_s;
    QTest::newRow("draft image without messages")
        << SummaryCase{{}, {}, {.text = {}, .attachments = {image}, .source = {}, .quote = {}}} << image.name;
    QTest::newRow("nothing") << SummaryCase{{}, {}, {}} << u"尚未发送消息"_s;
    QTest::newRow("only answers use the draft")
        << SummaryCase{{}, {plainMessage(R::assistant, u"答"_s)}, {.text = u"稿"_s, .attachments = {}, .source = {}, .quote = {}}}
        << u"稿"_s;
    QTest::newRow("message image") << SummaryCase{{}, {plainMessage(R::user, QString(), 2)}, {}}
                                   << RecordFixtures::message(3, R::user, 2).attachments.at(0).name;
    // A lone newline gives no lines, so the last message is empty. Neither the older message nor
    // the draft's text is used in its place, only the draft's image.
    QTest::newRow("empty message falls to draft image")
        << SummaryCase{{},
                       {plainMessage(R::user, u"旧消息"_s), plainMessage(R::user, u"\n"_s)},
                       {.text = u"草稿文本"_s, .attachments = {image}, .source = {}, .quote = {}}}
        << image.name;
    QTest::newRow("empty message, no image")
        << SummaryCase{{}, {plainMessage(R::user, u"旧消息"_s), plainMessage(R::user, QString())}, {}}
        << u"尚未发送消息"_s;
    // A message sent with only a quote is summarised by the quote's first line.
    QTest::newRow("quote only")
        << SummaryCase{{}, {plainMessage(R::user, QString(), 0, u"\n第一句引文\n第二句"_s)}, {}} << u"第一句引文"_s;
    QTest::newRow("quote only, cut")
        << SummaryCase{{}, {plainMessage(R::user, QString(), 0, hundred + u"\n尾"_s)}, {}} << hundred.left(96);
    QTest::newRow("quote only beats draft image")
        << SummaryCase{{},
                       {plainMessage(R::user, QString(), 0, u"引文"_s)},
                       {.text = {}, .attachments = {image}, .source = {}, .quote = {}}}
        << u"引文"_s;
    QTest::newRow("text beats quote")
        << SummaryCase{{}, {plainMessage(R::user, u"正文"_s, 0, u"引文"_s)}, {}} << u"正文"_s;
    QTest::newRow("image beats quote")
        << SummaryCase{{}, {plainMessage(R::user, QString(), 1, u"引文"_s)}, {}}
        << RecordFixtures::message(2, R::user, 1).attachments.at(0).name;
    QTest::newRow("empty quote")
        << SummaryCase{{}, {plainMessage(R::user, QString(), 0, QString())}, {}} << u"尚未发送消息"_s;
}

void TestRecords::summary()
{
    QFETCH(SummaryCase, input);
    QFETCH(QString, expected);
    // Default action and options are enough, since the rows vary only the three fields set below.
    Conversation conversation{ActionDefinition(), GenerationOptions()};
    conversation.previewSummary = input.previewSummary;
    conversation.messages = input.messages;
    conversation.draft = input.draft;
    QCOMPARE(conversation.summary(), expected);
}

void TestRecords::textWithQuote_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("quote");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no quote") << u" 正文 "_s << std::optional<QString>() << u" 正文 "_s;
    // An empty quote is treated as no quote, so no heading appears.
    QTest::newRow("empty quote") << u"正文"_s << std::optional<QString>(QString()) << u"正文"_s;
    // The heading, the quote, a blank line and the text, in that order. Neither part is trimmed,
    // so the blanks around the quote and the last newline survive.
    QTest::newRow("quote and text") << u"正文\n"_s << std::optional<QString>(u" 引文 "_s)
                                    << u"引用：\n 引文 \n\n正文\n"_s;
    // Without text the blank line is left out too, so the result ends with the quote.
    QTest::newRow("quote only") << QString() << std::optional<QString>(u"引文"_s) << u"引用：\n引文"_s;
}

void TestRecords::textWithQuote()
{
    QFETCH(QString, text);
    QFETCH(std::optional<QString>, quote);
    QFETCH(QString, expected);
    ConversationMessage message = RecordFixtures::message();
    message.text = text;
    message.quote = quote;
    // Set for each row but found in no expected text, so a source that leaked into the result
    // would fail them all.
    message.source = u"忽略"_s;
    QCOMPARE(message.textWithQuote(), expected);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRecords)
#include "test_records.moc"
