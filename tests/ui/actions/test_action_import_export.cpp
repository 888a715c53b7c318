#include "actions/ActionFileCommands.h"
#include "actions/ActionImportCard.h"
#include "actions/ActionModal.h"
#include "model/ActionFile.h"
#include "support/FakeDialogService.h"
#include "support/FakeFileDialogs.h"
#include "support/StoreTestSupport.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

ActionDefinition sampleAction(const QString &name = u"周报/草稿"_s)
{
    ActionDefinition action;
    action.name = name;
    action.summary = u"把一周的记录整理成条理清楚的周报，<b>不会</b>当作标记。"_s;
    action.version = u"2.1.0"_s;
    action.enabled = false;
    action.prompt = u"整理：{{inputText}}"_s;
    action.temperature = 0.4;
    return action;
}

// A window with the workspace in it, a text field beneath the preview, a store on a temporary
// file and the fake dialogs.
struct Screen
{
    TemporaryStore dir;
    std::shared_ptr<VeltoStore> store;
    FakeFileDialogs files;
    FakeDialogService alerts;
    QWidget window;
    QWidget *workspace = nullptr;
    QLineEdit *field = nullptr;
    ActionFileCommands *commands = nullptr;
    QList<QUuid> opened;

    explicit Screen(bool shown = true)
    {
        store = openStore(dir.storePath());
        window.resize(1000, 700);
        auto *layout = new QVBoxLayout(&window);
        field = new QLineEdit;
        layout->addWidget(field);
        workspace = new QWidget;
        layout->addWidget(workspace, 1);
        commands = new ActionFileCommands(workspace, store, [this](const QUuid &id) { opened.append(id); });
        if (shown) {
            window.show();
            window.activateWindow();
            (void)QTest::qWaitForWindowActive(&window);
            field->setFocus();
        }
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    QString writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path(name);
    }

    QList<ActionModal *> overlays() const
    {
        QList<ActionModal *> shown;
        for (ActionModal *modal : window.findChildren<ActionModal *>())
            if (!modal->isHidden())
                shown.append(modal);
        return shown;
    }

    // Opens the import dialog and answers it with the file.
    void pick(const std::optional<QString> &file)
    {
        commands->pickImport();
        QCOMPARE(files.pending(), 1);
        QCOMPARE(files.requests.last().kind, FakeFileDialogs::Kind::Open);
        QVERIFY(files.answer(file));
    }
};

} // namespace

class TestActionFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void cleanup() { flushDeletes(); }

    void exportProposesTheNameAndWritesTheFile();
    void exportCancelledOrFailing();
    void nothingWithoutAWindow();
    void importShowsThePreview();
    void importFailuresShowTheirTextAndNoPreview_data();
    void importFailuresShowTheirTextAndNoPreview();
    void previewCardLayout();
    void previewShowsTextAsPlainText();
    void keysConfirmCancelOrAreSwallowed_data();
    void keysConfirmCancelOrAreSwallowed();
    void backdropClicksDoNothing();
    void confirmStoresAFreshCopyAndOpensIt();
    void confirmFailingInTheStoreKeepsThePreview();
    void closeAndCancelDismiss_data();
    void closeAndCancelDismiss();
    void secondPreviewReplacesTheFirst();
    void repickKeepsOrReplacesThePreview();
    void goneWorkspaceIgnoresLateAnswers();
};

void TestActionFiles::exportProposesTheNameAndWritesTheFile()
{
    Screen screen;
    const ActionDefinition action = sampleAction(u"a/b"_s);
    screen.commands->exportAction(action);
    QCOMPARE(screen.files.requests.size(), 1);
    const FakeFileDialogs::Request &request = screen.files.requests.first();
    QCOMPARE(request.kind, FakeFileDialogs::Kind::Save);
    QCOMPARE(request.title, u"导出 AI 指令"_s);
    QCOMPARE(request.proposedName, u"a-b.json"_s);
    QCOMPARE(request.type.suffix, u"json"_s);
    QCOMPARE(request.view.data(), screen.workspace);

    const QString target = screen.writeFile(u"chosen.json"_s, "an older file");
    QVERIFY(screen.files.answer(target));
    QCOMPARE(bytesOf(target), ActionFile::encode(action));
    QVERIFY(screen.alerts.requests.isEmpty());
}

void TestActionFiles::exportCancelledOrFailing()
{
    Screen screen;
    const QStringList before = QDir(screen.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    screen.commands->exportAction(sampleAction());
    QVERIFY(screen.files.answer(std::nullopt));
    QCOMPARE(QDir(screen.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QVERIFY(screen.alerts.requests.isEmpty());

    // A place that cannot be written: the file system's description in an alert on the workspace.
    screen.commands->exportAction(sampleAction());
    QVERIFY(screen.files.answer(screen.path(u"missing/dir/x.json"_s)));
    QCOMPARE(screen.alerts.requests.size(), 1);
    QCOMPARE(screen.alerts.requests.first().kind, FakeDialogService::Kind::Error);
    QCOMPARE(screen.alerts.requests.first().view.data(), screen.workspace);
    QVERIFY(!screen.alerts.requests.first().message.isEmpty());
    QVERIFY(!QFile::exists(screen.path(u"missing"_s)));
}

void TestActionFiles::nothingWithoutAWindow()
{
    FakeFileDialogs files;
    auto store = std::make_shared<VeltoStore>(std::optional<QString>(), std::make_unique<UnusedModelStreaming>(),
                                              VeltoEnvironment{});
    auto *workspace = new QWidget; // neither in a window nor shown
    auto *commands = new ActionFileCommands(workspace, store, {});
    commands->exportAction(sampleAction());
    commands->pickImport();
    QVERIFY(files.requests.isEmpty());

    // The preview does not need a window: it covers the workspace itself.
    commands->previewImport(sampleAction());
    QVERIFY(commands->importOverlay());
    QCOMPARE(commands->importOverlay()->parentWidget(), workspace);
    delete workspace;
}

void TestActionFiles::importShowsThePreview()
{
    Screen screen;
    const ActionDefinition action = sampleAction();
    const QString file = screen.path(u"in.json"_s);
    ActionFile::write(file, action);
    screen.pick(file);
    QCOMPARE(screen.files.requests.first().title, u"导入 AI 指令"_s);
    QCOMPARE(screen.files.requests.first().type.suffix, u"json"_s);
    QVERIFY(screen.alerts.requests.isEmpty());
    QCOMPARE(screen.overlays().size(), 1);
    QCOMPARE(screen.commands->importCard()->nameLabel()->text(), action.name);
    // Nothing is stored before the confirmation.
    QCOMPARE(screen.store->actions().size(), ActionDefinition::builtIns().size());
}

void TestActionFiles::importFailuresShowTheirTextAndNoPreview_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    const QByteArray valid = ActionFile::encode(sampleAction());
    QTest::newRow("too large") << QByteArray(valid).append(QByteArray(2'000'000, ' ')) << u"指令配置文件超过 2 MB。"_s;
    QTest::newRow("newer version") << QByteArray(valid).replace("\"schemaVersion\": 1", "\"schemaVersion\": 2")
                                   << u"此文件使用了不支持的指令配置格式或版本。"_s;
    QTest::newRow("missing key") << QByteArray(valid).replace("\"openChat\"", "\"openChatX\"")
                                 << u"JSON 数据无效：“action.openChat” 缺少必需的键。"_s;
    QByteArray blank = valid;
    blank.replace("\"name\": \"周报/草稿\"", "\"name\": \"  \"");
    QTest::newRow("blank name") << blank << u"请输入指令名称。"_s;
}

void TestActionFiles::importFailuresShowTheirTextAndNoPreview()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    Screen screen;
    screen.pick(screen.writeFile(u"in.json"_s, content));
    QCOMPARE(screen.alerts.messages(), QStringList{message});
    QCOMPARE(screen.alerts.requests.first().view.data(), screen.workspace);
    QVERIFY(screen.overlays().isEmpty());
    QVERIFY(!screen.commands->importOverlay());
    QCOMPARE(screen.store->actions().size(), ActionDefinition::builtIns().size());
}

void TestActionFiles::previewCardLayout()
{
    Screen screen;
    screen.commands->previewImport(sampleAction());
    ActionModal *overlay = screen.commands->importOverlay();
    ActionImportCard *card = screen.commands->importCard();
    QVERIFY(overlay && card);

    // The backdrop covers the window's content and follows its size; the card is centred.
    QCOMPARE(overlay->parentWidget(), &screen.window);
    QCOMPARE(overlay->geometry(), screen.window.rect());
    screen.window.resize(1100, 760);
    QCOMPARE(overlay->geometry(), screen.window.rect());
    QApplication::processEvents();
    QCOMPARE(card->width(), 414);
    QVERIFY(qAbs(card->geometry().center().x() - overlay->rect().center().x()) <= 1);
    QVERIFY(qAbs(card->geometry().center().y() - overlay->rect().center().y()) <= 1);

    // Texts and sizes of the rows.
    QCOMPARE(card->versionLabel()->text(), u"指令配置文件 · v2.1.0"_s);
    QCOMPARE(card->closeButton()->size(), QSize(28, 28));
    QCOMPARE(card->closeButton()->toolTip(), u"关闭"_s);
    QCOMPARE(card->repickButton()->size(), QSize(28, 28));
    QCOMPARE(card->repickButton()->accessibleName(), u"重新选择配置文件"_s);
    QCOMPARE(card->cancelButton()->size(), QSize(46, 32));
    QCOMPARE(card->confirmButton()->size(), QSize(78, 32));
    QCOMPARE(card->confirmButton()->text(), u"导入指令"_s);
    QVERIFY(!card->closeButton()->icon().isNull());
    QVERIFY(!card->repickButton()->icon().isNull());

    // 22 inside the card, 40 between the summary and the footer; rows span the content width.
    const QRect summary = card->summaryLabel()->geometry();
    const QWidget *footer = card->confirmButton()->parentWidget();
    QCOMPARE(summary.width(), 414 - 44);
    QCOMPARE(footer->geometry().top() - summary.bottom() - 1, 40);
    QCOMPARE(card->height() - footer->geometry().bottom() - 1, 22);
    QCOMPARE(card->closeButton()->parentWidget()->geometry().top(), 22);
    QCOMPARE(card->repickButton()->parentWidget()->height(), 64);
    QCOMPARE(QApplication::focusWidget(), overlay);
}

void TestActionFiles::previewShowsTextAsPlainText()
{
    Screen screen;
    ActionDefinition action = sampleAction(u"<i>名称</i> 很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长"_s);
    action.summary = QString(60, u'长');
    screen.commands->previewImport(action);
    ActionImportCard *card = screen.commands->importCard();
    QApplication::processEvents();
    // A long name ends in "…" on one line; the summary wraps onto at most three lines.
    QVERIFY(card->nameLabel()->isElided());
    QVERIFY(card->nameLabel()->displayedText().startsWith(u"<i>名称</i>"_s));
    QCOMPARE(card->nameLabel()->maximumLines(), 1);
    QCOMPARE(card->summaryLabel()->maximumLines(), 3);
    const qsizetype lines = card->summaryLabel()->displayedLines().size();
    QVERIFY2(lines >= 2 && lines <= 3, qPrintable(QString::number(lines)));
    QCOMPARE(card->summaryLabel()->displayedText().remove(u'\n'), action.summary);
}

void TestActionFiles::keysConfirmCancelOrAreSwallowed_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("outcome"); // "imported", "closed" or "kept"
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << u"imported"_s;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << u"imported"_s;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << u"closed"_s;
    QTest::newRow("a") << int(Qt::Key_A) << int(Qt::NoModifier) << u"kept"_s;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << u"kept"_s;
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << u"kept"_s;
}

void TestActionFiles::keysConfirmCancelOrAreSwallowed()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, outcome);
    Screen screen;
    QSignalSpy edits(screen.field, &QLineEdit::textEdited);
    screen.commands->previewImport(sampleAction());
    ActionModal *overlay = screen.commands->importOverlay();
    QCOMPARE(QApplication::focusWidget(), overlay);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    flushDeletes();

    const qsizetype stored = screen.store->actions().size() - ActionDefinition::builtIns().size();
    if (outcome == "imported"_L1) {
        QCOMPARE(stored, 1);
        QCOMPARE(screen.opened.size(), 1);
        QVERIFY(!screen.commands->importOverlay());
        QVERIFY(screen.overlays().isEmpty());
    } else if (outcome == "closed"_L1) {
        QCOMPARE(stored, 0);
        QVERIFY(screen.opened.isEmpty());
        QVERIFY(screen.overlays().isEmpty());
        // The focus is back where it was before the preview.
        QCOMPARE(QApplication::focusWidget(), screen.field);
    } else {
        QCOMPARE(stored, 0);
        QCOMPARE(screen.overlays().size(), 1);
        QCOMPARE(QApplication::focusWidget(), overlay);
    }
    // Nothing reached the field beneath.
    QCOMPARE(edits.size(), 0);
    QVERIFY(screen.field->text().isEmpty());
}

void TestActionFiles::backdropClicksDoNothing()
{
    Screen screen;
    screen.commands->previewImport(sampleAction());
    ActionModal *overlay = screen.commands->importOverlay();
    // Over the text field at the top of the window, outside the card.
    const QPoint overField = overlay->mapFromGlobal(screen.field->mapToGlobal(screen.field->rect().center()));
    QVERIFY(!screen.commands->importCard()->geometry().contains(overField));
    QCOMPARE(overlay->childAt(overField), nullptr);
    QTest::mouseClick(overlay, Qt::LeftButton, {}, overField);
    QTest::mouseDClick(overlay, Qt::LeftButton, {}, overField);
    flushDeletes();
    QCOMPARE(screen.commands->importOverlay(), overlay);
    QCOMPARE(QApplication::focusWidget(), overlay);
    QCOMPARE(screen.store->actions().size(), ActionDefinition::builtIns().size());
}

void TestActionFiles::confirmStoresAFreshCopyAndOpensIt()
{
    Screen screen;
    QSignalSpy changed(screen.store.get(), &VeltoStore::actionsChanged);
    const ActionDefinition builtIn = ActionDefinition::builtIns().first();
    screen.commands->previewImport(builtIn);
    const VeltoDate before = VeltoDate::now();
    screen.commands->importCard()->confirmButton()->click();
    flushDeletes();

    QCOMPARE(changed.size(), 1);
    const QList<ActionDefinition> actions = screen.store->actions();
    QCOMPARE(actions.size(), ActionDefinition::builtIns().size() + 1);
    const ActionDefinition copy = actions.first();
    QVERIFY(copy.id != builtIn.id);
    QCOMPARE(copy.isBuiltIn, false);
    QVERIFY(copy.createdAt >= before);
    QCOMPARE(copy.name, builtIn.name);
    QCOMPARE(copy.prompt, builtIn.prompt);
    QCOMPARE(screen.opened, QList<QUuid>{copy.id});
    QVERIFY(screen.overlays().isEmpty());
    QVERIFY(std::find(actions.begin(), actions.end(), builtIn) != actions.end());

    // A disabled action is imported disabled.
    screen.commands->previewImport(sampleAction());
    QTest::keyClick(screen.commands->importOverlay(), Qt::Key_Return);
    QCOMPARE(screen.store->actions().first().enabled, false);
}

void TestActionFiles::confirmFailingInTheStoreKeepsThePreview()
{
    Screen screen;
    screen.store->upsertAction(sampleAction(u"先写一次"_s));
    // Another instance rewrites the store file: this store refuses every later write.
    writeStoreFile(screen.dir.storePath(), VeltoState{});
    screen.commands->previewImport(sampleAction());
    ActionModal *overlay = screen.commands->importOverlay();
    QTest::keyClick(overlay, Qt::Key_Return);
    flushDeletes();

    QCOMPARE(screen.alerts.requests.size(), 1);
    QCOMPARE(screen.alerts.requests.first().kind, FakeDialogService::Kind::Error);
    QVERIFY(!screen.alerts.requests.first().message.isEmpty());
    QCOMPARE(screen.commands->importOverlay(), overlay);
    QCOMPARE(screen.overlays().size(), 1);
    QVERIFY(screen.opened.isEmpty());
    // The user can still cancel.
    screen.alerts.answer();
    QTest::keyClick(overlay, Qt::Key_Escape);
    flushDeletes();
    QVERIFY(screen.overlays().isEmpty());
}

void TestActionFiles::closeAndCancelDismiss_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("close") << u"close"_s;
    QTest::newRow("cancel") << u"cancel"_s;
}

void TestActionFiles::closeAndCancelDismiss()
{
    QFETCH(QString, button);
    Screen screen;
    screen.commands->previewImport(sampleAction());
    ActionImportCard *card = screen.commands->importCard();
    VeltoButton *target = button == "close"_L1 ? card->closeButton() : card->cancelButton();
    QTest::mouseClick(target, Qt::LeftButton);
    flushDeletes();
    QVERIFY(!screen.commands->importOverlay());
    QVERIFY(screen.overlays().isEmpty());
    QCOMPARE(screen.store->actions().size(), ActionDefinition::builtIns().size());
    QVERIFY(screen.files.requests.isEmpty());
}

void TestActionFiles::secondPreviewReplacesTheFirst()
{
    Screen screen;
    screen.commands->previewImport(sampleAction(u"第一个"_s));
    screen.commands->previewImport(sampleAction(u"第二个"_s));
    flushDeletes();
    QCOMPARE(screen.window.findChildren<ActionModal *>().size(), 1);
    QCOMPARE(screen.commands->importCard()->nameLabel()->text(), u"第二个"_s);
    QCOMPARE(QApplication::focusWidget(), screen.commands->importOverlay());
    screen.commands->dismissPreview();
    QCOMPARE(QApplication::focusWidget(), screen.field);
}

void TestActionFiles::repickKeepsOrReplacesThePreview()
{
    Screen screen;
    screen.commands->previewImport(sampleAction(u"第一个"_s));
    ActionModal *first = screen.commands->importOverlay();

    // Cancelled: the first preview stays.
    screen.commands->importCard()->repickButton()->click();
    QCOMPARE(screen.files.pending(), 1);
    QVERIFY(screen.files.answer(std::nullopt));
    QCOMPARE(screen.commands->importOverlay(), first);

    // A failing file: an alert over the first preview, which stays.
    screen.commands->importCard()->repickButton()->click();
    QVERIFY(screen.files.answer(screen.writeFile(u"bad.json"_s, "{")));
    QCOMPARE(screen.alerts.requests.size(), 1);
    QCOMPARE(screen.commands->importOverlay(), first);
    QCOMPARE(screen.overlays().size(), 1);
    screen.alerts.answer();
    QCOMPARE(QApplication::focusWidget(), first);

    // A good file replaces it.
    const QString good = screen.path(u"good.json"_s);
    ActionFile::write(good, sampleAction(u"第二个"_s));
    screen.commands->importCard()->repickButton()->click();
    QVERIFY(screen.files.answer(good));
    flushDeletes();
    QCOMPARE(screen.window.findChildren<ActionModal *>().size(), 1);
    QCOMPARE(screen.commands->importCard()->nameLabel()->text(), u"第二个"_s);
}

void TestActionFiles::goneWorkspaceIgnoresLateAnswers()
{
    Screen screen;
    const QString file = screen.path(u"in.json"_s);
    ActionFile::write(file, sampleAction());
    screen.commands->exportAction(sampleAction());
    screen.commands->pickImport();
    QCOMPARE(screen.files.pending(), 2);
    delete screen.workspace;

    QVERIFY(screen.files.answer(screen.path(u"missing/x.json"_s))); // would fail: the error is dropped
    QVERIFY(screen.files.answer(file));
    QVERIFY(screen.alerts.requests.isEmpty());
    QVERIFY(screen.window.findChildren<ActionModal *>().isEmpty());
}

QTEST_MAIN(TestActionFiles)
#include "test_action_import_export.moc"
