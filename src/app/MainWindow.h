#pragma once

#include "app/WorkspaceSection.h"
#include "ui/WindowChrome.h"

#include <QMainWindow>
#include <QPointer>
#include <memory>

class ActionWorkspace;
class ChatWorkspace;
class QMenuBar;
class QStackedLayout;
class VeltoStore;
class WindowContentView;

// The application's only window: frameless, its root holding the sidebar beside the workspace
// panel that shows the current section's screen, with the window's own three title buttons in the
// sidebar's top band. The menu bar, once attached, sits above the root and adds its height to the
// window, so the root keeps the content sizes.
class MainWindow : public QMainWindow, public WindowChrome
{
    Q_OBJECT

public:
    static constexpr QSize initialSize{1320, 848};
    // How long after the first frame the start-up memory is released.
    static constexpr int startupSettleMs = 500;
    static constexpr QSize minimumContentSize{960, 640};
    static constexpr int expandedSidebarWidth = 190;
    static constexpr int collapsedSidebarWidth = 64;

    // Builds the window and both screens on the store (the actions screen makes its panes when it
    // first shows); `preview` is true exactly in gallery mode.
    MainWindow(std::shared_ptr<VeltoStore> store, bool preview);
    ~MainWindow() override;

    ChatWorkspace *chat() const { return m_chat; }
    ActionWorkspace *actions() const { return m_actions; }
    WindowContentView *root() const { return m_root; }
    bool collapsed() const { return m_collapsed; }
    bool preview() const { return m_preview; }
    WorkspaceSection section() const { return m_section; }

    // Shows that section's screen in the workspace panel and redraws the sidebar.
    void select(WorkspaceSection section);
    // Collapses or expands the sidebar, remembers the choice outside preview, redraws the sidebar.
    void setSidebarCollapsed(bool collapsed);
    // The brand mark's action: expands a collapsed sidebar.
    void expand();
    // Sizes and centres the window on the built-in display.
    void placeOnBuiltInScreen();
    // Shows the window, also when it was closed or minimised, and brings it to the front.
    void showWindow();
    // Makes the menu bar the window's own, above the content; its commands also work while it is
    // hidden. The window grows by the bar's height.
    void attachMenuBar(QMenuBar *menuBar);

    // Hides or shows the window's own close, minimise and zoom buttons (for overlays that cover
    // the whole window).
    QList<QWidget *> windowButtons() const override;
    void setWindowButtonsHidden(bool hidden) override;
    bool windowButtonsHidden() const override;

    // The account shown in the sidebar: "本机用户", or a sample person in preview.
    static QString accountName(bool preview);

    // The settings key of the remembered sidebar state.
    static const QString compactSidebarKey;

protected:
    // Closing the window quits: while an action editor holds unsaved changes it asks first.
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void renderNavigation();
    void keepWindowButtonsLast();
    void applyColors();
    int menuBarHeight() const;
    // Once the first frame is on screen: gives back what building and painting it no longer need.
    void releaseStartupMemory();

    ChatWorkspace *m_chat = nullptr;
    ActionWorkspace *m_actions = nullptr;
    WindowContentView *m_root = nullptr;
    bool m_collapsed = false;
    bool m_discardConfirmed = false; // the user chose to drop unsaved edits: the next close goes ahead
    bool m_firstFrameWatched = false;
    const bool m_preview;
    WorkspaceSection m_section = WorkspaceSection::conversations;

    QStackedLayout *m_screens = nullptr;
    QPointer<QMenuBar> m_menuBar;
};
