#pragma once

#include "ui/VeltoUI.h"

#include <QAbstractButton>
#include <functional>

// A borderless button that paints its own content (an optional leading glyph and a title in the
// content tint) and runs `handler` when clicked. Made by VeltoUI::button().
// setIcon() replaces the glyph image; it is drawn at iconSize() (14 by default).
class VeltoButton : public QAbstractButton
{
    Q_OBJECT

public:
    std::function<void()> handler;

    // Runs handler.
    void invoke();

    QString symbol() const { return m_symbol; }
    // Sets the glyph (empty: none), drawn at 14 pixels in the content tint.
    void setSymbol(const QString &symbol);
    const VeltoUI::Color &contentTint() const { return m_tint; }
    // The colour of the title, and of the symbol's glyph unless setIcon() replaced it.
    void setContentTint(const VeltoUI::Color &tint);

    Qt::Alignment contentAlignment() const { return m_alignment; }
    // Where the glyph and title sit: centred (the default) or at the left edge (Qt::AlignLeft).
    void setContentAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend VeltoButton *VeltoUI::button(const QString &, const QString &, std::function<void()>);
    VeltoButton(const QString &title, std::function<void()> action);
    void updateIcon();

    QString m_symbol;
    qint64 m_symbolIconKey = 0; // the icon made from m_symbol
    VeltoUI::Color m_tint;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
};
