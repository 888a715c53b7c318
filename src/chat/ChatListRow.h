#pragma once

#include "chat/ChatFlippedView.h"
#include "model/Conversation.h"
#include "ui/VeltoUI.h"

#include <functional>

class ActionIconView;
class ChatFade;
class GlyphView;
class VeltoButton;
class VeltoLabel;

// A conversation in the list: its action's glyph, title, date and summary; while hovered, save and
// delete buttons over a fade. A press anywhere but on a visible button opens the conversation.
class ChatListRow : public ChatFlippedView
{
    Q_OBJECT

public:
    ChatListRow(const Conversation &conversation, bool selected, const QString &date, std::function<void()> open,
                std::function<void()> save, std::function<void()> remove, QWidget *parent = nullptr);

    ActionIconView *glyph() const { return m_glyph; }
    VeltoLabel *titleLabel() const { return m_titleLabel; }
    VeltoLabel *subtitle() const { return m_subtitle; }
    VeltoLabel *trailing() const { return m_trailing; }
    VeltoButton *saveButton() const { return m_save; }
    VeltoButton *trashButton() const { return m_trash; }
    ChatFade *fade() const { return m_fade; }
    GlyphView *savedIndicator() const { return m_savedIndicator; }
    // Whether the saved indicator shows: the selected row of a saved conversation.
    bool showsSavedIndicator() const { return m_showsSaved; }
    bool isSelected() const { return m_selected; }
    bool isHovering() const { return isUnderPointer(); }
    // The row's current fill.
    VeltoUI::Color fill() const;

protected:
    void layoutChildren() override;
    void hoverChanged(bool) override { updateStyle(); }

private:
    void updateStyle();

    ActionIconView *m_glyph;
    VeltoLabel *m_titleLabel;
    VeltoLabel *m_subtitle;
    VeltoLabel *m_trailing;
    VeltoButton *m_save;
    VeltoButton *m_trash;
    ChatFade *m_fade;
    bool m_selected;
    GlyphView *m_savedIndicator;
    bool m_showsSaved = false;
};
