#pragma once

#include <QWidget>
#include <functional>

class QHBoxLayout;
class QLineEdit;

// A rounded one-line field, 36 high: the text field and an optional trailing view in a row with
// 9-point side insets. The text scrolls while editing and is cut at the tail with "…" otherwise.
// Only the user's edits reach onChange; setText() on the field reports nothing.
class ActionInput : public QWidget
{
    Q_OBJECT

public:
    ActionInput(const QString &text, const QString &placeholder, bool mono, const QString &label,
                QWidget *suffix = nullptr, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QWidget *suffix() const { return m_suffix; }
    QString text() const;

    // Called with the whole text after each edit by the user; set by the owner after creation.
    std::function<void(const QString &)> onChange;

    static constexpr int fieldHeight = 36;

protected:
    // A press anywhere in the rounded box puts the caret into the field.
    void mousePressEvent(QMouseEvent *event) override;

private:
    QLineEdit *m_field;
    QWidget *m_suffix;
};
