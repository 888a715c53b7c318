#pragma once

#include <QWidget>

// A plain view that takes no clicks, nor does anything inside it: presses reach the view below
// (used to lay glyphs over buttons and pop-ups).
class ActionNoninteractive : public QWidget
{
    Q_OBJECT

public:
    explicit ActionNoninteractive(QWidget *parent = nullptr);

protected:
    void childEvent(QChildEvent *event) override;
};
