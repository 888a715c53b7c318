/*
 * Builds the recurring pieces of the action forms from plain widgets and box layouts: buttons with
 * a glyph, titled sections, field pairs and groups of switches. section(), pair() and
 * toggleGroup() return a widget without a parent, which the caller must place in a layout or
 * otherwise own. Widgets passed in become children of the new one, so they must not be deleted
 * separately.
 */
#include "actions/ActionForm.h"

#include "actions/ActionNoninteractive.h"
#include "actions/ActionSwitch.h"
#include "ui/ActionIconView.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ActionForm {

VeltoButton *contentButton(const Content &content, QSize size, std::function<void()> action)
{
    VeltoButton *button = VeltoUI::button(QString(), QString(), std::move(action));
    button->setFixedSize(size);
    // The button itself is created with empty text, as the visible text is a separate label, so
    // assistive tools need the name set here.
    button->setAccessibleName(content.label);

    auto *wrapper = new ActionNoninteractive;
    auto *row = new QHBoxLayout(wrapper);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(content.spacing);
    auto *glyph = ActionIconView::glyph(content.glyph, content.glyphSize, content.glyphColor);
    glyph->setObjectName(content.glyph);
    // Layouts work in whole pixels: a glyph size of 13.5 gets a 14 by 14 box, while the glyph is
    // still made with 13.5.
    glyph->setFixedSize(qRound(content.glyphSize), qRound(content.glyphSize));
    auto *label = new VeltoLabel(content.label);
    label->setFont(content.labelFont);
    label->setColor(content.labelColor);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (content.glyphFirst) {
        row->addWidget(glyph, 0, Qt::AlignVCenter);
        row->addWidget(label, 1, Qt::AlignVCenter);
    } else {
        row->addWidget(label, 1, Qt::AlignVCenter);
        row->addWidget(glyph, 0, Qt::AlignVCenter);
    }

    auto *centre = new QHBoxLayout(button);
    centre->setContentsMargins(0, 0, 0, 0);
    // Centring keeps the wrapper at its preferred size instead of stretching it, so glyph and
    // label stay together in the middle.
    centre->addWidget(wrapper, 0, Qt::AlignCenter);
    return button;
}

QWidget *section(const QString &title, const QList<QWidget *> &items, int gap)
{
    auto *view = new QWidget;
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(gap);

    auto *header = new QWidget;
    header->setFixedHeight(24);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(8);
    auto *label = new VeltoLabel(title);
    label->setFont(VeltoUI::font(16, QFont::DemiBold));
    label->setColor(VeltoUI::ink());
    headerRow->addWidget(label, 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    column->addWidget(header);

    for (QWidget *item : items)
        column->addWidget(item);
    return view;
}

QWidget *pair(QWidget *first, QWidget *second, int spacing)
{
    auto *view = new QWidget;
    auto *row = new QHBoxLayout(view);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    // Equal shares whatever the fields' own minimum widths.
    for (QWidget *field : {first, second}) {
        // Ignored takes the size hint out of the calculation and leaves the equal stretch to
        // decide: a row 410 wide with spacing 10 gives each field 200. The vertical policy is
        // kept.
        field->setSizePolicy(QSizePolicy::Ignored, field->sizePolicy().verticalPolicy());
        row->addWidget(field, 1, Qt::AlignVCenter);
    }
    return view;
}

QWidget *toggleGroup(const QList<Toggle> &toggles)
{
    auto *card = new QWidget;
    VeltoUI::style(card, VeltoUI::surface(), 12, VeltoUI::line());
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A lone switch gets a row of 38, while three rows add up to 132, as the column has no
    // spacing.
    const int rowHeight = toggles.size() == 1 ? 38 : 44;
    for (const Toggle &toggle : toggles) {
        auto *row = new QWidget;
        row->setFixedHeight(rowHeight);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12, 0, 12, 0);
        line->setSpacing(8);
        auto *title = new VeltoLabel(toggle.title);
        title->setFont(VeltoUI::font(13));
        title->setColor(VeltoUI::ink());
        // Lets a long title shrink below its text width rather than force the card wider; its
        // stretch keeps the switch at the right edge.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        line->addWidget(title, 1, Qt::AlignVCenter);
        line->addWidget(new ActionSwitch(toggle.on, toggle.title, toggle.change), 0, Qt::AlignVCenter);
        column->addWidget(row);
    }
    return card;
}

} // namespace ActionForm
