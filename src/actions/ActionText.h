#pragma once

#include <QWidget>
#include <functional>

class ActionPromptTextView;
class ExactPlainText;

// A rounded multi-line prompt editor of fixed height: plain text in 21-point lines, with the
// placeholder "输入" + label + "…" while empty. Only the user's edits reach onChange. The text it
// reports is the text it was given, character for character, with the user's edits: no-break
// spaces, U+2028 and every kind of line break stay as they are.
class ActionText : public QWidget
{
    Q_OBJECT

public:
    ActionText(const QString &text, const QString &label, int height, QWidget *parent = nullptr);

    ActionPromptTextView *text() const { return m_text; }
    QString plainText() const;
    // Replaces the text without reporting it.
    void setPlainText(const QString &text);

    // Called with the whole text after each edit by the user; set by the owner after creation.
    std::function<void(const QString &)> onChange;

    static constexpr int lineHeight = 21;

private:
    void applyLineFormat();
    void changed();

    ActionPromptTextView *m_text;
    ExactPlainText *m_exact;
    bool m_settingText = false;
};
