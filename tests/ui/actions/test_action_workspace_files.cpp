#include "actions/ActionEditor.h"
#include "actions/ActionFileCommands.h"
#include "actions/ActionImportCard.h"
#include "actions/ActionInput.h"
#include "actions/ActionModal.h"
#include "actions/ActionPromptTextView.h"
#include "actions/ActionText.h"
#include "actions/ActionWorkspace.h"
#include "actions/workspace/ActionListPane.h"
#include "actions/workspace/ActionListRow.h"
#include "app/MainWindow.h"
#include "app/WindowButton.h"
#include "app/WindowContentView.h"
#include "model/ActionFile.h"
#include "support/FakeDialogService.h"
#include "support/FakeFileDialogs.h"
#include "support/ShotPath.h"
#include "support/StoreTestSupport.h"
#include "ui/Appearance.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"
#include "ui/VeltoStyle.h"
#include "ui/VeltoUI.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Delivers deleteLater() requests for every object at once, without an event loop; other posted
// events stay queued.
void flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The text control of the editor whose accessible name is `label`: a one-line field or the text
// view of a prompt editor.
QWidget *textControl(const ActionEditor &editor, const QString &label)
{
    for (QLineEdit *field : editor.findChildren<QLineEdit *>()) {
        if (field->accessibleName() == label)
            return field;
    }
    for (ActionText *text : editor.findChildren<ActionText *>()) {
        if (text->text()->accessibleName() == label)
            return text->text();
    }
    return nullptr;
}

// Clicks `widget` at `at` (its own coordinates) through the window, as the pointer would.
void clickAt(QWidget *widget, QPoint at)
{
    QWidget *window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, at));
}

// The main window on a store in a temporary directory, showing the actions screen.
struct Window
{
    TemporaryStore dir;
    FakeFileDialogs files;
    FakeDialogService alerts;
    std::shared_ptr<VeltoStore> store;
    std::unique_ptr<MainWindow> window;

    Window()
    {
        store = openStore(dir.storePath());
        window = std::make_unique<MainWindow>(store, false);
        window->show();
        (void)QTest::qWaitForWindowActive(window.get());
        window->select(WorkspaceSection::actions);
    }

    ActionWorkspace *workspace() const { return window->actions(); }

    // Returns the first row with this name, or nullptr when none matches, so callers verify it
    // before use.
    ActionListRow *row(const QString &name) const
    {
        for (ActionListRow *row : workspace()->listPane()->rows())
            if (row->action().name == name)
                return row;
        return nullptr;
    }
};

} // namespace

class TestActionWorkspaceFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        QApplication::setStyle(new VeltoStyle); // as the application
    }
    void cleanup()
    {
        flush();
        Appearance::force(std::nullopt);
    }

    void rowExportWritesTheActionsFile();
    void importButtonPreviewsOverTheWindowAndConfirmOpensTheCopy();
    void leavingTheScreenClosesThePreview();
    void textsRoundTripThroughTheEditor_data();
    void textsRoundTripThroughTheEditor();
    void windowButtonsWorkAboveThePreview_data();
    void windowButtonsWorkAboveThePreview();
};

void TestActionWorkspaceFiles::rowExportWritesTheActionsFile()
{
    Window screen;
    // Index 1 needs at least two built-ins. The row is looked up by name because a fresh store
    // lists them.
    const ActionDefinition builtIn = ActionDefinition::builtIns().at(1);
    ActionListRow *row = screen.row(builtIn.name);
    QVERIFY(row);
    // Pinning the title proves that the first hover action, run next, is the export.
    QCOMPARE(row->hoverActions().first().title, u"导出指令"_s);
    row->hoverActions().first().run();

    QCOMPARE(screen.files.requests.size(), 1);
    QCOMPARE(screen.files.requests.first().kind, FakeFileDialogs::Kind::Save);
    QCOMPARE(screen.files.requests.first().view.data(), screen.workspace());
    QCOMPARE(screen.files.requests.first().proposedName, builtIn.name + u".json"_s);
    const QString target = screen.dir.filePath(u"out.json"_s);
    QVERIFY(screen.files.answer(target));
    // The comparison is byte for byte, so any difference between the stored action and the
    // built-in definition also fails.
    QCOMPARE(bytesOf(target), ActionFile::encode(builtIn));
}

void TestActionWorkspaceFiles::importButtonPreviewsOverTheWindowAndConfirmOpensTheCopy()
{
    Window screen;
    ActionDefinition action;
    action.name = u"导入的指令"_s;
    action.summary = u"从文件来。"_s;
    const QString file = screen.dir.filePath(u"in.json"_s);
    // The input comes from the same writer the application code provides, so no fixture file is
    // needed.
    ActionFile::write(file, action);

    screen.workspace()->listPane()->importButton()->click();
    QCOMPARE(screen.files.requests.size(), 1);
    QCOMPARE(screen.files.requests.first().kind, FakeFileDialogs::Kind::Open);
    QVERIFY(screen.files.answer(file));

    // The backdrop dims the whole window content, the sidebar included.
    ActionModal *overlay = screen.workspace()->importOverlay();
    QVERIFY(overlay);
    QCOMPARE(overlay->parentWidget(), screen.window->root());
    // The overlay is a direct child of the root, so its geometry is in root coordinates and must
    // equal the root's own rectangle.
    QCOMPARE(overlay->geometry(), screen.window->root()->rect());
    QVERIFY(overlay->isVisible());
    QCOMPARE(QApplication::focusWidget(), overlay);

    QTest::keyClick(overlay, Qt::Key_Return);
    // After this the raw overlay pointer must not be used; ask importOverlay() again instead.
    flush();
    QVERIFY(!screen.workspace()->importOverlay());
    // The imported action is expected at the front of the store, under an id of its own.
    const ActionDefinition stored = screen.store->actions().first();
    QCOMPARE(stored.name, action.name);
    QVERIFY(stored.id != action.id);
    QCOMPARE(screen.workspace()->selected(), std::optional<QUuid>(stored.id));
    QVERIFY(screen.row(action.name));
    QVERIFY(screen.alerts.requests.isEmpty());
}

void TestActionWorkspaceFiles::leavingTheScreenClosesThePreview()
{
    Window screen;
    // Opens the preview directly, skipping the file dialog.
    screen.workspace()->previewImport(ActionDefinition::samples().first());
    QVERIFY(screen.workspace()->importOverlay());
    screen.window->select(WorkspaceSection::conversations);
    flush();
    QVERIFY(!screen.workspace()->importOverlay());
    // Searching the tree also catches an overlay that the workspace forgot but the root still
    // owns.
    QVERIFY(screen.window->root()->findChildren<ActionModal *>().isEmpty());
    QCOMPARE(screen.store->actions().size(), ActionDefinition::builtIns().size());
}

void TestActionWorkspaceFiles::textsRoundTripThroughTheEditor_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("no-break space") << u"x\u00a0y"_s;
    QTest::newRow("narrow no-break space") << u"x\u202fy"_s;
    QTest::newRow("line separator") << u"x\u2028y"_s;
    QTest::newRow("paragraph separator") << u"x\u2029y"_s;
    QTest::newRow("CR LF") << u"x\r\ny"_s;
    QTest::newRow("lone CR") << u"x\ry"_s;
    QTest::newRow("LF") << u"x\ny"_s;
    QTest::newRow("blank lines of each kind") << u"a\r\n\r\nb\n\nc\r\rd\u2029\u2029e"_s;
    QTest::newRow("tabs") << u"\tx\t\ty"_s;
    QTest::newRow("emoji and joined emoji") << u"\U0001F600 \U0001F469\u200D\U0001F469\u200D\U0001F467"_s;
    QTest::newRow("combining marks") << u"e\u0301 o\u0308\u0304 \u00e9"_s;
    QTest::newRow("byte order mark and joiners") << u"\ufeffx\u200by\u200dz"_s;
    QTest::newRow("object replacement") << u"x\ufffcy"_s;
    QTest::newRow("text frame marks") << u"x\ufdd0y\ufdd1z"_s;
    QTest::newRow("vertical tab and form feed") << u"x\u000by\u000cz"_s;
    QTest::newRow("next line") << u"x\u0085y"_s;
}

// Every text control of the editor hands back the file's text character for character: typing a
// letter and removing it again leaves the editor clean, and saving stores the text unchanged.
void TestActionWorkspaceFiles::textsRoundTripThroughTheEditor()
{
    QFETCH(QString, text);
    Window screen;
    QVERIFY(QTest::qWaitForWindowExposed(screen.window.get()));
    // Letters around the text: saving trims names and models, which is not what is tested here.
    auto framed = [&](const QString &first) -> QString { return first + text + u"尾"_s; };
    ActionDefinition action;
    action.name = framed(u"名"_s);
    action.version = framed(u"版"_s);
    action.iconName = framed(u"图"_s);
    action.summary = framed(u"述"_s);
    action.systemPrompt = framed(u"系"_s);
    action.prompt = framed(u"提"_s);
    action.provider = u"OpenAI"_s;
    action.model = framed(u"型"_s);
    const QString file = screen.dir.filePath(u"in.json"_s);
    ActionFile::write(file, action);
    screen.workspace()->listPane()->importButton()->click();
    QVERIFY(screen.files.answer(file));
    QVERIFY(screen.workspace()->importOverlay());
    QTest::keyClick(screen.workspace()->importOverlay(), Qt::Key_Return);
    flush();
    QVERIFY(screen.alerts.requests.isEmpty());
    const std::optional<QUuid> id = screen.workspace()->selected();
    QVERIFY(id);
    ActionEditor *editor = screen.workspace()->editor(*id);
    QVERIFY(editor);
    QVERIFY(!editor->dirty());

    const QList<std::pair<QString, QString ActionDefinition::*>> controls{
        {u"指令名称"_s, &ActionDefinition::name},         {u"版本号"_s, &ActionDefinition::version},
        {u"指令图标"_s, &ActionDefinition::iconName},     {u"一句话简述"_s, &ActionDefinition::summary},
        {u"系统提示词"_s, &ActionDefinition::systemPrompt}, {u"提示词"_s, &ActionDefinition::prompt},
        {u"模型"_s, &ActionDefinition::model},
    };
    for (const auto &[label, field] : controls) {
        QWidget *control = textControl(*editor, label);
        QVERIFY2(control, qPrintable(label));
        editor->scrollView()->ensureWidgetVisible(control);
        QTest::qWait(10);
        clickAt(control, control->rect().center());
        QTRY_COMPARE(QApplication::focusWidget(), control);
        const bool lines = qobject_cast<ActionPromptTextView *>(control);
        QTest::keyClick(control, Qt::Key_End, lines ? Qt::ControlModifier : Qt::NoModifier);
        QTest::keyClick(control, Qt::Key_Z, Qt::NoModifier);
        QVERIFY2(editor->dirty(), qPrintable(label));
        QTest::keyClick(control, Qt::Key_Backspace);
        QVERIFY2(editor->draft().*field == action.*field, qPrintable(label));
        QVERIFY2(!editor->dirty(), qPrintable(label));
    }

    // "保存修改" stores every text as it came.
    QWidget *primary = editor->findChild<QWidget *>(u"primary"_s);
    QVERIFY(primary);
    clickAt(primary, primary->rect().center());
    flush();
    QVERIFY(screen.alerts.requests.isEmpty());
    // In the store and in the file on disk.
    const std::shared_ptr<VeltoStore> reopened = openStore(screen.dir.storePath());
    for (const VeltoStore *store : {screen.store.get(), reopened.get()}) {
        const QList<ActionDefinition> actions = store->actions();
        const auto stored = std::find_if(actions.cbegin(), actions.cend(),
                                         [&](const ActionDefinition &candidate) { return candidate.id == *id; });
        QVERIFY(stored != actions.cend());
        for (const auto &[label, field] : controls)
            QVERIFY2((*stored).*field == action.*field, qPrintable(label));
    }
}

void TestActionWorkspaceFiles::windowButtonsWorkAboveThePreview_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<Appearance::Mode>("mode");
    QTest::newRow("close, light") << int(WindowButton::Close) << Appearance::Light;
    QTest::newRow("minimise, light") << int(WindowButton::Minimize) << Appearance::Light;
    QTest::newRow("zoom, light") << int(WindowButton::Zoom) << Appearance::Light;
    QTest::newRow("close, dark") << int(WindowButton::Close) << Appearance::Dark;
    QTest::newRow("zoom, dark") << int(WindowButton::Zoom) << Appearance::Dark;
}

void TestActionWorkspaceFiles::windowButtonsWorkAboveThePreview()
{
    QFETCH(int, kind);
    QFETCH(Appearance::Mode, mode);
    Appearance::force(mode);
    Window screen;
    QVERIFY(QTest::qWaitForWindowExposed(screen.window.get()));
    screen.workspace()->previewImport(ActionDefinition::samples().first());
    ActionModal *overlay = screen.workspace()->importOverlay();
    QVERIFY(overlay);
    QVERIFY(overlay->isVisible());
    QTest::qWait(50); // the card and the list are laid out

    WindowButton *button = screen.window->root()->windowButton(WindowButton::Kind(kind));
    QVERIFY(button->isVisible());
    const QPoint centre = button->mapTo(screen.window.get(), button->rect().center());
    // Painted above the backdrop: the button's own fill, not dimmed. The glyph in the middle shows
    // only under the pointer; the left edge of the circle is the fill either way.
    static const QRgb fills[] = {0xFF5F57, 0xFEBC2E, 0x28C840};
    const QImage shot = screen.window->grab().toImage();
    if (const std::optional<QString> path = shotPath(u"actions-import-preview-"_s
                                                      + (mode == Appearance::Light ? u"light"_s : u"dark"_s)
                                                      + u".png"_s);
        path && kind == WindowButton::Close)
        QVERIFY(shot.save(*path));
    // The backdrop dims what lies beside the buttons.
    const QPoint besideButtons = screen.window->root()->windowButton(WindowButton::Zoom)->geometry().topRight()
                                 + QPoint(12, 0);
    QVERIFY(shot.pixelColor(besideButtons * shot.devicePixelRatio()) != VeltoUI::paper().resolve(mode));
    const QColor painted = shot.pixelColor((centre - QPoint(button->width() / 4, 0)) * shot.devicePixelRatio());
    const QColor fill(fills[kind]);
    QVERIFY2(std::abs(painted.red() - fill.red()) + std::abs(painted.green() - fill.green())
                     + std::abs(painted.blue() - fill.blue()) < 30,
             qPrintable(painted.name()));
    // The real window finds the button under the pointer, above the backdrop.
    QCOMPARE(screen.window->childAt(centre), button);

    QTest::mouseClick(screen.window->windowHandle(), Qt::LeftButton, {}, centre);
    switch (WindowButton::Kind(kind)) {
    case WindowButton::Close:
        QTRY_VERIFY(!screen.window->isVisible());
        break;
    case WindowButton::Minimize:
        QTRY_VERIFY(screen.window->isMinimized());
        break;
    case WindowButton::Zoom:
        QTRY_VERIFY(screen.window->isMaximized());
        // The backdrop follows the window and the buttons stay above it.
        QTRY_COMPARE(overlay->geometry(), screen.window->root()->rect());
        QCOMPARE(screen.window->childAt(button->mapTo(screen.window.get(), button->rect().center())), button);
        break;
    }
    // The preview itself is left as it was.
    QCOMPARE(screen.workspace()->importOverlay(), overlay);
}

QTEST_MAIN(TestActionWorkspaceFiles)
#include "test_action_workspace_files.moc"
