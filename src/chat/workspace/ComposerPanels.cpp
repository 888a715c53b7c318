#include "chat/workspace/ComposerPanels.h"

#include "chat/ChatComposer.h"
#include "chat/ChatFlippedView.h"
#include "chat/ChatMenuCommand.h"
#include "chat/ChatOptionValue.h"
#include "chat/ChatShadow.h"
#include "ui/GlyphView.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"
#include "ui/VeltoUI.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

namespace {

// The rows are placed by fixed coordinates within these sizes, so they change together: the third
// options row ends at 32 * 2 + 7 + 30 = 101 of 108, the second attach button at 38 + 32 = 70 of
// 76.
constexpr QSize optionsSize{248, 108};
constexpr QSize attachSize{176, 76};

// The order is shared with rowGlyphs(), with the values and choices in buildOptions() and with the
// cases in changeOption(); a row moved in one place must move in all of them.
const QStringList &rowLabels()
{
    static const QStringList labels{u"供应商"_s, u"模型"_s, u"推理强度"_s};
    return labels;
}

const QStringList &rowGlyphs()
{
    static const QStringList glyphs{u"shippingbox"_s, u"cpu"_s, u"slider.horizontal.3"_s};
    return glyphs;
}

} // namespace

ComposerPanels::ComposerPanels(ChatFlippedView *detail, ChatComposer *composer)
    : QObject(detail), m_detail(detail), m_composer(composer)
{
}

ComposerPanels::~ComposerPanels()
{
    // The shown panel needs no removal here, since it is a child of the detail pane.
    if (m_monitoring)
        qApp->removeEventFilter(this);
}

const QStringList &ComposerPanels::providers()
{
    static const QStringList list{u"OpenAI"_s, u"兼容 API"_s, u"本地兼容服务"_s};
    return list;
}

const QStringList &ComposerPanels::reasoningEfforts()
{
    static const QStringList list{u"默认"_s, u"低"_s, u"中"_s, u"高"_s};
    return list;
}

// Keeps a stored value selectable even when the fixed list lacks it: choices "低" and "高" with
// current "中" give "低", "高", "中".
QStringList ComposerPanels::offered(const QStringList &choices, const QString &current)
{
    QStringList values = choices;
    if (!values.contains(current))
        values.append(current);
    return values;
}

VeltoButton *ComposerPanels::trigger(bool settings) const
{
    const ChatComposer *composer = m_composer.data();
    if (!composer)
        return nullptr;
    return settings ? composer->settings() : composer->plus();
}

VeltoButton *ComposerPanels::attachFilesButton() const { return m_filesButton.data(); }

VeltoButton *ComposerPanels::screenshotButton() const { return m_screenshotButton.data(); }

GenerationOptions ComposerPanels::options() const
{
    return currentOptions ? currentOptions() : GenerationOptions();
}

void ComposerPanels::toggle(bool settings)
{
    if (m_panel) {
        const bool wasSettings = m_settings;
        close();
        if (wasSettings == settings)
            return;
    } else {
        close();
    }
    ChatFlippedView *detail = m_detail.data();
    if (!detail || !m_composer)
        return;

    m_settings = settings;
    if (VeltoButton *button = trigger(settings))
        VeltoUI::style(button, VeltoUI::paper(), 8);

    auto *panel = new ChatFlippedView(detail);
    panel->setObjectName(settings ? u"Velto.ComposerOptions"_s : u"Velto.ComposerAttach"_s);
    VeltoUI::style(panel, VeltoUI::surface(), 16, VeltoUI::line());
    panel->resize(settings ? optionsSize : attachSize);
    if (settings)
        buildOptions(panel);
    else
        buildAttach(panel);
    ChatShadow::attach(panel, VeltoUI::shadow(), 16, 9, QPointF(0, 2));
    m_panel = panel;
    position();
    panel->show();
    panel->raise();
    // Tab goes from the trigger through the panel's controls, then on to what follows the trigger.
    if (QWidget *previous = trigger(settings)) {
        for (QWidget *control : panel->findChildren<QWidget *>()) {
            if (control->focusPolicy() & Qt::TabFocus) {
                QWidget::setTabOrder(previous, control);
                previous = control;
            }
        }
    }

    qApp->installEventFilter(this);
    m_monitoring = true;
}

void ComposerPanels::buildOptions(ChatFlippedView *panel)
{
    const GenerationOptions current = options();
    const QStringList values{current.provider, current.model, current.reasoning};
    const QList<QStringList> choices{providers(), GenerationOptions::models(current.provider), reasoningEfforts()};
    const QPointer<ComposerPanels> self(this);
    m_values.clear();
    for (int i = 0; i < 3; ++i) {
        auto *menu = new QMenu;
        for (const QString &choice : offered(choices[i], values[i])) {
            // The row and the choice are captured by value, as the command runs long after this
            // loop; the QPointer covers this object being gone by then.
            auto *item = new ChatMenuCommand(choice, [self, i, choice] {
                if (ComposerPanels *owner = self.data())
                    owner->changeOption(i, choice);
            }, menu);
            menu->addAction(item);
        }
        auto *label = new VeltoLabel(rowLabels()[i], panel);
        label->setFont(VeltoUI::font(12));
        label->setColor(VeltoUI::muted());
        label->setGeometry(ChatFlippedView::integral(36, 32 * i + 13, 65, 20));
        auto *value = new ChatOptionValue(values[i], menu, panel);
        value->setGeometry(ChatFlippedView::integral(102, 32 * i + 7, 133, 30));
        auto *glyph = new GlyphView(14, panel);
        glyph->setIcon(VeltoUI::icon(rowGlyphs()[i], 14, VeltoUI::muted()));
        ChatFlippedView::releaseFixedSize(glyph);
        glyph->setGeometry(ChatFlippedView::integral(14, 32 * i + 15, 14, 14));
        m_values.append(value);
    }
}

void ComposerPanels::buildAttach(ChatFlippedView *panel)
{
    const QPointer<ComposerPanels> self(this);
    // Makes a click handler from a pointer to one of the callback members. The member is read at
    // the click, so a callback assigned after the panel was built still runs, and the panel is
    // already hidden when it starts.
    auto command = [self](auto member) {
        return [self, member] {
            ComposerPanels *owner = self.data();
            if (!owner)
                return;
            owner->close();
            if (const auto &action = owner->*member)
                action();
        };
    };
    m_filesButton = VeltoUI::button(u"  附加图片文件"_s, u"photo"_s, command(&ComposerPanels::attachFiles));
    m_screenshotButton = VeltoUI::button(u"  附加截图"_s, u"viewfinder"_s, command(&ComposerPanels::captureScreenshot));
    int y = 6;
    for (VeltoButton *button : {m_filesButton.data(), m_screenshotButton.data()}) {
        button->setParent(panel);
        button->setContentAlignment(Qt::AlignLeft);
        button->setGeometry(14, y, 148, 32);
        y += 32;
    }
}

void ComposerPanels::changeOption(int row, const QString &value)
{
    GenerationOptions changed = options();
    switch (row) {
    case 0: {
        changed.provider = value;
        const QStringList models = GenerationOptions::models(value);
        changed.model = models.isEmpty() ? u"default"_s : models.constFirst();
        break;
    }
    case 1:
        changed.model = value;
        break;
    case 2:
        changed.reasoning = value;
        break;
    default:
        return;
    }
    if (storeOptions) {
        if (const std::optional<QString> error = storeOptions(changed))
            return; // the owner shows the error; the panel stays as it is
    }
    const bool focused = row < m_values.size() && m_values.at(row) && m_values.at(row)->hasFocus();
    close();
    toggle(true);
    if (focused && row < m_values.size())
        m_values.at(row)->setFocus(Qt::TabFocusReason);
}

void ComposerPanels::position()
{
    ChatFlippedView *panel = m_panel.data();
    ChatFlippedView *detail = m_detail.data();
    const ChatComposer *composer = m_composer.data();
    if (!panel || !detail || !composer)
        return;
    const QSize size = panel->size();
    qreal x = 0;
    if (VeltoButton *button = trigger(m_settings))
        x = button->mapTo(detail, QPoint(0, 0)).x();
    // Keeps 8 free at the right edge: in a detail pane 600 wide, the options panel starts at 600 -
    // 248 - 8 = 344 at most. A pane too narrow for that gives 0 rather than a negative position.
    x = qMin(x, qMax(qreal(detail->width() - size.width() - 8), qreal(0)));
    // With the composer's top at 400, the options panel goes to 400 - 108 - 8 = 284; a composer
    // reaching higher cannot push it above 50.
    const qreal y = qMax(qreal(composer->geometry().top() - size.height() - 8), qreal(50));
    panel->setGeometry(ChatFlippedView::integral(x, y, size.width(), size.height()));
}

void ComposerPanels::close()
{
    if (ChatFlippedView *panel = m_panel.data()) {
        if (VeltoButton *button = trigger(m_settings))
            VeltoUI::style(button, QColor(Qt::transparent), 8);
        // Both are cleared before the widget goes, so isShown() is false at once and no pointers
        // to its children remain.
        m_panel.clear();
        m_values.clear();
        panel->hide();
        panel->setParent(nullptr);
        // Deletion is deferred because this can run inside a click handler of one of the panel's
        // own buttons, which must survive until the handler returns.
        panel->deleteLater();
    }
    if (m_monitoring) {
        qApp->removeEventFilter(this);
        m_monitoring = false;
    }
}

bool ComposerPanels::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: the filter also sees the events of widgets being destroyed, and the
    // guarded panels may be among them.
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
        return false;
    ChatFlippedView *panel = m_panel.data();
    const ChatFlippedView *detail = m_detail.data();
    if (!panel || !detail)
        return false;
    const auto *press = static_cast<QMouseEvent *>(event);
    if (press->button() != Qt::LeftButton && press->button() != Qt::RightButton)
        return false;
    if (static_cast<QWidget *>(watched)->window() != detail->window())
        return false;
    const QPoint global = press->globalPosition().toPoint();
    if (panel->rect().contains(panel->mapFromGlobal(global)))
        return false;
    if (VeltoButton *button = trigger(m_settings); button && button->rect().contains(button->mapFromGlobal(global)))
        return false; // the button's own action toggles the panel
    close();
    return false;
}
