#pragma once

#include <QCheckBox>
#include <functional>

// A 28 by 16 toggle switch: a rounded track in the accent colour when on and the line colour when
// off, with a 12-point knob at the right when on and at the left when off. Only clicks (and the
// keyboard or accessibility press) report the new state; setChecked() reports nothing.
class ActionSwitch : public QCheckBox
{
    Q_OBJECT

public:
    ActionSwitch(bool on, const QString &title, std::function<void(bool)> change, QWidget *parent = nullptr);

    std::function<void(bool)> change;

    static constexpr int trackWidth = 28;
    static constexpr int trackHeight = 16;
    static constexpr int knobSide = 12;

    // The track and knob for the given bounds and state.
    static QRectF trackRect(const QRectF &bounds);
    static QRectF knobRect(const QRectF &bounds, bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void reportToggle(bool on);

    bool m_keyboardFocus = false;
};
