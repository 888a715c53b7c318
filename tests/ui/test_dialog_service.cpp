#include "model/PlatformError.h"
#include "model/VeltoError.h"
#include "support/FakeDialogService.h"
#include "ui/QtDialogService.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

Q_DECLARE_METATYPE(std::exception_ptr)

using namespace Qt::StringLiterals;

namespace {

QMessageBox *openBox()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

QStringList buttonTitlesLeftToRight(QMessageBox *box)
{
    QList<QAbstractButton *> buttons = box->buttons();
    std::sort(buttons.begin(), buttons.end(), [box](QAbstractButton *a, QAbstractButton *b) {
        return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x();
    });
    QStringList titles;
    for (QAbstractButton *button : buttons)
        titles.append(button->text());
    return titles;
}

QAbstractButton *buttonTitled(QMessageBox *box, const QString &title)
{
    for (QAbstractButton *button : box->buttons())
        if (button->text() == title)
            return button;
    return nullptr;
}

} // namespace

class TestDialogService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void alertIsWindowModalOnTheViewsWindow();
    void alertWithoutShownWindowIsApplicationModal();
    void alertShowsMarkupAsText();
    void confirmationOrderAndAnswers_data();
    void confirmationOrderAndAnswers();
    void errorAlertsDescribeTheError_data();
    void errorAlertsDescribeTheError();
    void installationRestoresPrevious();
    void fakeRecordsAndAnswers();
};

void TestDialogService::cleanup()
{
    while (QMessageBox *box = openBox()) {
        box->close();
        QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestDialogService::alertIsWindowModalOnTheViewsWindow()
{
    QWidget window;
    auto *view = new QWidget(&window);
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    int done = 0;
    QtDialogService dialogs;
    dialogs.alert(view, u"请输入指令名称。"_s, [&done] { ++done; });
    QMessageBox *box = openBox();
    QVERIFY(box);
    QCOMPARE(box->parentWidget(), &window);
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QCOMPARE(box->text(), u"请输入指令名称。"_s);
    QCOMPARE(box->informativeText(), QString());
    QCOMPARE(buttonTitlesLeftToRight(box), QStringList{u"好"_s});
    QCOMPARE(done, 0); // open() returns at once

    QPointer<QMessageBox> watched = box;
    box->defaultButton()->click();
    QCOMPARE(done, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(watched.isNull());
}

void TestDialogService::alertWithoutShownWindowIsApplicationModal()
{
    QWidget hidden; // never shown: no window to attach to
    auto *view = new QWidget(&hidden);
    for (QWidget *target : {view, static_cast<QWidget *>(nullptr)}) {
        bool done = false;
        QtDialogService().alert(target, u"好的"_s, [&done] { done = true; });
        QMessageBox *box = openBox();
        QVERIFY(box);
        QCOMPARE(box->parentWidget(), nullptr);
        QCOMPARE(box->windowModality(), Qt::ApplicationModal);
        box->close();
        QVERIFY(done);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void TestDialogService::alertShowsMarkupAsText()
{
    QtDialogService().alert(nullptr, u"<b>名称</b>"_s);
    QMessageBox *box = openBox();
    QVERIFY(box);
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->text(), u"<b>名称</b>"_s);
}

void TestDialogService::confirmationOrderAndAnswers_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("proceeds");
    QTest::newRow("action") << u"删除"_s << true;
    QTest::newRow("cancel") << u"取消"_s << false;
    QTest::newRow("escape") << u"Escape"_s << false;
    QTest::newRow("closed") << QString() << false;
}

void TestDialogService::confirmationOrderAndAnswers()
{
    QFETCH(QString, press);
    QFETCH(bool, proceeds);
    QWidget window;
    window.resize(500, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QList<bool> answers;
    QtDialogService().confirm(&window, u"删除“翻译”？"_s, u"删除"_s, [&answers](bool go) { answers.append(go); });
    QMessageBox *box = openBox();
    QVERIFY(box);
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QCOMPARE(buttonTitlesLeftToRight(box), (QStringList{u"取消"_s, u"删除"_s}));
    QCOMPARE(box->defaultButton()->text(), u"取消"_s);

    if (press == u"Escape"_s)
        QTest::keyClick(box, Qt::Key_Escape);
    else if (press.isEmpty())
        box->close();
    else
        buttonTitled(box, press)->click();
    QCOMPARE(answers, QList<bool>{proceeds});
}

void TestDialogService::errorAlertsDescribeTheError_data()
{
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("text");
    QTest::newRow("velto") << std::make_exception_ptr(VeltoError(u"另一个 Velto 已写入数据。"_s))
                           << u"另一个 Velto 已写入数据。"_s;
    QTest::newRow("platform") << std::make_exception_ptr(PlatformError(u"No space left on device"_s))
                              << u"No space left on device"_s;
}

void TestDialogService::errorAlertsDescribeTheError()
{
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, text);
    QtDialogService().alertError(nullptr, error);
    QMessageBox *box = openBox();
    QVERIFY(box);
    QCOMPARE(box->text(), text);
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QCOMPARE(box->buttons().size(), 1);
}

void TestDialogService::installationRestoresPrevious()
{
    DialogService *original = &DialogService::current();
    QVERIFY(dynamic_cast<QtDialogService *>(original));
    {
        FakeDialogService outer;
        QCOMPARE(&DialogService::current(), &outer);
        {
            FakeDialogService inner;
            QCOMPARE(&DialogService::current(), &inner);
        }
        QCOMPARE(&DialogService::current(), &outer);
    }
    QCOMPARE(&DialogService::current(), original);
}

void TestDialogService::fakeRecordsAndAnswers()
{
    FakeDialogService fake;
    QWidget view;
    QList<bool> answers;
    DialogService::current().confirm(&view, u"放弃尚未保存的修改？"_s, u"放弃修改"_s,
                                     [&answers](bool go) { answers.append(go); });
    DialogService::current().alertError(&view, VeltoError(u"失败。"_s));
    QCOMPARE(fake.requests.size(), 2);
    QCOMPARE(fake.requests[0].kind, FakeDialogService::Kind::Confirmation);
    QCOMPARE(fake.requests[0].buttons, (QStringList{u"取消"_s, u"放弃修改"_s}));
    QCOMPARE(fake.requests[0].view.data(), &view);
    QCOMPARE(fake.requests[1].kind, FakeDialogService::Kind::Error);
    QCOMPARE(fake.messages(), (QStringList{u"放弃尚未保存的修改？"_s, u"失败。"_s}));
    QVERIFY(answers.isEmpty());
    QVERIFY(fake.answer(true));
    QCOMPARE(answers, QList<bool>{true});
    QVERIFY(fake.answer());
    QVERIFY(!fake.answer());
}

QTEST_MAIN(TestDialogService)
#include "test_dialog_service.moc"
