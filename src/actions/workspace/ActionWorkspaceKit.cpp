#include "actions/workspace/ActionWorkspaceKit.h"

#include "ui/PlainText.h"
#include "ui/VeltoButton.h"

#include <QApplication>
#include <QWidget>

namespace ActionWorkspaceKit {

VeltoButton *glyphButton(const QString &glyph, qreal size, const QSize &frame, const QString &title,
                         std::function<void()> action)
{
    VeltoButton *button = VeltoUI::button(QString(), QString(), std::move(action));
    const QIcon image = VeltoUI::vector(glyph, size, VeltoUI::muted());
    // The button is created without a glyph and gets its image here. If no image comes back it
    // stays blank, but keeps its size, tooltip and accessible name.
    if (!image.isNull()) {
        button->setIcon(image);
        button->setIconSize(QSize(qRound(size), qRound(size)));
    }
    button->setFixedSize(frame);
    button->setToolTip(plainToolTip(title));
    button->setAccessibleName(title);
    return button;
}

QWidget *hairline(Qt::Orientation orientation)
{
    auto *line = new QWidget;
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    VeltoUI::style(line, VeltoUI::line(), 0);
    return line;
}

QString plainToolTip(const QString &text)
{
    return PlainText::toolTip(text);
}

void retire(QWidget *view)
{
    if (QWidget *focus = QApplication::focusWidget(); focus && (focus == view || view->isAncestorOf(focus)))
        focus->clearFocus();
    view->hide();
}

VeltoUI::Color clear() { return VeltoUI::Color(QColor(Qt::transparent)); }

} // namespace ActionWorkspaceKit
