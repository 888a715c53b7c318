#include "app/MainWindow.h"
#include "support/StoreTestSupport.h"
#include "ui/FontPages.h"
#include "ui/VeltoLabel.h"
#include "ui/VeltoUI.h"

#include <QApplication>
#include <QImage>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Pixels that differ from the top-left corner's colour.
int inkPixels(const QImage &image)
{
    const QRgb background = image.pixel(0, 0);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) != background;
    return count;
}

} // namespace

class TestFontPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The glyphs of the first frame map megabytes of the bundled CJK fonts; once the frame is
    // painted the window gives those pages back. Runs first, before anything else painted text.
    void firstFrameGivesBackFontPages()
    {
        MainWindow window(std::make_shared<VeltoStore>(true, std::make_shared<UnusedModelStreaming>()), false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY2(FontPages::residentKilobytes() < 256,
                     qPrintable(u"%1 KB of font files resident"_s.arg(FontPages::residentKilobytes())));
    }

    // Text still paints after the pages are gone: a size never drawn before reads the glyphs from
    // the files again.
    void textPaintsAfterRelease()
    {
        VeltoLabel first(u"会话 AI 指令 收藏"_s);
        first.setFont(VeltoUI::font(15, QFont::Normal));
        first.adjustSize();
        QVERIFY(inkPixels(first.grab().toImage()) > 0);
        QVERIFY(FontPages::residentKilobytes() > 0);

        FontPages::release();
        QCOMPARE(FontPages::residentKilobytes(), 0);

        VeltoLabel later(u"翻译成简体中文，并保留原文的语气。"_s);
        later.setFont(VeltoUI::font(23, QFont::Normal));
        later.adjustSize();
        const QImage image = later.grab().toImage();
        QVERIFY(inkPixels(image) > image.width() * 2);
        QVERIFY(FontPages::residentKilobytes() > 0);
    }
};

QTEST_MAIN(TestFontPages)
#include "test_font_pages.moc"
