#include "app/MainWindow.h"

#include "actions/ActionWorkspace.h"
#include "app/BrandButton.h"
#include "app/Sidebar.h"
#include "app/WindowButton.h"
#include "app/WindowContentView.h"
#include "app/WindowEdgeResizer.h"
#include "app/WindowPlacement.h"
#include "app/WorkspaceCorners.h"
#include "chat/ChatPreview.h"
#include "chat/workspace/ChatWorkspace.h"
#include "store/FreeMemory.h"
#include "ui/ApplicationTheme.h"
#include "ui/ArtworkIconEngine.h"
#include "ui/FontPages.h"
#include "ui/VeltoUI.h"

#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QStackedLayout>
#include <QTimer>
#include <QWindow>

using namespace Qt::StringLiterals;

const QString MainWindow::compactSidebarKey = u"compactSidebar"_s;

namespace {

// QSettings cannot be copied; returning the temporary directly constructs it in the caller. A
// changed value is written out at the latest when that temporary is destroyed.
QSettings preferences() { return QSettings(u"Velto"_s, u"Velto"_s); }

// Puts the widget after every other widget of the window that takes Tab focus. setTabOrder()
// ignores a move to where the widget already stands around the ring, and the ring passes through
// the window itself: so the widget first goes behind another focusable widget.
void moveToEndOfTabOrder(QWidget *window, QWidget *widget)
{
    const auto takesTab = [&](QWidget *w) { return w != widget && (w->focusPolicy() & Qt::TabFocus); };
    QWidget *last = window->previousInFocusChain();
    while (last != window && !takesTab(last))
        last = last->previousInFocusChain();
    QWidget *first = window->nextInFocusChain();
    while (first != window && !takesTab(first))
        first = first->nextInFocusChain();
    if (last == window || first == last)
        return;
    QWidget::setTabOrder(first, widget);
    QWidget::setTabOrder(last, widget);
}

} // namespace

MainWindow::MainWindow(std::shared_ptr<VeltoStore> store, bool preview)
    : QMainWindow(nullptr, Qt::Window | Qt::FramelessWindowHint), m_preview(preview)
{
    m_root = new WindowContentView(this);
    m_chat = new ChatWorkspace(store);
    m_actions = new ActionWorkspace(store);

    setWindowTitle(u"Velto"_s);
    if (auto bird = BrandButton::picture(u"bird"_s))
        setWindowIcon(QIcon(new ArtworkIconEngine(std::move(bird))));
    setMinimumSize(minimumContentSize);
    resize(initialSize);
    setCentralWidget(m_root);
    new WindowEdgeResizer(this);

    VeltoUI::style(m_root, VeltoUI::paper(), 0);
    QWidget *workspace = m_root->workspace();
    VeltoUI::style(workspace, VeltoUI::surface(), WorkspaceCorners::radius, VeltoUI::line());
    m_screens = new QStackedLayout(workspace);
    m_screens->setContentsMargins(0, 0, 0, 0);
    m_screens->addWidget(m_chat);
    m_screens->addWidget(m_actions);
    new WorkspaceCorners(workspace);
    keepWindowButtonsLast();

    Sidebar *sidebar = m_root->sidebar();
    sidebar->setPreview(m_preview);
    const QPointer<MainWindow> self(this);
    sidebar->setHandlers({
        [self](WorkspaceSection section) {
            if (MainWindow *window = self.data())
                window->select(section);
        },
        [self](bool collapsed) {
            if (MainWindow *window = self.data())
                window->setSidebarCollapsed(collapsed);
        },
        [self] {
            if (MainWindow *window = self.data())
                window->expand();
        },
    });

    if (!m_preview)
        m_collapsed = preferences().value(compactSidebarKey, false).toBool();
    m_root->setSidebarWidth(m_collapsed ? collapsedSidebarWidth : expandedSidebarWidth);

    applyColors();
    connect(Appearance::instance(), &Appearance::changed, this, &MainWindow::applyColors);

    placeOnBuiltInScreen();
    select(WorkspaceSection::conversations);
}

MainWindow::~MainWindow()
{
    // An open image preview gives the window its buttons back when it goes: it goes first, while
    // the window is still whole.
    for (ChatPreview *preview : findChildren<ChatPreview *>())
        delete preview;
}

QString MainWindow::accountName(bool preview) { return Sidebar::accountName(preview); }

void MainWindow::select(WorkspaceSection section)
{
    m_section = section;
    QWidget *screen = section == WorkspaceSection::actions ? static_cast<QWidget *>(m_actions) : m_chat;
    QWidget *outgoing = m_screens->currentWidget();
    if (outgoing != screen) {
        m_screens->setCurrentWidget(screen);
        // A screen makes some of its views when it first shows; they join the Tab order at its end.
        keepWindowButtonsLast();
        if (outgoing == m_chat)
            m_chat->leftWindow();
        else if (outgoing == m_actions)
            m_actions->leftWindow();
    }
    renderNavigation();
}

void MainWindow::keepWindowButtonsLast()
{
    // The title buttons come after the screens in the Tab order, so the window's first focus stays
    // in the screen.
    for (const auto kind : {WindowButton::Close, WindowButton::Minimize, WindowButton::Zoom})
        moveToEndOfTabOrder(this, m_root->windowButton(kind));
}

void MainWindow::setSidebarCollapsed(bool collapsed)
{
    m_collapsed = collapsed;
    m_root->setSidebarWidth(collapsed ? collapsedSidebarWidth : expandedSidebarWidth);
    if (!m_preview)
        preferences().setValue(compactSidebarKey, collapsed);
    renderNavigation();
}

void MainWindow::expand()
{
    // The brand mark reports clicks in both sidebar states, so a click while expanded must end
    // here without saving or redrawing anything.
    if (m_collapsed)
        setSidebarCollapsed(false);
}

void MainWindow::renderNavigation() { m_root->sidebar()->render(m_collapsed, m_section); }

int MainWindow::menuBarHeight() const
{
    QMenuBar *bar = m_menuBar.data();
    // isHidden() is false for a bar whose window is merely not shown yet, so its height counts
    // before the first show; isVisible() would give 0 then.
    return bar && !bar->isHidden() ? bar->sizeHint().height() : 0;
}

void MainWindow::placeOnBuiltInScreen()
{
    QScreen *screen = WindowPlacement::builtInScreen();
    if (!screen)
        return;
    // The frame is worked out from the current size, so callers must resize first. Without a
    // built-in screen the window keeps its size and position.
    setGeometry(WindowPlacement::frame(size(), screen->availableGeometry(), minimumSize()));
}

void MainWindow::showWindow()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    // A window that appears now comes up in front; one already shown is brought there.
    if (isVisible())
        raise();
    else
        show();
    activateWindow();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_firstFrameWatched && windowHandle()) {
        m_firstFrameWatched = true;
        windowHandle()->installEventFilter(this);
    }
}

void MainWindow::releaseStartupMemory()
{
    FontPages::release();
    FreeMemory::release();
}

void MainWindow::attachMenuBar(QMenuBar *menuBar)
{
    m_menuBar = menuBar;
    // QMainWindow takes ownership of the bar here; m_menuBar is only a guarded reference to it.
    setMenuBar(menuBar);
    menuBar->installEventFilter(this);
    applyColors();
    // The bar comes on top of the content sizes: the root keeps 1320 x 848 and at least 960 x 640.
    const int bar = menuBarHeight();
    // With a bar 24 high the minimum becomes 960 x 664 and the size 1320 x 872. Both start from
    // the constants, so the bar's height is never added twice, but a size set earlier is lost.
    setMinimumSize(minimumContentSize.grownBy(QMargins(0, 0, 0, bar)));
    resize(initialSize.grownBy(QMargins(0, 0, 0, bar)));
    placeOnBuiltInScreen();
    // Window-wide shortcuts, so the commands work while the bar is hidden too.
    for (QAction *menuAction : menuBar->actions()) {
        if (QMenu *menu = menuAction->menu()) {
            // This looks one level deep and only at actions present now: commands in submenus, or
            // added or given a shortcut later, are not registered on the window.
            for (QAction *item : menu->actions()) {
                if (!item->isSeparator() && !item->shortcut().isEmpty())
                    addAction(item);
            }
        }
    }
}

QList<QWidget *> MainWindow::windowButtons() const
{
    return {m_root->windowButton(WindowButton::Close), m_root->windowButton(WindowButton::Minimize),
            m_root->windowButton(WindowButton::Zoom)};
}

void MainWindow::setWindowButtonsHidden(bool hidden) { m_root->setWindowButtonsHidden(hidden); }

bool MainWindow::windowButtonsHidden() const { return m_root->windowButtonsHidden(); }

void MainWindow::applyColors()
{
    // Qt's own widgets in the window (the menu bar, text fields, scroll areas) take the kit's colours.
    setPalette(ApplicationTheme::palette(Appearance::of(this)));
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == windowHandle() && type == QEvent::Expose && windowHandle()->isExposed()) {
        // The first frame is painted while the expose is handled; once the start has settled, what
        // it no longer needs is given back.
        windowHandle()->removeEventFilter(this);
        QTimer::singleShot(startupSettleMs, this, &MainWindow::releaseStartupMemory);
    }
    if (watched == m_menuBar && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)) {
        // The bar's empty area moves the window like the sidebar's top band.
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && !m_menuBar->actionAt(mouse->position().toPoint())) {
            if (type == QEvent::MouseButtonDblClick)
                WindowButton::toggleZoom(this);
            else if (windowHandle())
                windowHandle()->startSystemMove();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The menu's quit closes the windows first and stops when one stays open; a quit from a signal
    // exits without closing them, so it never asks.
    if (m_discardConfirmed || !m_actions->hasUnsavedChanges()) {
        m_discardConfirmed = false;
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    QPointer<MainWindow> self(this);
    m_actions->confirmDiscardingChanges([self] {
        if (MainWindow *window = self.data()) {
            window->m_discardConfirmed = true;
            window->close();
        }
    });
}
