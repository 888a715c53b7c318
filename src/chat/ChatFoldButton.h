#pragma once

#include "ui/VeltoUI.h"

#include <QAbstractButton>
#include <functional>

// A borderless button whose glyph follows its title, both in one tint and centred together;
// runs `handler` when clicked.
class ChatFoldButton : public QAbstractButton
{
    Q_OBJECT

public:
    ChatFoldButton(const QString &title, const QString &symbol, std::function<void()> handler, QWidget *parent = nullptr);

    std::function<void()> handler;

    // Shows `title` followed by the glyph of `symbol` at `glyphSize` pixels.
    void setContent(const QString &title, const QString &symbol, qreal glyphSize);
    void setTint(const VeltoUI::Color &tint);
    QString symbol() const { return m_symbol; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    VeltoUI::Color m_tint;
};
