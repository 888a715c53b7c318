#include "richtext/ChatBodyText.h"
#include "richtext/ChatRichText.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestPictures.h"
#include "ui/VeltoUI.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace {

using Doc = std::unique_ptr<ChatRichText::Document>;

Doc answer(const QString &text) { return ChatRichText::attributed(text, true); }

QStringList blockTexts(const QTextDocument &doc)
{
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

QTextBlock block(const QTextDocument &doc, int n) { return doc.findBlockByNumber(n); }

void layOut(QTextDocument &doc, qreal width)
{
    doc.setTextWidth(width);
    (void)doc.documentLayout()->documentSize();
}

// The format of the first character of `needle` in the document.
QTextCharFormat formatOf(const QTextDocument &doc, const QString &needle)
{
    const QTextCursor found = doc.find(needle);
    if (found.isNull())
        return {};
    QTextCursor c(const_cast<QTextDocument *>(&doc));
    c.setPosition(found.selectionStart() + 1);
    return c.charFormat();
}

QTextCharFormat formatAt(const QTextDocument &doc, int position)
{
    QTextCursor c(const_cast<QTextDocument *>(&doc));
    c.setPosition(position + 1);
    return c.charFormat();
}

QColor ink() { return VeltoUI::ink().resolve(static_cast<const QWidget *>(nullptr)); }
QColor muted() { return VeltoUI::muted().resolve(static_cast<const QWidget *>(nullptr)); }
QColor lilac() { return VeltoUI::lilac().resolve(static_cast<const QWidget *>(nullptr)); }
QColor paper() { return VeltoUI::paper().resolve(static_cast<const QWidget *>(nullptr)); }

bool hasImage(const QTextDocument &doc)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                return true;
    return false;
}

// A document as comparable data: per block its text, block format, block character format and
// the runs of equal character formats (fragment boundaries are an internal detail).
struct Run
{
    QString text;
    QTextCharFormat format;
    bool operator==(const Run &) const = default;
};
struct BlockDump
{
    QString text;
    QTextBlockFormat format;
    QTextCharFormat charFormat;
    QList<Run> runs;
    bool operator==(const BlockDump &) const = default;
};

QList<BlockDump> dump(const QTextDocument &doc)
{
    QList<BlockDump> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        BlockDump d{b.text(), b.blockFormat(), b.charFormat(), {}};
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!d.runs.isEmpty() && d.runs.last().format == f.charFormat())
                d.runs.last().text += f.text();
            else
                d.runs.append(Run{f.text(), f.charFormat()});
        }
        out << d;
    }
    return out;
}

QString describe(const QTextFormat &f)
{
    QStringList out;
    const auto props = f.properties();
    for (auto it = props.begin(); it != props.end(); ++it)
        out << u"%1=%2"_s.arg(it.key(), 0, 16).arg(it.value().toString());
    return out.join(u' ');
}

QString describeDifference(const QList<BlockDump> &a, const QList<BlockDump> &b)
{
    if (a.size() != b.size())
        return u"block count %1 vs %2"_s.arg(a.size()).arg(b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].text != b[i].text)
            return u"block %1 text '%2' vs '%3'"_s.arg(i).arg(a[i].text, b[i].text);
        if (!(a[i].format == b[i].format))
            return u"block %1 ('%2') block format differs: %3 vs %4"_s.arg(i).arg(a[i].text, describe(a[i].format), describe(b[i].format));
        if (!(a[i].charFormat == b[i].charFormat))
            return u"block %1 ('%2') block char format differs"_s.arg(i).arg(a[i].text);
        if (!(a[i].runs == b[i].runs))
            return u"block %1 ('%2') runs differ"_s.arg(i).arg(a[i].text);
    }
    return {};
}

// Real answers: every kind of line, code, quotes, lists, inline spans and the odd edge.
const QStringList &sampleAnswers()
{
    static const QStringList answers = {
        u"## 总结\n\n这是**一个**测试，包含 `code` 和 [链接](https://example.org)。\n\n"
        "1. 第一项\n   继续说明\n2. 第二项 *强调*\n\n> 引用一行\n> 引用第二行\n\n"
        "```cpp\nint main() {\n\n    return 0;\n}\n```\n- 要点 ~~删除~~\n* 另一点\n\n"
        "### 小标题\n最后一段 &amp; 结束"_s,
        u"Plain start\n\n\n> quote after gaps\n\n> separate quote\nplain\n> new quote\n"
        "123. long number\n  continuation\n   \n  no longer a continuation\n"
        "####### not a heading\n#nospace\n```\nunclosed block\n\n<div>inside</div>"_s,
        u"```\n```\n\nafter empty block\n10) ten\n\t tabbed continuation\n"
        "[bad](javascript:alert(1)) and <https://auto.link> and ![alt](http://127.0.0.1:1/x.png)\n"
        "**a `c` b** __init__ x\r\ncrlf line\r\n\r\nend"_s,
        u"_a_b and *a*b and a_b_c and __init__x and **strong**tail\n"
        "&amp &amp; &#65 &#65; \\*not em\\* `a``b` ``x`y`` [t](http://e.org/a_b) ~~s~~t ~u~\n"
        "> quote with *em*and _em_ and [link](https://x.org \"title\") words\n"
        "1. item with `code` and <https://auto.link/x> then text\n"
        "- 中文*强调*后 和 **“引用”**后 以及 中文_强调_后 and *a*. and a*b*c"_s,
    };
    return answers;
}

// The texts a stream shows `step` characters at a time, up to the whole text.
QStringList prefixes(const QString &text, int step)
{
    QStringList out;
    for (qsizetype at = step; at < text.size(); at += step)
        out << text.left(at);
    out << text;
    return out;
}

} // namespace

class TestRichText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void userParagraphs_data();
    void userParagraphs();

    void headings_data();
    void headings();
    void numberedItems_data();
    void numberedItems();
    void numberedLayout();
    void continuationsAndBullets_data();
    void continuationsAndBullets();
    void quoteStyles_data();
    void quoteStyles();
    void fences_data();
    void fences();
    void inlineSpans();
    void links_data();
    void links();
    void literalBlockSyntax_data();
    void literalBlockSyntax();
    void emptyAnswers_data();
    void emptyAnswers();

    void detection_data();
    void detection();
    void sanitiser_data();
    void sanitiser();
    void htmlImport();
    void htmlFallsBackWhenEmpty();
    void noResourceIsEverRequested();

    void extendMatchesFullRender_data();
    void extendMatchesFullRender();
    void extendMatchesFullRenderOnDenseSyntax();
    void extendFallsBack();
    void extendStepByStep_data();
    void extendStepByStep();

    void quoteBarsMerge_data();
    void quoteBarsMerge();
    void badgePlate();
    void partialRepaintMatchesFull();
    void linkClicks();
};

void TestRichText::initTestCase()
{
    // Rendering is measured with the bundle's fonts, not a fallback.
    const QFont body = VeltoUI::font(13);
    QCOMPARE(QFontInfo(body).family(), body.family());
    QCOMPARE(body.family(), u"Noto Sans SC"_s);
}

void TestRichText::userParagraphs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("blocks");
    QTest::addColumn<QList<qreal>>("spacing");
    QTest::newRow("blank line") << u"one\n\ntwo"_s << QStringList{u"one"_s, u"two"_s} << QList<qreal>{4, 0};
    QTest::newRow("line break") << u"one\ntwo"_s << QStringList{u"one"_s, u"two"_s} << QList<qreal>{0, 0};
    QTest::newRow("two blank lines") << u"a\n\n\n\nb"_s << QStringList{u"a"_s, u""_s, u"b"_s} << QList<qreal>{4, 4, 0};
    QTest::newRow("odd newlines") << u"a\n\n\nb"_s << QStringList{u"a"_s, u""_s, u"b"_s} << QList<qreal>{4, 0, 0};
    QTest::newRow("no markup") << u"# x\n**y** <p>z</p>"_s << QStringList{u"# x"_s, u"**y** <p>z</p>"_s}
                               << QList<qreal>{0, 0};
}

void TestRichText::userParagraphs()
{
    QFETCH(QString, text);
    QFETCH(QStringList, blocks);
    QFETCH(QList<qreal>, spacing);
    const Doc doc = ChatRichText::attributed(text, false);
    QCOMPARE(blockTexts(*doc), blocks);
    for (int i = 0; i < blocks.size(); ++i) {
        const QTextBlockFormat f = block(*doc, i).blockFormat();
        QCOMPARE(f.bottomMargin(), spacing[i]);
        QCOMPARE(f.lineHeightType(), int(QTextBlockFormat::FixedHeight));
        QCOMPARE(f.lineHeight(), 19.5);
    }
    const QTextCharFormat f = formatAt(*doc, 0);
    QCOMPARE(f.font().pixelSize(), 13);
    QCOMPARE(f.foreground().color(), ink());
}

void TestRichText::headings_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("weight");
    QTest::newRow("h1") << u"# Title"_s << u"Title"_s << 18 << int(QFont::DemiBold);
    QTest::newRow("h2") << u"## Title"_s << u"Title"_s << 18 << int(QFont::DemiBold);
    QTest::newRow("h3") << u"### Title"_s << u"Title"_s << 15 << int(QFont::DemiBold);
    QTest::newRow("h6") << u"###### Title"_s << u"Title"_s << 15 << int(QFont::DemiBold);
    QTest::newRow("seven") << u"####### Title"_s << u"####### Title"_s << 13 << int(QFont::Normal);
    QTest::newRow("no space") << u"#Title"_s << u"#Title"_s << 13 << int(QFont::Normal);
    QTest::newRow("tab") << u"#\tTitle"_s << u"#\tTitle"_s << 13 << int(QFont::Normal);
}

void TestRichText::headings()
{
    QFETCH(QString, line);
    QFETCH(QString, text);
    QFETCH(int, size);
    QFETCH(int, weight);
    const Doc doc = answer(line);
    QCOMPARE(doc->toPlainText(), text);
    const QFont font = formatAt(*doc, 0).font();
    QCOMPARE(font.pixelSize(), size);
    QCOMPARE(int(font.weight()), weight);
    QCOMPARE(font.family(), VeltoUI::font(13).family());
}

void TestRichText::numberedItems_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("badge"); // empty: a plain line
    QTest::addColumn<QString>("rest");
    QTest::newRow("one digit") << u"1. first"_s << u"01"_s << u"first"_s;
    QTest::newRow("paren") << u"7) seventh"_s << u"07"_s << u"seventh"_s;
    QTest::newRow("two digits") << u"12. twelve"_s << u"12"_s << u"twelve"_s;
    QTest::newRow("leading zeros") << u"007. bond"_s << u"007"_s << u"bond"_s;
    QTest::newRow("five digits") << u"12345.   many spaces"_s << u"12345"_s << u"many spaces"_s;
    QTest::newRow("fullwidth digit") << u"\uFF11. 全角"_s << u"0\uFF11"_s << u"全角"_s;
    QTest::newRow("six digits") << u"123456. plain"_s << QString() << u"123456. plain"_s;
    QTest::newRow("no space") << u"1.plain"_s << QString() << u"1.plain"_s;
}

void TestRichText::numberedItems()
{
    QFETCH(QString, line);
    QFETCH(QString, badge);
    QFETCH(QString, rest);
    const Doc doc = answer(line);
    const QTextBlockFormat bf = block(*doc, 0).blockFormat();
    if (badge.isEmpty()) {
        QCOMPARE(doc->toPlainText(), rest);
        QVERIFY(!formatAt(*doc, 0).hasProperty(ChatRichText::numberedBadge()));
        QCOMPARE(bf.leftMargin(), 0.0);
        return;
    }
    const QString badgeText = QChar(0x2009) + badge + QChar(0x2009);
    QCOMPARE(doc->toPlainText(), badgeText + u'\t' + rest);
    for (int i = 0; i < badgeText.size(); ++i) {
        const QTextCharFormat f = formatAt(*doc, i);
        QVERIFY(f.boolProperty(ChatRichText::numberedBadge()));
        QCOMPARE(f.font(), VeltoUI::monoFont(11, QFont::Medium));
        QCOMPARE(f.foreground().color(), VeltoUI::accent().resolve(static_cast<const QWidget *>(nullptr)));
    }
    const QTextCharFormat tab = formatAt(*doc, int(badgeText.size()));
    QVERIFY(!tab.hasProperty(ChatRichText::numberedBadge()));
    QCOMPARE(tab.font().pixelSize(), 13);
    QVERIFY(!formatAt(*doc, int(badgeText.size()) + 1).hasProperty(ChatRichText::numberedBadge()));
    QCOMPARE(bf.leftMargin(), 30.0);
    QCOMPARE(bf.textIndent(), -30.0);
    QCOMPARE(bf.tabPositions().size(), 1);
    QCOMPARE(bf.tabPositions().first().position, 30.0);
    QCOMPARE(bf.tabPositions().first().type, QTextOption::LeftTab);
}

void TestRichText::numberedLayout()
{
    // The badge starts at 0, the text after the tab at 30, and wrapped lines align under it.
    const Doc doc = answer(u"3. "_s + u"word "_s.repeated(40));
    layOut(*doc, 300);
    const QTextLayout *layout = doc->begin().layout();
    QVERIFY(layout->lineCount() > 1);
    QCOMPARE(layout->lineAt(0).cursorToX(0), 0.0);
    QCOMPARE(qRound(layout->lineAt(0).cursorToX(5)), 30);
    QCOMPARE(qRound(layout->lineAt(1).x()), 30);
}

void TestRichText::continuationsAndBullets_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("blocks");
    QTest::addColumn<QList<qreal>>("margins");
    const QString b1 = u"\u200901\u2009\t"_s;
    QTest::newRow("continuation") << u"1. a\n  more\n\tand tab"_s
                                  << QStringList{b1 + u"a"_s, u"more"_s, u"and tab"_s} << QList<qreal>{30, 30, 30};
    QTest::newRow("open across kinds") << u"1. a\n- b\n# c\n> d\nplain\n  e"_s
                                       << QStringList{b1 + u"a"_s, u"\u2022  b"_s, u"c"_s, u"d"_s, u"plain"_s, u"e"_s}
                                       << QList<qreal>{30, 0, 0, 11, 0, 30};
    QTest::newRow("blank keeps it open") << u"1. a\n\n  b"_s << QStringList{b1 + u"a"_s, u"b"_s} << QList<qreal>{30, 30};
    QTest::newRow("empty content closes") << u"1. a\n   \n  b"_s << QStringList{b1 + u"a"_s, u""_s, u"  b"_s}
                                          << QList<qreal>{30, 0, 0};
    QTest::newRow("bullets open nothing") << u"- a\n  b\n* c"_s << QStringList{u"\u2022  a"_s, u"  b"_s, u"\u2022  c"_s}
                                          << QList<qreal>{0, 0, 0};
}

void TestRichText::continuationsAndBullets()
{
    QFETCH(QString, text);
    QFETCH(QStringList, blocks);
    QFETCH(QList<qreal>, margins);
    const Doc doc = answer(text);
    QCOMPARE(blockTexts(*doc), blocks);
    for (int i = 0; i < blocks.size(); ++i) {
        const QTextBlockFormat f = block(*doc, i).blockFormat();
        QCOMPARE(f.leftMargin(), margins[i]);
        if (i > 0 && margins[i] == 30)
            QCOMPARE(f.textIndent(), blocks[i].startsWith(QChar(0x2009)) ? -30.0 : 0.0);
    }
}

void TestRichText::quoteStyles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("sizes"); // per block
    QTest::addColumn<QList<qreal>>("gaps");
    QTest::newRow("consecutive") << u"> first\n> second\n> third"_s << QList<int>{14, 11, 11} << QList<qreal>{1, 1, 1};
    QTest::newRow("blank between") << u"> first\n\n> second"_s << QList<int>{14, 11} << QList<qreal>{1, 9};
    QTest::newRow("fence keeps run") << u"> first\n```\n```\n> second"_s << QList<int>{14, 11} << QList<qreal>{1, 1};
    QTest::newRow("plain ends run") << u"> first\nplain\n> again"_s << QList<int>{14, 13, 14} << QList<qreal>{1, 1, 1};
}

void TestRichText::quoteStyles()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, sizes);
    QFETCH(QList<qreal>, gaps);
    const Doc doc = answer(text);
    QCOMPARE(doc->blockCount(), sizes.size());
    for (int i = 0; i < sizes.size(); ++i) {
        const QTextBlock b = block(*doc, i);
        const QTextCharFormat f = formatAt(*doc, b.position());
        QCOMPARE(f.font().pixelSize(), sizes[i]);
        QCOMPARE(b.blockFormat().topMargin(), gaps[i]);
        const bool quoted = sizes[i] != 13;
        QCOMPARE(f.boolProperty(ChatRichText::quoteBar()), quoted);
        if (!quoted)
            continue;
        QVERIFY(!b.text().startsWith(u'>'));
        QCOMPARE(b.blockFormat().leftMargin(), 11.0);
        QCOMPARE(b.blockFormat().textIndent(), 0.0);
        QCOMPARE(int(f.font().weight()), sizes[i] == 14 ? int(QFont::Medium) : int(QFont::Normal));
        QCOMPARE(f.foreground().color(), sizes[i] == 14 ? ink() : muted());
        // The whole content carries the bar; the line break between quoted lines does not.
        QVERIFY(formatAt(*doc, b.position() + b.length() - 2).boolProperty(ChatRichText::quoteBar()));
        QVERIFY(!b.charFormat().boolProperty(ChatRichText::quoteBar()));
    }
}

void TestRichText::fences_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("blocks");
    QTest::addColumn<QList<bool>>("code");
    QTest::addColumn<QList<qreal>>("gaps"); // top margins of the normal lines, 0 for code
    QTest::newRow("language, empty line kept") << u"```python\nx = 1\n\n  y\n```\nafter"_s
                                               << QStringList{u"x = 1"_s, u""_s, u"  y"_s, u"after"_s}
                                               << QList<bool>{true, true, true, false} << QList<qreal>{0, 0, 0, 1};
    QTest::newRow("unclosed") << u"text\n  ```\n# not a heading\n\n> nor a quote"_s
                              << QStringList{u"text"_s, u"# not a heading"_s, u""_s, u"> nor a quote"_s}
                              << QList<bool>{false, true, true, true} << QList<qreal>{1, 0, 0, 0};
    QTest::newRow("blank before block") << u"a\n\n```\ncode\n```\nb"_s << QStringList{u"a"_s, u"code"_s, u"b"_s}
                                        << QList<bool>{false, true, false} << QList<qreal>{1, 0, 1};
    QTest::newRow("empty block keeps gap") << u"a\n\n```\n```\nb"_s << QStringList{u"a"_s, u"b"_s}
                                           << QList<bool>{false, false} << QList<qreal>{1, 9};
    QTest::newRow("empty code line clears gap") << u"a\n\n```\n\n```\nb"_s << QStringList{u"a"_s, u""_s, u"b"_s}
                                                << QList<bool>{false, true, false} << QList<qreal>{1, 0, 1};
    QTest::newRow("nothing before code") << u"\n```\n\n```\nb"_s << QStringList{u"b"_s} << QList<bool>{false}
                                         << QList<qreal>{1};
}

void TestRichText::fences()
{
    QFETCH(QString, text);
    QFETCH(QStringList, blocks);
    QFETCH(QList<bool>, code);
    QFETCH(QList<qreal>, gaps);
    const Doc doc = answer(text);
    QCOMPARE(blockTexts(*doc), blocks);
    const QString monoFamily = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    for (int i = 0; i < blocks.size(); ++i) {
        const QTextBlock b = block(*doc, i);
        QCOMPARE(b.blockFormat().topMargin(), gaps[i]);
        if (blocks[i].isEmpty())
            continue;
        const QTextCharFormat f = formatAt(*doc, b.position());
        QCOMPARE(f.font().family() == monoFamily, code[i]);
        QCOMPARE(f.background().color() == paper() && f.background().style() != Qt::NoBrush, code[i]);
        if (code[i]) {
            QCOMPARE(f.font().pixelSize(), 13);
            QCOMPARE(f.foreground().color(), ink());
            QCOMPARE(b.blockFormat(), QTextBlockFormat());
        }
    }
}

void TestRichText::inlineSpans()
{
    const Doc doc = answer(u"**a `c` b** `m` *e* ~~s~~ ~t~ ~~~u~~~ &amp;&#x41;&copy;&bogus; x\u00A0"_s);
    QCOMPARE(doc->toRawText(), u"a c b m e s t ~~~u~~~ &A©&bogus; x\u00A0"_s);
    const QString kit = VeltoUI::font(13).family();
    const QString mono = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();

    // Strong is applied after code: the code run ends in the kit font, semibold, 14 px.
    const QFont strongCode = formatAt(*doc, 2).font();
    QCOMPARE(strongCode.family(), kit);
    QCOMPARE(int(strongCode.weight()), int(QFont::DemiBold));
    QCOMPARE(strongCode.pixelSize(), 14);
    QCOMPARE(formatAt(*doc, 0).font().pixelSize(), 14);

    const QFont code = formatOf(*doc, u"m"_s).font();
    QCOMPARE(code.family(), mono);
    QCOMPARE(code.pixelSize(), 13);
    // The kit's face has no italic: emphasis keeps the font unchanged, never a synthesised slant.
    QCOMPARE(formatOf(*doc, u"e"_s).font(), VeltoUI::font(13));

    QVERIFY(formatOf(*doc, u"s"_s).fontStrikeOut());
    QVERIFY(formatOf(*doc, u"t"_s).fontStrikeOut());
    QVERIFY(!formatOf(*doc, u"~~~u"_s).fontStrikeOut());
    QVERIFY(!formatOf(*doc, u"x"_s).fontStrikeOut());
    QCOMPARE(formatOf(*doc, u"x"_s).font(), VeltoUI::font(13));
}

void TestRichText::links_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("href"); // empty: no link
    QTest::newRow("http") << u"see [site](http://example.org/a?b=1)"_s << u"see site"_s << u"http://example.org/a?b=1"_s;
    QTest::newRow("capital scheme") << u"[site](HTTPS://example.org)"_s << u"site"_s << u"HTTPS://example.org"_s;
    QTest::newRow("autolink") << u"<https://example.org>"_s << u"https://example.org"_s << u"https://example.org"_s;
    QTest::newRow("ftp") << u"[file](ftp://example.org/f)"_s << u"file"_s << QString();
    QTest::newRow("javascript") << u"[x](javascript:alert(1))"_s << u"x"_s << QString();
    QTest::newRow("relative") << u"[x](/etc/passwd)"_s << u"x"_s << QString();
    QTest::newRow("bare url") << u"https://example.org"_s << u"https://example.org"_s << QString();
    QTest::newRow("image alt") << u"![a picture](https://example.org/p.png)"_s << u"a picture"_s << QString();
}

void TestRichText::links()
{
    QFETCH(QString, line);
    QFETCH(QString, text);
    QFETCH(QString, href);
    const Doc doc = answer(line);
    QCOMPARE(doc->toPlainText(), text);
    QVERIFY(!hasImage(*doc));
    const QTextCharFormat f = formatAt(*doc, int(text.size()) - 1);
    QCOMPARE(f.isAnchor(), !href.isEmpty());
    QCOMPARE(f.anchorHref(), href);
    QCOMPARE(f.foreground().color(), ink());
}

void TestRichText::literalBlockSyntax_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("text");
    QTest::newRow("indented") << u"    four spaces"_s << u"    four spaces"_s;
    QTest::newRow("rule") << u"---"_s << u"---"_s;
    QTest::newRow("plus list") << u"+ item"_s << u"+ item"_s;
    QTest::newRow("tilde fence") << u"~~~py"_s << u"~~~py"_s;
    QTest::newRow("reference") << u"[a]: http://x"_s << u"[a]: http://x"_s;
    QTest::newRow("html") << u"<b>not bold</b>"_s << u"<b>not bold</b>"_s;
    QTest::newRow("trailing spaces") << u"end  "_s << u"end  "_s;
    QTest::newRow("gt without space") << u">quote"_s << u">quote"_s;
    QTest::newRow("cjk emphasis") << u"中文*强调*后"_s << u"中文强调后"_s;
}

void TestRichText::literalBlockSyntax()
{
    QFETCH(QString, line);
    QFETCH(QString, text);
    const Doc doc = answer(line);
    QCOMPARE(doc->toPlainText(), text);
    QCOMPARE(doc->blockCount(), 1);
}

void TestRichText::emptyAnswers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isAnswer");
    QTest::newRow("empty answer") << QString() << true;
    QTest::newRow("blank lines") << u"\n\n\n"_s << true;
    QTest::newRow("fences only") << u"```\n```"_s << true;
    QTest::newRow("empty user text") << QString() << false;
}

void TestRichText::emptyAnswers()
{
    QFETCH(QString, text);
    QFETCH(bool, isAnswer);
    const Doc doc = ChatRichText::attributed(text, isAnswer);
    QVERIFY(doc->isEmpty());
    QCOMPARE(doc->blockCount(), 1);
}

void TestRichText::detection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("html");
    QTest::newRow("paragraph") << u"<p>x</p>"_s << true;
    QTest::newRow("upper case") << u"<P>x</P>"_s << true;
    QTest::newRow("attributes") << u"intro <div class=\"a\">x</div>"_s << true;
    QTest::newRow("tag then newline") << u"<table\n>"_s << true;
    QTest::newRow("heading") << u"<h3>x</h3>"_s << true;
    QTest::newRow("prefix only") << u"<pre2>x</pre2>"_s << false;
    QTest::newRow("h7") << u"<h7>x</h7>"_s << false;
    QTest::newRow("lone less-than") << u"a < b and <b>bold</b>"_s << false;
    QTest::newRow("fenced block") << u"Example:\n```html\n<div>\n<p>x</p>\n```\nDone"_s << false;
    QTest::newRow("code span") << u"Use `<p>` and ``<div class=\"x\">`` here"_s << false;
    QTest::newRow("after fenced block") << u"```\n<p>\n```\n<p>real</p>"_s << true;
    QTest::newRow("unclosed span") << u"a ` <p>x"_s << true;
}

void TestRichText::detection()
{
    QFETCH(QString, text);
    QFETCH(bool, html);
    QCOMPARE(ChatRichText::looksLikeHtml(text), html);
    // A Markdown answer about HTML renders as Markdown: its code stays visible, tags and all.
    if (!html && text.contains(u"```"_s)) {
        const Doc doc = answer(text);
        QVERIFY(blockTexts(*doc).contains(u"<p>x</p>"_s));
    }
}

void TestRichText::sanitiser_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("sanitised");
    QTest::newRow("attributes dropped") << u"<P class=\"x\" onclick='y'>a</P>"_s << u"<p>a</p>"_s;
    QTest::newRow("self-closing") << u"a<br/>b<BR />c<hr>"_s << u"a<br>b<br>c<hr>"_s;
    QTest::newRow("span removed, words kept") << u"<span style=\"c\">some words</span>"_s << u"some words"_s;
    QTest::newRow("comment") << u"a<!-- hidden > still -->b"_s << u"ab"_s;
    QTest::newRow("script text stays") << u"<script>alert(1)</script>"_s << u"alert(1)"_s;
    QTest::newRow("declaration") << u"<!DOCTYPE html><html><body><p>t</p></body></html>"_s << u"<p>t</p>"_s;
    QTest::newRow("processing instruction") << u"<?xml version=\"1.0\"?>t"_s << u"t"_s;
    QTest::newRow("anchor and image") << u"<a href=\"javascript:x\">l</a><img src=\"p.png\">"_s << u"l"_s;
    QTest::newRow("unclosed image") << u"<p>x</p><img src=\"https://example.org/p.png?q=1\""_s
                                    << u"<p>x</p>&lt;img src=\"https://example.org/p.png?q=1\""_s;
    QTest::newRow("comparison kept") << u"<p>if a < b and c > d</p>"_s << u"<p>if a &lt; b and c > d</p>"_s;
    QTest::newRow("heart") << u"<p>x <3 y</p>"_s << u"<p>x &lt;3 y</p>"_s;
    QTest::newRow("unclosed comment") << u"<p>a<!-- b"_s << u"<p>a&lt;!-- b"_s;
    QTest::newRow("all allowed") << u"<ol><li><strong>a</strong><em>b</em><code>c</code><sup>1</sup></li></ol>"_s
                                 << u"<ol><li><strong>a</strong><em>b</em><code>c</code><sup>1</sup></li></ol>"_s;
    QTest::newRow("namespaced") << u"<svg:rect/>x"_s << u"x"_s;
}

void TestRichText::sanitiser()
{
    QFETCH(QString, html);
    QFETCH(QString, sanitised);
    QCOMPARE(ChatRichText::sanitized(html), sanitised);
}

void TestRichText::htmlImport()
{
    const Doc doc = answer(u"<h1>Title</h1><p>first</p><p>second <span>kept</span> a < b</p>"
                           "<ul><li>item</li></ul><h4>small</h4>"_s);
    QCOMPARE(blockTexts(*doc).mid(0, 4), (QStringList{u"Title"_s, u"first"_s, u"second kept a < b"_s, u"item"_s}));
    const QString family = VeltoUI::font(14).family();
    QCOMPARE(doc->defaultFont().pixelSize(), 14);
    QCOMPARE(doc->defaultFont().family(), family);

    const QTextBlock h1 = block(*doc, 0);
    QCOMPARE(h1.blockFormat().headingLevel(), 1);
    const QTextCharFormat title = formatAt(*doc, h1.position());
    QCOMPARE(title.font().pixelSize(), 17);
    QVERIFY(!title.hasProperty(QTextFormat::FontSizeAdjustment));
    layOut(*doc, 640);
    QVERIFY(QFontInfo(title.font()).pixelSize() == 17);

    const QTextBlock p = block(*doc, 1);
    QCOMPARE(p.blockFormat().bottomMargin(), 6.0);
    QCOMPARE(p.blockFormat().topMargin(), 0.0);
    QCOMPARE(formatAt(*doc, p.position()).font().pixelSize(), 14);
    QCOMPARE(formatAt(*doc, p.position()).font().family(), family);

    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            QCOMPARE(it.fragment().charFormat().foreground().color(), ink());
}

void TestRichText::htmlFallsBackWhenEmpty()
{
    // Nothing visible survives the import: the unsanitised text renders as Markdown.
    const Doc doc = answer(u"<p></p><div><script></script></div>"_s);
    QCOMPARE(doc->toPlainText(), u"<p></p><div><script></script></div>"_s);
    QCOMPARE(formatAt(*doc, 0).font().pixelSize(), 13);
}

void TestRichText::noResourceIsEverRequested()
{
    LoopbackHttpServer server;
    server.route(u"/p.png"_s, LoopbackHttpServer::Response());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString picture = dir.filePath(u"p.png"_s);
    QVERIFY(TestPictures::filled(4, 4, Qt::red).save(picture));
    const QString remote = server.url(u"/p.png"_s).toString();
    const QString local = QUrl::fromLocalFile(picture).toString();

    // The control: a plain document does read a local picture.
    QTextDocument plain;
    QVERIFY(!plain.resource(QTextDocument::ImageResource, QUrl(local)).isNull());

    const QStringList answers = {
        u"<p>x</p><img src=\""_s + remote + u"\""_s,
        u"<p>x</p><img src=\""_s + local + u"\""_s,
        u"<div><img src=\""_s + local + u"\"><table background=\""_s + remote + u"\"><tr><td>c</td></tr></table></div>"_s,
        u"![alt](" + remote + u") ![alt](" + local + u")"_s,
        u"<p>x</p><style>body{background:url("_s + remote + u")}</style>"_s,
    };
    for (const QString &text : answers) {
        const Doc doc = answer(text);
        QVERIFY2(!hasImage(*doc), qPrintable(text));
        QVERIFY(doc->resource(QTextDocument::ImageResource, QUrl(local)).isNull());
        QVERIFY(doc->resource(QTextDocument::ImageResource, QUrl(remote)).isNull());
        ChatBodyText body;
        body.resize(400, 300);
        body.setDocument(doc.get());
        body.show();
        QVERIFY(QTest::qWaitForWindowExposed(&body));
        body.grab();
        QVERIFY(body.loadResource(QTextDocument::ImageResource, QUrl(local)).isNull());
        body.setDocument(nullptr);
    }
    QTest::qWait(50);
    QCOMPARE(server.requests().size(), 0);
    QCOMPARE(server.openConnections() + server.closedConnections(), 0);
}

void TestRichText::extendMatchesFullRender_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("html");
    for (int i = 0; i < sampleAnswers().size(); ++i)
        QTest::addRow("answer %d", i) << sampleAnswers()[i] << false;
    QTest::newRow("turns into HTML") << u"Intro line\n\n<p>now <strong>HTML</strong></p>\n<ul><li>a</li></ul>"_s << true;
}

void TestRichText::extendMatchesFullRender()
{
    QFETCH(QString, text);
    QFETCH(bool, html);
    QRandomGenerator random(20261227u + quint32(text.size()));
    for (int round = 0; round < 24; ++round) {
        // Stream the text in random steps from a random first prefix.
        qsizetype at = random.bounded(int(text.size()));
        const Doc doc = answer(text.left(at));
        bool kept = true;
        while (at < text.size()) {
            at = std::min(text.size(), at + 1 + random.bounded(12));
            kept = ChatRichText::extend(*doc, text.left(at)) && kept;
            const QString difference = describeDifference(dump(*doc), dump(*answer(text.left(at))));
            QVERIFY2(difference.isEmpty(), qPrintable(u"at %1: "_s.arg(at) + difference));
        }
        QCOMPARE(doc->sourceText(), text);
        QCOMPARE(doc->toPlainText(), answer(text)->toPlainText());
        if (!html)
            QVERIFY(kept);
    }
}

void TestRichText::extendMatchesFullRenderOnDenseSyntax()
{
    // Lines built from pieces that open, close and nest spans across spaces, so that later text
    // keeps changing how earlier text on the line parses.
    static const QStringList pieces = {
        u"*"_s,  u"**"_s, u"_"_s,   u"__"_s,  u"~"_s,   u"~~"_s,    u"`"_s,     u"``"_s,  u"["_s,  u"]"_s,
        u"("_s,  u")"_s,  u"]("_s,  u"!["_s,  u"<"_s,   u">"_s,     u"&amp;"_s, u"&"_s,   u";"_s,  u"\\"_s,
        u" "_s,  u" "_s,  u" "_s,   u"  "_s,  u"a"_s,   u"word"_s,  u"文本"_s,  u"x_y"_s, u"1."_s, u"http://e.org/p"_s,
        u"\u00A0"_s, u"😀"_s, u"&#42;"_s, u"\\*"_s,
    };
    QRandomGenerator random(424242u);
    for (int round = 0; round < 150; ++round) {
        QString text;
        const int lines = 1 + random.bounded(3);
        for (int l = 0; l < lines; ++l) {
            if (l > 0)
                text += u'\n';
            text += u"word "_s;
            const int count = 6 + random.bounded(30);
            for (int i = 0; i < count; ++i)
                text += pieces[random.bounded(int(pieces.size()))];
        }
        const Doc doc = answer(QString());
        qsizetype at = 0;
        while (at < text.size()) {
            at = std::min(text.size(), at + 1 + random.bounded(4));
            QVERIFY(ChatRichText::extend(*doc, text.left(at)));
            const QString difference = describeDifference(dump(*doc), dump(*answer(text.left(at))));
            QVERIFY2(difference.isEmpty(), qPrintable(text.left(at) + u": "_s + difference));
        }
    }
}

void TestRichText::extendFallsBack()
{
    const Doc doc = answer(u"> quoted\n1. item"_s);
    // Not an extension of the old text: rendered anew.
    QVERIFY(!ChatRichText::extend(*doc, u"# other"_s));
    QVERIFY(describeDifference(dump(*doc), dump(*answer(u"# other"_s))).isEmpty());
    // User text is never continued.
    const Doc user = ChatRichText::attributed(u"a"_s, false);
    QVERIFY(!ChatRichText::extend(*user, u"a\n\nb"_s));
    QVERIFY(describeDifference(dump(*user), dump(*ChatRichText::attributed(u"a\n\nb"_s, false))).isEmpty());
    // A line that shrinks to nothing leaves no stale paragraph style behind.
    const Doc empty = answer(u"[]("_s);
    QVERIFY(ChatRichText::extend(*empty, u"[](https://e.org)"_s));
    QVERIFY(describeDifference(dump(*empty), dump(*answer(u"[](https://e.org)"_s))).isEmpty());
}

void TestRichText::extendStepByStep_data()
{
    QTest::addColumn<QStringList>("texts");
    struct Stream
    {
        const char *name;
        QString text;
        QList<int> steps;
    };
    const QList<Stream> streams = {
        {"CJK and emoji",
         u"## 标题😀\n中文**加粗😀**和`代码😀`，还有[链接😀](https://例子.org/路径)😀。\n- 列表😀项 ~~删😀~~\n"
         "1. 第一😀\n   续行😀 *斜😀*\n> 引用😀\n> 👍🏽 👩‍👩‍👧 🇨🇳 e\u0301"_s,
         {1, 5}},
        {"CR LF", u"第一行\r\n**粗**\r\n\r\n> 引用\r\n1. 项\r\n   续\r\n```\r\ncode\r\n```\r\n尾 `x`\r"_s, {1, 3}},
        {"fences opened and closed",
         u"before **bold\n```python\nprint('<p>')\n**not bold** `x`\n\n```\nafter **bold** `code`\n  ```\n"
         "\tindented fence\n```js\n### 小标题 `c`\n####### not one\n```\nunclosed <div>in code</div>\n"_s,
         {1, 7}},
        {"lists",
         u"1. one\n   more of one\n2) two **b**\n\t tabbed\n  \n10. ten\n- bullet\n* star `c`\n"
         "  not a continuation\n12345. big\n123456. too big\n1.no space\n-no space\n- \n1. "_s,
         {1, 4}},
        // A lone carriage return is not parsed, so a delimiter run before it is flanked by what follows it.
        {"lone carriage returns", u"_*__\r文 a **b\r**c x\r_y_\r\r文 `c\r`d\n**粗**\r加\r\n尾"_s, {1, 2}},
        {"a leading byte order mark", u"\uFEFFword and more words\n\uFEFF**b** c d `e` f\n- \uFEFFx y z"_s, {1}},
        {"lone syntax runs after plain words",
         u"plain words *a b* more `c d` then **e f** and ~~g~~ or _h_ [i](https://e.org/i) <https://e.org> "
         "&amp; x \\* \\# ![j](https://e.org/j) ( ) ] ; > ! ``` end\n- item `c` and *d*\n> quote **q** r"_s,
         {1, 2, 5}},
    };
    for (const Stream &stream : streams) {
        for (const int step : stream.steps)
            QTest::addRow("%s, steps of %d", stream.name, step) << prefixes(stream.text, step);
    }
    // Steps that bring whole constructs, escapes or two runs after plain words.
    QStringList whole;
    for (const QString &added : {u"plain "_s, u"*a*"_s, u" b "_s, u"`c`"_s, u" d \\"_s, u"*"_s, u" e ["_s, u"f]"_s,
                                 u"(https://e.org) g &"_s, u"amp;"_s, u" h <"_s, u"https://e.org>"_s, u" i **j"_s,
                                 u"** k ~~l~~"_s, u" m _n_ o"_s, u" p *q"_s, u" r* s"_s, u" t\\"_s, u"# u"_s, u" !["_s,
                                 u"v](https://e.org/v)"_s, u" w"_s, u"\nplain "_s, u"\\#"_s, u" x "_s, u"\\\\"_s,
                                 u" y"_s})
        whole << (whole.isEmpty() ? QString() : whole.last()) + added;
    QTest::newRow("constructs arriving whole") << whole;
    QTest::newRow("not an extension") << QStringList{
        u"# 标题\n正文 **粗"_s,
        u"# 标题\n正文 **粗体** 和更多"_s,
        u"# 标题\n正文 *粗体** 和更多"_s,     // one character changed on the last line
        u"# 标题\n正文 *粗体** 和更多 😀"_s,
        u"# 标题\n正文 *粗体** 和更多 😀"_s,  // the same text again
        u"# 标题\n正文 *粗体** 和更多 😃"_s,  // the same length, the last character changed
        u"## 标题\n正文 *粗体** 和更多 😃 尾"_s, // an earlier line changed, the last line grew
        u"## 标题\n正文"_s,                   // shorter
        u"## 标题\n正文\n- a\n- b"_s,
        u"## 标题\n正文\n- a\n1. b"_s,
        u"## 标题\n正文\n- x\n1. b more"_s,   // an earlier line changed, same line count
        u"> quoted\n1. item"_s,
        u"# other"_s,
        QString(),
        u"```\ncode"_s,
        u"``\ncode and more"_s,               // the fence is gone
        u"<p>html</p>"_s,
        u"<p>html</p> and more"_s,
        u"plain again"_s,
        u"plain again\r"_s,
        u"plain again\r\n**b**"_s,
    };
}

void TestRichText::extendStepByStep()
{
    QFETCH(QStringList, texts);
    const Doc doc = answer(QString());
    QString previous;
    for (const QString &text : texts) {
        const bool markdown = !ChatRichText::looksLikeHtml(previous) && !ChatRichText::looksLikeHtml(text);
        const bool kept = ChatRichText::extend(*doc, text);
        const QString difference = describeDifference(dump(*doc), dump(*answer(text)));
        QVERIFY2(difference.isEmpty(), qPrintable(text + u": "_s + difference));
        QCOMPARE(doc->toHtml(), answer(text)->toHtml());
        QCOMPARE(doc->sourceText(), text);
        if (markdown)
            QCOMPARE(kept, text.startsWith(previous));
        previous = text;
    }
}

namespace {

// A body view showing `text` at a width, on white, ready to be grabbed.
struct ShownBody
{
    Doc doc;
    ChatBodyText body;

    explicit ShownBody(const QString &text, int width = 360)
        : doc(answer(text))
    {
        body.setDocument(doc.get());
        QPalette palette = body.palette();
        palette.setColor(QPalette::Base, Qt::white);
        body.setPalette(palette);
        body.viewport()->setAutoFillBackground(true);
        layOut(*doc, width);
        body.resize(width, int(std::ceil(doc->size().height())) + 10);
        body.show();
        (void)QTest::qWaitForWindowExposed(&body);
    }
    ~ShownBody() { body.setDocument(nullptr); }

    QImage image() { return body.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Runs of rows whose pixel at column x has the colour, as [top, bottom) pairs.
    static QList<QPair<int, int>> runs(const QImage &img, int x, const QColor &color)
    {
        QList<QPair<int, int>> out;
        int start = -1;
        for (int y = 0; y <= img.height(); ++y) {
            const bool hit = y < img.height() && img.pixelColor(x, y) == color;
            if (hit && start < 0)
                start = y;
            if (!hit && start >= 0) {
                out.append({start, y});
                start = -1;
            }
        }
        return out;
    }
};

} // namespace

void TestRichText::quoteBarsMerge_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bars");
    QTest::newRow("consecutive merge") << u"intro\n> one\n> two\n> three"_s << 1;
    QTest::newRow("blank line separates") << u"intro\n> one\n\n> two"_s << 2;
    QTest::newRow("wrapped quote") << u"> "_s + u"long words "_s.repeated(30) << 1;
    QTest::newRow("plain between") << u"> one\nplain\n> two"_s << 2;
}

void TestRichText::quoteBarsMerge()
{
    QFETCH(QString, text);
    QFETCH(int, bars);
    ShownBody shown(text);
    const QImage img = shown.image();
    const QList<QPair<int, int>> found = ShownBody::runs(img, 1, lilac());
    QCOMPARE(found.size(), bars);
    // Every bar spans the quoted lines it marks, one pixel in from their top and bottom.
    const QTextDocument &doc = *shown.doc;
    QList<QPair<int, int>> expected;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (!formatAt(doc, b.position()).boolProperty(ChatRichText::quoteBar()))
            continue;
        const QRectF r = doc.documentLayout()->blockBoundingRect(b);
        const int top = int(std::ceil(r.top() - b.blockFormat().topMargin() + b.blockFormat().topMargin() + 1));
        const int bottom = int(std::floor(r.bottom() - b.blockFormat().bottomMargin() - 1));
        if (!expected.isEmpty() && top - expected.last().second < 9)
            expected.last().second = bottom;
        else
            expected.append({top, bottom});
    }
    QCOMPARE(expected.size(), bars);
    for (int i = 0; i < bars; ++i) {
        QVERIFY2(std::abs(found[i].first - expected[i].first) <= 1, qPrintable(QString::number(found[i].first)));
        QVERIFY2(std::abs(found[i].second - expected[i].second) <= 1, qPrintable(QString::number(found[i].second)));
    }
    // The bar is 3 wide.
    const int mid = (found[0].first + found[0].second) / 2;
    QCOMPARE(img.pixelColor(1, mid), lilac());
    QVERIFY(img.pixelColor(5, mid) != lilac());
}

void TestRichText::badgePlate()
{
    ShownBody shown(u"1. first\n\n2. second"_s);
    const QImage img = shown.image();
    const QTextBlock first = shown.doc->begin().next();
    const QTextLine line = first.layout()->lineAt(0);
    const int mid = int(first.layout()->position().y() + line.y() + line.height() / 2);
    // Plate: x 0..22 around the line's middle, 20 high; nothing right of it.
    QCOMPARE(img.pixelColor(21, mid), paper());
    QCOMPARE(img.pixelColor(11, mid - 9), paper());
    QCOMPARE(img.pixelColor(11, mid + 9), paper());
    QCOMPARE(img.pixelColor(25, mid), QColor(Qt::white));
    QCOMPARE(img.pixelColor(11, mid - 11), QColor(Qt::white));
    QCOMPARE(img.pixelColor(11, mid + 11), QColor(Qt::white));
    QCOMPARE(ShownBody::runs(img, 21, paper()).size(), 2);
}

void TestRichText::partialRepaintMatchesFull()
{
    // A band inside a long merged quote: the bar there must look as in a full paint (no rounded
    // ends inside the band), and plates below the band must not bleed in.
    QString text = u"> "_s + u"quoted words "_s.repeated(20);
    for (int i = 0; i < 8; ++i)
        text += u"\n> more quoted text "_s + QString::number(i);
    text += u"\n1. item"_s;
    ShownBody shown(text);
    const QImage full = shown.image();
    // The band starts on the first row of a quoted line in the middle of the quote.
    const QRectF line = shown.doc->documentLayout()->blockBoundingRect(shown.doc->findBlockByNumber(4));
    const QRect band(0, int(std::ceil(line.top())), full.width(), 7);
    QCOMPARE(full.pixelColor(1, band.top()), lilac());
    QImage partial = TestPictures::filled(full.width(), full.height(), Qt::white);
    shown.body.viewport()->render(&partial, band.topLeft(), QRegion(band), QWidget::DrawChildren);
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = 0; x < 6; ++x)
            QCOMPARE(partial.pixelColor(x, y).name(), full.pixelColor(x, y).name());
}

namespace {

class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

void TestRichText::linkClicks()
{
    UrlRecorder recorder;
    const QStringList schemes = {u"http"_s, u"https"_s, u"ftp"_s, u"javascript"_s, u"mailto"_s};
    for (const QString &scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &recorder, "open");

    ChatBodyText body;
    body.resize(400, 200);
    body.show();
    QVERIFY(QTest::qWaitForWindowExposed(&body));
    // Not made by the renderer, but a body view must refuse them when clicked all the same.
    body.setHtml(u"<p><a href=\"https://example.org/ok\">good</a></p><p><a href=\"javascript:alert(1)\">bad</a></p>"
                 "<p><a href=\"ftp://example.org/f\">ftp</a></p><p><a href=\"mailto:a@b\">mail</a></p>"_s);
    const auto clickOn = [&](const QString &word) {
        const QTextCursor found = body.document()->find(word);
        QVERIFY(!found.isNull());
        QTextCursor at(body.document());
        at.setPosition(found.selectionStart() + 1);
        QTest::mouseClick(body.viewport(), Qt::LeftButton, {}, body.cursorRect(at).center());
    };
    clickOn(u"bad"_s);
    clickOn(u"ftp"_s);
    clickOn(u"mail"_s);
    clickOn(u"good"_s);
    QCOMPARE(recorder.opened, QList<QUrl>{QUrl(u"https://example.org/ok"_s)});
    QCOMPARE(body.source(), QUrl()); // the view itself never navigates
    for (const QString &scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

QTEST_MAIN(TestRichText)
#include "test_richtext.moc"
