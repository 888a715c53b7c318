#pragma once

#include "app/Sidebar.h"
#include "app/WindowButton.h"

#include <QChildEvent>
#include <QWidget>
#include <array>

// The main window's root: the sidebar beside the rounded workspace panel, and the window's three
// title buttons drawn inside the sidebar's top band. The buttons stay above every other child,
// also above a backdrop laid over the whole root later, so they keep working under a modal card.
class WindowContentView : public QWidget
{
    Q_OBJECT

public:
    explicit WindowContentView(QWidget *parent = nullptr);

    // Transparent: the root's fill shows through.
    Sidebar *sidebar() const { return m_sidebar; }
    // The panel that hosts the current section's screen.
    QWidget *workspace() const { return m_workspace; }
    WindowButton *windowButton(WindowButton::Kind kind) const { return m_buttons.at(kind); }

    // Hides or shows the three title buttons (an overlay over the whole window hides them).
    void setWindowButtonsHidden(bool hidden);
    bool windowButtonsHidden() const { return m_buttonsHidden; }

    int sidebarWidth() const { return m_sidebarWidth; }
    // Changes the sidebar width and lays the view out again.
    void setSidebarWidth(int width);

    // Frames of the title buttons, the sidebar and the workspace.
    void layoutNow();

    // Title button geometry (root coordinates) for a sidebar of the given width.
    static QRect windowButtonFrame(int index, int sidebarWidth);

protected:
    void childEvent(QChildEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The keyboard focus ring of a title button, around its circle.
    void paintEvent(QPaintEvent *event) override;

private:
    void raiseButtons();

    // Before the sidebar: making the sidebar reports it as a child, which looks the buttons up.
    std::array<WindowButton *, 3> m_buttons{};
    Sidebar *m_sidebar;
    QWidget *m_workspace;
    int m_sidebarWidth = 190;
    bool m_buttonsHidden = false;
};
