#include "chat/ChatPreview.h"

#include "chat/ChatImageCache.h"
#include "chat/ChatImageTile.h"
#include "chat/ChatPictureView.h"
#include "chat/ChatSideScroll.h"
#include "ui/ApplicationTheme.h"
#include "ui/GlyphView.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"
#include "ui/VeltoUI.h"
#include "ui/WindowChrome.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A slot holds a tile of 60 starting 4 in, inside a ring of 68, which leaves 2 to the next ring.
constexpr qreal tilePitch = 70;
constexpr qreal stripHeight = 68;

VeltoButton *roundButton(const QString &symbol, const QString &tip, std::function<void()> action)
{
    VeltoButton *button = VeltoUI::button(QString(), symbol, std::move(action));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    VeltoUI::style(button, VeltoUI::tint(), 19);
    return button;
}

} // namespace

ChatPreview::ChatPreview(const QList<MessageAttachment> &items, int index, QWidget *parent)
    : ChatFlippedView(parent), m_items(items), m_index(items.isEmpty() ? 0 : std::clamp(index, 0, int(items.size()) - 1))
{
    // Dark whatever the system says; every kit colour inside resolves to its dark value.
    Appearance::setOverride(this, Appearance::Dark);
    // Qt's own parts inside (the filmstrip's scroll bar) take the dark palette too.
    setPalette(ApplicationTheme::palette(Appearance::Dark));
    VeltoUI::style(this, VeltoUI::paper(), 0);
    setFocusPolicy(Qt::StrongFocus);

    m_photo = new ChatPictureView;
    m_icon = new GlyphView(18);
    m_icon->setIcon(VeltoUI::icon(u"photo.on.rectangle"_s, 18, VeltoUI::ink()));
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_name = new VeltoLabel;
    m_name->setFont(VeltoUI::font(15, QFont::Medium));
    m_name->setColor(VeltoUI::ink());
    m_count = new VeltoLabel;
    m_count->setFont(VeltoUI::font(12, QFont::Normal));
    m_count->setColor(VeltoUI::muted());
    m_help = new VeltoLabel(u"←  →  切换图片     ·     Esc 关闭"_s);
    m_help->setFont(VeltoUI::font(11, QFont::Normal));
    m_help->setColor(VeltoUI::muted());
    m_help->setAlignment(Qt::AlignCenter);
    for (VeltoLabel *label : {m_name, m_count, m_help})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_filmstrip = new QScrollArea;
    m_filmstrip->setFrameShape(QFrame::NoFrame);
    m_filmstrip->setWidgetResizable(false);
    // A press on the strip leaves the keys with the viewer (a scroll area would take the arrows).
    m_filmstrip->setFocusPolicy(Qt::NoFocus);
    m_filmstrip->setAutoFillBackground(false);
    m_filmstrip->viewport()->setAutoFillBackground(false);
    ChatSideScroll::install(m_filmstrip);

    const QPointer<ChatPreview> self(this);
    m_tiles = new ChatFlippedView;
    m_around = new QWidget(m_tiles);
    m_around->setAttribute(Qt::WA_TransparentForMouseEvents);
    VeltoUI::style(m_around, QColor(Qt::transparent), 14, VeltoUI::nectar());
    for (int i = 0; i < m_items.size(); ++i) {
        auto *tile = new ChatImageTile(m_items.at(i), [self, i] {
            if (ChatPreview *preview = self.data())
                preview->select(i);
        }, {}, m_tiles);
        m_tileViews.append(tile);
    }
    m_filmstrip->setWidget(m_tiles);
    // setWidget() turns the background on; the viewer's fill shows through instead.
    m_tiles->setAutoFillBackground(false);

    m_previous = roundButton(u"chevron.left"_s, u"上一张"_s, [self] {
        if (ChatPreview *preview = self.data())
            preview->select(preview->m_index - 1);
    });
    m_next = roundButton(u"chevron.right"_s, u"下一张"_s, [self] {
        if (ChatPreview *preview = self.data())
            preview->select(preview->m_index + 1);
    });
    m_close = roundButton(u"xmark"_s, u"关闭预览"_s, [self] {
        if (ChatPreview *preview = self.data())
            preview->dismiss();
    });

    for (QWidget *child : std::initializer_list<QWidget *>{m_photo, m_icon, m_name, m_count, m_help, m_filmstrip,
                                                             m_previous, m_next, m_close})
        child->setParent(this);

    showCurrent();
    windowChanged();
}

ChatPreview::~ChatPreview()
{
    restoreChrome();
}

void ChatPreview::select(int index)
{
    if (m_items.isEmpty())
        return;
    // The arrow keys may ask for an index past an end: on the first picture the left key passes −1
    // and stays on 0.
    m_index = std::clamp(index, 0, int(m_items.size()) - 1);
    showCurrent();
}

void ChatPreview::showCurrent()
{
    const int n = int(m_items.size());
    if (n == 0)
        return;
    const MessageAttachment &item = m_items.at(m_index);
    // Decoded for the screen it is shown on: it is never shown larger (layout decodes again when
    // the window outgrows that).
    const QScreen *screen = this->screen();
    const QSize pixels = screen ? (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize() : QSize(4096, 4096);
    m_photo->setPicture(ChatImageCache::image(item, pixels), ChatImageCache::size(item.data));
    m_name->setText(item.name);
    m_count->setText(QString::number(m_index + 1) + u" / "_s + QString::number(n));
    const bool hasPrevious = m_index > 0;
    const bool hasNext = m_index + 1 < n;
    m_previous->setEnabled(hasPrevious);
    m_next->setEnabled(hasNext);
    VeltoUI::style(m_previous, hasPrevious ? VeltoUI::tint() : VeltoUI::surface(), 19);
    VeltoUI::style(m_next, hasNext ? VeltoUI::tint() : VeltoUI::surface(), 19);
    scheduleLayout();
}

void ChatPreview::dismiss()
{
    hide();
    // Leaving the parent gives the window its buttons back at once.
    setParent(nullptr);
    // With a parent, the ParentChange event has already restored the buttons and this finds
    // nothing left to do.
    restoreChrome();
    // Deletion waits for the event loop, because the call may come from the close button's own
    // callback or from an event handler of this viewer.
    deleteLater();
}

void ChatPreview::layoutChildren()
{
    const qreal w = width();
    const qreal y = height();
    const int n = int(m_items.size());

    m_icon->setGeometry(integral(24, 32, 18, 18));
    const qreal natural = QFontMetricsF(m_name->font()).horizontalAdvance(m_name->text());
    const qreal nameWidth = std::min(natural, w - 180) + 6;
    m_name->setGeometry(integral(54, 28, std::max<qreal>(nameWidth, 0), 26));
    m_count->setGeometry(integral(nameWidth + 66, 29, 72, 23));
    m_close->setGeometry(integral(w - 58, 24, 34, 34));

    const QRectF area(90, 62, std::max<qreal>(w - 180, 0), std::max<qreal>(y - 178, 0));
    const QImage &picture = m_photo->picture();
    const QSizeF size = picture.isNull() ? QSizeF(placeholderSize) : QSizeF(m_photo->pictureSize());
    const qreal scale = std::min({area.width() / std::max<qreal>(size.width(), 1),
                                  area.height() / std::max<qreal>(size.height(), 1), qreal(1)});
    const QSizeF shown = size * scale;
    m_photo->setGeometry(integral(area.center().x() - shown.width() / 2, area.center().y() - shown.height() / 2,
                                  shown.width(), shown.height()));
    const QSize needed = (shown * devicePixelRatioF()).toSize();
    if (!picture.isNull() && picture.width() + 1 < needed.width() && picture.height() + 1 < needed.height() &&
        picture.size() != m_photo->pictureSize()) {
        const MessageAttachment &item = m_items.at(m_index);
        m_photo->setPicture(ChatImageCache::image(item, needed), m_photo->pictureSize());
    }

    m_previous->setGeometry(integral(34, area.center().y() - 19, 38, 38));
    m_next->setGeometry(integral(w - 72, area.center().y() - 19, 38, 38));

    const qreal full = n * tilePitch - 2;
    const qreal strip = std::min(full, w - 48);
    m_filmstrip->setGeometry(integral((w - strip) / 2, y - 116, std::max<qreal>(strip, 0), stripHeight));
    m_tiles->resize(integral(0, 0, full, stripHeight).size());
    for (int i = 0; i < m_tileViews.size(); ++i)
        m_tileViews[i]->setGeometry(integral(i * tilePitch + 4, 4, 60, 60));
    m_around->setGeometry(integral(m_index * tilePitch, 0, stripHeight, stripHeight));
    ChatSideScroll::reveal(m_filmstrip, m_around);

    m_help->setGeometry(integral(0, y - 48, std::max<qreal>(w, 0), 28));
}

bool ChatPreview::event(QEvent *event)
{
    const bool handled = ChatFlippedView::event(event);
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
        windowChanged();
        break;
    default:
        break;
    }
    if (event->type() == QEvent::Show) {
        setFocus(Qt::OtherFocusReason);
        // The filmstrip scrolls the ring into view only once it is shown and knows its range.
        scheduleLayout();
    }
    return handled;
}

void ChatPreview::windowChanged()
{
    // A view without a parent is in no window.
    QWidget *window = parentWidget() ? this->window() : nullptr;
    if (window == m_window)
        return;
    restoreChrome();
    m_window = window;
    // The window's own close, minimise and zoom buttons; windows without them are left alone.
    auto *chrome = dynamic_cast<WindowChrome *>(window);
    if (!chrome)
        return;
    for (QWidget *button : chrome->windowButtons()) {
        if (button)
            m_chrome.append({button, button->isHidden()});
    }
    // Hidden through the window, so that it knows; each button's own state is given back later.
    m_chromeWindow = window;
    m_chromeWasHidden = chrome->windowButtonsHidden();
    chrome->setWindowButtonsHidden(true);
}

void ChatPreview::restoreChrome()
{
    if (auto *chrome = dynamic_cast<WindowChrome *>(m_chromeWindow.data()))
        chrome->setWindowButtonsHidden(m_chromeWasHidden);
    for (const auto &[button, hidden] : std::as_const(m_chrome)) {
        if (button)
            button->setHidden(hidden);
    }
    m_chrome.clear();
    m_chromeWindow = nullptr;
    m_window = nullptr;
}

void ChatPreview::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        dismiss();
        return;
    case Qt::Key_Left:
        event->accept();
        select(m_index - 1);
        return;
    case Qt::Key_Right:
        event->accept();
        select(m_index + 1);
        return;
    default:
        ChatFlippedView::keyPressEvent(event);
    }
}

void ChatPreview::mousePressEvent(QMouseEvent *event)
{
    // Only presses that reach the viewer itself: the background, not a button or a tile.
    event->accept();
    dismiss();
}

ChatPreview *ChatPreview::showOver(QWidget *view, const QList<MessageAttachment> &items, int index)
{
    if (!view || index < 0 || index >= items.size())
        return nullptr;
    QWidget *top = view->window();
    if (!top || top == view)
        return nullptr;
    QWidget *content = top;
    if (auto *main = qobject_cast<QMainWindow *>(top); main && main->centralWidget())
        content = main->centralWidget();
    for (ChatPreview *open : content->findChildren<ChatPreview *>(Qt::FindDirectChildrenOnly))
        open->dismiss();
    auto *preview = new ChatPreview(items, index, content);
    VeltoUI::pin(preview, content);
    preview->show();
    preview->raise();
    preview->setFocus(Qt::OtherFocusReason);
    return preview;
}
