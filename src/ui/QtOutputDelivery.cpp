/*
 * Passes text to the clipboard, or types it into the focused editor when that editor sits in the
 * active window and bears the expected object name. When the target is missing or does not match,
 * the call does nothing and reports nothing.
 */
#include "ui/QtOutputDelivery.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTextEdit>

void QtOutputDelivery::copyText(const QString &text)
{
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text, QClipboard::Clipboard);
}

void QtOutputDelivery::insertIntoComposer(const QString &composerName, const QString &text)
{
    QWidget *window = QApplication::activeWindow();
    QWidget *focus = QApplication::focusWidget();
    if (!window || !focus || focus->window() != window || focus->objectName() != composerName)
        return;
    // insertPlainText replaces the selection through the view's own cursor; never rich text.
    if (auto *plain = qobject_cast<QPlainTextEdit *>(focus)) {
        // The read-only flag bars only the user's own editing, not insertion from code, so it has
        // to be tested here.
        if (!plain->isReadOnly())
            plain->insertPlainText(text);
    } else if (auto *rich = qobject_cast<QTextEdit *>(focus)) {
        if (!rich->isReadOnly())
            rich->insertPlainText(text);
    }
}
