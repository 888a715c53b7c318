#include "actions/ActionFileCommands.h"
#include "actions/ActionImportCard.h"
#include "actions/ActionModal.h"
#include "actions/ActionWorkspace.h"
#include "actions/workspace/ActionListPane.h"
#include "actions/workspace/ActionListRow.h"
#include "app/MainWindow.h"
#include "app/WindowButton.h"
#include "app/WindowContentView.h"
#include "model/ActionFile.h"
#include "support/FakeDialogService.h"
#include "support/FakeFileDialogs.h"
#include "support/StoreTestSupport.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

void flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The main window on a store in a temporary directory, showing the actions screen.
struct Window
{
    QTemporaryDir dir;
    FakeFileDialogs files;
    FakeDialogService alerts;
    std::shared_ptr<VeltoStore> store;
    std::unique_ptr<MainWindow> window;

    Window()
    {
        store = openStore(dir.filePath(u"workspace.json"_s));
        window = std::make_unique<MainWindow>(store, false);
        window->show();
        (void)QTest::qWaitForWindowActive(window.get());
        window->select(WorkspaceSection::actions);
    }

    ActionWorkspace *workspace() const { return window->actions(); }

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
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void cleanup() { flush(); }

    void rowExportWritesTheActionsFile();
    void importButtonPreviewsOverTheWindowAndConfirmOpensTheCopy();
    void leavingTheScreenClosesThePreview();
    void windowButtonsWorkAboveThePreview_data();
    void windowButtonsWorkAboveThePreview();
};

void TestActionWorkspaceFiles::rowExportWritesTheActionsFile()
{
    Window screen;
    const ActionDefinition builtIn = ActionDefinition::builtIns().at(1);
    ActionListRow *row = screen.row(builtIn.name);
    QVERIFY(row);
    QCOMPARE(row->hoverActions().first().title, u"导出指令"_s);
    row->hoverActions().first().run();

    QCOMPARE(screen.files.requests.size(), 1);
    QCOMPARE(screen.files.requests.first().kind, FakeFileDialogs::Kind::Save);
    QCOMPARE(screen.files.requests.first().view.data(), screen.workspace());
    QCOMPARE(screen.files.requests.first().proposedName, builtIn.name + u".json"_s);
    const QString target = screen.dir.filePath(u"out.json"_s);
    QVERIFY(screen.files.answer(target));
    QCOMPARE(bytesOf(target), ActionFile::encode(builtIn));
}

void TestActionWorkspaceFiles::importButtonPreviewsOverTheWindowAndConfirmOpensTheCopy()
{
    Window screen;
    ActionDefinition action;
    action.name = u"导入的指令"_s;
    action.summary = u"从文件来。"_s;
    const QString file = screen.dir.filePath(u"in.json"_s);
    ActionFile::write(file, action);

    screen.workspace()->listPane()->importButton()->click();
    QCOMPARE(screen.files.requests.size(), 1);
    QCOMPARE(screen.files.requests.first().kind, FakeFileDialogs::Kind::Open);
    QVERIFY(screen.files.answer(file));

    // The backdrop dims the whole window content, the sidebar included.
    ActionModal *overlay = screen.workspace()->importOverlay();
    QVERIFY(overlay);
    QCOMPARE(overlay->parentWidget(), screen.window->root());
    QCOMPARE(overlay->geometry(), screen.window->root()->rect());
    QVERIFY(overlay->isVisible());
    QCOMPARE(QApplication::focusWidget(), overlay);

    QTest::keyClick(overlay, Qt::Key_Return);
    flush();
    QVERIFY(!screen.workspace()->importOverlay());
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
    screen.workspace()->previewImport(ActionDefinition::samples().first());
    QVERIFY(screen.workspace()->importOverlay());
    screen.window->select(WorkspaceSection::conversations);
    flush();
    QVERIFY(!screen.workspace()->importOverlay());
    QVERIFY(screen.window->root()->findChildren<ActionModal *>().isEmpty());
    QCOMPARE(screen.store->actions().size(), ActionDefinition::builtIns().size());
}

void TestActionWorkspaceFiles::windowButtonsWorkAboveThePreview_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("close") << int(WindowButton::Close);
    QTest::newRow("minimise") << int(WindowButton::Minimize);
    QTest::newRow("zoom") << int(WindowButton::Zoom);
}

void TestActionWorkspaceFiles::windowButtonsWorkAboveThePreview()
{
    QFETCH(int, kind);
    Window screen;
    QVERIFY(QTest::qWaitForWindowExposed(screen.window.get()));
    screen.workspace()->previewImport(ActionDefinition::samples().first());
    ActionModal *overlay = screen.workspace()->importOverlay();
    QVERIFY(overlay);
    QVERIFY(overlay->isVisible());

    WindowButton *button = screen.window->root()->windowButton(WindowButton::Kind(kind));
    QVERIFY(button->isVisible());
    const QPoint centre = button->mapTo(screen.window.get(), button->rect().center());
    // Painted above the backdrop: the button's own fill, not dimmed. The glyph in the middle shows
    // only under the pointer; the left edge of the circle is the fill either way.
    static const QRgb fills[] = {0xFF5F57, 0xFEBC2E, 0x28C840};
    const QImage shot = screen.window->grab().toImage();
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
