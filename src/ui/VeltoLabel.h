#pragma once

#include "ui/VeltoUI.h"

#include <QWidget>
#include <optional>

// Plain text in a kit colour (resolved at paint time), never interpreted as markup. Text that does not
// fit is elided at the tail with "…". With one line (the default) leading blank space is not shown
// and each run of line breaks reads as one space; with more, the text wraps at word boundaries
// (anywhere inside a word too long for a line) and the last line holds the rest, elided.
class VeltoLabel : public QWidget
{
    Q_OBJECT

public:
    explicit VeltoLabel(const QString &text = {}, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

    const VeltoUI::Color &color() const { return m_color; }
    void setColor(const VeltoUI::Color &color);

    Qt::Alignment alignment() const { return m_alignment; }
    // Horizontal and vertical placement of the text block; left and vertically centred by default.
    void setAlignment(Qt::Alignment alignment);

    int maximumLines() const { return m_maximumLines; }
    void setMaximumLines(int lines);

    // The lines as drawn at the current width, with the "…" of an elided tail.
    QStringList displayedLines() const;
    QString displayedText() const { return displayedLines().join(u'\n'); }
    bool isElided() const;

    // As wide as the whole text on one line (at most maximumLines() lines high); the minimum width is 0,
    // so a layout may narrow the label and the text is elided.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QStringList layoutLines(int width) const;
    QString singleLineText() const;
    void textGeometryChanged();

    QString m_text;
    VeltoUI::Color m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    int m_maximumLines = 1;
    mutable int m_cachedWidth = -1;
    mutable QStringList m_cachedLines;
    mutable bool m_cachedElided = false;
    mutable std::optional<QSize> m_cachedHint;
};
