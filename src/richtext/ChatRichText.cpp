#include "richtext/ChatRichText.h"

#include "richtext/RichTextHtml.h"
#include "richtext/RichTextMarkdown.h"
#include "richtext/RichTextStyles.h"

#include <QHash>
#include <QTextCursor>
#include <QTextOption>
#include <cstring>

using namespace Qt::StringLiterals;

namespace ChatRichText {

namespace {

int propertyFor(QStringView raw)
{
    static QHash<QString, int> ids;
    const QString key = raw.toString();
    if (const int known = ids.value(key, 0))
        return known;
    const int id = QTextFormat::UserProperty + 0x5600 + int(ids.size());
    ids.insert(key, id);
    return id;
}


void renderUser(QTextCursor &cursor, QStringView text, const RichTextStyles &st)
{
    QTextCharFormat format = st.base;
    bool first = true;
    const QList<QStringView> paragraphs = text.split(u"\n\n");
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QList<QStringView> lines = paragraphs[p].split(u'\n');
        for (qsizetype l = 0; l < lines.size(); ++l) {
            QTextBlockFormat block = st.baseBlock;
            block.setLineHeight(19.5, QTextBlockFormat::FixedHeight);
            const bool lastLine = l + 1 == lines.size();
            block.setBottomMargin(lastLine && p + 1 < paragraphs.size() ? 4 : 0);
            if (!first)
                cursor.insertBlock(block, format);
            else
                cursor.setBlockFormat(block);
            first = false;
            int length = 0;
            RichTextMarkdown::insert(cursor, lines[l], format, length);
        }
    }
}

void prepare(QTextDocument &doc, const QFont &defaultFont)
{
    doc.clear();
    doc.setDefaultFont(defaultFont);
}

enum class Mode { User, Markdown, Html };

} // namespace

struct Document::State
{
    QString text;
    bool answer = false;
    Mode mode = Mode::User;
    RichTextMarkdown::Progress markdown;
    RichTextHtml::Detection detection;
};

int numberedBadge()
{
    static const int id = propertyFor(numberedBadgeName);
    return id;
}

int quoteBar()
{
    static const int id = propertyFor(quoteBarName);
    return id;
}

Document::Document(QObject *parent) : QTextDocument(parent), m_state(std::make_unique<State>())
{
    setUndoRedoEnabled(false);
    setDocumentMargin(0);
    QTextOption option = defaultTextOption();
    option.setTabStopDistance(28);
    setDefaultTextOption(option);
}

Document::~Document() = default;

const QString &Document::sourceText() const { return m_state->text; }

bool Document::isAnswer() const { return m_state->answer; }

QVariant Document::loadResource(int, const QUrl &) { return {}; }

void Document::render(const QString &text, bool answer)
{
    State &s = *m_state;
    const RichTextStyles &st = RichTextStyles::current();
    s.text = text;
    s.answer = answer;
    s.detection = RichTextHtml::Detection{};
    s.markdown = RichTextMarkdown::Progress{};
    if (!answer) {
        s.mode = Mode::User;
        prepare(*this, st.body);
        QTextCursor cursor(this);
        cursor.beginEditBlock();
        renderUser(cursor, text, st);
        cursor.endEditBlock();
        return;
    }
    const bool html = s.detection.scan(text);
    s.mode = html ? Mode::Html : Mode::Markdown;
    if (html && RichTextHtml::render(*this, text, st))
        return;
    prepare(*this, st.body);
    QTextCursor cursor(this);
    cursor.beginEditBlock();
    RichTextMarkdown::render(cursor, text, RichTextMarkdown::LineStart{}, st, s.markdown);
    cursor.endEditBlock();
}

bool Document::extend(const QString &text)
{
    State &s = *m_state;
    const bool appends = text.size() >= s.text.size()
                         && std::memcmp(text.constData(), s.text.constData(), size_t(s.text.size()) * sizeof(QChar)) == 0;
    if (s.mode != Mode::Markdown || !appends) {
        render(text, s.answer);
        return false;
    }
    RichTextHtml::Detection detection = s.detection;
    if (detection.scan(text)) {
        render(text, s.answer);
        return false;
    }
    RichTextMarkdown::extend(*this, text, RichTextStyles::current(), s.markdown);
    // The kept text takes the added characters only: the caller's earlier text is not held on to.
    s.text.append(QStringView(text).sliced(s.text.size()));
    s.detection = detection;
    return true;
}

std::unique_ptr<Document> attributed(const QString &text, bool answer)
{
    auto doc = std::make_unique<Document>();
    doc->render(text, answer);
    return doc;
}

bool extend(Document &document, const QString &text) { return document.extend(text); }

bool looksLikeHtml(QStringView text) { return RichTextHtml::looksLikeHtml(text); }

QString sanitized(QStringView html) { return RichTextHtml::sanitized(html); }

} // namespace ChatRichText
