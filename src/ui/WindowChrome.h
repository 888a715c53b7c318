#pragma once

#include <QList>

class QWidget;

// A window with close, minimise and zoom buttons of its own, which a view covering the whole window
// hides while it is shown.
class WindowChrome
{
public:
    virtual ~WindowChrome() = default;

    // The window's own title buttons.
    virtual QList<QWidget *> windowButtons() const = 0;
    // Hides or shows all of them at once.
    virtual void setWindowButtonsHidden(bool hidden) = 0;
    virtual bool windowButtonsHidden() const = 0;
};
