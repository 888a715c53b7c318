#pragma once

#include "app/WorkspaceSection.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

class BrandButton;
class VeltoButton;
class VeltoLabel;

// The main window's sidebar: the collapse button, the brand mark, the five navigation rows and the
// local account. Transparent (the window's fill shows through); a press in its top band moves the
// window. render() rebuilds every element for a state; the elements report through the handlers.
class Sidebar : public QWidget
{
    Q_OBJECT

public:
    // Presses above this line move the window; a double click there zooms it.
    static constexpr int dragBandHeight = 44;

    struct Handlers
    {
        std::function<void(WorkspaceSection)> select;
        std::function<void(bool)> setCollapsed;
        std::function<void()> expand;
    };

    explicit Sidebar(QWidget *parent = nullptr);

    void setHandlers(Handlers handlers) { m_handlers = std::move(handlers); }
    // In preview the account is a sample person.
    void setPreview(bool preview) { m_preview = preview; }
    bool preview() const { return m_preview; }

    // Replaces every element by new ones for the state. The old ones are released later, since one
    // of them may be running the handler that got here.
    void render(bool collapsed, WorkspaceSection section);

    // The account menu: one checked item with the account's name, above the avatar.
    void showAccountMenu();

    // The account shown: "本机用户", or a sample person in preview.
    static QString accountName(bool preview);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void layoutElements();
    void selectRequested(WorkspaceSection section);
    void collapseRequested();
    void expandRequested();

    Handlers m_handlers;
    bool m_preview = false;
    bool m_collapsed = false;

    struct Elements
    {
        QPointer<VeltoButton> collapse;
        QPointer<BrandButton> brand;
        std::array<QPointer<VeltoButton>, 5> rows;
        QPointer<QWidget> avatar;
        QPointer<VeltoLabel> name;
        QPointer<VeltoButton> account;
    } m_elements;
};
