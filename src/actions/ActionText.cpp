#include "actions/ActionText.h"

#include "actions/ActionPalette.h"
#include "actions/ActionPromptTextView.h"
#include "ui/ExactPlainText.h"
#include "ui/VeltoUI.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

using namespace Qt::StringLiterals;

ActionText::ActionText(const QString &text, const QString &label, int height, QWidget *parent)
    : QWidget(parent), m_text(new ActionPromptTextView), m_exact(new ExactPlainText(m_text))
{
    m_text->setAcceptRichText(false);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setAutoFillBackground(false);
    m_text->viewport()->setAutoFillBackground(false);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setLineWrapMode(QTextEdit::WidgetWidth);
    m_text->setFont(VeltoUI::font(13));
    m_text->setAccessibleName(label);
    m_text->setPlaceholder(u"输入"_s + label + u"…"_s);
    m_text->setTabChangesFocus(true);
    ActionPalette::follow(m_text, ActionPalette::textRoles());
    setPlainText(text);

    VeltoUI::style(this, VeltoUI::surface(), 12, VeltoUI::line());
    VeltoUI::pin(m_text, this, QMargins(2, 2, 2, 2));
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(m_text);

    connect(m_text, &QTextEdit::textChanged, this, &ActionText::changed);
}

QString ActionText::plainText() const
{
    return m_exact->text();
}

void ActionText::setPlainText(const QString &text)
{
    m_settingText = true;
    m_exact->setText(text);
    applyLineFormat();
    m_settingText = false;
}

void ActionText::applyLineFormat()
{
    QTextDocument *document = m_text->document();
    // Must precede the frame margins: changing the document margin overwrites all four of them.
    document->setDocumentMargin(0);
    // The text container's inset: 12 at the sides, 9 above and below, scrolling with the text.
    QTextFrameFormat frame = document->rootFrame()->frameFormat();
    frame.setLeftMargin(12);
    frame.setRightMargin(12);
    frame.setTopMargin(9);
    frame.setBottomMargin(9);
    document->rootFrame()->setFrameFormat(frame);

    QTextBlockFormat lines;
    lines.setLineHeight(lineHeight, QTextBlockFormat::FixedHeight);
    QTextCursor all(document);
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(lines);
    // Typing continues in the same format, also after the whole text was removed.
    QTextCursor caret = m_text->textCursor();
    caret.mergeBlockFormat(lines);
    m_text->setTextCursor(caret);
    // Keeps undo from taking back the formatting; the history starts with the user's first edit.
    document->clearUndoRedoStacks();
}

void ActionText::changed()
{
    m_text->viewport()->update(); // shows or hides the placeholder
    if (m_settingText)
        return;
    if (auto handler = onChange)
        handler(m_exact->text());
}
