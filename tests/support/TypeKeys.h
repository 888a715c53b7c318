#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

// Types `text` into `target` one key per character, as a keyboard layout that has every character
// on a key delivers it (QTest's key clicks know only ASCII).
inline void typeKeys(QWidget *target, const QString &text)
{
    for (const QChar character : text) {
        const int key = character.unicode() < 0x80 ? int(QChar(character).toUpper().unicode()) : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(character));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(character));
        QApplication::sendEvent(target, &release);
    }
}
