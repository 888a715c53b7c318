#pragma once

#include "ui/VeltoUI.h"

#include <QSize>
#include <QString>
#include <functional>

class QWidget;
class VeltoButton;

// Small pieces the panes of the actions screen share.
namespace ActionWorkspaceKit {

// A kit button with an empty title showing only the glyph's image at `size` in the muted colour,
// unscaled, in a fixed frame; `title` is its tooltip and accessibility label.
VeltoButton *glyphButton(const QString &glyph, qreal size, const QSize &frame, const QString &title,
                         std::function<void()> action);

// A hairline between panes: one device pixel in the line colour, horizontal or vertical.
QWidget *hairline(Qt::Orientation orientation);

// A tooltip that shows `text` as it stands, also when it looks like markup.
QString plainToolTip(const QString &text);

// Hides a view that is being replaced. When the focus is inside it, the focus is dropped first:
// Qt would pass it on along the focus chain, into the next rows or tabs that are about to go too,
// scrolling the list after it on the way.
void retire(QWidget *view);

// A fill that shows nothing.
VeltoUI::Color clear();

// Runs a command when it is set.
template <typename Fn, typename... Args> void call(const Fn &command, Args &&...args)
{
    if (command)
        command(std::forward<Args>(args)...);
}

} // namespace ActionWorkspaceKit
