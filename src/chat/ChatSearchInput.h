#pragma once

#include "chat/ChatFlippedView.h"

class GlyphView;
class QLineEdit;

// A rounded search field: a magnifying glass and a frameless one-line text field. A press anywhere
// the field does not take gives the field the focus.
class ChatSearchInput : public ChatFlippedView
{
    Q_OBJECT

public:
    explicit ChatSearchInput(const QString &placeholder, QWidget *parent = nullptr);

    // The text field; the owner reads its text and listens to it.
    QLineEdit *input() const { return m_input; }
    GlyphView *glyph() const { return m_glyph; }

protected:
    void layoutChildren() override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void applyColors();

    QLineEdit *m_input;
    GlyphView *m_glyph;
};
