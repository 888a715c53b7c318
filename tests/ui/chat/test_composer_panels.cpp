#include "chat/ChatComposer.h"
#include "chat/ChatFlippedView.h"
#include "chat/ChatMenuCommand.h"
#include "chat/ChatOptionValue.h"
#include "chat/workspace/ComposerPanels.h"
#include "ui/StyleDecorator.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A detail pane with a composer at the bottom, in a shown window, and the panels over it.
struct Fixture
{
    // Declaration order matters: composer is created with the address of detail, and panels needs
    // both. Destruction runs in reverse, so panels goes while detail still exists.
    ChatFlippedView detail;
    ChatComposer *composer = new ChatComposer(&detail);
    ComposerPanels panels{&detail, composer};
    GenerationOptions options;
    // While this holds a text, storeOptions returns it at once and leaves both stored and options
    // untouched.
    std::optional<QString> failure;
    QList<GenerationOptions> stored;
    QStringList commands;

    // With the defaults the composer gets x 16, y 700 - 16 - 54 = 630 and width 900 - 32 = 868.
    // The expected positions in the placement test follow from this geometry.
    explicit Fixture(QSize size = {900, 700}, int composerHeight = 54)
    {
        detail.resize(size);
        composer->setGeometry(16, size.height() - 16 - composerHeight, size.width() - 32, composerHeight);
        composer->onMenu = [this](bool settings, QWidget *) { panels.toggle(settings); };
        panels.currentOptions = [this] { return options; };
        panels.storeOptions = [this](const GenerationOptions &changed) -> std::optional<QString> {
            if (failure)
                return failure;
            stored.append(changed);
            // The stored value has to become the current one, because a panel reopened after a
            // pick asks currentOptions again and would otherwise show the old choice.
            options = changed;
            return std::nullopt;
        };
        panels.attachFiles = [this] { commands.append(u"files"_s); };
        panels.captureScreenshot = [this] { commands.append(u"screenshot"_s); };
        detail.show();
        composer->layoutNow();
    }

    // A trigger without a decorator counts as not highlighted. With one, the paper fill and the
    // radius of 8 must both match.
    bool highlighted(bool settings) const
    {
        const StyleDecorator *style = StyleDecorator::of(panels.trigger(settings));
        return style && style->fill() == VeltoUI::paper() && style->radius() == 8;
    }

    // Rows count from the top: 0 is the provider, 1 the model, 2 the reasoning effort. The row is
    // looked up anew on each call, so a call after a rebuild reads the new panel's menu.
    QStringList menuTitles(int row) const
    {
        QStringList titles;
        for (QAction *action : panels.optionValues().at(row)->valuesMenu()->actions())
            titles.append(action->text());
        return titles;
    }

    // Triggers the first action with this title and returns at once, since a pick can replace the
    // panel whose menu the loop is walking. On a missing title QFAIL marks the test as failed but
    // leaves only this helper; the calling test runs on.
    void choose(int row, const QString &title)
    {
        for (QAction *action : panels.optionValues().at(row)->valuesMenu()->actions()) {
            if (action->text() == title) {
                action->trigger();
                return;
            }
        }
        QFAIL("no such menu item");
    }
};

// Asks isShown() first, so that showsSettings() decides between the two names only while a panel
// is open.
QString kind(const ComposerPanels &panels)
{
    if (!panels.isShown())
        return u"none"_s;
    return panels.showsSettings() ? u"options"_s : u"attach"_s;
}

} // namespace

class TestComposerPanels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toggling_data();
    void toggling();
    void panelGeometryAndTexts();
    void outsideClicks();
    void placement_data();
    void placement();
    void optionRowsShowAndOfferValues();
    void providerChangeReopensWithItsModels();
    void failedOptionWriteKeepsPanel();
    void attachCommandsClosePanelFirst();
    void keyboardReachesPanel_data();
    void keyboardReachesPanel();
    void keyboardChoiceKeepsFocusOnItsRow();
};

void TestComposerPanels::toggling_data()
{
    QTest::addColumn<QString>("presses"); // s: settings button, a: attach button
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("settingsHighlighted");
    QTest::addColumn<bool>("plusHighlighted");
    QTest::newRow("settings") << u"s"_s << u"options"_s << true << false;
    QTest::newRow("settings twice") << u"ss"_s << u"none"_s << false << false;
    QTest::newRow("attach") << u"a"_s << u"attach"_s << false << true;
    QTest::newRow("attach twice") << u"aa"_s << u"none"_s << false << false;
    QTest::newRow("settings then attach") << u"sa"_s << u"attach"_s << false << true;
    QTest::newRow("attach then settings") << u"as"_s << u"options"_s << true << false;
    // The first press opens options, the second swaps in attach, the third swaps options back, so
    // a press closes a panel only if it belongs to the same button.
    QTest::newRow("three") << u"sas"_s << u"options"_s << true << false;
}

void TestComposerPanels::toggling()
{
    QFETCH(QString, presses);
    QFETCH(QString, shown);
    QFETCH(bool, settingsHighlighted);
    QFETCH(bool, plusHighlighted);
    Fixture f;
    // For "sa" the first click opens the options panel and the second replaces it, which leaves
    // the plus button as the one highlighted trigger.
    for (const QChar press : presses)
        (press == u's' ? f.composer->settings() : f.composer->plus())->click();
    QCOMPARE(kind(f.panels), shown);
    QCOMPARE(f.highlighted(true), settingsHighlighted);
    QCOMPARE(f.highlighted(false), plusHighlighted);
    QCOMPARE(f.panels.isMonitoring(), f.panels.isShown());
    // At most one panel exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // findChildren would still count a panel waiting for its deferred deletion, which is why those
    // events are delivered first. The sum over both object names then has to be 1 or 0.
    QCOMPARE(f.detail.findChildren<ChatFlippedView *>(u"Velto.ComposerOptions"_s).size()
                 + f.detail.findChildren<ChatFlippedView *>(u"Velto.ComposerAttach"_s).size(),
             f.panels.isShown() ? 1 : 0);
}

void TestComposerPanels::panelGeometryAndTexts()
{
    Fixture f;
    f.panels.toggle(true);
    ChatFlippedView *options = f.panels.panel();
    QVERIFY(options);
    QCOMPARE(options->size(), QSize(248, 108));
    const QStringList labels{u"供应商"_s, u"模型"_s, u"推理强度"_s};
    const QList<VeltoLabel *> found = options->findChildren<VeltoLabel *>();
    QCOMPARE(found.size(), 3);
    // Rows are 32 apart: the value buttons start at y 7, 39 and 71, and the last ends at 71 + 30 =
    // 101, leaving 7 below it in the height of 108. Comparing by index also fixes the order of the
    // labels from top to bottom.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(found[i]->text(), labels[i]);
        QCOMPARE(found[i]->geometry(), QRect(36, 32 * i + 13, 65, 20));
        QCOMPARE(f.panels.optionValues()[i]->geometry(), QRect(102, 32 * i + 7, 133, 30));
    }
    QCOMPARE(f.panels.optionValues()[0]->text(), u"OpenAI"_s);
    QCOMPARE(f.panels.optionValues()[2]->text(), u"默认"_s);
    const StyleDecorator *style = StyleDecorator::of(options);
    QVERIFY(style);
    QCOMPARE(style->fill(), VeltoUI::surface());
    QCOMPARE(style->radius(), 16.0);
    QCOMPARE(style->border(), std::optional<VeltoUI::Color>(VeltoUI::line()));

    // Asking for the other panel while one is open switches to it instead of closing. The options
    // pointer and its labels must not be used after this call.
    f.panels.toggle(false);
    ChatFlippedView *attach = f.panels.panel();
    QVERIFY(attach);
    // The two buttons of 32 fill y 6 to 70 without a gap, with 6 above and below, giving 76.
    // Across, 14 + 148 + 14 gives 176.
    QCOMPARE(attach->size(), QSize(176, 76));
    QCOMPARE(f.panels.attachFilesButton()->text(), u"  附加图片文件"_s);
    QCOMPARE(f.panels.attachFilesButton()->geometry(), QRect(14, 6, 148, 32));
    QCOMPARE(f.panels.attachFilesButton()->symbol(), u"photo"_s);
    QCOMPARE(f.panels.screenshotButton()->text(), u"  附加截图"_s);
    QCOMPARE(f.panels.screenshotButton()->geometry(), QRect(14, 38, 148, 32));
    QCOMPARE(f.panels.screenshotButton()->symbol(), u"viewfinder"_s);
    QCOMPARE(f.panels.screenshotButton()->contentAlignment(), Qt::AlignLeft);
}

void TestComposerPanels::outsideClicks()
{
    Fixture f;
    f.composer->settings()->click();
    QVERIFY(f.panels.isShown());
    // Inside the panel: stays.
    QTest::mouseClick(f.panels.panel(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(f.panels.isShown());
    // On its own button: the monitor leaves it to the button, which closes it once.
    QTest::mouseClick(f.composer->settings(), Qt::LeftButton, {}, f.composer->settings()->rect().center());
    // If the monitor also reacted to this press, it would close the panel and the button would
    // then open it again, so a closed panel shows that only one of them acted.
    QVERIFY(!f.panels.isShown());
    QTest::mouseClick(f.composer->settings(), Qt::LeftButton, {}, f.composer->settings()->rect().center());
    QCOMPARE(kind(f.panels), u"options"_s);

    // In another window: stays.
    QWidget other;
    other.resize(200, 200);
    other.show();
    QTest::mouseClick(&other, Qt::LeftButton, {}, QPoint(50, 50));
    QVERIFY(f.panels.isShown());

    // Elsewhere in the window, with either button: closes and the monitor goes.
    QTest::mouseClick(&f.detail, Qt::RightButton, {}, QPoint(400, 100));
    // The click at y 100 is well clear of the panel, which starts at 630 - 8 - 108 = 514.
    QVERIFY(!f.panels.isShown());
    QVERIFY(!f.panels.isMonitoring());
    QVERIFY(!f.highlighted(true));
    // A real press on the other button: the monitor closes the options panel, the button opens its own.
    f.composer->settings()->click();
    QCOMPARE(kind(f.panels), u"options"_s);
    QTest::mouseClick(f.composer->plus(), Qt::LeftButton, {}, f.composer->plus()->rect().center());
    QCOMPARE(kind(f.panels), u"attach"_s);
    QVERIFY(f.highlighted(false));
    QVERIFY(!f.highlighted(true));
    QTest::mouseClick(&f.detail, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(!f.panels.isShown());
}

void TestComposerPanels::placement_data()
{
    QTest::addColumn<QSize>("detailSize");
    QTest::addColumn<int>("composerHeight");
    QTest::addColumn<bool>("settings");
    QTest::addColumn<QString>("rule"); // which clamp applies
    QTest::newRow("options at its button") << QSize(900, 700) << 54 << true << u"button"_s;
    QTest::newRow("attach at its button") << QSize(900, 700) << 54 << false << u"button"_s;
    // Here the right clamp gives x = 280 - 248 - 8 = 24.
    QTest::newRow("narrow pane") << QSize(280, 700) << 54 << true << u"right"_s;
    // The right clamp alone would give 200 - 248 - 8 = -56, so the left edge wins and x is 0.
    QTest::newRow("narrower than the panel") << QSize(200, 700) << 54 << true << u"left"_s;
    // The composer's top is 300 - 16 - 200 = 84, and 84 - 108 - 8 = -32 would put the panel
    // outside the pane, so y is held at 50.
    QTest::newRow("tall composer") << QSize(900, 300) << 200 << true << u"top"_s;
}

void TestComposerPanels::placement()
{
    QFETCH(QSize, detailSize);
    QFETCH(int, composerHeight);
    QFETCH(bool, settings);
    QFETCH(QString, rule);
    Fixture f(detailSize, composerHeight);
    f.panels.toggle(settings);
    const QRect frame = f.panels.panel()->geometry();
    // The panel's geometry is in the pane's coordinates, so the button's origin has to be mapped
    // there before the two can be compared.
    const int buttonX = f.panels.trigger(settings)->mapTo(&f.detail, QPoint()).x();
    // Read before the composer is moved below, which is why the later check subtracts the 20
    // itself.
    const int composerTop = f.composer->geometry().top();
    if (rule == u"right"_s)
        QCOMPARE(frame.x(), detailSize.width() - frame.width() - 8);
    else if (rule == u"left"_s)
        QCOMPARE(frame.x(), 0);
    else
        QCOMPARE(frame.x(), buttonX);
    if (rule == u"top"_s)
        QCOMPARE(frame.y(), 50);
    else
        QCOMPARE(frame.y(), composerTop - frame.height() - 8);

    // Every layout places it again.
    f.composer->setGeometry(f.composer->geometry().translated(0, -20));
    f.panels.position();
    // Moving the composer up by 20 takes the options panel from 514 to 494. The clamped case is
    // left out because its y does not follow the composer.
    if (rule != u"top"_s)
        QCOMPARE(f.panels.panel()->y(), composerTop - 20 - frame.height() - 8);
}

void TestComposerPanels::optionRowsShowAndOfferValues()
{
    Fixture f;
    // None of these three values is in the standard lists, so each menu has to add the current one
    // at its end. They are set before the panel opens.
    f.options.provider = u"旧供应商"_s;
    f.options.model = u"old-model"_s;
    f.options.reasoning = u"极高"_s;
    f.panels.toggle(true);
    QCOMPARE(f.panels.optionValues()[0]->text(), u"旧供应商"_s);
    QCOMPARE(f.menuTitles(0), (QStringList{u"OpenAI"_s, u"兼容 API"_s, u"本地兼容服务"_s, u"旧供应商"_s}));
    QCOMPARE(f.menuTitles(1), GenerationOptions::models(u"旧供应商"_s) + QStringList{u"old-model"_s});
    QCOMPARE(f.menuTitles(2), (QStringList{u"默认"_s, u"低"_s, u"中"_s, u"高"_s, u"极高"_s}));
    for (QAction *action : f.panels.optionValues()[0]->valuesMenu()->actions()) {
        QVERIFY(qobject_cast<ChatMenuCommand *>(action));
        QVERIFY(!action->isChecked());
        QVERIFY(action->shortcut().isEmpty());
    }

    // Values already listed are not offered twice.
    f.options = GenerationOptions();
    // The panel is still open with the old values, so the first toggle closes it and the second
    // opens one that reads the fresh options.
    f.panels.toggle(true);
    f.panels.toggle(true);
    QCOMPARE(f.menuTitles(0), ComposerPanels::providers());
    QCOMPARE(f.menuTitles(2), ComposerPanels::reasoningEfforts());
}

void TestComposerPanels::providerChangeReopensWithItsModels()
{
    Fixture f;
    // No row of the panel shows temperature or web search. They are set to unusual values to prove
    // that a pick changes a copy of the whole options and does not reset the rest.
    f.options.temperature = 0.3;
    f.options.webSearch = true;
    f.panels.toggle(true);
    QPointer<ChatFlippedView> before = f.panels.panel();
    f.choose(0, u"兼容 API"_s);
    QCOMPARE(f.stored.size(), 1);
    const QStringList models = GenerationOptions::models(u"兼容 API"_s);
    QCOMPARE(f.stored[0].provider, u"兼容 API"_s);
    // The old model belongs to the previous provider, so the change also selects the first model
    // of the new one.
    QCOMPARE(f.stored[0].model, models.constFirst());
    QCOMPARE(f.stored[0].temperature, 0.3);
    QVERIFY(f.stored[0].webSearch);
    // Rebuilt as the options panel, showing the new provider's list.
    QCOMPARE(kind(f.panels), u"options"_s);
    // The QPointer turns null when the old panel is deleted, so the comparison holds even if the
    // new panel is allocated at the same address.
    QVERIFY(f.panels.panel() != before.data());
    QCOMPARE(f.panels.optionValues()[0]->text(), u"兼容 API"_s);
    QCOMPARE(f.panels.optionValues()[1]->text(), models.constFirst());
    QCOMPARE(f.menuTitles(1), models);
    QVERIFY(f.highlighted(true));

    f.choose(2, u"高"_s);
    QCOMPARE(f.stored.last().reasoning, u"高"_s);
    QCOMPARE(f.stored.last().provider, u"兼容 API"_s);
    QCOMPARE(f.panels.optionValues()[2]->text(), u"高"_s);
}

void TestComposerPanels::failedOptionWriteKeepsPanel()
{
    Fixture f;
    f.failure = u"存储失败。"_s;
    f.panels.toggle(true);
    QPointer<ChatFlippedView> before = f.panels.panel();
    f.choose(2, u"中"_s);
    QVERIFY(f.stored.isEmpty());
    // A refused write must not rebuild anything: the same panel object stays, and its row goes on
    // showing the default because the options never changed.
    QCOMPARE(f.panels.panel(), before.data());
    QCOMPARE(f.panels.optionValues()[2]->text(), u"默认"_s);
}

void TestComposerPanels::attachCommandsClosePanelFirst()
{
    Fixture f;
    // Starts as true so that the check below also fails if the command never runs.
    bool shownWhenRun = true;
    f.panels.attachFiles = [&] {
        shownWhenRun = f.panels.isShown();
        f.commands.append(u"files"_s);
    };
    f.panels.toggle(false);
    f.panels.attachFilesButton()->click();
    QCOMPARE(f.commands, QStringList{u"files"_s});
    QVERIFY(!shownWhenRun);
    QVERIFY(!f.highlighted(false));
    // This opens the panel again, because the click above closed it; on an open attach panel the
    // same call would close it.
    f.panels.toggle(false);
    f.panels.screenshotButton()->click();
    QCOMPARE(f.commands, (QStringList{u"files"_s, u"screenshot"_s}));
    QVERIFY(!f.panels.isShown());
}

// A panel opened from the keyboard: Tab goes from its trigger into the panel's controls, in order,
// then on to what follows the trigger.
void TestComposerPanels::keyboardReachesPanel_data()
{
    QTest::addColumn<bool>("settings");
    QTest::newRow("options") << true;
    QTest::newRow("attach") << false;
}

void TestComposerPanels::keyboardReachesPanel()
{
    QFETCH(bool, settings);
    Fixture f;
    f.detail.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.detail));
    VeltoButton *trigger = f.panels.trigger(settings);
    trigger->setFocus(Qt::TabFocusReason);
    QTest::keyClick(trigger, Qt::Key_Space);
    QCOMPARE(kind(f.panels), settings ? u"options"_s : u"attach"_s);
    QList<QWidget *> controls;
    if (settings) {
        for (ChatOptionValue *value : f.panels.optionValues())
            controls.append(value);
    } else {
        controls = {f.panels.attachFilesButton(), f.panels.screenshotButton()};
    }
    for (QWidget *control : std::as_const(controls)) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), control);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget *after = QApplication::focusWidget();
    QVERIFY(after);
    QVERIFY(!f.panels.panel()->isAncestorOf(after));
    QVERIFY(f.composer->isAncestorOf(after));
    QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), controls.last());
}

// The panel is made again after a choice: the focus stays on the row that was chosen in.
void TestComposerPanels::keyboardChoiceKeepsFocusOnItsRow()
{
    Fixture f;
    f.detail.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.detail));
    f.panels.toggle(true);
    f.panels.optionValues().at(2)->setFocus(Qt::TabFocusReason);
    f.choose(2, u"高"_s);
    QCOMPARE(f.stored.last().reasoning, u"高"_s);
    QCOMPARE(f.panels.optionValues().at(2)->text(), u"高"_s);
    QCOMPARE(QApplication::focusWidget(), f.panels.optionValues().at(2));
}

// Supplies main() with the application object that widgets need. The .moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestComposerPanels)
#include "test_composer_panels.moc"
