/*
 * Checks how the kit's label fits text into the space it gets and which colour it paints. Labels
 * are given a font and a size, then asked for their displayed text or lines, which works without
 * showing them. One test puts the label into a real layout, and another renders it to an image and
 * searches the pixels. The painting test forces an appearance for the whole process, which cleanup
 * undoes.
 */
#include "ui/Appearance.h"
#include "ui/VeltoLabel.h"
#include "ui/VeltoUI.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestKitLabel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test function and data row, also after a failed one, so a forced appearance
    // does not leak into the next.
    void cleanup() { Appearance::force(std::nullopt); }

    void oneLine_data();
    void oneLine();
    void severalLines();
    void compressesInLayouts();
    void paintsInItsColour_data();
    void paintsInItsColour();
};

void TestKitLabel::oneLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("elided");

    QTest::newRow("fits") << u"会话标题"_s << 400 << u"会话标题"_s << false;
    QTest::newRow("markup stays text") << u"<img src=/etc/passwd>"_s << 600 << u"<img src=/etc/passwd>"_s << false;
    QTest::newRow("line breaks read as spaces") << u"第一行\n第二行"_s << 600 << u"第一行 第二行"_s << false;
    // For elided rows the exact text depends on the font, so "shown" stays empty and is not
    // compared.
    QTest::newRow("too long") << u"一段很长很长很长很长很长很长很长很长的标题"_s << 80 << QString() << true;
    QTest::newRow("zero width") << u"标题"_s << 0 << QString() << true;
}

void TestKitLabel::oneLine()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, shown);
    QFETCH(bool, elided);

    VeltoLabel label(text);
    label.setFont(VeltoUI::font(13));
    label.resize(width, 20);
    QCOMPARE(label.isElided(), elided);
    const QString displayed = label.displayedText();
    if (!elided) {
        QCOMPARE(displayed, shown);
        return;
    }
    // Elided text must have lost something. When no character fits, an empty string or a lone
    // ellipsis is accepted here.
    QVERIFY(displayed.size() < text.size() || displayed.isEmpty() || displayed == u"…"_s);
    if (!displayed.isEmpty()) {
        QVERIFY(displayed.endsWith(u'…'));
        // Without its ellipsis the rest must be a prefix of the text, which shows that the cut is
        // at the tail. A lone ellipsis leaves an empty prefix, which passes.
        QVERIFY(text.startsWith(displayed.chopped(1)));
    }
    // The half pixel allows for fractional advances. At width 0 the limit is 0.5, so a visible
    // ellipsis would already be too wide.
    QVERIFY(QFontMetricsF(label.font()).horizontalAdvance(displayed) <= width + 0.5);
}

void TestKitLabel::severalLines()
{
    const QString text = u"这是一段摘要文字，它比一行能放下的要长得多，因此会折到第二行，然后在第二行的末尾用省略号结束，而不是被裁掉。"_s;
    VeltoLabel label(text);
    label.setFont(VeltoUI::font(12));
    label.setMaximumLines(2);
    label.resize(160, 40);
    const QStringList lines = label.displayedLines();
    QCOMPARE(lines.size(), 2);
    QVERIFY(label.isElided());
    QVERIFY(text.startsWith(lines[0]));
    QVERIFY(lines[1].endsWith(u'…'));
    // Contained rather than a prefix, because the second line starts where the first one broke.
    QVERIFY(text.contains(lines[1].chopped(1)));
    const QFontMetricsF metrics(label.font());
    for (const QString &line : lines)
        QVERIFY(metrics.horizontalAdvance(line) <= 160.5);

    // Wide enough: every line as given, nothing elided.
    VeltoLabel wide(u"一\n二"_s);
    wide.setMaximumLines(3);
    wide.resize(400, 60);
    QCOMPARE(wide.displayedLines(), (QStringList{u"一"_s, u"二"_s}));
    QVERIFY(!wide.isElided());
    // The height hint follows the two lines present, not the maximum of three.
    QCOMPARE(wide.sizeHint().height(), qCeil(QFontMetricsF(wide.font()).height() * 2));
}

void TestKitLabel::compressesInLayouts()
{
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new VeltoLabel(u"一个非常非常非常非常非常非常非常非常非常长的名字"_s);
    layout->addWidget(label);
    // A zero minimum width lets the layout squeeze the label below its text width. Otherwise the
    // row could not shrink to 90.
    QCOMPARE(label->minimumSizeHint().width(), 0);
    row.resize(90, 20);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    QCOMPARE(label->width(), 90);
    QVERIFY(label->isElided());

    label->setText(u"短"_s);
    // The new text must be measured again at the unchanged width; a kept result would still report
    // elision.
    QVERIFY(!label->isElided());
    QCOMPARE(label->displayedText(), u"短"_s);
}

void TestKitLabel::paintsInItsColour_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("light") << int(Appearance::Light);
    QTest::newRow("dark") << int(Appearance::Dark);
}

void TestKitLabel::paintsInItsColour()
{
    QFETCH(int, mode);
    Appearance::force(Appearance::Mode(mode));
    // Solid blocks in a large font have interior pixels with full coverage, so the exact colour
    // can be found despite smoothed edges.
    VeltoLabel label(u"■■■■"_s);
    label.setFont(VeltoUI::font(40));
    label.setColor(VeltoUI::accent());
    label.resize(label.sizeHint());
    // This format has opaque pixels, so they compare equal to the opaque value that rgb() returns.
    const QImage image = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb expected = VeltoUI::accent().resolve(Appearance::Mode(mode)).rgb();
    bool found = false;
    for (int y = 0; y < image.height() && !found; ++y)
        for (int x = 0; x < image.width() && !found; ++x)
            found = image.pixel(x, y) == expected;
    QVERIFY2(found, "no pixel in the label's colour");
}

QTEST_MAIN(TestKitLabel)
#include "test_kit_label.moc"
