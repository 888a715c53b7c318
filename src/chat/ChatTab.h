#pragma once

#include "chat/ChatFlippedView.h"
#include "model/ActionDefinition.h"

#include <functional>
#include <optional>

class GlyphView;
class VeltoButton;
class VeltoLabel;

// An open conversation's tab: glyph, title and a close button that shows on the selected tab and
// while the pointer is over the tab. A press anywhere but on the close button runs `action`.
class ChatTab : public ChatFlippedView
{
    Q_OBJECT

public:
    ChatTab(const QString &title, const QString &symbol, const std::optional<ActionDefinition> &definition,
            bool selected, std::function<void()> action, std::function<void()> close, QWidget *parent = nullptr);

    GlyphView *glyph() const { return m_glyph; }
    VeltoLabel *titleLabel() const { return m_titleLabel; }
    VeltoButton *closeButton() const { return m_closeButton; }
    bool isSelected() const { return m_selected; }

protected:
    void layoutChildren() override;
    void hoverChanged(bool hovered) override;

private:
    GlyphView *m_glyph;
    VeltoLabel *m_titleLabel;
    VeltoButton *m_closeButton;
    bool m_selected;
};
