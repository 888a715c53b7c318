#pragma once

#include "app/WorkspaceSection.h"
#include "ui/VeltoUI.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <memory>

class ActionWorkspace;
class BrandButton;
class ChatWorkspace;
class QLabel;
class QMenu;
class QMenuBar;
class QStackedLayout;
class VeltoButton;
class VeltoStore;
class WindowContentView;

// The application's only window: a frameless window whose root holds the sidebar (navigation,
// brand mark, account) beside the workspace panel that shows the current section's screen.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr QSize initialSize{1320, 848};
    static constexpr QSize minimumContentSize{960, 640};
    static constexpr int expandedSidebarWidth = 190;
    static constexpr int collapsedSidebarWidth = 64;
    // Sidebar presses above this line move the window.
    static constexpr int dragBandHeight = 44;

    // Builds the window and both screens on the store; `preview` is true exactly in gallery mode.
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
    // Makes the menu bar the window's own; its commands also work while it is hidden.
    void attachMenuBar(QMenuBar *menuBar);

    // The window's own close, minimise and zoom buttons, in that order. An overlay over the whole
    // window (the image preview) hides them while it is shown and gives back their hidden state.
    QList<QWidget *> windowButtons() const;

    // The account shown in the sidebar: "本机用户", or a sample person in preview.
    static QString accountName(bool preview);

    // The settings key of the remembered sidebar state.
    static const QString compactSidebarKey;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void renderNavigation();
    void layoutSidebar();
    void applyColors();
    void showLocalAccount();
    bool handleWindowEdges(QEvent *event);
    Qt::Edges edgesAt(QPoint windowPos) const;
    QLabel *tonedLabel(const QString &text, const QFont &font, const VeltoUI::Color &color, QWidget *parent);

    ChatWorkspace *m_chat = nullptr;
    ActionWorkspace *m_actions = nullptr;
    WindowContentView *m_root = nullptr;
    bool m_collapsed = false;
    const bool m_preview;
    WorkspaceSection m_section = WorkspaceSection::conversations;

    QStackedLayout *m_screens = nullptr;
    QPointer<QMenuBar> m_menuBar;
    bool m_edgeFilterInstalled = false;
    bool m_edgeCursor = false;

    struct Sidebar
    {
        QPointer<VeltoButton> collapse;
        QPointer<BrandButton> brand;
        std::array<QPointer<VeltoButton>, 5> rows;
        QPointer<QWidget> avatar;
        QPointer<QLabel> name;
        QPointer<VeltoButton> account;
        QList<QPair<QPointer<QLabel>, VeltoUI::Color>> labels;
    } m_sidebar;
};
