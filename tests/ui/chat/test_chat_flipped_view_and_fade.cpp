#include "chat/ChatFade.h"
#include "chat/ChatFlippedView.h"
#include "chat/workspace/ChatLayout.h"
#include "support/TestPictures.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QTest>

namespace {

// Counts its layouts and places one child at a fixed inset.
class CountingView : public ChatFlippedView
{
public:
    int layouts = 0;
    QWidget *child = new QWidget(this);

protected:
    void layoutChildren() override
    {
        ++layouts;
        child->setGeometry(integral(4.5, 2, width() - 9, height() - 4));
    }
};

// A pressable view whose callback may release it.
class PressView : public ChatFlippedView
{
public:
    int presses = 0;
    bool releaseOnPress = false;
    bool isPressable() const override { return true; }
    void pressed() override
    {
        ++presses;
        if (releaseOnPress)
            delete this;
    }
};

} // namespace

class TestChatBase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void integral_data();
    void integral();
    void layoutRunsOnResizeAndCoalescesRequests();
    void layoutNowDropsThePendingRequest();
    void pendingLayoutDiesWithTheView();
    void accessiblePressRunsTheCallback();
    void fadeDirections_data();
    void fadeDirections();
    void fadeTakesNoMouse();
};

void TestChatBase::integral_data()
{
    QTest::addColumn<QRectF>("in");
    QTest::addColumn<QRect>("out");
    QTest::newRow("whole") << QRectF(10, 20, 30, 40) << QRect(10, 20, 30, 40);
    QTest::newRow("outward") << QRectF(0.5, 0.25, 10, 10) << QRect(0, 0, 11, 11);
    QTest::newRow("negative width") << QRectF(5, 5, -3, 10) << QRect(5, 5, 0, 10);
    QTest::newRow("negative height") << QRectF(5, 5, 10, -0.5) << QRect(5, 5, 10, 0);
    QTest::newRow("negative origin") << QRectF(-2.5, -1, 4, 2) << QRect(-3, -1, 5, 2);
    QTest::newRow("noise") << QRectF(0, 0, 0.82 * 800, 19.999999999) << QRect(0, 0, 656, 20);
    QTest::newRow("origin just under a whole point") << QRectF(0.82 * 800 - 1e-9, 0, 0.82 * 200, 20)
                                                     << QRect(655, 0, 165, 20);
}

void TestChatBase::integral()
{
    QFETCH(QRectF, in);
    QFETCH(QRect, out);
    QCOMPARE(ChatFlippedView::integral(in), out);
    // The screen's frame arithmetic rounds the same way as its views.
    QCOMPARE(ChatLayout::integral(in.x(), in.y(), in.width(), in.height()), out);
}

void TestChatBase::layoutRunsOnResizeAndCoalescesRequests()
{
    CountingView view;
    view.resize(100, 50);
    view.show(); // a hidden widget gets its resize event when shown
    QCOMPARE(view.child->geometry(), QRect(4, 2, 92, 46));
    view.resize(120, 50);
    QCOMPARE(view.child->geometry(), QRect(4, 2, 112, 46));
    const int afterResize = view.layouts;
    QVERIFY(afterResize >= 1);

    view.scheduleLayout();
    view.scheduleLayout();
    view.scheduleLayout();
    QVERIFY(view.layoutPending());
    QCOMPARE(view.layouts, afterResize);
    QCoreApplication::processEvents();
    QCOMPARE(view.layouts, afterResize + 1);
    QVERIFY(!view.layoutPending());
}

void TestChatBase::layoutNowDropsThePendingRequest()
{
    CountingView view;
    view.resize(60, 20);
    const int before = view.layouts;
    view.scheduleLayout();
    view.layoutNow();
    QCOMPARE(view.layouts, before + 1);
    QCOMPARE(view.child->geometry(), QRect(4, 2, 52, 16));
    QCoreApplication::processEvents();
    QCOMPARE(view.layouts, before + 1);
}

void TestChatBase::pendingLayoutDiesWithTheView()
{
    auto *view = new CountingView;
    view->scheduleLayout();
    delete view;
    QCoreApplication::processEvents(); // must not touch the released view
}

void TestChatBase::accessiblePressRunsTheCallback()
{
    QPointer<PressView> view = new PressView;
    view->setAccessibleName(u"行"_qs);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(view.data());
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Button);
    QCOMPARE(iface->text(QAccessible::Name), u"行"_qs);
    QAccessibleActionInterface *actions = iface->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(view->presses, 1);

    view->releaseOnPress = true;
    actions->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(view.isNull());

    ChatFlippedView plain;
    QAccessibleInterface *plainIface = QAccessible::queryAccessibleInterface(&plain);
    QVERIFY(plainIface);
    QVERIFY(plainIface->role() != QAccessible::Button);
}

void TestChatBase::fadeDirections_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<QPoint>("clearEnd");
    QTest::addColumn<QPoint>("solidEnd");
    QTest::newRow("horizontal") << false << false << QPoint(0, 10) << QPoint(39, 10);
    QTest::newRow("reversed") << false << true << QPoint(39, 10) << QPoint(0, 10);
    QTest::newRow("vertical") << true << false << QPoint(20, 0) << QPoint(20, 19);
    QTest::newRow("vertical wins") << true << true << QPoint(20, 0) << QPoint(20, 19);
}

void TestChatBase::fadeDirections()
{
    QFETCH(bool, vertical);
    QFETCH(bool, reversed);
    QFETCH(QPoint, clearEnd);
    QFETCH(QPoint, solidEnd);

    ChatFade fade;
    QCOMPARE(fade.color(), VeltoUI::surface());
    fade.setColor(QColor(200, 0, 0));
    fade.setVertical(vertical);
    fade.setReversed(reversed);
    fade.resize(40, 20);
    const QImage image = TestPictures::rendered(fade);
    QVERIFY(qAlpha(image.pixel(clearEnd)) < 16);
    QVERIFY(qAlpha(image.pixel(solidEnd)) > 235);
    QVERIFY(qRed(image.pixel(solidEnd)) > 180);
}

void TestChatBase::fadeTakesNoMouse()
{
    QWidget host;
    host.resize(100, 100);
    auto *fade = new ChatFade(&host);
    fade->setGeometry(0, 0, 100, 100);
    QCOMPARE(host.childAt(50, 50), nullptr);
}

QTEST_MAIN(TestChatBase)
#include "test_chat_flipped_view_and_fade.moc"
