#include "actions/ActionLayout.h"

#include "actions/ActionFlippedView.h"
#include "ui/VeltoLabel.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ActionLayout {

QScrollArea *scroll(QWidget *content, const QMargins &insets, std::optional<int> maxWidth)
{
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    // Not a Tab stop: it draws no focus ring, and the controls inside it take the focus.
    area->setFocusPolicy(Qt::ClickFocus);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidgetResizable(true);
    area->viewport()->setAutoFillBackground(false);
    area->setAutoFillBackground(false);

    auto *document = new ActionFlippedView;
    // As wide as the visible area whatever the content's minimum: the form scrolls vertically only.
    document->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(document);
    row->setContentsMargins(insets);
    row->setSpacing(0);
    if (maxWidth)
        content->setMaximumWidth(*maxWidth);
    content->setSizePolicy(QSizePolicy::Expanding, content->sizePolicy().verticalPolicy());
    // No horizontal alignment: the content takes the row's width up to its maximum and is centred
    // in it; at the top, as tall as it needs.
    row->addWidget(content, 1, Qt::AlignTop);

    area->setWidget(document);
    document->setAutoFillBackground(false); // setWidget() turns it on
    return area;
}

QWidget *fieldLabel(const QString &text, QWidget *field)
{
    auto *stack = new QWidget;
    auto *column = new QVBoxLayout(stack);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    auto *label = new VeltoLabel(text);
    label->setFont(VeltoUI::font(12, QFont::Medium));
    label->setColor(VeltoUI::muted());
    label->setFixedHeight(17);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(label);
    column->addWidget(field);
    return stack;
}

} // namespace ActionLayout
