#pragma once

#include <QString>
#include <QTextDocument>
#include <memory>

// Turns a message's plain text into a rich-text document: user text as plain paragraphs, an answer
// as sanitised HTML or as the line-based Markdown dialect with CommonMark inline spans.
// Main thread only; the fonts and colours are the kit's, resolved for the application's appearance.
namespace ChatRichText {

// Raw names of the two custom character attributes.
inline constexpr char16_t numberedBadgeName[] = u"Velto.numberedBadge";
inline constexpr char16_t quoteBarName[] = u"Velto.quoteBar";

// The QTextFormat property ids that carry the attributes (boolean values), assigned on first use.
int numberedBadge();
int quoteBar();

// A rendered message. It never loads a resource, and remembers enough of its last render for
// extend() to continue it when the text grows.
class Document final : public QTextDocument
{
    Q_OBJECT

public:
    explicit Document(QObject *parent = nullptr);
    ~Document() override;

    const QString &sourceText() const;
    bool isAnswer() const;

    // Renders `text` anew; `answer` is true for an assistant's message.
    void render(const QString &text, bool answer);
    // extend() below.
    bool extend(const QString &text);

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Renders `text`; `answer` is true for an assistant's message. Never fails.
std::unique_ptr<Document> attributed(const QString &text, bool answer);

// Brings `document` to the rendering of `text` (with the document's own answer flag). When `text`
// only appends to the text last rendered, the lines before the last rendered line are kept and the
// rest is rendered again with the flags carried from them; otherwise the document is rendered
// anew. Either way the result equals attributed(text, answer). Returns whether the earlier output
// was kept.
bool extend(Document &document, const QString &text);

// The allow-listed markup of an HTML answer: tags re-emitted without attributes, other tags,
// comments and declarations removed, every other "<" escaped.
QString sanitized(QStringView html);

// Whether an answer takes the HTML path: a telling tag outside fenced blocks and code spans.
bool looksLikeHtml(QStringView text);

} // namespace ChatRichText
