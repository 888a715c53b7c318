#include "support/FakeFileDialogs.h"
#include "ui/QtFileDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const FileDialogs::FileType json{u"JSON"_s, u"json"_s};

// Records the completion of one dialog.
struct Outcome
{
    // Counted apart from the path, because a cancelled dialog also reports nullopt; without the
    // count, "cancelled" and "not finished yet" would look alike.
    int calls = 0;
    std::optional<QString> path;

    FileDialogs::Completion completion()
    {
        // The callback holds a pointer to this Outcome, so the Outcome must stay alive and in
        // place until the dialog has closed.
        return [this](const std::optional<QString> &chosen) {
            ++calls;
            path = chosen;
        };
    }
};

// A save dialog for a JSON file shown on a window, looking into `dir`.
struct ShownSave
{
    QWidget window;
    QtFileDialogs dialogs;
    Outcome outcome;
    QPointer<QFileDialog> dialog;

    explicit ShownSave(const QString &dir)
    {
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        dialogs.save(&window, u"导出 AI 指令"_s, u"翻译.json"_s, json, outcome.completion());
        dialog = QtFileDialogs::shownDialog();
        if (dialog)
            dialog->setDirectory(dir);
    }
};

// Replaces the save dialog's file name as the user would, key by key, and presses Return.
void typeName(QFileDialog *dialog, const QString &typed)
{
    auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
    QVERIFY(name);
    name->setFocus();
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    for (const QChar ch : typed) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(name, &press);
    }
    QCOMPARE(name->text(), typed);
    QTest::keyClick(name, Qt::Key_Return);
}

} // namespace

class TestFileDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The tests close their windows one after another, which must not ask the application to
        // quit.
        QApplication::setQuitOnLastWindowClosed(false);
        // Qt's own dialog widgets, so that the test can drive them.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }
    // Deferred deletions are posted events; delivering them here destroys closed dialogs although
    // no event loop runs between the tests.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void saveIsWindowModalAndProposesTheName();
    void savedNameGetsTheSuffix_data();
    void savedNameGetsTheSuffix();
    void replacingAsksAboutTheFileWritten();
    void openAcceptsOneExistingFile();
    void cancelGivesNone();
    void withoutShownWindowIsApplicationModal();
    void installationRestoresPrevious();
};

void TestFileDialogs::saveIsWindowModalAndProposesTheName()
{
    QTemporaryDir dir;
    QWidget window;
    // A child widget is passed to save, to show that the dialog attaches to the window around it.
    auto *view = new QWidget(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QtFileDialogs dialogs;
    Outcome outcome;
    dialogs.save(view, u"导出 AI 指令"_s, u"a-b.json"_s, json, outcome.completion());
    QFileDialog *dialog = QtFileDialogs::shownDialog();
    QVERIFY(dialog);
    QCOMPARE(outcome.calls, 0); // opened without blocking
    QCOMPARE(dialog->parentWidget(), &window);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QCOMPARE(dialog->windowTitle(), u"导出 AI 指令"_s);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog->nameFilters(), QStringList{u"JSON (*.json)"_s});
    QCOMPARE(dialog->defaultSuffix(), u"json"_s);
    auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
    QVERIFY(name);
    QCOMPARE(name->text(), u"a-b.json"_s);

    // A name typed without the suffix gets it.
    dialog->setDirectory(dir.path());
    dialog->selectFile(dir.filePath(u"other"_s));
    // accept() is protected in QFileDialog but public in QDialog; the call through the base still
    // reaches the virtual override.
    static_cast<QDialog *>(dialog)->accept();
    QCOMPARE(outcome.calls, 1);
    QCOMPARE(outcome.path, std::optional<QString>(dir.filePath(u"other.json"_s)));
}

void TestFileDialogs::savedNameGetsTheSuffix_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("no suffix") << u"out"_s << u"out.json"_s;
    QTest::newRow("other suffix") << u"out.txt"_s << u"out.txt.json"_s;
    QTest::newRow("two other suffixes") << u"out.tar.gz"_s << u"out.tar.gz.json"_s;
    QTest::newRow("the suffix") << u"out.json"_s << u"out.json"_s;
    QTest::newRow("the suffix in capitals") << u"OUT.JSON"_s << u"OUT.JSON"_s;
    QTest::newRow("suffix as the name's end only") << u"outjson"_s << u"outjson.json"_s;
    QTest::newRow("chinese name") << u"翻译 v1"_s << u"翻译 v1.json"_s;
}

void TestFileDialogs::savedNameGetsTheSuffix()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QTemporaryDir dir;
    ShownSave shown(dir.path());
    QVERIFY(shown.dialog);
    typeName(shown.dialog, typed);
    QTRY_COMPARE(shown.outcome.calls, 1);
    QCOMPARE(shown.outcome.path, std::optional<QString>(dir.filePath(saved)));
}

void TestFileDialogs::replacingAsksAboutTheFileWritten()
{
    QTemporaryDir dir;
    QFile existing(dir.filePath(u"out.txt.json"_s));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    ShownSave shown(dir.path());
    QPointer<QFileDialog> dialog = shown.dialog;
    QVERIFY(dialog);
    Outcome &outcome = shown.outcome;

    // The question comes in a nested event loop: answer it from there.
    QString asked;
    bool answered = false;
    std::function<void()> answer = [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, dialog, answer);
            return;
        }
        asked = box->text();
        answered = true;
        box->button(QMessageBox::No)->click();
    };
    QTimer::singleShot(0, dialog, answer);
    typeName(dialog, u"out.txt"_s);
    QTRY_VERIFY(answered);
    QVERIFY2(asked.contains(u"out.txt.json"_s), qPrintable(asked));
    // Declined: the dialog stays for another name.
    QCOMPARE(outcome.calls, 0);
    QFileDialog *stillShown = dialog.data();
    QVERIFY(stillShown);
    QVERIFY(stillShown->isVisible());
    stillShown->reject();
    QCOMPARE(outcome.calls, 1);
    QCOMPARE(outcome.path, std::nullopt);
}

void TestFileDialogs::openAcceptsOneExistingFile()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(u"in.json"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The content does not matter, but the file has to exist for the ExistingFile mode to accept
    // it.
    file.close();
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QtFileDialogs dialogs;
    Outcome outcome;
    dialogs.open(&window, u"导入 AI 指令"_s, json, outcome.completion());
    QFileDialog *dialog = QtFileDialogs::shownDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    dialog->setDirectory(dir.path());
    dialog->selectFile(file.fileName());
    static_cast<QDialog *>(dialog)->accept();
    QCOMPARE(outcome.calls, 1);
    QCOMPARE(outcome.path, std::optional<QString>(file.fileName()));
}

void TestFileDialogs::cancelGivesNone()
{
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QtFileDialogs dialogs;
    Outcome outcome;
    dialogs.save(&window, u"导出 AI 指令"_s, u"x.json"_s, json, outcome.completion());
    // A QPointer turns null when its object is destroyed, which the last check of this test relies
    // on.
    QPointer<QFileDialog> dialog = QtFileDialogs::shownDialog();
    QVERIFY(dialog);
    dialog->reject();
    QCOMPARE(outcome.calls, 1);
    QCOMPARE(outcome.path, std::nullopt);
    // The window is still alive here, so a null pointer shows that the dialog was released by
    // itself and not together with its parent.
    cleanup();
    QVERIFY(!dialog); // released once closed
}

void TestFileDialogs::withoutShownWindowIsApplicationModal()
{
    QWidget hidden;
    QtFileDialogs dialogs;
    Outcome outcome;
    // A window that was never shown cannot carry a window-modal dialog, so the dialog is expected
    // without a parent and modal to the application.
    dialogs.open(&hidden, u"导入 AI 指令"_s, json, outcome.completion());
    QFileDialog *dialog = QtFileDialogs::shownDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->parentWidget(), nullptr);
    QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
    dialog->reject();
    QCOMPARE(outcome.calls, 1);
}

void TestFileDialogs::installationRestoresPrevious()
{
    FileDialogs *before = &FileDialogs::current();
    {
        FakeFileDialogs fake;
        QCOMPARE(&FileDialogs::current(), &fake);
        {
            // Fakes nest like a stack: constructing one makes it current, and leaving its scope
            // brings back the one before.
            FakeFileDialogs inner;
            QCOMPARE(&FileDialogs::current(), &inner);
        }
        QCOMPARE(&FileDialogs::current(), &fake);
    }
    QCOMPARE(&FileDialogs::current(), before);
    QVERIFY(dynamic_cast<QtFileDialogs *>(before));
}

QTEST_MAIN(TestFileDialogs)
#include "test_file_dialogs.moc"
