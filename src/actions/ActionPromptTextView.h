#pragma once

#include <QTextEdit>

// A multi-line text view that shows a placeholder in the muted colour at the text origin while it
// holds no text.
class ActionPromptTextView : public QTextEdit
{
    Q_OBJECT

public:
    explicit ActionPromptTextView(QWidget *parent = nullptr);

    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString &placeholder);

    // Where the placeholder's first line is drawn, in viewport coordinates.
    QPoint placeholderOrigin() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_placeholder;
};
