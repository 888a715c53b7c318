#pragma once

#include "chat/ChatFlippedView.h"
#include "model/ActionDefinition.h"

#include <functional>

class ActionIconView;
class GlyphView;
class VeltoLabel;

// An action in the new-conversation chooser: its icon on a badge, name and summary, and a return
// glyph on the selected row. A press anywhere on the row runs `action`.
class ChatChoiceRow : public ChatFlippedView
{
    Q_OBJECT

public:
    ChatChoiceRow(const ActionDefinition &definition, bool selected, std::function<void()> action,
                  QWidget *parent = nullptr);

    QWidget *badge() const { return m_badge; }
    ActionIconView *icon() const { return m_icon; }
    VeltoLabel *nameLabel() const { return m_name; }
    VeltoLabel *detailLabel() const { return m_detail; }
    GlyphView *enterGlyph() const { return m_enter; }
    bool isSelected() const { return m_selected; }

protected:
    void layoutChildren() override;
    void hoverChanged(bool hovered) override;

private:
    QWidget *m_badge;
    ActionIconView *m_icon;
    VeltoLabel *m_name;
    VeltoLabel *m_detail;
    GlyphView *m_enter;
    bool m_selected;
};
