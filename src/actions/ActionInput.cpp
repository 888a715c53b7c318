/*
 * Wraps a line edit and an optional suffix in a rounded box that behaves as one field. Focus given
 * to the box goes on to the line edit through the focus proxy, and user edits travel from its
 * textEdited signal to onChange. The line edit subclass changes only the painting, so text, caret
 * and selection remain QLineEdit's own.
 */
#include "actions/ActionInput.h"

#include "actions/ActionPalette.h"
#include "ui/VeltoUI.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

namespace {

// A frameless line edit that shows its text cut at the tail while it does not have the focus.
class TailLineEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // QLineEdit draws its text 2 pixels inside the contents rectangle.
        constexpr int margin = 2;
        // The room left for text: a contents rectangle 100 wide without text margins leaves 96, so
        // an unfocused text of 120 is cut.
        const QRect area = contentsRect().marginsRemoved(textMargins()).adjusted(margin, 0, -margin, 0);
        const QString shown = displayText();
        // The stock painting covers the caret and scrolling while focused, the placeholder of an
        // empty field, and text that fits.
        if (hasFocus() || shown.isEmpty() || fontMetrics().horizontalAdvance(shown) <= area.width()) {
            QLineEdit::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Text));
        painter.setFont(font());
        const QString elided = fontMetrics().elidedText(shown, Qt::ElideRight, area.width());
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);
    }
};

} // namespace

ActionInput::ActionInput(const QString &text, const QString &placeholder, bool mono, const QString &label,
                         QWidget *suffix, QWidget *parent)
    : QWidget(parent), m_field(new TailLineEdit(text)), m_suffix(suffix)
{
    m_field->setPlaceholderText(placeholder);
    m_field->setAccessibleName(label);
    m_field->setFrame(false);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setFont(mono ? VeltoUI::monoFont(13) : VeltoUI::font(13));
    // Keeps the start of a long initial text in view, where the caret would otherwise sit at its
    // end.
    m_field->setCursorPosition(0);
    // Gives way first when the row is narrow.
    m_field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_field->setMinimumWidth(24);
    ActionPalette::follow(m_field, ActionPalette::textRoles());

    VeltoUI::style(this, VeltoUI::surface(), 12, VeltoUI::line());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(9, 0, 9, 0);
    row->setSpacing(8);
    row->addWidget(m_field, 1, Qt::AlignVCenter);
    if (suffix)
        row->addWidget(suffix, 0, Qt::AlignVCenter);
    setFixedHeight(fieldHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(m_field);

    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &edited) {
        if (auto handler = onChange) // a copy: the handler may replace onChange
            handler(edited);
    });
}

void ActionInput::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_field->setFocus(Qt::MouseFocusReason);
        // A press in the inset left of the line edit puts the caret at the start; any other press
        // that arrives here, such as one in the gap before the suffix, puts it at the end.
        m_field->setCursorPosition(event->position().x() < m_field->x() ? 0 : int(m_field->text().size()));
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

QString ActionInput::text() const
{
    return m_field->text();
}
