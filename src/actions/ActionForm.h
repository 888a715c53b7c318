#pragma once

#include "ui/VeltoUI.h"

#include <QFont>
#include <QList>
#include <QSize>
#include <QString>
#include <functional>

class ActionSwitch;
class VeltoButton;
class QWidget;

// Building blocks of the action forms.
namespace ActionForm {

// What a content button shows: a glyph and a label side by side, centred in the button.
struct Content
{
    QString glyph;
    qreal glyphSize = 14;
    VeltoUI::Color glyphColor;
    QString label;
    QFont labelFont;
    VeltoUI::Color labelColor;
    int spacing = 4;
    bool glyphFirst = true; // else the label comes first
};

// A kit button with an empty title whose content (glyph and label, in a view that takes no
// clicks) sits centred inside it, `size` large; its accessibility label is the label text.
VeltoButton *contentButton(const Content &content, QSize size, std::function<void()> action);

// A titled section: a 24-high header with the title (16 semibold, cut at the tail), then the
// items `gap` apart, each as wide as the section.
QWidget *section(const QString &title, const QList<QWidget *> &items, int gap);

// Two fields side by side, `spacing` apart, sharing the width equally, vertically centred.
QWidget *pair(QWidget *first, QWidget *second, int spacing = 14);

// One switch row of a toggle group.
struct Toggle
{
    QString title;
    bool on = false;
    std::function<void(bool)> change;
};

// A card (surface fill, radius 12, hairline border) of toggle rows without spacing: the title
// (13 regular, cut at the tail) and an ActionSwitch 12 points inside the sides. Rows are 38 high
// when there is one and 44 high otherwise.
QWidget *toggleGroup(const QList<Toggle> &toggles);

} // namespace ActionForm
