#include "app/Sidebar.h"

#include "app/BrandButton.h"
#include "app/WindowButton.h"
#include "ui/GlyphView.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"
#include "ui/VeltoUI.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMenu>
#include <QMouseEvent>
#include <QWindow>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct NavigationRow
{
    QString title;
    QString glyph;
    // Empty for an entry that has no screen; render() then disables the row and adds a note to its
    // tooltip.
    std::optional<WorkspaceSection> section;
};

// The order here is the order on screen, and each index is also the row's place in
// m_elements.rows.
const std::array<NavigationRow, 5> &navigationRows()
{
    static const std::array<NavigationRow, 5> rows = {{
        {u"会话"_s, u"bubble.left.and.bubble.right"_s, WorkspaceSection::conversations},
        {u"收藏"_s, u"bookmark"_s, std::nullopt},
        {u"AI 指令"_s, u"wand.and.stars"_s, WorkspaceSection::actions},
        {u"AI 模型"_s, u"shippingbox"_s, std::nullopt},
        {u"设置"_s, u"gearshape"_s, std::nullopt},
    }};
    return rows;
}

const QString previewAccount = u"Mira Lin"_s;

VeltoLabel *label(const QString &text, const QFont &font, const VeltoUI::Color &color, QWidget *parent)
{
    auto *label = new VeltoLabel(text, parent);
    label->setFont(font);
    label->setColor(color);
    // The labels lie on top of buttons, so they let the mouse through; otherwise a click on a
    // row's title would not reach the row.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

Sidebar::Sidebar(QWidget *parent) : QWidget(parent) {}

QString Sidebar::accountName(bool preview) { return preview ? previewAccount : u"本机用户"_s; }

void Sidebar::render(bool collapsed, WorkspaceSection section)
{
    // The keyboard focus on an element goes to its replacement; the collapse button, which goes
    // away, hands it to the brand mark that expands again. Taken before the old elements hide,
    // which would pass it on down the window.
    std::optional<QString> focusedName; // empty for the brand mark and the collapse button
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focusedName = focus == m_elements.brand || focus == m_elements.collapse ? QString() : focus->accessibleName();
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
    m_elements = {};
    m_collapsed = collapsed;
    const QPointer<Sidebar> self(this);

    if (!collapsed) {
        VeltoButton *collapse = VeltoUI::button(QString(), u"sidebar.left"_s, [self] {
            if (Sidebar *sidebar = self.data())
                sidebar->collapseRequested();
        });
        collapse->setParent(this);
        collapse->setToolTip(u"收起侧栏"_s);
        collapse->setAccessibleName(u"收起侧栏"_s);
        m_elements.collapse = collapse;
    }

    auto *brand = new BrandButton(this);
    brand->setCollapsed(collapsed);
    brand->updateImage();
    connect(brand, &QAbstractButton::clicked, this, [self] {
        if (Sidebar *sidebar = self.data())
            sidebar->expandRequested();
    });
    m_elements.brand = brand;

    const auto &rows = navigationRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const NavigationRow &row = rows[i];
        const bool selected = row.section && *row.section == section;
        const std::optional<WorkspaceSection> target = row.section;
        VeltoButton *button = VeltoUI::button(QString(), QString(), [self, target] {
            if (Sidebar *sidebar = self.data(); sidebar && target)
                sidebar->selectRequested(*target);
        });
        button->setParent(this);
        button->setAccessibleName(row.title);
        button->setToolTip(row.section ? row.title : row.title + u"（尚未开放）"_s);
        button->setEnabled(row.section.has_value());
        if (selected)
            VeltoUI::style(button, VeltoUI::tint(), 12);

        const VeltoUI::Color &color = selected ? VeltoUI::accent() : VeltoUI::muted();
        auto *glyph = new GlyphView(17, button);
        glyph->setIcon(VeltoUI::icon(row.glyph, 17, color));
        glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        glyph->setObjectName(u"glyph"_s);
        if (!collapsed) {
            VeltoLabel *title =
                label(row.title, VeltoUI::font(14, selected ? QFont::Medium : QFont::Normal), color, button);
            title->setObjectName(u"title"_s);
        }
        m_elements.rows[i] = button;
    }

    auto *avatar = new QWidget(this);
    VeltoUI::style(avatar, VeltoUI::nectar(), 15.5);
    QFont letterFont = VeltoUI::registerFont(u"InstrumentSans"_s)
                           ? QFont(u"Instrument Sans"_s)
                           : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    letterFont.setPixelSize(14);
    letterFont.setWeight(QFont::Medium);
    VeltoLabel *letter = label(m_preview ? previewAccount.left(1) : u"V"_s, letterFont,
                               QColor::fromRgbF(0.19f, 0.15f, 0.36f), avatar);
    letter->setAlignment(Qt::AlignCenter);
    letter->setGeometry(0, 0, 31, 31);
    m_elements.avatar = avatar;

    if (!collapsed) {
        m_elements.name = label(accountName(m_preview), VeltoUI::font(13), VeltoUI::ink(), this);
        VeltoButton *account = VeltoUI::button(QString(), u"chevron.up.chevron.down"_s, [self] {
            if (Sidebar *sidebar = self.data())
                sidebar->showAccountMenu();
        });
        account->setParent(this);
        account->setToolTip(u"本机账户"_s);
        account->setAccessibleName(u"本机账户"_s);
        m_elements.account = account;
    }

    layoutElements();
    for (QWidget *element : {static_cast<QWidget *>(m_elements.collapse), static_cast<QWidget *>(m_elements.brand),
                             m_elements.avatar.data(), static_cast<QWidget *>(m_elements.name),
                             static_cast<QWidget *>(m_elements.account)}) {
        if (element)
            element->show();
    }
    for (const auto &row : m_elements.rows)
        row->show();

    if (!focusedName)
        return;
    QWidget *successor = m_elements.brand;
    for (VeltoButton *button : findChildren<VeltoButton *>(Qt::FindDirectChildrenOnly)) {
        if (!focusedName->isEmpty() && !button->isHidden() && button->isEnabled()
            && button->accessibleName() == *focusedName)
            successor = button;
    }
    successor->setFocus(Qt::TabFocusReason);
}

void Sidebar::selectRequested(WorkspaceSection section)
{
    if (m_handlers.select)
        m_handlers.select(section);
}

void Sidebar::collapseRequested()
{
    if (m_handlers.setCollapsed)
        m_handlers.setCollapsed(true);
}

void Sidebar::expandRequested()
{
    if (m_handlers.expand)
        m_handlers.expand();
}

// Places whatever m_elements holds, skipping null entries, so it also works before the first
// render(). Horizontal positions follow the current width, while row heights and insets follow
// m_collapsed.
void Sidebar::layoutElements()
{
    const int w = width();
    const int h = height();

    if (VeltoButton *collapse = m_elements.collapse.data())
        collapse->setGeometry(w - 18 - 26, 10, 26, 26);
    if (BrandButton *brand = m_elements.brand.data())
        brand->setGeometry(m_collapsed ? 14 : 18, 47, m_collapsed ? 36 : 113, 60);

    const int rowHeight = m_collapsed ? 52 : 39;
    const int inset = m_collapsed ? 6 : 12;
    // Rows start below the brand mark, which ends at 47 + 60 = 107. Expanded tops are 118, 162,
    // 206, 250 and 294 (39 + 5 apart); collapsed ones are 118, 175, 232, 289 and 346 (52 + 5
    // apart).
    int top = 118;
    for (const auto &rowPointer : m_elements.rows) {
        VeltoButton *row = rowPointer.data();
        if (!row)
            continue;
        // The floor at 0 covers a sidebar narrower than its two insets. At width 190 a row is 166
        // wide, and at 64 it is 52.
        const int rowWidth = std::max(w - 2 * inset, 0);
        row->setGeometry(inset, top, rowWidth, rowHeight);
        if (auto *glyph = row->findChild<GlyphView *>(u"glyph"_s, Qt::FindDirectChildrenOnly))
            // The 17-point glyph centred in an 18-point column.
            glyph->setGeometry((m_collapsed ? (rowWidth - 18) / 2 : 13), (rowHeight - 17) / 2, 17, 17);
        if (auto *title = row->findChild<VeltoLabel *>(u"title"_s, Qt::FindDirectChildrenOnly)) {
            // Left margin, glyph column and gap put the title at 42; in a 166-wide row it gets 166
            // - 42 - 8 = 116.
            const int x = 13 + 18 + 11;
            title->setGeometry(x, 0, std::max(rowWidth - x - 8, 0), rowHeight);
        }
        top += rowHeight + 5;
    }

    const int avatarSide = 31;
    const int avatarX = m_collapsed ? (w - avatarSide) / 2 : 17;
    // The avatar is tied to the bottom edge: at height 848 its top is 789 and its centre 804, and
    // the name and account button are centred on that line.
    const int avatarY = h - 28 - avatarSide;
    if (QWidget *avatar = m_elements.avatar.data())
        avatar->setGeometry(avatarX, avatarY, avatarSide, avatarSide);
    const int avatarCentre = avatarY + avatarSide / 2;
    VeltoButton *account = m_elements.account.data();
    if (account)
        account->setGeometry(w - 15 - 18, avatarCentre - 12, 18, 24);
    if (VeltoLabel *name = m_elements.name.data()) {
        const int x = avatarX + avatarSide + 9;
        // The name ends 4 before the account button. At width 190 the button starts at 157, so the
        // name runs from 57 to 153.
        const int right = account ? account->x() - 4 : w - 12;
        const int labelHeight = name->sizeHint().height();
        name->setGeometry(x, avatarCentre - labelHeight / 2, std::max(right - x, 0), labelHeight);
    }
}

void Sidebar::showAccountMenu()
{
    auto *menu = new QMenu(this);
    // popup() returns while the menu is still open, so the menu lives on the heap and deletes
    // itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Menus read a single ampersand as a shortcut mark, so it is doubled to appear as a plain
    // character.
    QAction *account = menu->addAction(QString(accountName(m_preview)).replace(u'&', u"&&"_s));
    account->setCheckable(true);
    account->setChecked(true);
    // The menu opens 62 above the bottom edge, 3 above the avatar's top.
    menu->popup(mapToGlobal(QPoint(18, height() - 62)));
}

void Sidebar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutElements();
}

void Sidebar::mousePressEvent(QMouseEvent *event)
{
    // Buttons take their own presses, so this sees just the free area of the band. The native
    // handle is null until the window has been created, hence the test.
    if (event->button() == Qt::LeftButton && event->position().y() < dragBandHeight) {
        if (QWindow *handle = window()->windowHandle())
            handle->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void Sidebar::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first press of a double click has already gone through mousePressEvent(), so a system
    // move may have been requested before this zooms.
    if (event->button() == Qt::LeftButton && event->position().y() < dragBandHeight) {
        WindowButton::toggleZoom(window());
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}
