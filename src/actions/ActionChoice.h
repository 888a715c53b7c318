#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

class QComboBox;

// A rounded pop-up choice, 36 high, with a chevron at its trailing edge. A value that is not among
// the options is added as a last item. Only the user's picks reach onChange.
class ActionChoice : public QWidget
{
    Q_OBJECT

public:
    ActionChoice(const QStringList &options, const QString &value, const QString &label,
                 std::function<void(const QString &)> change, QWidget *parent = nullptr);

    QComboBox *picker() const { return m_picker; }
    QString value() const;
    QStringList items() const;

    // Called with the title of the item the user picked.
    std::function<void(const QString &)> onChange;

    static constexpr int fieldHeight = 36;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QComboBox *m_picker;
};
