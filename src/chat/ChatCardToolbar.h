#pragma once

#include "chat/ChatFlippedView.h"

#include <QList>

class VeltoButton;

// The action row under a message card: read aloud, regenerate (an answer) or edit and retry (the
// user's message), bookmark and copy, as glyph buttons 30 wide at a pitch of 34, as high as the
// row. Each reports its press; the buttons show the message as it was when the row was made.
class ChatCardToolbar : public ChatFlippedView
{
    Q_OBJECT

public:
    ChatCardToolbar(bool answer, bool bookmarked, QWidget *parent = nullptr);

    static constexpr int rowWidth = 132;

    const QList<VeltoButton *> &buttons() const { return m_buttons; }

Q_SIGNALS:
    void speakRequested();
    void retryRequested();
    void bookmarkRequested();
    void copyRequested();

protected:
    void layoutChildren() override;

private:
    QList<VeltoButton *> m_buttons;
};
