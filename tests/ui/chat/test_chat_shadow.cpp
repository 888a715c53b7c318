// A shadow painted at any size is the blurred shape of its target: mirrored side to side, its
// corners the same however long the target is, even along its straight edges, and faded out at
// the end of its reach.
#include "chat/ChatShadow.h"
#include "ui/VeltoUI.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The shadow's painted alpha with its target at `size` (the target itself is not painted).
QImage paintedShadow(QSize size, qreal radius, qreal blur, QPointF offset)
{
    QWidget host;
    host.resize(size + QSize(200, 200));
    auto *target = new QWidget(&host);
    target->setGeometry(QRect(QPoint(100, 100), size));
    ChatShadow *shadow = ChatShadow::attach(target, VeltoUI::shadow(), radius, blur, offset);
    QImage image(shadow->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    shadow->render(&image);
    return image.convertToFormat(QImage::Format_Alpha8);
}

QString firstDifference(const QImage &a, QRect inA, const QImage &b, QPoint inB)
{
    for (int y = 0; y < inA.height(); ++y) {
        for (int x = 0; x < inA.width(); ++x) {
            const int one = qAlpha(a.pixel(inA.x() + x, inA.y() + y));
            const int other = qAlpha(b.pixel(inB.x() + x, inB.y() + y));
            if (one != other)
                return u"at (%1, %2): %3 against %4"_s.arg(x).arg(y).arg(one).arg(other);
        }
    }
    return {};
}

} // namespace

class TestChatShadow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameShadowAtEverySize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("blur");
        QTest::addColumn<QPointF>("offset");
        QTest::newRow("composer") << QSize(640, 120) << 22.0 << 7.0 << QPointF(0, 1.5);
        QTest::newRow("wide panel") << QSize(1100, 300) << 16.0 << 24.0 << QPointF(0, 8);
        QTest::newRow("tall panel") << QSize(260, 700) << 14.0 << 10.0 << QPointF(0, 2);
        QTest::newRow("small button") << QSize(28, 28) << 14.0 << 3.0 << QPointF(0, 1);
    }

    void sameShadowAtEverySize()
    {
        QFETCH(QSize, size);
        QFETCH(qreal, radius);
        QFETCH(qreal, blur);
        QFETCH(QPointF, offset);
        const QImage shadow = paintedShadow(size, radius, blur, offset);
        const int w = shadow.width();
        const int h = shadow.height();

        const int reach = (w - size.width()) / 2;

        // Mirrored side to side (the offset is vertical only), up to the rasteriser's rounding.
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w / 2; ++x) {
                const int left = qAlpha(shadow.pixel(x, y));
                const int right = qAlpha(shadow.pixel(w - 1 - x, y));
                QVERIFY2(std::abs(left - right) <= 1, qPrintable(u"(%1, %2): %3 against %4"_s.arg(x).arg(y).arg(left).arg(right)));
            }
        }

        // Faded out at the end of its reach, darkest under the target's edges.
        int outer = 0;
        for (int x = 0; x < w; ++x)
            outer = std::max({outer, qAlpha(shadow.pixel(x, 0)), qAlpha(shadow.pixel(x, h - 1))});
        QVERIFY2(outer <= 1, qPrintable(QString::number(outer)));
        QVERIFY(qAlpha(shadow.pixel(w / 2, h - reach + 1)) > qAlpha(shadow.pixel(w / 2, h - reach / 2)));
        QVERIFY(qAlpha(shadow.pixel(w / 2, h - reach / 2)) >= qAlpha(shadow.pixel(w / 2, h - 1)));

        // A longer target: the corners are the same pixels, the straight edges keep their profile.
        const QSize longer = size + QSize(173, 91);
        const QImage grown = paintedShadow(longer, radius, blur, offset);
        const int corner = std::min({w, h, int(std::ceil(radius + 2 * blur)) + 2 * reach}) / 2;
        const QRect block(0, 0, corner, corner);
        const QString topLeft = firstDifference(shadow, block, grown, QPoint(0, 0));
        QVERIFY2(topLeft.isEmpty(), qPrintable(topLeft));
        const QString bottomRight = firstDifference(shadow, block.translated(w - corner, h - corner), grown,
                                                    QPoint(grown.width() - corner, grown.height() - corner));
        QVERIFY2(bottomRight.isEmpty(), qPrintable(bottomRight));
        const QString topRight =
            firstDifference(shadow, block.translated(w - corner, 0), grown, QPoint(grown.width() - corner, 0));
        QVERIFY2(topRight.isEmpty(), qPrintable(topRight));
        if (size.width() > 200) {
            // Along the top edge, away from the corners, every column is the same.
            for (int x = w / 2 - 40; x < w / 2 + 40; ++x) {
                for (int y = 0; y < corner; ++y)
                    QCOMPARE(qAlpha(grown.pixel(x, y)), qAlpha(shadow.pixel(w / 2, y)));
            }
        }
    }
};

QTEST_MAIN(TestChatShadow)
#include "test_chat_shadow.moc"
