#pragma once

#include <QString>
#include <QUuid>

// Where a finished answer goes: the clipboard and the composer of its conversation. The store
// only knows this interface; the widget implementation lives with the interface layer.
// Both deliveries take the text as plain text, never as rich text.
class OutputDelivery
{
public:
    virtual ~OutputDelivery() = default;

    // Replaces the clipboard's content with the text.
    virtual void copyText(const QString &text) = 0;

    // Inserts the text at the selection of the editable text view named composerName, but only when
    // it has the keyboard focus in the active window; otherwise does nothing.
    virtual void insertIntoComposer(const QString &composerName, const QString &text) = 0;

    // "Velto.ChatComposer." followed by the conversation's UUID in upper case.
    static QString composerName(const QUuid &conversationId)
    {
        return QStringLiteral("Velto.ChatComposer.") + conversationId.toString(QUuid::WithoutBraces).toUpper();
    }
};
