/*
 * Puts a frameless line edit and a glyph into a rounded box that supplies the fill and border, so
 * the edit's own background stays transparent.
 */
#include "chat/ChatSearchInput.h"

#include "ui/ActionIconView.h"
#include "ui/VeltoUI.h"

#include <QLineEdit>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

ChatSearchInput::ChatSearchInput(const QString &placeholder, QWidget *parent)
    : ChatFlippedView(parent), m_input(new QLineEdit), m_glyph(ActionIconView::glyph(u"magnifyingglass"_s, 14, VeltoUI::muted()))
{
    VeltoUI::style(this, VeltoUI::surface(), 11, VeltoUI::line());

    m_input->setPlaceholderText(placeholder);
    m_input->setFont(VeltoUI::font(13));
    m_input->setFrame(false);
    m_input->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_input->setAutoFillBackground(false);
    m_input->setAccessibleName(placeholder);
    applyColors();
    connect(Appearance::instance(), &Appearance::changed, this, &ChatSearchInput::applyColors);

    m_glyph->setParent(this);
    // A press on the glyph thus lands on the box, which hands the focus to the field.
    m_glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    releaseFixedSize(m_glyph);
    m_input->setParent(this);
}

void ChatSearchInput::applyColors()
{
    // Starts from the present palette to keep the roles not set here. The palette holds fixed
    // colours, so they must be resolved again after each appearance change.
    QPalette palette = m_input->palette();
    palette.setColor(QPalette::Text, VeltoUI::ink().resolve(this));
    palette.setColor(QPalette::PlaceholderText, VeltoUI::muted().resolve(this));
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    m_input->setPalette(palette);
}

void ChatSearchInput::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    m_input->setFocus(Qt::MouseFocusReason);
}

void ChatSearchInput::layoutChildren()
{
    const qreal w = width();
    const qreal h = height();
    m_glyph->setGeometry(integral(10, (h - 15) / 2, 15, 15));
    // Falls back to 18 when the hint has no height. In a box of 200 by 36, a hint of 16 puts the
    // field at 31, 10 with width 160, leaving 9 at the right.
    const int fieldHeight = m_input->sizeHint().height() > 0 ? m_input->sizeHint().height() : 18;
    m_input->setGeometry(integral(31, (h - fieldHeight) / 2, w - 40, fieldHeight));
}
