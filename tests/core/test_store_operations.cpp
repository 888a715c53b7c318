// The store's reading and changing operations: display orders, the favourite rule, check order
// of errors, and the commit pattern (write, then assign, then signal; nothing on failure).

#include "model/UuidText.h"
#include "support/RecordFixtures.h"
#include "support/ScriptedStream.h"
#include "support/StoreTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Expected errors are compared as whole strings, so these two must match the store's wording
// character for character.
const QString missingConversation = u"找不到该会话。"_s;
const QString unavailableAction = u"该指令尚未启用或已被删除。"_s;

// The id is left at whatever ActionDefinition gives it. The tests look actions up by id, so two
// calls have to yield different ids.
ActionDefinition customAction(const QString &name, double createdAt, bool enabled = true)
{
    ActionDefinition action;
    action.name = name;
    action.createdAt = VeltoDate{createdAt};
    action.enabled = enabled;
    return action;
}

// Snapshot and options both come from the action, as in a conversation the store creates. It has
// no messages, which setAction requires before it will rebind a conversation.
Conversation emptyConversation(const ActionDefinition &action, double updatedAt)
{
    Conversation conversation(action, GenerationOptions(action));
    conversation.updatedAt = VeltoDate{updatedAt};
    return conversation;
}

// Keeps the list order, so one QCOMPARE on the result checks both which actions are present and
// how they are sorted.
QStringList names(const QList<ActionDefinition> &actions)
{
    QStringList result;
    for (const ActionDefinition &action : actions)
        result.append(action.name);
    return result;
}

QStringList titles(const QList<Conversation> &conversations)
{
    QStringList result;
    for (const Conversation &conversation : conversations)
        result.append(conversation.title);
    return result;
}

// Reads the file, not the store, so tests can check the stored order and the favourites. Bytes
// that don't parse give an empty object, and lookups in it then come back undefined.
QJsonObject fileJson(const QString &path) { return QJsonDocument::fromJson(bytesOf(path)).object(); }

// A store on the path whose one conversation (of a local-provider action) is generating.
struct Running
{
    // Runs the whole path to a live request: store the action, create a conversation from it, fill
    // the draft, send, then wait until the scripted stream has been called.
    explicit Running(const QString &path)
        : stream(std::make_shared<ScriptedStream>()),
          store(std::make_unique<VeltoStore>(path, stream, VeltoEnvironment{}))
    {
        ActionDefinition local;
        local.name = u"本地"_s;
        local.provider = u"本地兼容服务"_s;
        // Must come before createConversation, which refuses an id the store does not know.
        store->upsertAction(local);
        id = store->createConversation(local.id);
        // send takes only the conversation id, so the question has to be in the draft beforehand.
        store->setDraft(MessageDraft{u"问题"_s, {}, {}, {}}, id);
        store->send(id);
        // Tests check the pointer themselves with QVERIFY(call). A failing QVERIFY returns from
        // the function it stands in, so here it would only leave the constructor and the test
        // would run on.
        call = stream->waitForCall();
    }

    // Declared before the store because members are initialised in declaration order and the
    // store's constructor is handed this pointer. The order also means the store is destroyed
    // before the test lets go of its stream.
    std::shared_ptr<ScriptedStream> stream;
    std::unique_ptr<VeltoStore> store;
    QUuid id;
    // Obtained from the stream and not deleted here. Tests drive the answer through it with piece
    // and fail, and read isCancelled from it.
    ScriptedCall *call = nullptr;
};

} // namespace

class TestStoreOperations : public QObject
{
    Q_OBJECT

    TemporaryStore m_root;
    QString m_path;

    // Fixture: two enabled actions with the same date, a newer disabled one; three conversations,
    // two with equal dates, one holding messages (the first a user message with a quote).
    ActionDefinition m_first = customAction(u"甲"_s, 900'000'000);
    // Has the same date as m_first, so only the stored position can decide which of the two is
    // shown first.
    ActionDefinition m_second = customAction(u"乙"_s, 900'000'000);
    // Being the newest as well as disabled, it shows that actions() lists disabled actions too and
    // sorts them by date like the others.
    ActionDefinition m_disabled = customAction(u"停用"_s, 950'000'000, false);
    // Must hold at least two messages, since several tests use the second one.
    Conversation m_withMessages = RecordFixtures::conversation(3, 2);
    // Built from m_first, which therefore has to be declared above it.
    Conversation m_tieA = emptyConversation(m_first, 800'000'000);
    Conversation m_tieB = emptyConversation(m_second, 800'000'000);

    // Writes the records as they are at the time of the call, so a test must change them before
    // calling this. Titles and the date of m_withMessages are set here and override earlier
    // values.
    std::unique_ptr<VeltoStore> openFixture()
    {
        // Older than the 800'000'000 of the two ties, so M is stored first below but displayed
        // last.
        m_withMessages.updatedAt = VeltoDate{700'000'000};
        m_tieA.title = u"A"_s;
        m_tieB.title = u"B"_s;
        m_withMessages.title = u"M"_s;
        VeltoState state;
        // Appended, so any actions a default VeltoState already holds stay in the file. The
        // conversations, in contrast, are replaced as a whole.
        state.actions += {m_first, m_second, m_disabled};
        state.conversations = {m_withMessages, m_tieA, m_tieB};
        writeStoreFile(m_path, state);
        auto store = openStore(m_path);
        // QVERIFY cannot be used in a function that returns a value, because it expands to a plain
        // return. qFatal ends the run instead.
        if (store->storageErrorMessage())
            qFatal("fixture unreadable");
        return store;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_root.isValid());
        m_path = m_root.storePath();
        QFile::remove(m_path);
    }

    void displayOrdersAreNewestFirstAndStable()
    {
        auto store = openFixture();
        // 950'000'000 comes before 900'000'000, and the two equal dates keep their stored order:
        // 甲, then 乙.
        QCOMPARE(names(store->actions()).mid(0, 3), (QStringList{u"停用"_s, u"甲"_s, u"乙"_s}));
        QCOMPARE(names(store->actions()).mid(3),
                 (QStringList{u"总结要点"_s, u"翻译"_s, u"润色文案"_s, u"自由提问"_s}));
        // Stored as M, A, B and shown as A, B, M: the two at 800'000'000 move ahead of 700'000'000
        // without changing places.
        QCOMPARE(titles(store->conversations()), (QStringList{u"A"_s, u"B"_s, u"M"_s}));

        const QUuid created = store->createConversation(m_second.id);
        QCOMPARE(store->conversations().first().id, created);
        // A new conversation is stored first, a new action last.
        const QJsonArray stored = fileJson(m_path).value(u"conversations"_s).toArray();
        QCOMPARE(stored.first().toObject().value(u"id"_s).toString(), UuidText::format(created));
        // With date 1 the action also sorts to the end of the display list, so the check on the
        // file and the check on actions() both look at the last entry.
        ActionDefinition added = customAction(u"丙"_s, 1);
        store->upsertAction(added);
        const QJsonArray actions = fileJson(m_path).value(u"actions"_s).toArray();
        QCOMPARE(actions.last().toObject().value(u"name"_s).toString(), u"丙"_s);
        QCOMPARE(names(store->actions()).last(), u"丙"_s);
    }

    void eachChangeIsWrittenBeforeItIsAssignedAndSignalled_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("signal"); // "actions" or "conversations"
        for (const char *name : {"upsertAction", "deleteAction", "createConversation", "setOptions", "setAction",
                                 "toggleSaved", "deleteConversation", "toggleBookmark"}) {
            // Picks upsertAction and deleteAction. setAction also contains "Action", but it
            // changes a conversation and so must announce conversationsChanged.
            const bool actions = QByteArray(name).contains("Action") && !QByteArray(name).startsWith("set");
            QTest::newRow(name) << QString::fromLatin1(name) << (actions ? u"actions"_s : u"conversations"_s);
        }
    }

    // Takes a copy of store and file from inside the signal handler and compares it with the state
    // after the operation has returned. Had the signal come before the assignment or the write,
    // the copy would hold old data.
    void eachChangeIsWrittenBeforeItIsAssignedAndSignalled()
    {
        QFETCH(QString, operation);
        QFETCH(QString, signal);
        auto store = openFixture();
        const auto identityBefore = StoreFiles::diskVersion(m_path);

        // At signal time the store must already hold the change and the file must be the new one.
        struct Seen
        {
            int count = 0;
            QList<ActionDefinition> actions;
            QList<Conversation> conversations;
            QByteArray file;
        } seen;
        // Sender and receiver live in the same thread, so the connection is direct and this runs
        // in the middle of the store call, at the moment of the signal.
        const auto observe = [&] {
            ++seen.count;
            seen.actions = store->actions();
            seen.conversations = store->conversations();
            seen.file = bytesOf(m_path);
        };
        // Only the signal expected for this row is observed; StoreSignals counts alongside it. A
        // count of 1 in both means the expected signal came once and no other counted one came
        // with it.
        connect(store.get(), signal == u"actions"_s ? &VeltoStore::actionsChanged : &VeltoStore::conversationsChanged,
                this, observe);
        StoreSignals all(*store);

        const QUuid message = m_withMessages.messages.first().id;
        if (operation == u"upsertAction"_s) {
            ActionDefinition edited = m_first;
            edited.name = u"甲改"_s;
            store->upsertAction(edited);
        } else if (operation == u"deleteAction"_s) {
            store->deleteAction(m_first.id);
        } else if (operation == u"createConversation"_s) {
            store->createConversation(m_first.id);
        } else if (operation == u"setOptions"_s) {
            store->setOptions(m_tieA.options, m_tieA.id); // an equal value is written all the same
        } else if (operation == u"setAction"_s) {
            store->setAction(m_second.id, m_tieA.id);
        } else if (operation == u"toggleSaved"_s) {
            store->toggleSaved(m_tieA.id);
        } else if (operation == u"deleteConversation"_s) {
            store->deleteConversation(m_tieA.id);
        } else if (operation == u"toggleBookmark"_s) {
            store->toggleBookmark(m_withMessages.id, message);
        }

        QCOMPARE(seen.count, 1);
        QCOMPARE(all.total(), 1);
        QCOMPARE(seen.actions, store->actions());
        QCOMPARE(seen.conversations, store->conversations());
        QCOMPARE(seen.file, bytesOf(m_path));
        // Needed for the setOptions row above all: its value is equal to the old one, so comparing
        // records could not show that a write took place.
        QVERIFY(StoreFiles::diskVersion(m_path) != identityBefore);
        // What is in memory is what a new instance reads.
        auto reopened = openStore(m_path);
        QCOMPARE(reopened->actions(), store->actions());
        QCOMPARE(reopened->conversations(), store->conversations());
        QCOMPARE(reopened->collectionTables(), store->collectionTables());
    }

    void fileFollowsEverySuccessiveChange()
    {
        // Later writes reuse the encoding of what did not change; each must still match memory.
        auto store = openFixture();
        const QUuid message = m_withMessages.messages.at(1).id;
        // The steps alternate between records, so each write follows a change somewhere else. For
        // example, the draft of m_tieA is set, a message in m_withMessages is bookmarked, then the
        // same draft is set again. An outdated piece of encoding would then differ from memory.
        const QList<std::function<void()>> steps{
            [&] { store->setDraft(MessageDraft{u"一"_s, {RecordFixtures::attachment(5)}, {}, {}}, m_tieA.id); },
            [&] { store->toggleBookmark(m_withMessages.id, message); },
            [&] { store->setDraft(MessageDraft{u"二"_s, {}, u"s"_s, {}}, m_tieA.id); },
            [&] { store->toggleSaved(m_tieB.id); },
            [&] { store->toggleBookmark(m_withMessages.id, message); },
            [&] { store->setOptions(GenerationOptions(ActionDefinition::builtIns().at(2)), m_withMessages.id); },
            [&] { store->createConversation(m_first.id); },
            [&] { store->deleteConversation(m_tieB.id); },
            [&] { store->upsertAction(customAction(u"新"_s, 3)); },
            [&] { store->setDraft(MessageDraft{u"三"_s, {}, {}, u"q"_s}, m_tieA.id); },
        };
        for (qsizetype i = 0; i < steps.size(); ++i) {
            steps.at(i)();
            // Reopening after each step, not once at the end, ties a mismatch to the step that
            // caused it; the step's index is the failure message if the file can't be read.
            auto reopened = openStore(m_path);
            QVERIFY2(!reopened->storageErrorMessage(), qPrintable(QString::number(i)));
            QCOMPARE(reopened->conversations(), store->conversations());
            QCOMPARE(reopened->actions(), store->actions());
            QCOMPARE(reopened->collectionTables(), store->collectionTables());
        }
    }

    void failedChecksChangeNothing_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("expected");
        QTest::newRow("upsertAction: blank name") << u"upsertInvalid"_s << u"请输入指令名称。"_s;
        QTest::newRow("deleteAction: built-in") << u"deleteBuiltIn"_s << u"内置指令无法删除。"_s;
        QTest::newRow("createConversation: disabled") << u"createDisabled"_s << unavailableAction;
        QTest::newRow("createConversation: unknown") << u"createUnknown"_s << unavailableAction;
        QTest::newRow("setDraft: no conversation") << u"setDraft"_s << missingConversation;
        QTest::newRow("setOptions: no conversation") << u"setOptions"_s << missingConversation;
        // Two errors apply at once here, and the missing conversation must be the one reported.
        // The next row does the same for sent messages against a disabled action. Together they
        // fix the order: conversation, messages, action.
        QTest::newRow("setAction: no conversation, disabled action") << u"setActionMissing"_s << missingConversation;
        QTest::newRow("setAction: has messages, disabled action")
            << u"setActionMessages"_s << u"已发送消息的会话无法更换指令。"_s;
        QTest::newRow("setAction: disabled action") << u"setActionDisabled"_s << unavailableAction;
        QTest::newRow("setAction: unknown action") << u"setActionUnknown"_s << unavailableAction;
        QTest::newRow("toggleSaved: no conversation") << u"toggleSaved"_s << missingConversation;
        QTest::newRow("deleteConversation: no conversation") << u"deleteConversation"_s << missingConversation;
        QTest::newRow("toggleBookmark: no conversation") << u"toggleBookmark"_s << missingConversation;
        // An empty expected text means the operation must not report an error. The shared checks
        // still demand that nothing is written, signalled or changed.
        QTest::newRow("deleteAction: unknown id is not an error") << u"deleteUnknown"_s << QString();
        QTest::newRow("toggleBookmark: unknown message is not an error") << u"bookmarkUnknown"_s << QString();
        QTest::newRow("setDraft: canonically equal draft") << u"setDraftEqual"_s << QString();
    }

    void failedChecksChangeNothing()
    {
        QFETCH(QString, operation);
        QFETCH(QString, expected);
        // Set before openFixture so that it is in the stored draft. This é is a single code point,
        // which the setDraftEqual row relies on.
        m_tieA.draft.text = u"caf\u00e9"_s;
        auto store = openFixture();
        const auto identity = StoreFiles::diskVersion(m_path);
        const QList<ActionDefinition> actions = store->actions();
        const QList<Conversation> conversations = store->conversations();
        StoreSignals all(*store);
        const QUuid nowhere = QUuid::createUuid();

        const QString error = errorText([&] {
            if (operation == u"upsertInvalid"_s) {
                ActionDefinition invalid = m_first;
                // A name made only of whitespace counts as blank. The summary is filled with 61
                // characters at the same time, yet the error expected is the one about the name.
                invalid.name = u" \n"_s;
                invalid.summary = QString(61, u'长');
                store->upsertAction(invalid);
            } else if (operation == u"deleteBuiltIn"_s) {
                store->deleteAction(ActionDefinition::builtIns().at(2).id);
            } else if (operation == u"createDisabled"_s) {
                store->createConversation(m_disabled.id);
            } else if (operation == u"createUnknown"_s) {
                store->createConversation(nowhere);
            } else if (operation == u"setDraft"_s) {
                store->setDraft(MessageDraft{}, nowhere);
            } else if (operation == u"setOptions"_s) {
                store->setOptions(GenerationOptions(), nowhere);
            } else if (operation == u"setActionMissing"_s) {
                store->setAction(m_disabled.id, nowhere);
            } else if (operation == u"setActionMessages"_s) {
                store->setAction(m_disabled.id, m_withMessages.id);
            } else if (operation == u"setActionDisabled"_s) {
                store->setAction(m_disabled.id, m_tieA.id);
            } else if (operation == u"setActionUnknown"_s) {
                store->setAction(nowhere, m_tieA.id);
            } else if (operation == u"toggleSaved"_s) {
                store->toggleSaved(nowhere);
            } else if (operation == u"deleteConversation"_s) {
                store->deleteConversation(nowhere);
            } else if (operation == u"toggleBookmark"_s) {
                // The message id is a real one, so the unknown conversation alone must cause the
                // error.
                store->toggleBookmark(nowhere, m_withMessages.messages.first().id);
            } else if (operation == u"deleteUnknown"_s) {
                store->deleteAction(nowhere);
            } else if (operation == u"bookmarkUnknown"_s) {
                store->toggleBookmark(m_withMessages.id, nowhere);
            } else if (operation == u"setDraftEqual"_s) {
                MessageDraft same = m_tieA.draft;
                // The same word with é as e plus U+0301: five UTF-16 units where the stored text
                // has four. The strings differ unit by unit but are canonically equal, so setDraft
                // must treat the draft as unchanged.
                same.text = u"cafe\u0301"_s;
                store->setDraft(same, m_tieA.id);
            }
        });
        QCOMPARE(error, expected);
        QCOMPARE(all.total(), 0);
        // Compares the file's identity, not its content, so even a rewrite with the same records
        // would fail here.
        QVERIFY(StoreFiles::diskVersion(m_path) == identity);
        QCOMPARE(store->actions(), actions);
        QCOMPARE(store->conversations(), conversations);
    }

    void upsertActionKeepsBuiltInIdentity()
    {
        auto store = openFixture();
        // The copy keeps the built-in's id, so this is an update. The new name must be taken,
        // while the cleared flag and the date 1 must be ignored in favour of the stored values.
        ActionDefinition edited = ActionDefinition::builtIns().at(1);
        edited.name = u"翻译（改）"_s;
        edited.isBuiltIn = false;
        edited.createdAt = VeltoDate{1};
        store->upsertAction(edited);

        // The opposite case: an id the store does not know, claiming to be built in. The flag must
        // be dropped, but the caller's date 123 is kept.
        ActionDefinition foreign = customAction(u"导入"_s, 123);
        foreign.isBuiltIn = true;
        store->upsertAction(foreign);

        // Read through a new instance, so the checks below apply to what was written and not just
        // to memory.
        const QList<ActionDefinition> actions = openStore(m_path)->actions();
        // Returns a copy of the action with this id and expects it to be in the list, as both ids
        // upserted above are.
        const auto find = [&](const QUuid &id) {
            return *std::find_if(actions.cbegin(), actions.cend(), [&](const ActionDefinition &a) { return a.id == id; });
        };
        QCOMPARE(find(edited.id).name, u"翻译（改）"_s);
        QVERIFY(find(edited.id).isBuiltIn);
        QCOMPARE(find(edited.id).createdAt, ActionDefinition::builtIns().at(1).createdAt);
        QVERIFY(!find(foreign.id).isBuiltIn);
        QCOMPARE(find(foreign.id).createdAt, VeltoDate{123});
        // The edit said isBuiltIn = false, yet deletion is still refused, so clearing the flag is
        // no way around the rule.
        QCOMPARE(errorText([&] { store->deleteAction(edited.id); }), u"内置指令无法删除。"_s);
    }

    void deleteActionKeepsSnapshotsAndFavourites()
    {
        auto store = openFixture();
        store->toggleBookmark(m_withMessages.id, m_withMessages.messages.first().id);
        // Captured after the bookmark toggle, so that only deleteAction lies between the two
        // readings.
        const QJsonValue favourites = fileJson(m_path).value(u"favorites"_s);
        const QStringList tables = store->collectionTables();
        store->deleteAction(m_first.id);
        QVERIFY(!names(store->actions()).contains(u"甲"_s));
        // The conversation carries its own copy of the action, which must stay equal to m_first in
        // full after the action has left the list.
        QCOMPARE(store->conversation(m_tieA.id)->actionSnapshot, m_first);
        QCOMPARE(store->collectionTables(), tables);
        QCOMPARE(fileJson(m_path).value(u"favorites"_s), favourites);
    }

    void createConversationFromAction()
    {
        auto store = openFixture();
        // Taken before the call; together with a second now() afterwards it encloses the creation
        // time, so the date can be checked without knowing it exactly.
        const VeltoDate before = VeltoDate::now();
        const QUuid id = store->createConversation(m_first.id);
        const Conversation created = *store->conversation(id);
        QCOMPARE(created.title, u"新会话"_s);
        QCOMPARE(created.actionSnapshot, m_first);
        QCOMPARE(created.options, GenerationOptions(m_first));
        QVERIFY(created.updatedAt >= before && created.updatedAt <= VeltoDate::now());
        QVERIFY(created.messages.isEmpty());
        QCOMPARE(created.draft, MessageDraft{});
        QVERIFY(!created.saved);
        QVERIFY(!created.previewSummary);
    }

    // Drafts are the exception to the signal rule: the change reaches memory and file, but no
    // signal is sent. The date stays as it was, so editing a draft does not move the conversation
    // in the list, which is sorted by updatedAt.
    void setDraftWritesSilentlyAndKeepsDate()
    {
        auto store = openFixture();
        StoreSignals all(*store);
        MessageDraft draft;
        draft.text = u"正在输入"_s;
        draft.source = u"网页"_s;
        store->setDraft(draft, m_tieA.id);
        QCOMPARE(all.total(), 0);
        QCOMPARE(store->conversation(m_tieA.id)->draft, draft);
        QCOMPARE(store->conversation(m_tieA.id)->updatedAt, m_tieA.updatedAt);
        QCOMPARE(openStore(m_path)->conversation(m_tieA.id)->draft, draft);
    }

    void setActionRebindsEmptyConversation()
    {
        // Draft text and saved flag are given values other than the defaults before the fixture is
        // written, so that losing either during the rebind would show.
        m_tieA.draft.text = u"留着"_s;
        m_tieA.saved = true;
        auto store = openFixture();
        ActionDefinition other = ActionDefinition::builtIns().at(3);
        store->setAction(other.id, m_tieA.id);
        const Conversation changed = *store->conversation(m_tieA.id);
        QCOMPARE(changed.actionSnapshot, other);
        // The options are derived anew from the new action. Title, draft, saved flag and date
        // belong to the conversation and stay.
        QCOMPARE(changed.options, GenerationOptions(other));
        QCOMPARE(changed.title, m_tieA.title);
        QCOMPARE(changed.draft, m_tieA.draft);
        QVERIFY(changed.saved);
        QCOMPARE(changed.updatedAt, m_tieA.updatedAt);
    }

    void bookmarkFilesFavourite_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("filedAs");
        QTest::newRow("empty table") << QString() << u"默认收藏"_s;
        // Only a truly empty name falls back to the default table. Two spaces are not empty and
        // must be stored untrimmed.
        QTest::newRow("blank table kept") << u"  "_s << u"  "_s;
        QTest::newRow("named table") << u"读书"_s << u"读书"_s;
    }

    void bookmarkFilesFavourite()
    {
        QFETCH(QString, table);
        QFETCH(QString, filedAs);
        // Set on the conversation's snapshot and not on any action in the store, because the
        // snapshot decides where a favourite is filed.
        m_withMessages.actionSnapshot.collectionTable = table;
        ConversationMessage &message = m_withMessages.messages.first();
        // toggleBookmark flips the flag, so it has to start as false for the first call to file
        // the favourite and the second to remove it.
        message.bookmarked = false;
        message.attachments = {RecordFixtures::attachment(40)};
        auto store = openFixture();

        store->toggleBookmark(m_withMessages.id, message.id);
        QVERIFY(store->conversation(m_withMessages.id)->messages.first().bookmarked);
        const QJsonArray favourites = fileJson(m_path).value(u"favorites"_s).toArray();
        QCOMPARE(favourites.size(), 1);
        const QJsonObject json = favourites.first().toObject();
        QCOMPARE(json.value(u"table"_s).toString(), filedAs);
        // The favourite stores the message text together with its quote, not the bare text.
        QCOMPARE(json.value(u"text"_s).toString(), message.textWithQuote());
        QCOMPARE(json.value(u"conversationID"_s).toString(), UuidText::format(m_withMessages.id));
        QCOMPARE(json.value(u"messageID"_s).toString(), UuidText::format(message.id));
        QCOMPARE(json.value(u"attachments"_s).toArray().size(), 1);
        QVERIFY(store->collectionTables().contains(filedAs));

        store->toggleBookmark(m_withMessages.id, message.id);
        QVERIFY(!store->conversation(m_withMessages.id)->messages.first().bookmarked);
        QVERIFY(fileJson(m_path).value(u"favorites"_s).toArray().isEmpty());
    }

    void rebookmarkKeepsFirstFilingDate()
    {
        ConversationMessage &message = m_withMessages.messages.first();
        message.bookmarked = false;
        // Called first because it also sets the titles and the date on the member records, which
        // the state built below reuses. The store it opens is closed again before the file is
        // replaced.
        auto store = openFixture();
        // A favourite of the message that outlived its bookmark (as an earlier filing leaves it).
        VeltoState state;
        state.actions += {m_first, m_second, m_disabled};
        state.conversations = {m_withMessages, m_tieA, m_tieB};
        FavoriteMessage old;
        old.conversationID = m_withMessages.id;
        old.messageID = message.id;
        old.table = u"旧表"_s;
        old.text = u"旧文本"_s;
        old.createdAt = VeltoDate{42};
        // An unrelated favourite placed ahead of the old one, so the test can tell replacement in
        // place from removal followed by appending.
        FavoriteMessage other = RecordFixtures::favorite(9, 0);
        state.favorites = {other, old};
        // Closes the store before the file is replaced; an instance whose file was changed by
        // someone else refuses to write.
        store.reset();
        writeStoreFile(m_path, state);
        store = openStore(m_path);

        store->toggleBookmark(m_withMessages.id, message.id);
        const QJsonArray favourites = fileJson(m_path).value(u"favorites"_s).toArray();
        QCOMPARE(favourites.size(), 2);
        // Still at index 1 and still two entries: text is refreshed from the message, while the
        // date 42 of the first filing survives.
        const QJsonObject replaced = favourites.at(1).toObject();
        QCOMPARE(replaced.value(u"text"_s).toString(), message.textWithQuote());
        QCOMPARE(replaced.value(u"createdAt"_s).toDouble(), 42.0);
        QCOMPARE(favourites.at(0).toObject().value(u"messageID"_s).toString(), UuidText::format(other.messageID));
    }

    void collectionTablesSortByCodePoint()
    {
        auto store = openFixture();
        // Eight names give six tables. The two spellings of é merge into one, and the empty name
        // adds no entry of its own. U+FF01 and the emoji tell code point order from UTF-16 order:
        // the emoji is the higher code point, but its first surrogate, 0xD83D, is below 0xFF01.
        const QStringList tables{u"b"_s, u"e\u0301"_s, u"默认收藏"_s, QString(), u"\u00e9"_s, u"😀"_s, u"\uff01"_s, u"  "_s};
        for (const QString &table : tables) {
            ActionDefinition action = customAction(u"表"_s, 5);
            action.collectionTable = table;
            store->upsertAction(action);
        }
        // The default table leads regardless of its code points; the rest follow in ascending
        // order, and the merged é appears in its composed form.
        QCOMPARE(store->collectionTables(),
                 (QStringList{u"默认收藏"_s, u"  "_s, u"b"_s, u"\u00e9"_s, u"\uff01"_s, u"😀"_s}));
    }

    void deleteConversationKeepsFavouritesAndRemovesItsImages()
    {
        m_tieA.draft.attachments = {RecordFixtures::attachment(70)};
        ConversationMessage &message = m_withMessages.messages.first();
        message.bookmarked = false;
        message.attachments = {RecordFixtures::attachment(71)};
        m_withMessages.messages[1].attachments = {RecordFixtures::attachment(72)};
        auto store = openFixture();
        const AssetContext images{m_root.imagesPath()};
        store->toggleBookmark(m_withMessages.id, message.id);
        const QStringList tables = store->collectionTables();

        store->deleteConversation(m_withMessages.id);
        store->deleteConversation(m_tieA.id);
        QVERIFY(!store->conversation(m_withMessages.id));
        QCOMPARE(fileJson(m_path).value(u"favorites"_s).toArray().size(), 1);
        QCOMPARE(store->collectionTables(), tables);
        QVERIFY(QFile::exists(images.filePath(message.attachments.first().id)));
        QVERIFY(!QFile::exists(images.filePath(m_withMessages.messages[1].attachments.first().id)));
        QVERIFY(!QFile::exists(images.filePath(m_tieA.draft.attachments.first().id)));
        QVERIFY(!openStore(m_path)->storageErrorMessage());
    }

    void deleteConversationEndsItsRunBeforeAnnouncing_data()
    {
        QTest::addColumn<bool>("failedRun"); // the conversation holds an error text instead of a run
        QTest::newRow("running") << false;
        QTest::newRow("error text") << true;
    }

    void deleteConversationEndsItsRunBeforeAnnouncing()
    {
        QFETCH(bool, failedRun);
        Running running(m_path);
        VeltoStore &store = *running.store;
        const QUuid id = running.id;
        ScriptedCall *call = running.call;
        QVERIFY(call);
        call->piece(u"一半"_s);
        if (failedRun) {
            call->fail(VeltoError(u"模型提前结束了回答，可以继续生成。"_s));
            // Waits with the event loop running until the store has taken in the failure; the
            // error text can be checked only after that.
            QTRY_VERIFY(!store.isGenerating(id));
            QVERIFY(store.errorMessage(id));
        }

        // Both start with values the checks below reject, so the test also fails if the signal
        // never arrives.
        bool generatingSeen = true;
        std::optional<QString> errorSeen = u"not observed"_s;
        // Connected only now, so signals from setting up the run are not recorded. The handler
        // asks the store during the signal, when run and error text must already be gone.
        connect(&store, &VeltoStore::conversationsChanged, this, [&] {
            generatingSeen = store.isGenerating(id);
            errorSeen = store.errorMessage(id);
        });
        store.deleteConversation(id);
        QVERIFY(!generatingSeen);
        QCOMPARE(errorSeen, std::nullopt);
        // In the other row the call had already ended by failing, so there is nothing left to
        // cancel.
        if (!failedRun)
            QVERIFY(call->isCancelled());
    }

    void failedDeleteLeavesRunGoing()
    {
        Running running(m_path);
        VeltoStore &store = *running.store;
        const QUuid id = running.id;
        ScriptedCall *call = running.call;
        QVERIFY(call);

        // The temporary instance changes the file behind the running store's back. The next write
        // by that store must then be refused, which is how this test makes the deletion fail.
        openStore(m_path)->toggleSaved(id); // another instance writes
        StoreSignals all(store);
        QCOMPARE(errorText([&] { store.deleteConversation(id); }),
                 u"其他 Velto 实例已更新本地数据，请重新启动以载入最新内容。"_s);
        QVERIFY(store.isGenerating(id));
        QVERIFY(store.conversation(id));
        QCOMPARE(all.total(), 0);
        // Lets the event loop run for a moment, so that a cancellation arriving late would still
        // be noticed.
        QTest::qWait(20);
        QVERIFY(!call->isCancelled());
        // Ends the run that the failed deletion left going before Running is destroyed.
        store.stop(id);
    }
};

QTEST_GUILESS_MAIN(TestStoreOperations)
#include "test_store_operations.moc"
