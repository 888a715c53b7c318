/*
 * Builds the whole card once, in the constructor, by stacking the four rows that the make methods
 * return. Those methods create the widgets, copy the handlers into the buttons and keep in members
 * what the accessors give out. The action is read only while the card is built, and nothing here
 * refreshes the labels later.
 */
#include "actions/ActionImportCard.h"

#include "model/ActionDefinition.h"
#include "ui/ActionIconView.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"
#include "ui/VeltoUI.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int contentInset = 22;
// The rows get the card's width less the inset on both sides: 414 - 2 * 22 = 370.
constexpr int contentWidth = ActionImportCard::cardWidth - 2 * contentInset;

VeltoLabel *label(const QString &text, qreal size, QFont::Weight weight, const VeltoUI::Color &color)
{
    auto *view = new VeltoLabel(text);
    view->setFont(VeltoUI::font(size, weight));
    view->setColor(color);
    return view;
}

// A square button showing only a glyph, drawn at its own size.
VeltoButton *glyphButton(const QString &symbol, const QString &label, std::function<void()> action)
{
    // The kit button is built with the symbol first; the 15-point muted image below replaces its
    // icon only when one could be made, so otherwise the button stays as the kit built it.
    VeltoButton *button = VeltoUI::button(QString(), symbol, std::move(action));
    // The button has no title, so the tool tip and the accessible name are the only words that
    // explain it.
    button->setToolTip(label);
    button->setAccessibleName(label);
    const QIcon image = VeltoUI::vector(symbol, 15, VeltoUI::muted());
    if (!image.isNull()) {
        button->setIcon(image);
        button->setIconSize(QSize(15, 15));
    }
    button->setFixedSize(28, 28);
    return button;
}

VeltoButton *footerButton(const QString &title, int width, const VeltoUI::Color &fill, std::function<void()> action)
{
    VeltoButton *button = VeltoUI::button(title, QString(), std::move(action));
    button->setFixedSize(width, 32);
    button->setFont(VeltoUI::font(12, QFont::Medium));
    VeltoUI::style(button, fill, 12);
    return button;
}

// An empty widget whose expanding policy takes up spare width, which pushes what follows it in a
// row to the right.
QWidget *flexibleSpace()
{
    auto *space = new QWidget;
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return space;
}

// Installs the layout on `owner`, which then owns it. The margins are zeroed because a new layout
// starts with the style's default ones; makeFileRow() sets its side margins after this call.
QHBoxLayout *row(QWidget *owner, int spacing)
{
    auto *layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

ActionImportCard::ActionImportCard(const ActionDefinition &action, Handlers handlers, QWidget *parent)
    : ActionElevated(parent)
{
    VeltoUI::style(this, VeltoUI::surface(), 16, VeltoUI::line());
    elevate(18);

    auto *content = new QVBoxLayout(this);
    content->setContentsMargins(contentInset, contentInset, contentInset, contentInset);
    content->setSpacing(20);
    // Every row spans the content width, which makes the card 414 wide.
    QWidget *rows[] = {makeTitleRow(handlers.dismiss), makeFileRow(action, handlers.repick), makeSummary(action),
                       makeFooter(handlers.dismiss, handlers.confirm)};
    // addWidget() makes each row a child of the card, so the card deletes them.
    for (QWidget *view : rows) {
        view->setFixedWidth(contentWidth);
        if (view == rows[3])
            content->addSpacing(20); // 40 between the summary and the footer
        content->addWidget(view);
    }
    // Ties the card to the layout's size hint: 370 plus the two insets gives the 414 width, and
    // the height follows the rows, so a resize from outside does not last.
    content->setSizeConstraint(QLayout::SetFixedSize);
}

// The handler is copied into the button, not moved: makeFooter() needs the same `dismiss`
// afterwards.
QWidget *ActionImportCard::makeTitleRow(const std::function<void()> &dismiss)
{
    auto *titleRow = new QWidget;
    QHBoxLayout *layout = row(titleRow, 8);
    VeltoLabel *title = label(u"导入 AI 指令"_s, 18, QFont::DemiBold, VeltoUI::ink());
    m_close = glyphButton(u"xmark"_s, u"关闭"_s, dismiss);
    layout->addWidget(title, 0, Qt::AlignVCenter);
    layout->addWidget(flexibleSpace());
    layout->addWidget(m_close, 0, Qt::AlignVCenter);
    return titleRow;
}

QWidget *ActionImportCard::makeFileRow(const ActionDefinition &action, const std::function<void()> &repick)
{
    auto *fileRow = new QWidget;
    fileRow->setFixedHeight(64);
    VeltoUI::style(fileRow, VeltoUI::paper(), 12);
    QHBoxLayout *layout = row(fileRow, 10);
    // Replaces the zero margins from row(), leaving 370 - 2 * 12 = 346 for the glyph, the texts
    // and the button.
    layout->setContentsMargins(12, 0, 12, 0);

    GlyphView *glyph = ActionIconView::glyph(u"file-code"_s, 20, VeltoUI::muted());

    auto *info = new QWidget;
    auto *infoLayout = new QVBoxLayout(info);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    infoLayout->setSpacing(2);
    m_name = label(action.name, 14, QFont::Medium, VeltoUI::ink());
    m_version = label(u"指令配置文件 · v"_s + action.version, 12, QFont::Normal, VeltoUI::muted());
    infoLayout->addWidget(m_name);
    infoLayout->addWidget(m_version);
    info->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_repick = glyphButton(u"folder-open"_s, u"重新选择配置文件"_s, repick);

    layout->addWidget(glyph, 0, Qt::AlignVCenter);
    // The only stretch in this row, so the spare width goes to the name and version and not to the
    // space after them.
    layout->addWidget(info, 1, Qt::AlignVCenter);
    layout->addWidget(flexibleSpace(), 0);
    layout->addWidget(m_repick, 0, Qt::AlignVCenter);
    return fileRow;
}

QWidget *ActionImportCard::makeSummary(const ActionDefinition &action)
{
    m_summary = label(action.summary, 12, QFont::Normal, VeltoUI::muted());
    m_summary->setMaximumLines(3);
    // The card's width is fixed, so the wrapped height is known now.
    m_summary->setFixedWidth(contentWidth);
    // Counts lines with the font, line limit and width set above, so it must come after them. The
    // minimum of 1 keeps the row one line high when there is nothing to show. With a line height
    // of 14.5, three lines give 43.5, rounded up to 44 so that the last one is not cut.
    const qsizetype lines = std::max<qsizetype>(1, m_summary->displayedLines().size());
    m_summary->setFixedHeight(int(std::ceil(QFontMetricsF(m_summary->font()).height() * qreal(lines))));
    return m_summary;
}

QWidget *ActionImportCard::makeFooter(const std::function<void()> &dismiss, const std::function<void()> &confirm)
{
    auto *footer = new QWidget;
    QHBoxLayout *layout = row(footer, 8);
    m_cancel = footerButton(u"取消"_s, 46, VeltoUI::paper(), dismiss);
    m_confirm = footerButton(u"导入指令"_s, 78, VeltoUI::tint(), confirm);
    m_confirm->setContentTint(VeltoUI::accent());
    // The buttons and the two gaps take 46 + 78 + 2 * 8 = 140 of the 370, so this space gets 230
    // and holds them at the right.
    layout->addWidget(flexibleSpace(), 1);
    layout->addWidget(m_cancel, 0, Qt::AlignVCenter);
    layout->addWidget(m_confirm, 0, Qt::AlignVCenter);
    return footer;
}
