#include "model/PlatformError.h"
#include "model/VeltoError.h"
#include "support/FakeDialogService.h"
#include "ui/QtDialogService.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

// QTest columns need a type known to the meta-object system; this lets the error rows carry
// exceptions of different classes in one column.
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

// The order of buttons() need not be the order on screen, so the buttons are sorted by position.
// Positions are mapped into the box because the buttons sit in a nested container, where x() would
// be relative to that container.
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

// Returns null when no button has the title. confirmationOrderAndAnswers() clicks the result
// without a check, so a title in its rows must be one the box shows.
QAbstractButton *buttonTitled(QMessageBox *box, const QString &title)
{
    for (QAbstractButton *button : box->buttons())
        if (button->text() == title)
            return button;
    return nullptr;
}

// Opens the edit-and-retry text editor over a shown window; its answers go to `answers`.
QDialog *openTextEditor(QWidget &window, const QString &text, QList<std::optional<QString>> &answers)
{
    const DialogService::TextEdit request{u"编辑并重试"_s, u"将根据修改后的消息重新生成回答。"_s, text, u"重新发送"_s};
    QtDialogService().editText(&window, request, [&answers](const std::optional<QString> &answer) { answers.append(answer); });
    QDialog *dialog = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<QDialog *>(widget); found && found->isVisible())
            dialog = found;
    return dialog;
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
    void confirmationWithExplanation();
    void textEditorOpensFocusedAndAnswers_data();
    void textEditorOpensFocusedAndAnswers();
    void textEditorGivesBackTheTextExactly_data();
    void textEditorGivesBackTheTextExactly();
    void imageFileDialogChoosesImages();
    void installationRestoresPrevious();
    void fakeRecordsAndAnswers();
};

// A failed check leaves its test early with the box still open, which openBox() would then find in
// the next test. Deferred deletions are sent explicitly since no event loop runs between tests to
// deliver them.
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
    // The request is made with a child widget, to show that the box attaches to the window around
    // it and not to the child itself.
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

    // The guarded pointer turns null once the box is deleted, which proves that a closed box frees
    // itself. The deletion is deferred, so it must be delivered before the check.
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
    // Both a view in a window that isn't shown and no view at all must give a box without a
    // parent, which then blocks the whole application.
    for (QWidget *target : {view, static_cast<QWidget *>(nullptr)}) {
        bool done = false;
        // The service is a temporary, gone at the end of this statement, so the box and its
        // callback must not depend on it. The callback refers to a local of this loop pass, so the
        // box is closed before the pass ends.
        QtDialogService().alert(target, u"好的"_s, [&done] { done = true; });
        QMessageBox *box = openBox();
        QVERIFY(box);
        QCOMPARE(box->parentWidget(), nullptr);
        QCOMPARE(box->windowModality(), Qt::ApplicationModal);
        // Closing the box instead of pressing its button must still run the callback, or a caller
        // waiting for it would never continue.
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

// A press is a button title, except for two cases: "Escape" sends the key to the box, and an empty
// string closes the window. Every way out but the action button must answer false.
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
    // Comparing the whole list checks the count as well as the value: a click that also closes the
    // box must not answer twice.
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

// The expected text is the message the exception was made with, shown without a prefix, for both
// error classes.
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

void TestDialogService::confirmationWithExplanation()
{
    QWidget window;
    window.resize(500, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QList<bool> answers;
    QtDialogService().confirm(&window, u"删除「<b>周报</b>」？"_s, u"这段会话及其中的消息将被删除。"_s, u"删除"_s,
                              [&answers](bool go) { answers.append(go); });
    QMessageBox *box = openBox();
    QVERIFY(box);
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QCOMPARE(box->text(), u"删除「<b>周报</b>」？"_s);
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->informativeText(), u"这段会话及其中的消息将被删除。"_s);
    QCOMPARE(buttonTitlesLeftToRight(box), (QStringList{u"取消"_s, u"删除"_s}));
    QCOMPARE(box->defaultButton()->text(), u"取消"_s);
    // Return presses the default button, here the cancelling one, so a hasty key press answers
    // false and deletes nothing.
    QTest::keyClick(box, Qt::Key_Return); // the default button
    QCOMPARE(answers, QList<bool>{false});
}

void TestDialogService::textEditorOpensFocusedAndAnswers_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("answered");
    QTest::newRow("resend") << u"重新发送"_s << true;
    // Not answered because the key goes into the text; the test closes the dialog itself
    // afterwards to get an answer.
    QTest::newRow("return is not the default in the editor") << u"Return"_s << false;
    QTest::newRow("cancel") << u"取消"_s << false;
    QTest::newRow("escape") << u"Escape"_s << false;
}

void TestDialogService::textEditorOpensFocusedAndAnswers()
{
    QFETCH(QString, press);
    QFETCH(bool, answered);
    QWidget window;
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QList<std::optional<QString>> answers;
    QDialog *dialog = openTextEditor(window, u"<i>原问题</i>"_s, answers);
    QVERIFY(dialog);
    QCOMPARE(dialog->parentWidget(), &window);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    auto *editor = dialog->findChild<QPlainTextEdit *>(QtDialogService::textEditorName());
    QVERIFY(editor);
    QCOMPARE(editor->size(), QSize(360, 120));
    QCOMPARE(editor->font().pixelSize(), 14);
    QCOMPARE(editor->toPlainText(), u"<i>原问题</i>"_s);
    QTRY_COMPARE(QApplication::focusWidget(), editor);
    QStringList labels;
    for (QLabel *label : dialog->findChildren<QLabel *>()) {
        QCOMPARE(label->textFormat(), Qt::PlainText);
        labels.append(label->text());
    }
    QVERIFY(labels.contains(u"编辑并重试"_s));
    QVERIFY(labels.contains(u"将根据修改后的消息重新生成回答。"_s));
    QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
    std::sort(buttons.begin(), buttons.end(), [dialog](QPushButton *a, QPushButton *b) {
        return a->mapTo(dialog, QPoint()).x() < b->mapTo(dialog, QPoint()).x();
    });
    QStringList titles;
    for (QPushButton *button : buttons)
        titles.append(button->text());
    QCOMPARE(titles.size(), 2);
    QVERIFY(titles.contains(u"重新发送"_s) && titles.contains(u"取消"_s));

    QTest::keyClicks(editor, u" x"_s);
    if (press == u"Escape"_s)
        QTest::keyClick(editor, Qt::Key_Escape);
    else if (press == u"Return"_s)
        QTest::keyClick(editor, Qt::Key_Return); // a line break in the text
    else
        for (QPushButton *button : buttons)
            if (button->text() == press)
                button->click();
    if (press == u"Return"_s) {
        QVERIFY(answers.isEmpty());
        QCOMPARE(editor->toPlainText(), u"<i>原问题</i> x\n"_s);
        dialog->close();
        QCOMPARE(answers, QList<std::optional<QString>>{std::nullopt});
        return;
    }
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers[0].has_value(), answered);
    if (answered)
        QCOMPARE(*answers[0], u"<i>原问题</i> x"_s);
}

void TestDialogService::textEditorGivesBackTheTextExactly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("typed"); // a word typed at the end before the answer
    QTest::newRow("no-break spaces") << u"价格\u00A0100\u00A0元"_s << false;
    QTest::newRow("CR LF") << u"第一行\r\n第二行"_s << false;
    QTest::newRow("lone CR and U+2028") << u"甲\r乙\u2028丙"_s << false;
    QTest::newRow("all of them, then typing") << u"价格\u00A0100\r\n甲\r乙\u2028丙\n"_s << true;
}

// The question comes back as it was, character for character, with only what the user changed.
void TestDialogService::textEditorGivesBackTheTextExactly()
{
    QFETCH(QString, text);
    QFETCH(bool, typed);
    QWidget window;
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QList<std::optional<QString>> answers;
    QDialog *dialog = openTextEditor(window, text, answers);
    QVERIFY(dialog);
    auto *editor = dialog->findChild<QPlainTextEdit *>(QtDialogService::textEditorName());
    QVERIFY(editor);
    QTRY_COMPARE(QApplication::focusWidget(), editor);
    if (typed)
        QTest::keyClicks(editor, u" x"_s);
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
        if (button->text() == u"重新发送"_s)
            button->click();
    QCOMPARE(answers.size(), 1);
    QVERIFY(answers[0].has_value());
    QCOMPARE(*answers[0], typed ? text + u" x"_s : text);
}

void TestDialogService::imageFileDialogChoosesImages()
{
    QWidget window;
    window.resize(900, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QList<QStringList> answers;
    QtDialogService().chooseImageFiles(&window, [&answers](const QStringList &paths) { answers.append(paths); });
    QFileDialog *dialog = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<QFileDialog *>(widget); found && found->isVisible())
            dialog = found;
    QVERIFY(dialog);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    QCOMPARE(dialog->labelText(QFileDialog::Accept), u"附加"_s);
    QVERIFY(dialog->selectedNameFilter().contains(u"*.png"_s));
    QVERIFY(dialog->selectedNameFilter().contains(u"*.jpg"_s));
    dialog->reject();
    // Rejecting the dialog still answers, exactly once, with an empty list, so callers tell a
    // cancelled choice by the absence of paths.
    QCOMPARE(answers, QList<QStringList>{QStringList()});
}

// Constructing a fake makes it current and destroying it brings back the one before. Fakes must
// therefore end in reverse order of creation, as nested scopes ensure. Addresses are compared
// because the very same object has to return.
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
    // Goes through current() rather than the fake, as the application's code would, so the test
    // also covers the installation.
    DialogService::current().confirm(&view, u"放弃尚未保存的修改？"_s, u"放弃修改"_s,
                                     [&answers](bool go) { answers.append(go); });
    DialogService::current().alertError(&view, VeltoError(u"失败。"_s));
    QCOMPARE(fake.requests.size(), 2);
    QCOMPARE(fake.requests[0].kind, FakeDialogService::Kind::Confirmation);
    QCOMPARE(fake.requests[0].buttons, (QStringList{u"取消"_s, u"放弃修改"_s}));
    QCOMPARE(fake.requests[0].view.data(), &view);
    QCOMPARE(fake.requests[1].kind, FakeDialogService::Kind::Error);
    QCOMPARE(fake.messages(), (QStringList{u"放弃尚未保存的修改？"_s, u"失败。"_s}));
    // The fake only records a request; the callback waits until the test calls answer().
    QVERIFY(answers.isEmpty());
    // Requests are answered oldest first: true reaches the confirmation, the next call takes the
    // error alert, and the third returns false because nothing is left to answer.
    QVERIFY(fake.answer(true));
    QCOMPARE(answers, QList<bool>{true});
    QVERIFY(fake.answer());
    QVERIFY(!fake.answer());
}

QTEST_MAIN(TestDialogService)
#include "test_dialog_service.moc"
