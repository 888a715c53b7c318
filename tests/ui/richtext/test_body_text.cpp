#include "richtext/ChatBodyText.h"
#include "richtext/ChatRichText.h"
#include "ui/VeltoUI.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(Appearance::Mode)

namespace {

int near(const QImage &image, const QColor &colour, int tolerance)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) + qAbs(c.blue() - colour.blue())
                 <= tolerance;
        }
    }
    return n;
}

} // namespace

class TestBodyText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { Appearance::force(std::nullopt); }

    // Qt paints HTML list markers (bullets and numbers) in the view's palette text: ink, in the
    // appearance in force, also after it changes.
    void listMarkersInInk_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<Appearance::Mode>("mode");
        const QString bullets = u"<ul><li>一</li><li>二</li></ul>"_s;
        const QString numbers = u"<ol><li>一</li><li>二</li></ol>"_s;
        QTest::newRow("bullets, light") << bullets << Appearance::Light;
        QTest::newRow("bullets, dark") << bullets << Appearance::Dark;
        QTest::newRow("numbers, dark") << numbers << Appearance::Dark;
    }

    void listMarkersInInk()
    {
        QFETCH(QString, html);
        QFETCH(Appearance::Mode, mode);
        const Appearance::Mode other = mode == Appearance::Dark ? Appearance::Light : Appearance::Dark;
        Appearance::force(other);
        ChatBodyText body;
        body.resize(240, 80);
        Appearance::force(mode);
        const std::unique_ptr<ChatRichText::Document> document = ChatRichText::attributed(html, true);
        QVERIFY(ChatRichText::looksLikeHtml(html));
        body.setDocument(document.get());
        QCOMPARE(body.palette().color(QPalette::Text), VeltoUI::ink().resolve(mode));

        // The markers stand left of the list texts.
        const QImage image = body.grab().toImage();
        const QRect markers(0, 0, 38, 60);
        const QImage column = image.copy(markers);
        const QColor ink = VeltoUI::ink().resolve(mode);
        QVERIFY2(near(column, ink, 60) > 4, qPrintable(QString::number(near(column, ink, 60))));
        QCOMPARE(near(column, Qt::black, 40), 0);
        body.setDocument(nullptr);
    }
};

QTEST_MAIN(TestBodyText)
#include "test_body_text.moc"
