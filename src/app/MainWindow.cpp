#include "app/MainWindow.h"

#include "actions/ActionWorkspace.h"
#include "app/BrandButton.h"
#include "app/WindowContentView.h"
#include "app/WindowPlacement.h"
#include "app/WorkspaceCorners.h"
#include "chat/workspace/ChatWorkspace.h"
#include "ui/GlyphView.h"
#include "ui/ResourceBundle.h"
#include "ui/VeltoButton.h"

#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QStackedLayout>
#include <QWindow>
#include <optional>

using namespace Qt::StringLiterals;

const QString MainWindow::compactSidebarKey = u"compactSidebar"_s;

namespace {

struct NavigationRow
{
    QString title;
    QString glyph;
    std::optional<WorkspaceSection> section;
};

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

QSettings preferences() { return QSettings(u"Velto"_s, u"Velto"_s); }

// How far from the window's edge a press resizes the window.
constexpr int resizeMargin = 6;

const QString previewAccount = u"Mira Lin"_s;

} // namespace

MainWindow::MainWindow(std::shared_ptr<VeltoStore> store, bool preview)
    : QMainWindow(nullptr, Qt::Window | Qt::FramelessWindowHint), m_preview(preview)
{
    m_root = new WindowContentView(this);
    m_chat = new ChatWorkspace(store);
    m_actions = new ActionWorkspace(store);

    setWindowTitle(u"Velto"_s);
    const QString bird = ResourceBundle::file(u"bird"_s, u"svg"_s);
    if (!bird.isEmpty())
        setWindowIcon(QIcon(bird));
    setMinimumSize(minimumContentSize);
    resize(initialSize);
    setCentralWidget(m_root);

    VeltoUI::style(m_root, VeltoUI::paper(), 0);
    QWidget *workspace = m_root->workspace();
    VeltoUI::style(workspace, VeltoUI::surface(), WorkspaceCorners::radius, VeltoUI::line());
    m_screens = new QStackedLayout(workspace);
    m_screens->setContentsMargins(0, 0, 0, 0);
    m_screens->addWidget(m_chat);
    m_screens->addWidget(m_actions);
    new WorkspaceCorners(workspace);

    QWidget *sidebar = m_root->sidebar();
    sidebar->installEventFilter(this);

    if (!m_preview)
        m_collapsed = preferences().value(compactSidebarKey, false).toBool();
    m_root->setSidebarWidth(m_collapsed ? collapsedSidebarWidth : expandedSidebarWidth);

    connect(Appearance::instance(), &Appearance::changed, this, &MainWindow::applyColors);

    placeOnBuiltInScreen();
    select(WorkspaceSection::conversations);
}

MainWindow::~MainWindow() = default;

QString MainWindow::accountName(bool preview) { return preview ? previewAccount : u"本机用户"_s; }

QList<QWidget *> MainWindow::windowButtons() const
{
    return {m_root->windowButton(WindowButton::Close), m_root->windowButton(WindowButton::Minimize),
            m_root->windowButton(WindowButton::Zoom)};
}

void MainWindow::select(WorkspaceSection section)
{
    m_section = section;
    QWidget *screen = section == WorkspaceSection::actions ? static_cast<QWidget *>(m_actions) : m_chat;
    QWidget *outgoing = m_screens->currentWidget();
    if (outgoing != screen) {
        m_screens->setCurrentWidget(screen);
        if (outgoing == m_chat)
            m_chat->leftWindow();
        else if (outgoing == m_actions)
            m_actions->leftWindow();
    }
    renderNavigation();
}

void MainWindow::setSidebarCollapsed(bool collapsed)
{
    m_collapsed = collapsed;
    m_root->setSidebarWidth(collapsed ? collapsedSidebarWidth : expandedSidebarWidth);
    if (!m_preview)
        preferences().setValue(compactSidebarKey, collapsed);
    renderNavigation();
}

void MainWindow::expand()
{
    if (m_collapsed)
        setSidebarCollapsed(false);
}

void MainWindow::placeOnBuiltInScreen()
{
    QScreen *screen = WindowPlacement::builtInScreen();
    if (!screen)
        return;
    setGeometry(WindowPlacement::frame(size(), screen->availableGeometry(), minimumSize()));
}

void MainWindow::showWindow()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    // A window that appears now comes up in front; one already shown is brought there.
    if (isVisible())
        raise();
    else
        show();
    activateWindow();
}

void MainWindow::attachMenuBar(QMenuBar *menuBar)
{
    m_menuBar = menuBar;
    setMenuBar(menuBar);
    menuBar->installEventFilter(this);
    applyColors();
    // Window-wide shortcuts, so the commands work while the bar is hidden too.
    for (QAction *menuAction : menuBar->actions()) {
        if (QMenu *menu = menuAction->menu()) {
            for (QAction *item : menu->actions()) {
                if (!item->isSeparator())
                    addAction(item);
            }
        }
    }
}

QLabel *MainWindow::tonedLabel(const QString &text, const QFont &font, const VeltoUI::Color &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Inside a button a label would otherwise take the button's text role.
    label->setForegroundRole(QPalette::WindowText);
    m_sidebar.labels.append({label, color});
    return label;
}

void MainWindow::applyColors()
{
    if (QMenuBar *bar = m_menuBar.data()) {
        QPalette palette = bar->palette();
        palette.setColor(QPalette::Window, VeltoUI::paper().resolve(bar));
        palette.setColor(QPalette::Button, VeltoUI::paper().resolve(bar));
        palette.setColor(QPalette::WindowText, VeltoUI::ink().resolve(bar));
        palette.setColor(QPalette::ButtonText, VeltoUI::ink().resolve(bar));
        bar->setPalette(palette);
    }
    for (const auto &[label, color] : std::as_const(m_sidebar.labels)) {
        if (!label)
            continue;
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color.resolve(label));
        label->setPalette(palette);
    }
}

void MainWindow::renderNavigation()
{
    QWidget *sidebar = m_root->sidebar();
    // The old elements may be running the handler that got here: release them later.
    for (QWidget *child : sidebar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
    m_sidebar = {};
    const QPointer<MainWindow> self(this);

    if (!m_collapsed) {
        VeltoButton *collapse = VeltoUI::button(QString(), u"sidebar.left"_s, [self] {
            if (self)
                self->setSidebarCollapsed(true);
        });
        collapse->setParent(sidebar);
        collapse->setToolTip(u"收起侧栏"_s);
        collapse->setAccessibleName(u"收起侧栏"_s);
        m_sidebar.collapse = collapse;
    }

    auto *brand = new BrandButton(sidebar);
    brand->setCollapsed(m_collapsed);
    brand->updateImage();
    connect(brand, &QAbstractButton::clicked, this, &MainWindow::expand);
    m_sidebar.brand = brand;

    const auto &rows = navigationRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const NavigationRow &row = rows[i];
        const bool selected = row.section && *row.section == m_section;
        const std::optional<WorkspaceSection> target = row.section;
        VeltoButton *button = VeltoUI::button(QString(), QString(), [self, target] {
            if (self && target)
                self->select(*target);
        });
        button->setParent(sidebar);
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
        if (!m_collapsed) {
            QLabel *title = tonedLabel(row.title, VeltoUI::font(14, selected ? QFont::Medium : QFont::Normal), color,
                                       button);
            title->setObjectName(u"title"_s);
        }
        m_sidebar.rows[i] = button;
    }

    auto *avatar = new QWidget(sidebar);
    VeltoUI::style(avatar, VeltoUI::nectar(), 15.5);
    QFont letterFont = VeltoUI::registerFont(u"InstrumentSans"_s)
                           ? QFont(u"Instrument Sans"_s)
                           : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    letterFont.setPixelSize(14);
    letterFont.setWeight(QFont::Medium);
    auto *letter = new QLabel(avatar);
    letter->setTextFormat(Qt::PlainText);
    letter->setText(m_preview ? previewAccount.left(1) : u"V"_s);
    letter->setFont(letterFont);
    letter->setAlignment(Qt::AlignCenter);
    letter->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette letterPalette = letter->palette();
    letterPalette.setColor(QPalette::WindowText, QColor::fromRgbF(0.19f, 0.15f, 0.36f));
    letter->setPalette(letterPalette);
    letter->setGeometry(0, 0, 31, 31);
    m_sidebar.avatar = avatar;

    if (!m_collapsed) {
        QLabel *name = tonedLabel(accountName(m_preview), VeltoUI::font(13), VeltoUI::ink(), sidebar);
        m_sidebar.name = name;
        VeltoButton *account = VeltoUI::button(QString(), u"chevron.up.chevron.down"_s, [self] {
            if (self)
                self->showLocalAccount();
        });
        account->setParent(sidebar);
        account->setToolTip(u"本机账户"_s);
        account->setAccessibleName(u"本机账户"_s);
        m_sidebar.account = account;
    }

    applyColors();
    layoutSidebar();
    for (QWidget *element : {static_cast<QWidget *>(m_sidebar.collapse), static_cast<QWidget *>(m_sidebar.brand),
                             m_sidebar.avatar.data(), static_cast<QWidget *>(m_sidebar.name),
                             static_cast<QWidget *>(m_sidebar.account)}) {
        if (element)
            element->show();
    }
    for (const auto &row : m_sidebar.rows)
        row->show();
}

void MainWindow::layoutSidebar()
{
    const QWidget *sidebar = m_root->sidebar();
    const int width = sidebar->width();
    const int height = sidebar->height();

    if (VeltoButton *collapse = m_sidebar.collapse.data())
        collapse->setGeometry(width - 18 - 26, 10, 26, 26);
    if (BrandButton *brand = m_sidebar.brand.data())
        brand->setGeometry(m_collapsed ? 14 : 18, 47, m_collapsed ? 36 : 113, 60);

    const int rowHeight = m_collapsed ? 52 : 39;
    const int inset = m_collapsed ? 6 : 12;
    int top = 118;
    for (const auto &rowPointer : m_sidebar.rows) {
        VeltoButton *row = rowPointer.data();
        if (!row)
            continue;
        const int rowWidth = std::max(width - 2 * inset, 0);
        row->setGeometry(inset, top, rowWidth, rowHeight);
        if (auto *glyph = row->findChild<GlyphView *>(u"glyph"_s, Qt::FindDirectChildrenOnly))
            // The 17-point glyph centred in an 18-point column.
            glyph->setGeometry((m_collapsed ? (rowWidth - 18) / 2 : 13), (rowHeight - 17) / 2, 17, 17);
        if (auto *title = row->findChild<QLabel *>(u"title"_s, Qt::FindDirectChildrenOnly)) {
            const int x = 13 + 18 + 11;
            title->setGeometry(x, 0, std::max(rowWidth - x - 8, 0), rowHeight);
        }
        top += rowHeight + 5;
    }

    const int avatarSide = 31;
    const int avatarX = m_collapsed ? (width - avatarSide) / 2 : 17;
    const int avatarY = height - 28 - avatarSide;
    if (QWidget *avatar = m_sidebar.avatar.data())
        avatar->setGeometry(avatarX, avatarY, avatarSide, avatarSide);
    const int avatarCentre = avatarY + avatarSide / 2;
    VeltoButton *account = m_sidebar.account.data();
    if (account)
        account->setGeometry(width - 15 - 18, avatarCentre - 12, 18, 24);
    if (QLabel *name = m_sidebar.name.data()) {
        const int x = avatarX + avatarSide + 9;
        const int right = account ? account->x() - 4 : width - 12;
        const int labelHeight = name->sizeHint().height();
        name->setGeometry(x, avatarCentre - labelHeight / 2, std::max(right - x, 0), labelHeight);
    }
}

void MainWindow::showLocalAccount()
{
    QWidget *sidebar = m_root->sidebar();
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *account = menu->addAction(accountName(m_preview));
    account->setCheckable(true);
    account->setChecked(true);
    menu->popup(sidebar->mapToGlobal(QPoint(18, sidebar->height() - 62)));
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_edgeFilterInstalled && windowHandle()) {
        windowHandle()->installEventFilter(this);
        m_edgeFilterInstalled = true;
    }
}

Qt::Edges MainWindow::edgesAt(QPoint windowPos) const
{
    Qt::Edges edges;
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return edges;
    if (windowPos.x() < resizeMargin)
        edges |= Qt::LeftEdge;
    if (windowPos.x() >= width() - resizeMargin)
        edges |= Qt::RightEdge;
    if (windowPos.y() < resizeMargin)
        edges |= Qt::TopEdge;
    if (windowPos.y() >= height() - resizeMargin)
        edges |= Qt::BottomEdge;
    return edges;
}

static Qt::CursorShape resizeCursor(Qt::Edges edges)
{
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool falling = bool(edges & Qt::LeftEdge) == bool(edges & Qt::TopEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

bool MainWindow::handleWindowEdges(QEvent *event)
{
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint pos = mouse->position().toPoint();
    const Qt::Edges edges = edgesAt(pos);
    if (event->type() == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
        // Set on the window widget, so the children under the pointer inherit it.
        if (edges) {
            setCursor(resizeCursor(edges));
            m_edgeCursor = true;
        } else if (m_edgeCursor) {
            unsetCursor();
            m_edgeCursor = false;
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && edges)
        return windowHandle()->startSystemResize(edges);
    return false;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == windowHandle()) {
        if (type == QEvent::MouseMove || type == QEvent::MouseButtonPress)
            return handleWindowEdges(event);
        return false;
    }
    if (watched == m_root->sidebar()) {
        if (type == QEvent::Resize) {
            layoutSidebar();
        } else if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton && mouse->position().y() < dragBandHeight) {
                if (type == QEvent::MouseButtonDblClick)
                    WindowButton::toggleZoom(this);
                else if (windowHandle())
                    windowHandle()->startSystemMove();
                return true;
            }
        }
        return false;
    }
    if (watched == m_menuBar && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && !m_menuBar->actionAt(mouse->position().toPoint())) {
            if (type == QEvent::MouseButtonDblClick)
                WindowButton::toggleZoom(this);
            else if (windowHandle())
                windowHandle()->startSystemMove();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
