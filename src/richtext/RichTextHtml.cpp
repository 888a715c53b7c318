#include "richtext/RichTextHtml.h"

#include "richtext/RichTextMarkdown.h"
#include "richtext/RichTextStyles.h"
#include "ui/VeltoUI.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace RichTextHtml {

namespace {

const QRegularExpression &tellingTag()
{
    static const QRegularExpression re(u"<(?:p|div|h[1-6]|ol|ul|table|pre|strong|body|html)(?:\\s|>)"_s,
                                       QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// The line without its backtick code spans.
QString withoutCodeSpans(QStringView line)
{
    QString out;
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i] != u'`') {
            out += line[i++];
            continue;
        }
        qsizetype run = i;
        while (run < line.size() && line[run] == u'`')
            ++run;
        const qsizetype width = run - i;
        qsizetype close = -1;
        for (qsizetype j = run; j < line.size();) {
            if (line[j] != u'`') {
                ++j;
                continue;
            }
            qsizetype k = j;
            while (k < line.size() && line[k] == u'`')
                ++k;
            if (k - j == width) {
                close = k;
                break;
            }
            j = k;
        }
        if (close < 0) {
            out += line.sliced(i, width);
            i = run;
        } else {
            i = close;
        }
    }
    return out;
}

const QSet<QString> &allowedTags()
{
    static const QSet<QString> tags = {
        u"p"_s,  u"div"_s,   u"h1"_s,   u"h2"_s,         u"h3"_s,   u"h4"_s,     u"h5"_s,     u"h6"_s,
        u"ol"_s, u"ul"_s,    u"li"_s,   u"pre"_s,        u"blockquote"_s,         u"code"_s,   u"strong"_s,
        u"em"_s, u"b"_s,     u"i"_s,    u"br"_s,         u"table"_s, u"thead"_s,  u"tbody"_s,  u"tr"_s,
        u"td"_s, u"th"_s,    u"hr"_s,   u"u"_s,          u"s"_s,    u"sup"_s,    u"sub"_s,
    };
    return tags;
}

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isNameChar(QChar c) { return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u':' || c == u'-'; }

} // namespace

bool Detection::scan(QStringView text)
{
    while (!found) {
        const qsizetype from = std::max(offset, plain);
        const qsizetype nl = text.indexOf(u'\n', from);
        const qsizetype end = nl < 0 ? text.size() : nl;
        const QStringView line = text.sliced(offset, end - offset);
        const bool fence = RichTextMarkdown::isFence(line);
        const bool less = text.sliced(from, end - from).contains(u'<');
        bool match = false;
        if (!fence && !inFence && less) {
            QString probe = withoutCodeSpans(line);
            if (nl >= 0)
                probe += u'\n';
            match = tellingTag().match(probe).hasMatch();
        }
        if (nl < 0) {
            if (!less)
                plain = end;
            return match;
        }
        found = match;
        if (fence)
            inFence = !inFence;
        offset = nl + 1;
    }
    return true;
}

bool looksLikeHtml(QStringView text) { return Detection{}.scan(text); }

QString sanitized(QStringView html)
{
    QString out;
    out.reserve(html.size() + 16);
    const qsizetype lastGt = html.lastIndexOf(u'>');
    const qsizetype lastCommentEnd = html.lastIndexOf(u"-->");
    qsizetype i = 0;
    while (i < html.size()) {
        const qsizetype lt = html.indexOf(u'<', i);
        if (lt < 0) {
            out += html.sliced(i);
            break;
        }
        out += html.sliced(i, lt - i);
        const QChar next = lt + 1 < html.size() ? html[lt + 1] : QChar();
        qsizetype end = -1;
        if (isAsciiLetter(next) || next == u'/' || next == u'!' || next == u'?') {
            if (html.sliced(lt).startsWith(u"<!--")) {
                if (lastCommentEnd >= lt + 4)
                    end = html.indexOf(u"-->", lt + 4) + 2;
            } else if (lastGt > lt) {
                end = html.indexOf(u'>', lt + 1);
            }
        }
        if (end < 0) {
            out += "&lt;"_L1;
            i = lt + 1;
            continue;
        }
        qsizetype p = lt + 1;
        const bool closing = html[p] == u'/';
        if (closing)
            ++p;
        const qsizetype nameStart = p;
        while (p < end && isNameChar(html[p]))
            ++p;
        if (p > nameStart && isAsciiLetter(html[nameStart])) {
            const QString name = html.sliced(nameStart, p - nameStart).toString().toLower();
            if (allowedTags().contains(name))
                out += (closing ? "</"_L1 : "<"_L1) + name + u'>';
        }
        i = end + 1;
    }
    return out;
}

bool render(QTextDocument &doc, const QString &text, const RichTextStyles &st)
{
    const QFont bodyFont = VeltoUI::font(14, QFont::Normal);
    doc.clear();
    doc.setDefaultFont(bodyFont);
    const QString html = u"<html><style>body{font:14px \""_s + bodyFont.family()
                         + u"\"}p{margin:0 0 6px}h1,h2,h3{font-size:17px}</style><body>"_s + sanitized(text)
                         + u"</body></html>"_s;
    doc.setHtml(html);
    if (doc.isEmpty())
        return false;
    // The importer scales h1-h3 by a size adjustment that overrides the style sheet's 17 px.
    QTextCursor cursor(&doc);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level < 1 || level > 3)
            continue;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            format.clearProperty(QTextFormat::FontSizeAdjustment);
            format.setProperty(QTextFormat::FontPixelSize, 17);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
    cursor.select(QTextCursor::Document);
    QTextCharFormat ink;
    ink.setForeground(st.ink);
    cursor.mergeCharFormat(ink);
    return true;
}

} // namespace RichTextHtml
