#include "model/ActionFile.h"
#include "model/ActionFileError.h"
#include "model/JsonRead.h"
#include "model/PlatformError.h"
#include "model/UuidText.h"
#include "support/StoreTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The macro is a string literal joined at compile time, so the fixture is found in the source tree
// whatever the working directory is.
const QString fixturePath = QStringLiteral(VELTO_SOURCE_DIR "/tests/fixtures/action-file-a-b.json");

// The action that the hand-written fixture file holds.
ActionDefinition fixtureAction()
{
    // These values must match the fixture file exactly, because encoding them is compared with it
    // byte for byte. Quotes, backslashes, slashes, a newline, a tab and Chinese text exercise the
    // escaping; the fractions .25 and 1.25 are exact in binary, so equality needs no tolerance.
    ActionDefinition action;
    // The result is dereferenced unchecked, so this text has to stay a well-formed UUID.
    action.id = *UuidText::parse(u"0B6A2E8C-1F4D-4C7B-9A35-6D2E8F1A4C90");
    action.name = u"a/b"_s;
    action.iconName = u"lucide:file-code"_s;
    action.summary = u"把 \"引号\"、\\ 和 / 原样写出"_s;
    action.version = u"2.1.0"_s;
    action.enabled = false;
    action.isBuiltIn = false;
    action.createdAt = VeltoDate{788918400.25};
    action.systemPrompt = u"第一行\n\t第二行"_s;
    action.prompt = u"整理：{{inputText}}，写入 docs/notes.md"_s;
    action.provider = u"兼容 API"_s;
    action.model = u"qwen/qwen3"_s;
    action.reasoning = u"中"_s;
    action.temperature = 1.25;
    action.webSearch = true;
    action.copyOutput = true;
    action.insertOutput = false;
    action.openChat = false;
    action.saveFirstInput = true;
    action.saveFirstOutput = false;
    action.collectionTable = u"收藏/工作"_s;
    return action;
}

QJsonObject fixtureJson()
{
    // Parsed afresh on each call, so a caller may change its object freely. Bytes that are not
    // JSON would give an empty object here, not an error.
    return QJsonDocument::fromJson(bytesOf(fixturePath)).object();
}

// Compact output has no blank after a colon, and the data rows that patch bytes such as
// "schemaVersion":1 rely on that.
QByteArray compact(const QJsonObject &json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

// The fixture's action with one key changed (an undefined value removes the key).
QByteArray withActionKey(const QString &key, const QJsonValue &value)
{
    // toObject() returns a copy, so the changed inner object has to be inserted into the outer one
    // again before encoding.
    QJsonObject json = fixtureJson();
    QJsonObject action = json.value("action"_L1).toObject();
    if (value.isUndefined())
        action.remove(key);
    else
        action.insert(key, value);
    json.insert("action"_L1, action);
    return compact(json);
}

// The counterpart of withActionKey() for the outer object's own keys, such as format and
// schemaVersion; an undefined value removes the key here too.
QByteArray withKey(const QString &key, const QJsonValue &value)
{
    QJsonObject json = fixtureJson();
    if (value.isUndefined())
        json.remove(key);
    else
        json.insert(key, value);
    return compact(json);
}

// A valid file of exactly `size` bytes: the fixture padded with blanks before its closing brace.
QByteArray paddedTo(qint64 size)
{
    // Blanks before the closing brace are legal JSON, so only the size changes. With n compact
    // bytes and size 1000, chopping leaves n-1, the padding adds 1000-n and the brace 1, which
    // makes 1000. The size must not be smaller than n.
    QByteArray bytes = compact(fixtureJson());
    Q_ASSERT(bytes.endsWith('}'));
    bytes.chop(1);
    bytes.append(QByteArray(qsizetype(size - bytes.size() - 1), ' '));
    bytes.append('}');
    return bytes;
}

// A failed check in here returns only from this helper: the test is marked as failed, but its
// caller carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// What importing the file threw, as shown to the user; empty when it imported. A platform
// error is marked so that it cannot pass for one of the import's own texts.
QString importError(const QString &path, ActionDefinition *imported = nullptr)
{
    // The output parameter is assigned only after a successful import, so after a failure the
    // caller's action keeps its former value. Exceptions of other types pass through to the test.
    try {
        const ActionDefinition action = ActionFile::importAction(path);
        if (imported)
            *imported = action;
    } catch (const ActionFileError &error) {
        return error.message;
    } catch (const PlatformError &error) {
        return u"platform: "_s + error.description;
    }
    return QString();
}

// Counts the bytes readBounded() takes from files while it lives.
struct ReadCounter
{
    ReadCounter()
    {
        // The hook captures this object's address, so the counter must stay where it was built for
        // as long as the hook is installed. The totals are updated before onRead runs, which lets
        // a callback recognise the first read by calls == 1.
        ActionFile::setReadHookForTesting([this](qint64 bytes) {
            total += bytes;
            ++calls;
            if (onRead)
                onRead();
        });
    }
    // Without this, the hook would outlive the object it points to and the next import would write
    // into dead memory.
    ~ReadCounter() { ActionFile::setReadHookForTesting({}); }

    qint64 total = 0;
    int calls = 0;
    std::function<void()> onRead;
};

// Also serves importChecks() as the mark of the one case in which nothing may be read.
const QString tooLarge = u"指令配置文件超过 2 MB。"_s;
const QString unsupported = u"此文件使用了不支持的指令配置格式或版本。"_s;

} // namespace

class TestActionFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void proposedFileName_data();
    void proposedFileName();
    void encodesTheFixtureByteForByte();
    void fixtureImportsUnchanged();
    void writeReplacesAtomically();
    void writeThatDoesNotFitFails();
    void importChecks_data();
    void importChecks();
    void sizeLimitBoundsTheRead();
    void refusesWhatIsNoRegularFile_data();
    void refusesWhatIsNoRegularFile();
    void missingFileGivesTheSystemsDescription();
    void importedBuiltInBecomesAnOrdinaryCopy();
};

void TestActionFile::proposedFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("slash") << u"a/b"_s << u"a-b.json"_s;
    // Four slashes become four hyphens: neighbouring ones are not merged, and blanks, colons,
    // asterisks and question marks stay.
    QTest::newRow("every slash, nothing else") << u"/周报 v2//草稿: *?/"_s << u"-周报 v2--草稿: *?-.json"_s;
    // The extension is appended even when the name already ends with it.
    QTest::newRow("backslash kept") << u"a\\b.json"_s << u"a\\b.json.json"_s;
    QTest::newRow("empty") << QString() << u".json"_s;
}

void TestActionFile::proposedFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, proposed);
    QCOMPARE(ActionFile::proposedFileName(name), proposed);
}

void TestActionFile::encodesTheFixtureByteForByte()
{
    const QByteArray expected = bytesOf(fixturePath);
    QVERIFY(!expected.isEmpty());
    const QByteArray encoded = ActionFile::encode(fixtureAction());
    // On a mismatch the lines are compared one by one first, so the failure shows the first
    // differing line instead of two whole files.
    if (encoded != expected) {
        const QList<QByteArray> got = encoded.split('\n');
        const QList<QByteArray> want = expected.split('\n');
        for (qsizetype i = 0; i < std::min(got.size(), want.size()); ++i)
            QCOMPARE(got.at(i), want.at(i));
        // Reached when one text is a line-wise prefix of the other, which the loop over the
        // shorter list cannot notice.
        QCOMPARE(got.size(), want.size());
    }
    QCOMPARE(encoded, expected);
}

void TestActionFile::fixtureImportsUnchanged()
{
    ActionDefinition imported;
    // The message is checked first, because the imported action means something only when the
    // import succeeded.
    QCOMPARE(importError(fixturePath, &imported), QString());
    QVERIFY(imported == fixtureAction());
    // A disabled action stays disabled.
    QCOMPARE(imported.enabled, false);
}

void TestActionFile::writeReplacesAtomically()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"a-b.json"_s);
    writeFile(path, "old content");

    ActionFile::write(path, fixtureAction());
    QCOMPARE(bytesOf(path), bytesOf(fixturePath));

    // A failed encoding leaves the existing file as it was and no temporary file behind.
    ActionDefinition broken = fixtureAction();
    // JSON has no notation for NaN, so this action cannot be encoded and the write has to fail
    // before it touches the target.
    broken.temperature = std::numeric_limits<double>::quiet_NaN();
    bool threw = false;
    try {
        ActionFile::write(path, broken);
    } catch (const PlatformError &) {
        threw = true;
    }
    QVERIFY(threw);
    QCOMPARE(bytesOf(path), bytesOf(fixturePath));
    // Hidden files are listed too, since a leftover temporary file could have a name that starts
    // with a dot.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"a-b.json"_s});

    // An unwritable place reports the file system's description.
    QVERIFY(errorText([&] { ActionFile::write(dir.filePath(u"missing/x.json"_s), fixtureAction()); })
                .startsWith(u"platform: "_s));
}

// A file system that takes none of the bytes (full, or over the size limit) fails the export
// with the system's cause instead of reporting it done; the file there stays as it was.
void TestActionFile::writeThatDoesNotFitFails()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"a-b.json"_s);
    writeFile(path, "old content");

    const rlimit saved = [] { rlimit r{}; getrlimit(RLIMIT_FSIZE, &r); return r; }();
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 100;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    const QString error = errorText([&] { ActionFile::write(path, fixtureAction()); });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(error, u"platform: 文件过大"_s);
    QCOMPARE(bytesOf(path), QByteArray("old content"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"a-b.json"_s});
}

void TestActionFile::importChecks_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected"); // empty: imports; a final "…": the text starts so

    // The limit is inclusive: this file passes, and the next row, one byte longer, is refused.
    QTest::newRow("exactly 2,000,000 bytes") << paddedTo(2'000'000) << QString();
    QTest::newRow("2,000,001 bytes") << paddedTo(2'000'001) << tooLarge;
    QTest::newRow("unknown keys ignored")
        << withKey(u"comment"_s, u"x"_s) << QString();
    // Patched as text, because writing the number 1.0 through QJsonDocument would produce 1 again.
    // A whole number counts as an integer however it is spelled.
    QTest::newRow("schemaVersion 1.0")
        << compact(fixtureJson()).replace("\"schemaVersion\":1", "\"schemaVersion\":1.0") << QString();
    QTest::newRow("schemaVersion 2") << withKey(u"schemaVersion"_s, 2) << unsupported;
    QTest::newRow("schemaVersion 0") << withKey(u"schemaVersion"_s, 0) << unsupported;
    QTest::newRow("format in capitals") << withKey(u"format"_s, u"VELTO.ACTION"_s) << unsupported;
    // Both the name and the version are wrong here, and the version has to be the one reported.
    QTest::newRow("unsupported before validation")
        << QByteArray(withActionKey(u"name"_s, u" "_s)).replace("\"schemaVersion\":1", "\"schemaVersion\":3")
        << unsupported;
    QTest::newRow("missing openChat") << withActionKey(u"openChat"_s, QJsonValue::Undefined)
                                      << u"platform: JSON 数据无效：“action.openChat” 缺少必需的键。"_s;
    // Again two faults at once: a missing key is reported even though the format is foreign, so
    // the keys are decoded before the format is judged.
    QTest::newRow("missing key before wrong format")
        << QByteArray(withActionKey(u"webSearch"_s, QJsonValue::Undefined)).replace("velto.action", "other")
        << u"platform: JSON 数据无效：“action.webSearch” 缺少必需的键。"_s;
    QTest::newRow("missing format") << withKey(u"format"_s, QJsonValue::Undefined)
                                    << u"platform: JSON 数据无效：“format” 缺少必需的键。"_s;
    QTest::newRow("missing action") << withKey(u"action"_s, QJsonValue::Undefined)
                                    << u"platform: JSON 数据无效：“action” 缺少必需的键。"_s;
    // A fraction and a text fail with different messages: 1.5 is a number but no integer, while
    // "1" is no number at all.
    QTest::newRow("schemaVersion 1.5") << withKey(u"schemaVersion"_s, 1.5)
                                       << u"platform: JSON 数据无效：“schemaVersion” 类型应为整数。"_s;
    QTest::newRow("schemaVersion as text") << withKey(u"schemaVersion"_s, u"1"_s)
                                           << u"platform: JSON 数据无效：“schemaVersion” 类型应为数字。"_s;
    QTest::newRow("lower-case UUID is fine")
        << withActionKey(u"id"_s, u"0b6a2e8c-1f4d-4c7b-9a35-6d2e8f1a4c90"_s) << QString();
    QTest::newRow("unparsable UUID") << withActionKey(u"id"_s, u"0B6A2E8C"_s)
                                     << u"platform: JSON 数据无效：“action.id” 不是有效的 UUID。"_s;
    // Numbers are not converted to booleans.
    QTest::newRow("enabled as number") << withActionKey(u"enabled"_s, 1)
                                       << u"platform: JSON 数据无效：“action.enabled” 类型应为布尔值。"_s;
    // Only the start is fixed, as the remainder is the detail of the syntax error.
    QTest::newRow("not JSON") << QByteArray("{\"format\": velto") << u"platform: JSON 数据无效：…"_s;
    // The fault lies in the document itself, so the message quotes no key path.
    QTest::newRow("top level array") << QByteArray("[1]") << u"platform: JSON 数据无效：类型应为对象。"_s;
    QTest::newRow("blank name") << withActionKey(u"name"_s, u" \n"_s) << u"请输入指令名称。"_s;
    QTest::newRow("temperature above 2") << withActionKey(u"temperature"_s, 2.5) << u"请输入 0 到 2 之间的温度。"_s;
    QTest::newRow("temperature 2") << withActionKey(u"temperature"_s, 2) << QString();
    QTest::newRow("summary of 61 characters")
        << withActionKey(u"summary"_s, QString(61, u'字')) << u"一句话简述最多可写 60 个字。"_s;
}

void TestActionFile::importChecks()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"file.json"_s);
    writeFile(path, content);

    // Created after the file is written and before the import, so it counts the import's reads
    // alone.
    ReadCounter reads;
    ActionDefinition imported;
    const QString error = importError(path, &imported);
    // Dropping the mark leaves the prefix, and requiring the full length demands at least one more
    // character after it, so a message with an empty detail fails.
    if (expected.endsWith(u'…'))
        QVERIFY2(error.startsWith(expected.chopped(1)) && error.size() >= expected.size(), qPrintable(error));
    else
        QCOMPARE(error, expected);
    if (expected == tooLarge) {
        // Refused from the file's size, before anything is read.
        QCOMPARE(reads.total, 0);
    } else {
        // Files refused for their content have been read exactly once and to the end.
        QCOMPARE(reads.total, content.size());
    }
    if (expected.isEmpty())
        QCOMPARE(imported.isBuiltIn, false);
}

void TestActionFile::sizeLimitBoundsTheRead()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"growing.json"_s);
    writeFile(path, paddedTo(1000));

    // The file grows past the limit after its size was taken: the read stops one byte past it.
    ReadCounter reads;
    // Growing the file inside the first read places the change after the size check. The 1,000
    // bytes become 3,001,000, well past the limit.
    reads.onRead = [&] {
        if (reads.calls == 1) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            file.write(QByteArray(3'000'000, ' '));
        }
    };
    QCOMPARE(importError(path), tooLarge);
    // One extra byte is enough to know that the limit is exceeded. The added blanks would be legal
    // JSON, so the refusal comes from the size and not from the parser.
    QCOMPARE(reads.total, ActionFile::maximumSize + 1);

    // Also the limit itself: a file that ends exactly at it is read whole.
    writeFile(path, paddedTo(ActionFile::maximumSize));
    // The counter is still installed, but its call count has passed 1, so the callback no longer
    // appends to the file.
    QCOMPARE(ActionFile::readBounded(path).size(), ActionFile::maximumSize);
}

void TestActionFile::refusesWhatIsNoRegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo with a writer") << u"fifo"_s;
    QTest::newRow("/dev/zero") << u"zero"_s;
    QTest::newRow("directory") << u"directory"_s;
}

void TestActionFile::refusesWhatIsNoRegularFile()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path;
    // Declared at function scope so that the pipe's writing end stays open until the import has
    // returned.
    QFile writer;
    if (kind == "fifo"_L1) {
        path = dir.filePath(u"pipe.json"_s);
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // An open writer that never writes: a blocking read would wait for it forever.
        writer.setFileName(path);
        // Opened for both directions, because opening a pipe for writing alone would wait for a
        // reader.
        QVERIFY(writer.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    } else if (kind == "zero"_L1) {
        // This device never reaches an end, so only its kind can stop the import before reading.
        path = u"/dev/zero"_s;
    } else {
        path = dir.filePath(u"folder.json"_s);
        QVERIFY(QDir().mkdir(path));
    }

    ReadCounter reads;
    QElapsedTimer clock;
    clock.start();
    const QString error = importError(path);
    // The refusal has to come promptly, not after waiting for data from the pipe.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(reads.calls, 0);
    QVERIFY2(error.startsWith(u"platform: "_s) && error.contains(u"不是普通文件"_s), qPrintable(error));
}

void TestActionFile::missingFileGivesTheSystemsDescription()
{
    QTemporaryDir dir;
    QCOMPARE(importError(dir.filePath(u"gone.json"_s)), u"platform: 此文件或目录不存在"_s);
}

void TestActionFile::importedBuiltInBecomesAnOrdinaryCopy()
{
    TemporaryStore dir;
    const ActionDefinition builtIn = ActionDefinition::builtIns().at(1);
    const QString path = dir.filePath(ActionFile::proposedFileName(builtIn.name));
    ActionFile::write(path, builtIn);

    // The file holds the built-in as it is: its fixed id, its date, built in.
    const QJsonObject written = QJsonDocument::fromJson(bytesOf(path)).object().value("action"_L1).toObject();
    QCOMPARE(written.value("id"_L1).toString(), UuidText::format(builtIn.id));
    QCOMPARE(written.value("createdAt"_L1).toDouble(), builtIn.createdAt.secondsSinceReferenceDate);
    QCOMPARE(written.value("isBuiltIn"_L1).toBool(), true);

    ActionDefinition imported;
    QCOMPARE(importError(path, &imported), QString());
    QVERIFY(imported == builtIn);

    const VeltoDate before = VeltoDate::now();
    const ActionDefinition copy = ActionFile::importedCopy(imported);
    const VeltoDate after = VeltoDate::now();
    QVERIFY(copy.id != builtIn.id && !copy.id.isNull());
    QVERIFY(copy.createdAt >= before && copy.createdAt <= after);
    QCOMPARE(copy.isBuiltIn, false);
    ActionDefinition restored = copy;
    restored.id = builtIn.id;
    restored.createdAt = builtIn.createdAt;
    restored.isBuiltIn = true;
    QVERIFY(restored == builtIn);

    // Stored, it is a second, ordinary action; the built-in stays as it was.
    auto store = openStore(dir.storePath());
    store->upsertAction(copy);
    const QList<ActionDefinition> actions = store->actions();
    QCOMPARE(actions.size(), ActionDefinition::builtIns().size() + 1);
    QVERIFY(actions.first() == copy);
    const auto stored = std::find_if(actions.begin(), actions.end(),
                                     [&](const ActionDefinition &action) { return action.id == builtIn.id; });
    QVERIFY(stored != actions.end());
    QVERIFY(*stored == builtIn);
}

QTEST_GUILESS_MAIN(TestActionFile)
#include "test_action_file.moc"
