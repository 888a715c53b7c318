// The store file, its lock and the image files: start-up, writes, other instances (real second
// processes), crashes and failed writes.

#include "model/AssetContext.h"
#include "model/AtomicFile.h"
#include "model/JsonRead.h"
#include "model/UuidText.h"
#include "store/FileLock.h"
#include "store/PreviewConversations.h"
#include "store/StateEncoder.h"
#include "store/StoreFiles.h"
#include "store/VeltoState.h"
#include "support/RecordFixtures.h"
#include "support/StoreTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// These texts are compared with the store's messages character by character, so a change of
// wording in the store has to be made here too. The second is a prefix: the cause is appended to
// it.
const QString otherInstance = u"其他 Velto 实例已更新本地数据，请重新启动以载入最新内容。"_s;
const QString unreadable = u"无法读取本地数据，已保留原文件。"_s;
const QString newerVersion = u"此数据由较新的 Velto 创建。"_s;

// The directory comes from the build as a string literal, which the compiler joins with the file
// name.
QString peerPath() { return QStringLiteral(VELTO_TEST_BIN_DIR "/velto_store_peer"); }

// Returns the permission bits with the set-id and sticky bits, or -1 when there is nothing at the
// path, so a missing file fails a mode comparison instead of passing by chance. lstat() looks at a
// symbolic link itself, not at its target.
int modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Each call makes a new id, so two attachments with equal bytes still have separate files. The
// type says PNG whatever the bytes are; the tests pass plain text or filler.
MessageAttachment attachment(const QString &name, const QByteArray &bytes)
{
    MessageAttachment made;
    made.id = QUuid::createUuid();
    made.name = name;
    made.mimeType = u"image/png"_s;
    made.data = bytes;
    return made;
}

// A conversation with one user message and one answer, for fixtures written straight to disk.
Conversation conversationWithMessages(const QList<MessageAttachment> &messageAttachments = {})
{
    const ActionDefinition action = ActionDefinition::builtIns().first();
    Conversation conversation(action, GenerationOptions(action));
    ConversationMessage question;
    question.id = QUuid::createUuid();
    question.role = MessageRole::user;
    question.text = u"问题"_s;
    question.attachments = messageAttachments;
    question.createdAt = VeltoDate::now();
    // The answer starts as a copy of the question and so shares its creation time; id, role, text
    // and attachments are then replaced, since a shared id or attachment would blur which message
    // a test is looking at.
    ConversationMessage answer = question;
    answer.id = QUuid::createUuid();
    answer.role = MessageRole::assistant;
    answer.text = u"回答"_s;
    answer.attachments = {};
    conversation.messages = {question, answer};
    return conversation;
}

// A file system without free space under a directory: a small tmpfs, filled up, where this
// process may mount one; elsewhere a file-size limit of 0 bytes, which fails every write the same
// way. fill() takes the space, release() gives it back.
class FullDisk
{
public:
    // Must be constructed before the store puts files in the directory, because a mounted tmpfs
    // hides what was there. A refused mount, usual without privileges, is not an error: it selects
    // the file-size limit instead.
    explicit FullDisk(const QString &directory) : m_directory(directory)
    {
        QDir().mkpath(directory);
        m_mounted = ::mount("tmpfs", QFile::encodeName(directory).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                            "size=512k,mode=0700")
                    == 0;
    }
    // Restores the space or the limit first, then unmounts. MNT_DETACH takes the mount out of the
    // tree even while a file in it is still open. The tests declare the QTemporaryDir before this
    // object, so the unmount comes before the directory is deleted.
    ~FullDisk()
    {
        release();
        if (m_mounted)
            ::umount2(QFile::encodeName(m_directory).constData(), MNT_DETACH);
    }
    // A copy would unmount the same directory and restore the same limit a second time.
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    int error() const { return m_mounted ? ENOSPC : EFBIG; }
    QString cause() const { return m_mounted ? u"设备中已没有剩余空间"_s : u"文件过大"_s; }

    void fill()
    {
        if (m_mounted) {
            // The filler lies in the mounted directory itself, since only files on that tmpfs use
            // up its space.
            const QByteArray filler = QFile::encodeName(m_directory + u"/filler"_s);
            const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            const QByteArray block(4096, 'f');
            // Writes whole blocks until one fails; the loop below then adds single bytes to use
            // any room too small for a block. If the file could not be opened, fd is -1 and both
            // loops end at once.
            while (fd >= 0 && ::write(fd, block.constData(), size_t(block.size())) > 0) {
            }
            char one = 'f';
            while (fd >= 0 && ::write(fd, &one, 1) > 0) {
            }
            if (fd >= 0)
                ::close(fd);
        } else {
            // Keeps the current limits for release(), which puts them back unchanged.
            getrlimit(RLIMIT_FSIZE, &m_saved);
            // Exceeding the file-size limit raises SIGXFSZ, which ends the process by default.
            // With the signal ignored, write() returns EFBIG instead and the code under test can
            // report it.
            m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit none = m_saved;
            // Only the soft limit drops to 0. The hard limit stays, so release() may raise the
            // soft one again without privileges.
            none.rlim_cur = 0;
            setrlimit(RLIMIT_FSIZE, &none);
            m_limited = true;
        }
    }

    // May run twice, once from the test and once from the destructor. The second call finds no
    // filler to remove, and m_limited is already false, so the saved limit and handler are not
    // applied again.
    void release()
    {
        if (m_mounted)
            QFile::remove(m_directory + u"/filler"_s);
        if (m_limited) {
            setrlimit(RLIMIT_FSIZE, &m_saved);
            std::signal(SIGXFSZ, m_previousHandler);
            m_limited = false;
        }
    }

private:
    QString m_directory;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_saved{};
    void (*m_previousHandler)(int) = SIG_DFL;
};

struct Peer
{
    int exitCode = -1;
    QString output;
};

// Runs the peer to its end and returns its exit code and standard output. The output is trimmed,
// so a printed "ok" with a line break compares equal to "ok".
Peer runPeer(const QStringList &arguments)
{
    QProcess process;
    process.start(peerPath(), arguments);
    // A peer that hangs is killed after 20 seconds, so the test fails on its result instead of
    // blocking. The second wait collects the killed process and returns at once if it had already
    // finished.
    if (!process.waitForFinished(20000))
        process.kill();
    process.waitForFinished();
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed()};
}

// Returns true once the text has appeared in the output, and false if the process ends or stays
// silent for 20 seconds. The limit applies to each read, not to the whole wait.
bool waitForLine(QProcess &process, const QByteArray &line)
{
    // Output is collected across reads because a pipe may deliver "locked" as "loc" and "ked".
    QByteArray seen;
    while (!seen.contains(line)) {
        if (!process.waitForReadyRead(20000))
            return false;
        seen += process.readAllStandardOutput();
    }
    return true;
}

// One of each kind of write the store performs, so that refusals are checked on all of them.
QList<std::function<void(VeltoStore &)>> everyWrite()
{
    // Neither write needs an existing conversation, so the list also works on a store that refused
    // to load its file and is empty.
    return {
        [](VeltoStore &s) { s.createConversation(ActionDefinition::builtIns().first().id); },
        [](VeltoStore &s) {
            ActionDefinition action;
            action.name = u"新指令"_s;
            s.upsertAction(action);
        },
    };
}

// Writes that need a conversation.
QList<std::function<void(VeltoStore &, const QUuid &)>> everyConversationWrite()
{
    // The deletion comes last: if it went through, the other two would have no conversation left
    // to act on.
    return {
        [](VeltoStore &s, const QUuid &id) {
            MessageDraft draft;
            draft.text = u"another draft"_s;
            s.setDraft(draft, id);
        },
        [](VeltoStore &s, const QUuid &id) { s.toggleSaved(id); },
        [](VeltoStore &s, const QUuid &id) { s.deleteConversation(id); },
    };
}

} // namespace

class TestStoreFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultLocationIsUnderGenericData()
    {
        VeltoStore store(false, std::make_unique<UnusedModelStreaming>());
        // GenericDataLocation carries no organisation or application name, so the expected path
        // does not depend on what the test program is called.
        QCOMPARE(store.storagePath().value(),
                 QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Velto/workspace.json"_s);
        QVERIFY(!store.isPreview());
        // Constructing the store must not create its file. The check needs a data location that
        // holds no workspace.json beforehand.
        QVERIFY(!QFileInfo::exists(*store.storagePath()));
    }

    // The first write after loading reuses the encoded conversations of the file it read, when
    // that file is in the writer's own form; either way the file afterwards is exactly the
    // fresh encoding of what it holds.
    void firstWriteAfterLoad_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("own compact form") << u"own"_s;
        QTest::newRow("indented") << u"indented"_s;
        QTest::newRow("lower-case ids") << u"lower"_s;
        QTest::newRow("one conversation, with attachments") << u"single"_s;
    }

    void firstWriteAfterLoad()
    {
        QFETCH(QString, form);
        TemporaryStore root;
        const QString path = root.storePath();
        const QString images = root.imagesPath();
        VeltoState written;
        const int count = form == u"single"_s ? 1 : 6;
        for (int i = 0; i < count; ++i)
            written.conversations.append(RecordFixtures::conversation(i + 1, 3, form == u"single"_s ? 1 : i % 2));
        writeStoreFile(path, written);
        QByteArray bytes = bytesOf(path);
        if (form == u"indented"_s) {
            bytes = QJsonDocument::fromJson(bytes).toJson(QJsonDocument::Indented);
        } else if (form == u"lower"_s) {
            static const QRegularExpression uuid(u"[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"_s);
            QString text = QString::fromUtf8(bytes);
            for (const auto &match : uuid.globalMatch(text))
                text.replace(match.capturedStart(), match.capturedLength(), match.captured().toLower());
            bytes = text.toUtf8();
        }
        StoreFiles::writeAtomically(path, bytes);

        auto store = openStore(path);
        QVERIFY(!store->storageErrorMessage());
        const int changed = count / 2;
        MessageDraft draft;
        draft.text = u"新草稿"_s;
        store->setDraft(draft, written.conversations.at(changed).id);

        const QByteArray after = bytesOf(path);
        const AssetContext assets{images};
        const VeltoState reread = VeltoState::fromJson(QJsonDocument::fromJson(after).object(), &assets);
        QCOMPARE(reread.conversations.size(), count);
        for (int i = 0; i < count; ++i) {
            if (i == changed)
                QCOMPARE(reread.conversations.at(i).draft.text, u"新草稿"_s);
            else
                QVERIFY(reread.conversations.at(i) == written.conversations.at(i));
        }
        QCOMPARE(after, referenceEncoding(reread, assets));
    }

    // Whatever the file held, the first write after loading puts exactly the encoding of the
    // state in memory on disk: the form of a hand-edited file does not survive in any conversation.
    void firstWriteAfterLoadIsTheStateInMemory_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("root key twice") << u"duplicateKey"_s;
        QTest::newRow("lower-case ids in one conversation") << u"lower"_s;
        QTest::newRow("inline data without a file") << u"inline"_s;
        QTest::newRow("unknown keys") << u"unknownKeys"_s;
        QTest::newRow("escaped slashes") << u"slashes"_s;
    }

    void firstWriteAfterLoadIsTheStateInMemory()
    {
        QFETCH(QString, edit);
        TemporaryStore root;
        const QString path = root.storePath();
        const QString images = root.imagesPath();
        const AssetContext assets{images};
        VeltoState written;
        for (int i = 0; i < 3; ++i)
            written.conversations.append(RecordFixtures::conversation(i + 1, 3, i == 1 ? 1 : 0));
        written.conversations[1].title = u"路径 a/b"_s;
        writeStoreFile(path, written);

        // The edits touch the second conversation only; the first and last stay in the writer's form.
        QJsonObject rootObject = QJsonDocument::fromJson(bytesOf(path)).object();
        QJsonArray conversations = rootObject.value("conversations"_L1).toArray();
        QJsonObject second = conversations.at(1).toObject();
        QByteArray bytes;
        if (edit == u"inline"_s) {
            QJsonArray messages = second.value("messages"_L1).toArray();
            QJsonObject message = messages.at(0).toObject();
            QJsonArray attachments = message.value("attachments"_L1).toArray();
            QJsonObject image = attachments.at(0).toObject();
            const MessageAttachment &held = written.conversations[1].messages[0].attachments[0];
            image.insert("data"_L1, QString::fromLatin1(held.data.toBase64()));
            QVERIFY(QFile::remove(assets.filePath(held.id)));
            attachments[0] = image;
            message.insert("attachments"_L1, attachments);
            messages[0] = message;
            second.insert("messages"_L1, messages);
        } else if (edit == u"unknownKeys"_s) {
            second.insert("comment"_L1, u"hand-edited"_s);
        }
        conversations[1] = second;
        rootObject.insert("conversations"_L1, conversations);
        bytes = QJsonDocument(rootObject).toJson(QJsonDocument::Compact);
        if (edit == u"duplicateKey"_s) {
            // The reader keeps the last of the two arrays; the first one must never reach the disk.
            VeltoState discarded = written;
            discarded.conversations[2].title = u"丢弃的标题"_s;
            StateEncoder other;
            const QByteArray discardedBytes = other.encode(discarded, assets).join();
            const QByteArray discardedArray = QJsonDocument(QJsonDocument::fromJson(discardedBytes).object()
                                                                .value("conversations"_L1).toArray())
                                                  .toJson(QJsonDocument::Compact);
            bytes.replace(",\"conversations\":", QByteArray(",\"conversations\":" + discardedArray + ",\"conversations\":"));
            QCOMPARE(bytes.count("\"conversations\""), 2);
        } else if (edit == u"lower"_s) {
            const QByteArray id = UuidText::format(written.conversations[1].id).toLatin1();
            QVERIFY(bytes.contains(id));
            bytes.replace(id, id.toLower());
        } else if (edit == u"slashes"_s) {
            QVERIFY(bytes.contains("a/b"));
            bytes.replace("a/b", "a\\/b");
        }
        StoreFiles::writeAtomically(path, bytes);

        auto store = openStore(path);
        QVERIFY(!store->storageErrorMessage());
        const Conversation first = *store->conversation(written.conversations[0].id);
        store->setOptions(first.options, first.id);

        const QByteArray after = bytesOf(path);
        const VeltoState reread = VeltoState::fromJson(QJsonDocument::fromJson(after).object(), &assets);
        QCOMPARE(reread.conversations.size(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY(reread.conversations.at(i) == written.conversations.at(i));
        QCOMPARE(after, referenceEncoding(reread, assets));
        QVERIFY(!after.contains("\"data\""));
    }

    // Every write makes sure each attachment's file is in place: one removed behind the store's
    // back, or left empty or cut short, is written again from memory, whether this process wrote
    // it or found it at start-up.
    void removedAttachmentFileIsWrittenAgain_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("damage");
        QTest::newRow("draft, written here") << u"draft"_s << false << u"remove"_s;
        QTest::newRow("draft, loaded") << u"draft"_s << true << u"remove"_s;
        QTest::newRow("message, loaded") << u"message"_s << true << u"remove"_s;
        QTest::newRow("favourite of a deleted conversation, loaded") << u"favorite"_s << true << u"remove"_s;
        QTest::newRow("draft file left empty") << u"draft"_s << false << u"empty"_s;
        QTest::newRow("message file cut short") << u"message"_s << true << u"truncate"_s;
    }

    void removedAttachmentFileIsWrittenAgain()
    {
        QFETCH(QString, holder);
        QFETCH(bool, loaded);
        QFETCH(QString, damage);
        TemporaryStore root;
        const QString path = root.storePath();
        const AssetContext images{root.imagesPath()};
        VeltoState state;
        state.conversations = {RecordFixtures::conversation(1, 2, 0), RecordFixtures::conversation(2, 2, 0)};
        MessageAttachment held = RecordFixtures::attachment(42, 3000);
        if (holder == u"draft"_s)
            state.conversations[0].draft.attachments = {held};
        else if (holder == u"message"_s)
            state.conversations[0].messages[0].attachments = {held};
        else {
            state.favorites = {RecordFixtures::favorite(3, 0)};
            state.favorites[0].attachments = {held};
        }

        std::unique_ptr<VeltoStore> store;
        QUuid other = state.conversations[1].id;
        if (loaded) {
            writeStoreFile(path, state);
            store = openStore(path);
        } else {
            store = openStore(path);
            const QUuid id = store->createConversation(ActionDefinition::builtIns().first().id);
            store->setDraft(MessageDraft{u"有图"_s, {held}, {}, {}}, id);
            other = store->createConversation(ActionDefinition::builtIns().first().id);
        }
        QVERIFY(!store->storageErrorMessage());
        const QString file = images.filePath(held.id);
        QVERIFY(QFile::exists(file));

        for (int round = 0; round < 2; ++round) {
            if (damage == u"remove"_s)
                QVERIFY(QFile::remove(file));
            else
                QVERIFY(QFile::resize(file, damage == u"empty"_s ? 0 : held.data.size() / 2));
            // A write that changes nothing of the holder (an unchanged, cached encoding).
            store->toggleSaved(other);
            QCOMPARE(bytesOf(file), held.data);
        }
        auto reopened = openStore(path);
        QVERIFY(!reopened->storageErrorMessage());
    }

    void chunkedWriteHoldsTheConcatenation()
    {
        // More chunks than one gathered write takes, empty ones among them.
        QTemporaryDir root;
        const QString path = root.path() + u"/chunks.json"_s;
        QList<QByteArray> chunks;
        QByteArray expected;
        for (int i = 0; i < 3000; ++i) {
            // Lengths and contents vary so that a lost, repeated or misplaced chunk changes the
            // result: 7 gives an empty chunk, 8 gives "8888" (1 + 8 % 5 = 4 times) and 12 gives
            // "121212".
            const QByteArray chunk = i % 7 == 0 ? QByteArray() : QByteArray::number(i).repeated(1 + i % 5);
            chunks.append(chunk);
            expected += chunk;
        }
        StoreFiles::writeAtomically(path, chunks);
        QCOMPARE(bytesOf(path), expected);
        QCOMPARE(modeOf(path), 0600);
    }

    // The values are octal. The expected modes are the same in all rows, so they may not depend on
    // the umask of whoever starts the program.
    void freshStartCreatesNothingUntilFirstChange_data()
    {
        QTest::addColumn<int>("umaskValue");
        QTest::newRow("umask 022") << 022;
        QTest::newRow("umask 000") << 0;
        QTest::newRow("umask 077") << 077;
    }

    void freshStartCreatesNothingUntilFirstChange()
    {
        QFETCH(int, umaskValue);
        const mode_t previous = ::umask(mode_t(umaskValue));
        // The umask belongs to the whole process. The guard restores it even when a failed check
        // returns early, so later tests are not affected.
        const auto restore = qScopeGuard([&] { ::umask(previous); });

        QTemporaryDir root;
        // Two levels are missing, "data" and "Velto", so the store has to create the parent as
        // well, and the check on "data" below shows that opening created neither.
        const QString directory = root.path() + u"/data/Velto"_s;
        const QString path = directory + u"/workspace.json"_s;
        {
            // The block ends the store's life before the lock file is looked at again.
            auto store = openStore(path);
            QVERIFY(!store->storageErrorMessage());
            QCOMPARE(store->actions().size(), 4);
            for (const ActionDefinition &action : store->actions())
                QVERIFY(action.isBuiltIn);
            QVERIFY(store->conversations().isEmpty());
            QCOMPARE(store->collectionTables(), QStringList{u"默认收藏"_s});
            QVERIFY(!QFileInfo::exists(root.path() + u"/data"_s));

            const QUuid id = store->createConversation(ActionDefinition::builtIns().first().id);
            MessageDraft draft;
            draft.text = u"带图的草稿"_s;
            draft.attachments = {attachment(u"a.png"_s, "PNGDATA")};
            store->setDraft(draft, id);

            // Directories are open to the owner alone, as are the store file, the lock file and
            // the attachment. With umask 000 nothing is masked out, so these modes must be asked
            // for explicitly.
            QCOMPARE(modeOf(directory), 0700);
            QCOMPARE(modeOf(directory + u"/images"_s), 0700);
            QCOMPARE(modeOf(path), 0600);
            QCOMPARE(modeOf(path + u".lock"_s), 0600);
            QCOMPARE(modeOf(AssetContext{directory + u"/images"_s}.filePath(draft.attachments.first().id)), 0600);
            // The image may appear in the JSON neither as raw bytes nor as base64; it lives in its
            // own file.
            QVERIFY(!bytesOf(path).contains("PNGDATA"));
            QVERIFY(!bytesOf(path).contains(QByteArray("PNGDATA").toBase64()));
        }
        // The lock file outlives the store. If it were deleted, a process waiting on the old file
        // and one creating a new file could both believe they hold the lock.
        QVERIFY(QFileInfo::exists(path + u".lock"_s));
        QCOMPARE(bytesOf(path + u".lock"_s), QByteArray());
    }

    void reopenedStoreReadsWhatWasWritten()
    {
        TemporaryStore root;
        const QString path = root.storePath();
        QList<Conversation> written;
        {
            auto store = openStore(path);
            const QUuid first = store->createConversation(ActionDefinition::builtIns().at(1).id);
            const QUuid second = store->createConversation(ActionDefinition::builtIns().at(2).id);
            MessageDraft draft;
            draft.text = u"e\u0301 / \"quoted\""_s;
            draft.quote = u"引用"_s;
            draft.attachments = {attachment(u"x.png"_s, QByteArray(5000, '\x7f'))};
            store->setDraft(draft, first);
            store->toggleSaved(second);
            written = store->conversations();
        }
        const QByteArray before = bytesOf(path);
        const QJsonObject root_ = QJsonDocument::fromJson(before).object();
        QCOMPARE(root_.keys(), (QStringList{u"actions"_s, u"conversations"_s, u"favorites"_s, u"version"_s}));
        QCOMPARE(root_.value(u"version"_s).toInt(), 1);

        auto reopened = openStore(path);
        QVERIFY(!reopened->storageErrorMessage());
        QCOMPARE(reopened->conversations(), written);
        QCOMPARE(bytesOf(path), before);
        // The reopened store knows the file it read, so it may write it.
        reopened->toggleSaved(written.first().id);
        QCOMPARE(reopened->conversation(written.first().id)->saved, !written.first().saved);
    }

    void unreadableFileIsKeptAndRefusesWrites_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("expected");  // the whole storage error, when fixed
        QTest::addColumn<QString>("contains"); // otherwise a part of it

        QTest::newRow("newer version") << u"version2"_s << unreadable + newerVersion << QString();
        // The rest of the file no longer fits the schema either, yet the message must be about the
        // version, so the version has to be judged before the other keys are read.
        QTest::newRow("newer version, other schema") << u"version2schema"_s << unreadable + newerVersion << QString();
        // Version 0 is refused with the same text as version 2, so anything but the known version
        // has to be turned away, not just higher numbers.
        QTest::newRow("version 0") << u"version0"_s << unreadable + newerVersion << QString();
        QTest::newRow("favorites missing")
            << u"noFavorites"_s
            << unreadable + JsonRead::Error(u"favorites"_s, u"缺少必需的键。"_s).description << QString();
        // The parser's wording is not fixed here; these rows only require a hint that names the
        // cause.
        QTest::newRow("malformed JSON") << u"malformed"_s << QString() << u"JSON"_s;
        QTest::newRow("attachment file missing") << u"noAttachmentFile"_s << QString() << u"images/"_s;
    }

    void unreadableFileIsKeptAndRefusesWrites()
    {
        QFETCH(QString, change);
        QFETCH(QString, expected);
        QFETCH(QString, contains);

        TemporaryStore root;
        const QString path = root.storePath();
        VeltoState fixture;
        Conversation conversation = conversationWithMessages();
        const MessageAttachment image = attachment(u"gone.png"_s, "bytes");
        conversation.draft.attachments = {image};
        fixture.conversations = {conversation};
        writeStoreFile(path, fixture);

        QJsonObject json = QJsonDocument::fromJson(bytesOf(path)).object();
        QByteArray bytes;
        if (change == u"version2"_s) {
            json.insert(u"version"_s, 2);
        } else if (change == u"version2schema"_s) {
            json.insert(u"version"_s, 2);
            json.insert(u"actions"_s, u"now a string"_s);
            json.remove(u"conversations"_s);
        } else if (change == u"version0"_s) {
            json.insert(u"version"_s, 0);
        } else if (change == u"noFavorites"_s) {
            json.remove(u"favorites"_s);
        } else if (change == u"noAttachmentFile"_s) {
            QVERIFY(QFile::remove(AssetContext{root.imagesPath()}.filePath(image.id)));
        }
        bytes = QJsonDocument(json).toJson(QJsonDocument::Compact);
        if (change == u"malformed"_s)
            bytes.chop(7);
        StoreFiles::writeAtomically(path, bytes);
        const auto identity = StoreFiles::diskVersion(path);

        auto store = openStore(path);
        StoreSignals signalLog(*store);
        QVERIFY(store->storageErrorMessage());
        const QString error = *store->storageErrorMessage();
        if (!expected.isEmpty())
            QCOMPARE(error, expected);
        QVERIFY2(error.startsWith(unreadable) && error.size() > unreadable.size(), qPrintable(error));
        if (!contains.isEmpty())
            QVERIFY2(error.contains(contains), qPrintable(error));
        QCOMPARE(store->errorMessage(QUuid::createUuid()), std::optional<QString>(error));
        QVERIFY(store->conversations().isEmpty());

        for (const auto &write : everyWrite())
            QCOMPARE(errorText([&] { write(*store); }), error);
        QCOMPARE(signalLog.total(), 0);
        QCOMPARE(bytesOf(path), bytes);
        QVERIFY(StoreFiles::diskVersion(path) == identity);
    }

    void writeRefusedAfterAnotherInstanceChangedTheFile_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("other process writes") << u"peer"_s;
        // No file existed when the store opened, so one that has appeared since counts as a change
        // too.
        QTest::newRow("other process creates the file") << u"peerCreates"_s;
        QTest::newRow("file deleted") << u"delete"_s;
        // Contents are equal, but the path now leads to a different file, so comparing bytes would
        // not reveal the replacement.
        QTest::newRow("identical copy moved over it") << u"copy"_s;
        // File and contents stay the same and only the time differs, which already has to be
        // enough for a refusal.
        QTest::newRow("modification time changed") << u"touch"_s;
    }

    void writeRefusedAfterAnotherInstanceChangedTheFile()
    {
        QFETCH(QString, change);
        TemporaryStore root;
        const QString path = root.storePath();
        if (change != u"peerCreates"_s) {
            VeltoState fixture;
            fixture.conversations = {conversationWithMessages()};
            writeStoreFile(path, fixture);
        }
        auto store = openStore(path);
        QVERIFY(!store->storageErrorMessage());
        const QList<Conversation> before = store->conversations();
        const QList<ActionDefinition> actionsBefore = store->actions();

        if (change.startsWith(u"peer"_s)) {
            const Peer peer = runPeer({u"set-draft"_s, path, u"written by the peer"_s});
            QCOMPARE(peer.output, u"ok"_s);
        } else if (change == u"delete"_s) {
            QVERIFY(QFile::remove(path));
        } else if (change == u"copy"_s) {
            QVERIFY(QFile::copy(path, path + u".copy"_s));
            QVERIFY(::rename(QFile::encodeName(path + u".copy"_s).constData(), QFile::encodeName(path).constData()) == 0);
        } else if (change == u"touch"_s) {
            const timespec times[2] = {{0, UTIME_OMIT}, {1234567, 890}};
            QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
        }
        const QByteArray onDisk = bytesOf(path);

        StoreSignals signalLog(*store);
        for (int attempt = 0; attempt < 2; ++attempt) {
            for (const auto &write : everyWrite())
                QCOMPARE(errorText([&] { write(*store); }), otherInstance);
            for (const Conversation &conversation : before) {
                for (const auto &write : everyConversationWrite())
                    QCOMPARE(errorText([&] { write(*store, conversation.id); }), otherInstance);
            }
        }
        QCOMPARE(signalLog.total(), 0);
        QCOMPARE(store->conversations(), before);
        QCOMPARE(store->actions(), actionsBefore);
        QCOMPARE(bytesOf(path), onDisk);
        if (change.startsWith(u"peer"_s))
            QVERIFY(onDisk.contains("written by the peer"));
    }

    void lockHeldByAnotherProcessMakesStoreWait_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::newRow("write") << false;
        QTest::newRow("load") << true;
    }

    void lockHeldByAnotherProcessMakesStoreWait()
    {
        QFETCH(bool, loading);
        TemporaryStore root;
        const QString path = root.storePath();
        writeStoreFile(path, VeltoState{});
        std::unique_ptr<VeltoStore> store = loading ? nullptr : openStore(path);

        QProcess holder;
        holder.start(peerPath(), {u"hold-lock"_s, path, u"700"_s});
        QVERIFY(waitForLine(holder, "locked"));
        QElapsedTimer waited;
        waited.start();
        if (loading) {
            store = openStore(path);
            QVERIFY(!store->storageErrorMessage());
        } else {
            store->createConversation(ActionDefinition::builtIns().first().id);
        }
        QVERIFY2(waited.elapsed() >= 450, qPrintable(QString::number(waited.elapsed())));
        QVERIFY(holder.waitForFinished(20000));
        QCOMPARE(holder.exitCode(), 0);
        if (!loading)
            QCOMPARE(openStore(path)->conversations().size(), 1);
        QVERIFY(QFileInfo::exists(path + u".lock"_s));
    }

    void killedWriterLeavesOldOrNewFile()
    {
        TemporaryStore root;
        const QString path = root.storePath();
        constexpr int padding = 300000;
        const QRegularExpression pattern(u"^draft (\\d+) x*$"_s);
        qlonglong lastSeen = 0;
        for (int round = 0; round < 25; ++round) {
            QProcess writer;
            writer.start(peerPath(), {u"write-loop"_s, path, QString::number(padding)});
            QVERIFY(waitForLine(writer, "ready"));
            QThread::usleep(QRandomGenerator::global()->bounded(30000));
            ::kill(pid_t(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished(20000));

            auto store = openStore(path);
            QVERIFY2(!store->storageErrorMessage(), qPrintable(store->storageErrorMessage().value_or(QString())));
            QCOMPARE(store->conversations().size(), 1);
            const QString text = store->conversations().first().draft.text;
            QCOMPARE(text.size(), padding);
            const QRegularExpressionMatch match = pattern.match(text);
            QVERIFY(match.hasMatch());
            const qlonglong n = match.captured(1).toLongLong();
            QVERIFY(n >= lastSeen && n > 0);
            lastSeen = n;
        }
    }

    void writeFailingMidwayLeavesEverythingUnchanged()
    {
        TemporaryStore root;
        const QString path = root.storePath();
        openStore(path)->createConversation(ActionDefinition::builtIns().first().id);
        const QByteArray before = bytesOf(path);
        const auto identity = StoreFiles::diskVersion(path);

        const Peer peer = runPeer({u"fsize-write"_s, path, QString::number(before.size() + 8192)});
        QCOMPARE(peer.exitCode, 0);
        QVERIFY2(peer.output.startsWith(u"error: "_s), qPrintable(peer.output));
        QVERIFY2(peer.output.contains(u"文件过大"_s), qPrintable(peer.output));
        QCOMPARE(bytesOf(path), before);
        QVERIFY(StoreFiles::diskVersion(path) == identity);
        // The failed instance changed nothing this one relies on: it may still write.
        openStore(path)->createConversation(ActionDefinition::builtIns().first().id);
    }

    void attachmentFilesOfFailedWriteStayUntilCleanUp()
    {
        TemporaryStore root;
        const QString path = root.storePath();
        const AssetContext images{root.imagesPath()};
        auto store = openStore(path);
        const QUuid first = store->createConversation(ActionDefinition::builtIns().first().id);
        const QUuid second = store->createConversation(ActionDefinition::builtIns().first().id);
        MessageDraft draft;
        draft.text = QString(4000, u'x');
        draft.attachments = {attachment(u"x.png"_s, "x")};

        // The attachment file fits under the limit, the store file does not.
        const rlimit saved = [] { rlimit r{}; getrlimit(RLIMIT_FSIZE, &r); return r; }();
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = rlim_t(bytesOf(path).size() + 1000);
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        const QString error = errorText([&] { store->setDraft(draft, first); });
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        QVERIFY2(error.contains(u"文件过大"_s), qPrintable(error));
        const QString file = images.filePath(draft.attachments.first().id);
        QVERIFY(QFile::exists(file));

        // A later clean-up removes the unreferenced file; sending the same draft again rewrites it.
        store->setDraft(MessageDraft{u"y"_s, {attachment(u"y.png"_s, "y")}, {}, {}}, second);
        store->setDraft(MessageDraft{}, second);
        QVERIFY(!QFile::exists(file));
        store->setDraft(draft, first);
        QVERIFY(QFile::exists(file));
        auto reopened = openStore(path);
        QVERIFY(!reopened->storageErrorMessage());
        QCOMPARE(reopened->conversation(first)->draft, draft);
    }

    // On a full file system an attachment file is never left empty or partial: the write fails
    // with the system's cause, and once there is space again the same draft is saved whole.
    void attachmentOnAFullDisk_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("small image") << 1000;
        QTest::newRow("image above the write buffer") << 100000;
    }

    void attachmentOnAFullDisk()
    {
        QFETCH(int, size);
        TemporaryStore root;
        const QString path = root.storePath();
        const AssetContext images{root.imagesPath()};
        FullDisk disk(root.path() + u"/Velto"_s);
        auto store = openStore(path);
        const QUuid id = store->createConversation(ActionDefinition::builtIns().first().id);
        const QByteArray before = bytesOf(path);
        MessageDraft draft;
        draft.attachments = {attachment(u"full.png"_s, QByteArray(size, 'i'))};
        const QString file = images.filePath(draft.attachments.first().id);

        disk.fill();
        const QString error = errorText([&] { store->setDraft(draft, id); });
        disk.release();
        QCOMPARE(error, u"platform: 无法写入附件文件 "_s + file + u"："_s + disk.cause());
        QVERIFY(!QFile::exists(file));
        QCOMPARE(bytesOf(path), before);
        QVERIFY(store->conversation(id)->draft.attachments.isEmpty());

        store->setDraft(draft, id);
        QCOMPARE(QFileInfo(file).size(), qint64(size));
        auto reopened = openStore(path);
        QVERIFY(!reopened->storageErrorMessage());
        QCOMPARE(reopened->conversation(id)->draft, draft);
    }

    // The same for any file written whole (the store file, the icon cache): the old content
    // stays, nothing is left beside it, and the cause is the system's.
    void atomicWriteOnAFullDisk_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("small") << 10;
        QTest::newRow("large") << 300000;
    }

    // The new content must not replace the old one piece by piece: with no space left, the old
    // file stays readable and no temporary file remains in the directory.
    void atomicWriteOnAFullDisk()
    {
        QFETCH(int, size);
        QTemporaryDir root;
        FullDisk disk(root.path() + u"/cache"_s);
        const QString path = root.path() + u"/cache/icon.svg"_s;
        AtomicFile::write(path, {"old"});
        // Listed before the disk is filled, so the filler is not in it. Hidden files are included
        // because a temporary file may have a name starting with a dot.
        const QStringList entries = QDir(root.path() + u"/cache"_s).entryList(QDir::Files | QDir::Hidden);
        disk.fill();
        // Two chunks exercise the gathered write; the second takes the remainder, so together they
        // have the requested size: 5 + 5 for the small row.
        const QString error = errorText([&] { AtomicFile::write(path, {QByteArray(size / 2, 'a'), QByteArray(size - size / 2, 'b')}); });
        disk.release();
        QCOMPARE(error, u"platform: "_s + disk.cause());
        QCOMPARE(bytesOf(path), "old");
        // Compared after release(), which has removed the filler again.
        QCOMPARE(QDir(root.path() + u"/cache"_s).entryList(QDir::Files | QDir::Hidden), entries);
    }

    // The system's cause reaches the status line as it stands, so it is told in Chinese
    // whatever the locale; an errno without a text of its own still names its code.
    void systemCauseIsInChinese_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("ENOSPC") << ENOSPC << u"设备中已没有剩余空间"_s;
        QTest::newRow("EDQUOT") << EDQUOT << u"超出磁盘配额"_s;
        QTest::newRow("EFBIG") << EFBIG << u"文件过大"_s;
        QTest::newRow("EROFS") << EROFS << u"只读文件系统"_s;
        QTest::newRow("EACCES") << EACCES << u"权限被拒绝"_s;
        QTest::newRow("EPERM") << EPERM << u"不允许的操作"_s;
        QTest::newRow("EIO") << EIO << u"输入/输出错误"_s;
        QTest::newRow("ENOENT") << ENOENT << u"此文件或目录不存在"_s;
        QTest::newRow("ENOTDIR") << ENOTDIR << u"不是目录"_s;
        QTest::newRow("EISDIR") << EISDIR << u"是一个目录"_s;
        QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << u"文件名过长"_s;
        QTest::newRow("EMFILE") << EMFILE << u"打开的文件太多"_s;
        QTest::newRow("unlisted") << EHWPOISON << u"系统错误（代码 %1）"_s.arg(EHWPOISON);
    }

    void systemCauseIsInChinese()
    {
        QFETCH(int, error);
        QFETCH(QString, text);
        QCOMPARE(StoreFiles::posixDescription(error), text);
    }

    void platformFailureBeforeWriteChangesNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("images is a file") << u"imagesFile"_s;
        QTest::newRow("stat fails before the write") << u"stat"_s;
    }

    void platformFailureBeforeWriteChangesNothing()
    {
        QFETCH(QString, fault);
        TemporaryStore root;
        const QString path = root.storePath();
        StatFault statFault;
        auto store = openStore(path, statFault.stat());
        const QUuid id = store->createConversation(ActionDefinition::builtIns().first().id);
        const QByteArray before = bytesOf(path);
        const Conversation conversationBefore = *store->conversation(id);
        if (fault == u"imagesFile"_s) {
            QVERIFY(QDir(root.imagesPath()).removeRecursively());
            QFile file(root.imagesPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            statFault.fault = [](const QString &) { return EIO; };
        }
        StoreSignals signalLog(*store);
        MessageDraft draft;
        draft.attachments = {attachment(u"a.png"_s, "data")};
        const QString setDraftError = errorText([&] { store->setDraft(draft, id); });
        QVERIFY(setDraftError.startsWith(u"platform: "_s));
        QVERIFY(errorText([&] { store->toggleSaved(id); }).startsWith(u"platform: "_s));
        if (fault == u"stat"_s) // in the store's words, with the system's cause
            QCOMPARE(setDraftError, u"platform: 无法读取本地数据文件的状态：输入/输出错误"_s);
        QCOMPARE(signalLog.total(), 0);
        QVERIFY(*store->conversation(id) == conversationBefore);
        QCOMPARE(bytesOf(path), before);
        QVERIFY(!store->storageErrorMessage());

        // The fault passes: the next write goes through.
        statFault.fault = {};
        if (fault == u"imagesFile"_s)
            QVERIFY(QFile::remove(root.imagesPath()));
        store->toggleSaved(id);
        QVERIFY(store->conversation(id)->saved);
        QVERIFY(bytesOf(path).contains("\"saved\":true"));
    }

    void statFailingAfterWriteCountsAsWritten_data()
    {
        QTest::addColumn<int>("failures");
        QTest::newRow("second stat succeeds") << 1;
        QTest::newRow("second stat fails too") << 2;
    }

    void statFailingAfterWriteCountsAsWritten()
    {
        QFETCH(int, failures);
        TemporaryStore root;
        const QString path = root.storePath();
        StatFault statFault;
        auto store = openStore(path, statFault.stat());
        const QUuid id = store->createConversation(ActionDefinition::builtIns().first().id);

        // The store stats its file once before and once after each write.
        int calls = 0;
        statFault.fault = [&](const QString &statted) {
            if (statted != path)
                return 0;
            ++calls;
            return calls >= 2 && calls < 2 + failures ? EIO : 0;
        };
        StoreSignals signalLog(*store);
        store->toggleSaved(id);
        statFault.fault = {};
        QVERIFY(store->conversation(id)->saved);
        QCOMPARE(signalLog.conversations.size(), 1);
        QVERIFY(bytesOf(path).contains("\"saved\":true"));

        // A failing stat blocks nothing: the next write stats again and goes through, and only
        // while the file's state is unknown does the store say so, in its own words.
        const QString eio = u"输入/输出错误"_s;
        QVERIFY(!store->storageErrorMessage());
        if (failures == 1)
            QCOMPARE(store->errorMessage(id), std::nullopt);
        else
            QCOMPARE(store->errorMessage(id), std::optional<QString>(u"无法读取本地数据文件的状态："_s + eio));
        store->toggleSaved(id);
        QVERIFY(!store->conversation(id)->saved);
        QVERIFY(bytesOf(path).contains("\"saved\":false"));
        QCOMPARE(store->errorMessage(id), std::nullopt);

        // Another instance's write is still told apart from this one's.
        QCOMPARE(runPeer({u"set-draft"_s, path, u"peer draft"_s}).output, u"ok"_s);
        QCOMPARE(errorText([&] { store->toggleSaved(id); }), otherInstance);
    }

    void cleanUpRemovesOnlyUnreferencedAttachmentFiles()
    {
        TemporaryStore root;
        const QString path = root.storePath();
        const QString images = root.imagesPath();
        const AssetContext assets{images};
        const MessageAttachment inMessage = attachment(u"m.png"_s, "m");
        const MessageAttachment keptInDraft = attachment(u"k.png"_s, "k");
        const MessageAttachment removedFromDraft = attachment(u"r.png"_s, "r");
        const MessageAttachment inFavourite = attachment(u"f.png"_s, "f");

        VeltoState fixture;
        Conversation conversation = conversationWithMessages({inMessage});
        conversation.draft.attachments = {keptInDraft, removedFromDraft};
        FavoriteMessage favourite;
        favourite.conversationID = QUuid::createUuid(); // its conversation was deleted
        favourite.messageID = QUuid::createUuid();
        favourite.table = u"默认收藏"_s;
        favourite.attachments = {inFavourite};
        fixture.conversations = {conversation};
        fixture.favorites = {favourite};
        writeStoreFile(path, fixture);

        const QString lowerOrphan = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        const QString upperOrphan = UuidText::format(QUuid::createUuid());
        const QString withExtension = UuidText::format(QUuid::createUuid()) + u".png"_s;
        const QString directoryName = UuidText::format(QUuid::createUuid());
        const QString danglingLink = UuidText::format(QUuid::createUuid());
        for (const QString &name : {lowerOrphan, upperOrphan, withExtension, u"notes.txt"_s, u".hidden"_s}) {
            QFile file(images + u'/' + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(images).mkdir(directoryName));
        QVERIFY(QFile::link(images + u"/nowhere"_s, images + u'/' + danglingLink));

        auto store = openStore(path);
        QVERIFY(!store->storageErrorMessage());
        MessageDraft draft = conversation.draft;
        draft.attachments = {keptInDraft};
        store->setDraft(draft, conversation.id);

        QStringList left = QDir(images).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        left.sort();
        QStringList expected{UuidText::format(inMessage.id), UuidText::format(keptInDraft.id),
                             UuidText::format(inFavourite.id), withExtension, directoryName, u"notes.txt"_s,
                             u".hidden"_s};
        expected.sort();
        QCOMPARE(left, expected);
    }

    void cleanUpSkippedOnceAnotherInstanceWrote()
    {
        TemporaryStore root;
        const QString path = root.storePath();
        const AssetContext images{root.imagesPath()};
        VeltoState fixture;
        Conversation deleted = conversationWithMessages({attachment(u"d.png"_s, "d")});
        fixture.conversations = {deleted, conversationWithMessages()};
        writeStoreFile(path, fixture);
        const QString orphan = images.filePath(QUuid::createUuid());
        QFile planted(orphan);
        QVERIFY(planted.open(QIODevice::WriteOnly));

        auto store = openStore(path);
        // The deletion is announced before its clean-up runs: another instance writes in between.
        Peer peer;
        connect(store.get(), &VeltoStore::conversationsChanged, this,
                [&] { peer = runPeer({u"set-draft"_s, path, u"peer draft"_s}); });
        store->deleteConversation(deleted.id);
        QCOMPARE(peer.output, u"ok"_s);
        QVERIFY(QFile::exists(orphan));
        QVERIFY(QFile::exists(images.filePath(deleted.messages.first().attachments.first().id)));
    }

    // A preview store works in memory with sample data and a fixed date. It takes the usual
    // changes, yet has no path and must leave the data directory untouched.
    void previewStoreHasNoFile()
    {
        VeltoStore store(true, std::make_unique<UnusedModelStreaming>());
        QVERIFY(store.isPreview());
        QVERIFY(!store.storagePath());
        QStringList names;
        for (const ActionDefinition &action : store.actions())
            names.append(action.name);
        QCOMPARE(names, (QStringList{u"双语摘译"_s, u"访谈摘记"_s, u"会议待办"_s, u"润色文案"_s, u"总结要点"_s,
                                     u"翻译"_s, u"自由提问"_s}));
        QCOMPARE(store.conversations().size(), 5);
        QCOMPARE(store.referenceDate(), PreviewConversations::previewDate());

        const QUuid created = store.createConversation(ActionDefinition::builtIns().first().id);
        // New conversations get the fixed date and not the clock's, so previews look the same on
        // each run.
        QCOMPARE(store.conversation(created)->updatedAt, PreviewConversations::previewDate());
        MessageDraft draft;
        draft.text = u"预览草稿"_s;
        draft.attachments = {attachment(u"p.png"_s, "p")};
        store.setDraft(draft, created);
        store.deleteConversation(created);
        QVERIFY(!store.conversation(created));

        // Created after the changes above, so its count starts at the replacement.
        QSignalSpy changed(&store, &VeltoStore::conversationsChanged);
        const std::optional<QUuid> replaced = store.loadReadingPreview();
        QVERIFY(replaced);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(store.conversation(*replaced)->title, u"独立书店的读者访谈"_s);
        QCOMPARE(store.conversation(*replaced)->messages.size(), 4);
        Conversation untitled = PreviewConversations::previewReadingConversation();
        // With a title found in no conversation there is nothing to replace: the call returns no
        // id and sends no signal, so the count stays at 1.
        untitled.title = u"不存在的标题"_s;
        QVERIFY(!store.loadReadingPreview(untitled));
        QCOMPARE(changed.size(), 1);

        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        QVERIFY(!QFileInfo::exists(data + u"/Velto"_s));
    }

    // An observer that writes while it is notified (a draft save) replaces the conversation list;
    // the operation must not read the list it held before.
    void readingPreviewWithAWritingObserver()
    {
        VeltoStore store(true, std::make_unique<UnusedModelStreaming>());
        const QUuid other = store.conversations().last().id;
        int notified = 0;
        // The handler writes while the store is still inside loadReadingPreview(). Saving a draft
        // must not send this signal again, or the handler would call itself without end; the count
        // of 1 below checks that.
        connect(&store, &VeltoStore::conversationsChanged, &store, [&] {
            ++notified;
            MessageDraft draft;
            draft.text = u"观察者写入 %1"_s.arg(notified);
            store.setDraft(draft, other);
        });
        const QString title = u"独立书店的读者访谈"_s;
        // This copy keeps the list alive for the iterator below, whatever the store does with its
        // own.
        const QList<Conversation> listed = store.conversations();
        const auto before = std::find_if(listed.cbegin(), listed.cend(), [&](const Conversation &c) { return c.title == title; });
        // The sample data must contain the title, as the iterator is used without a check.
        const QUuid expected = before->id;
        const std::optional<QUuid> replaced = store.loadReadingPreview();
        QCOMPARE(notified, 1);
        // The returned id must be that of the replaced conversation, even though the list changed
        // during the notification.
        QCOMPARE(replaced, std::optional<QUuid>(expected));
        QCOMPARE(store.conversation(expected)->messages.size(), 4);
        // The observer's write must survive as well; putting back a list held from before the
        // signal would undo it.
        QCOMPARE(store.conversation(other)->draft.text, u"观察者写入 1"_s);
    }

    void readingPreviewOnlyInPreviewMode()
    {
        TemporaryStore root;
        auto store = openStore(root.storePath());
        QSignalSpy changed(store.get(), &VeltoStore::conversationsChanged);
        QVERIFY(!store->loadReadingPreview());
        QVERIFY(store->conversations().isEmpty());
        QCOMPARE(changed.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestStoreFiles)
#include "test_store_files.moc"
