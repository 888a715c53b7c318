#include "chat/workspace/KeyMonitor.h"
#include "chat/workspace/VirtualColumn.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

class TestChatInfra : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void visibleRange_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("empty") << 0 << 0 << 500 << 0 << 0;
        QTest::newRow("top of a long list") << 2000 << 0 << 650 << 0 << 14;
        QTest::newRow("middle") << 2000 << 65000 << 650 << 996 << 1014;
        QTest::newRow("end") << 2000 << 129350 << 650 << 1986 << 2000;
        QTest::newRow("short list") << 3 << 0 << 650 << 0 << 3;
        QTest::newRow("no height") << 20 << 0 << 0 << 0 << 4;
    }
    void visibleRange()
    {
        QFETCH(int, count);
        QFETCH(int, top);
        QFETCH(int, height);
        QFETCH(int, first);
        QFETCH(int, last);
        const auto [f, l] = VirtualColumn::range(count, 65, top, height);
        QCOMPARE(f, first);
        QCOMPARE(l, last);
    }

    void buildsOnlyNearTheVisibleRows()
    {
        QScrollArea scroll;
        scroll.resize(300, 650);
        auto *document = new QWidget;
        document->resize(280, 2000 * 65);
        scroll.setWidget(document);
        scroll.setWidgetResizable(false);
        scroll.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scroll));

        VirtualColumn column(&scroll, document, 65);
        int made = 0;
        column.setFrame([](int index) { return QRect(10, index * 65, 260, 64); });
        column.reset(2000, [&](int index) {
            ++made;
            auto *row = new QPushButton(QString::number(index));
            return row;
        });
        const QList<QWidget *> first = column.builtRows();
        QVERIFY(first.size() < 25);
        QCOMPARE(static_cast<QPushButton *>(first.first())->text(), QStringLiteral("0"));
        QCOMPARE(first.first()->geometry(), QRect(10, 0, 260, 64));
        QPointer<QWidget> top = first.first();

        // Scrolling far builds that range and releases the top.
        scroll.verticalScrollBar()->setValue(1000 * 65);
        QVERIFY(column.row(1000));
        QCOMPARE(column.row(1000)->geometry(), QRect(10, 65000, 260, 64));
        QVERIFY(!column.row(0));
        QVERIFY(column.builtRows().size() < 40);
        QTRY_VERIFY(!top);

        // A reset replaces every built row.
        QPointer<QWidget> before = column.row(1000);
        const int madeBefore = made;
        column.reset(2000, [&](int) {
            ++made;
            return new QWidget;
        });
        QVERIFY(column.row(1000) && column.row(1000) != before.data());
        QVERIFY(made - madeBefore < 40);
        QVERIFY(before && before->isHidden());
        QTRY_VERIFY(!before);

        // A shorter list keeps no row past its end.
        column.reset(3, [](int) { return new QWidget; });
        QVERIFY(column.builtRows().isEmpty() || column.builtRows().size() <= 3);
    }

    void keyMonitorSeesEachPressOnce()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *view = new QWidget;
        auto *field = new QLineEdit;
        layout->addWidget(view);
        layout->addWidget(field);
        QWidget other;
        window.show();
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QList<int> seen;
        bool swallow = false;
        KeyMonitor monitor(view, [&](QKeyEvent *event) {
            seen.append(event->key());
            return swallow;
        });
        QTest::keyClick(field, Qt::Key_A);
        QVERIFY(seen.isEmpty());

        monitor.install();
        field->setFocus();
        window.activateWindow();
        QTest::keyClick(window.windowHandle(), Qt::Key_B);
        QTest::keyClick(window.windowHandle(), Qt::Key_B);
        QCOMPARE(seen, (QList<int>{Qt::Key_B, Qt::Key_B}));
        QCOMPARE(field->text(), QStringLiteral("abb"));
        // Sent straight to a widget, the press is seen once too, not again at each parent.
        QTest::keyClick(field, Qt::Key_C);
        QCOMPARE(seen.size(), 3);
        // Other windows' keys are not this view's.
        QTest::keyClick(&other, Qt::Key_D);
        QCOMPARE(seen.size(), 3);
        swallow = true;
        QTest::keyClick(field, Qt::Key_E);
        QCOMPARE(field->text(), QStringLiteral("abbc"));
        monitor.remove();
        QTest::keyClick(field, Qt::Key_F);
        QCOMPARE(seen.size(), 4);
        QCOMPARE(field->text(), QStringLiteral("abbcf"));
    }
};

QTEST_MAIN(TestChatInfra)
#include "test_virtual_column_and_key_monitor.moc"
