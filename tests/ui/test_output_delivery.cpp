/*
 * Checks that an answer handed to QtOutputDelivery arrives as unformatted text, on the clipboard
 * and in the composer that has the keyboard focus. The table-driven test builds a ComposerWindow,
 * names and focuses one of its editors, delivers kAnswer and compares the editor's whole text. The
 * window must be active and the focus settled before the insertion, because the expected result
 * depends on both. The last test moves the activation to a second window and back while using one
 * delivery object, so a refused insertion must neither change anything nor spoil a later one.
 */
#include "ui/QtOutputDelivery.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// The digits include letters, so the id has distinct upper-case and lower-case spellings; the
// "lower-case id" row needs that.
const QUuid kConversation = QUuid::fromString(QStringLiteral("{6f1c2a0e-93b4-4d7a-8e21-5b0c9d3f7a12}"));
// Holds a tag, an entity and a line break, so text parsed as HTML on the way would no longer
// compare equal.
const QString kAnswer = QStringLiteral("答案 <b>粗体</b> &amp;\n第二行");

// One window with a composer of each kind; the test names and focuses one of them.
struct ComposerWindow
{
    // Becomes the parent of the three editors through its layout and deletes them with itself.
    QWidget window;
    QPlainTextEdit *plain = new QPlainTextEdit(QStringLiteral("abcd"));
    QTextEdit *rich = new QTextEdit;
    QLineEdit *line = new QLineEdit(QStringLiteral("abcd"));

    ComposerWindow()
    {
        rich->setPlainText(QStringLiteral("abcd"));
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(plain);
        layout->addWidget(rich);
        layout->addWidget(line);
    }

    bool showActive()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    QWidget *widget(const QString &kind)
    {
        if (kind == QLatin1String("plain"))
            return plain;
        if (kind == QLatin1String("rich"))
            return rich;
        return line;
    }

    QString text(const QString &kind) const
    {
        if (kind == QLatin1String("plain"))
            return plain->toPlainText();
        if (kind == QLatin1String("rich"))
            return rich->toPlainText();
        return line->text();
    }

    // Selects "bc" so that the insertion has a selection to replace.
    void selectMiddle()
    {
        // The lambda is generic because QPlainTextEdit and QTextEdit have the same cursor calls
        // but no common base class that offers them.
        const auto select = [](auto *edit) {
            QTextCursor cursor = edit->textCursor();
            cursor.setPosition(1);
            // Cursor positions lie between characters: anchor 1 and position 3 enclose "bc" in
            // "abcd".
            cursor.setPosition(3, QTextCursor::KeepAnchor);
            edit->setTextCursor(cursor);
        };
        select(plain);
        select(rich);
        // QLineEdit takes a start and a length, not two positions, so 1 and 2 select the same
        // "bc".
        line->setSelection(1, 2);
    }
};

} // namespace

class TestOutputDelivery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copyIsPlainText()
    {
        QtOutputDelivery delivery;
        QGuiApplication::clipboard()->setText(QStringLiteral("old"));
        delivery.copyText(kAnswer);
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        QCOMPARE(data->text(), kAnswer);
        // Equal text alone is not enough: with HTML offered beside it, a rich-text target could
        // paste that instead.
        QVERIFY(!data->hasHtml());
    }

    void insertOnlyIntoFocusedComposer_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("inserted");

        const QString upper = OutputDelivery::composerName(kConversation);
        // This spelling has to be refused, so the widget's name must match in case as well.
        const QString lower = QStringLiteral("Velto.ChatComposer.")
                              + kConversation.toString(QUuid::WithoutBraces).toLower();
        const QString other = OutputDelivery::composerName(QUuid::createUuid());
        QTest::newRow("plain text view") << u"plain"_qs << upper << false << true;
        QTest::newRow("rich text view takes plain text") << u"rich"_qs << upper << false << true;
        QTest::newRow("read-only") << u"plain"_qs << upper << true << false;
        QTest::newRow("read-only rich") << u"rich"_qs << upper << true << false;
        QTest::newRow("another conversation") << u"plain"_qs << other << false << false;
        QTest::newRow("lower-case id") << u"plain"_qs << lower << false << false;
        QTest::newRow("no name") << u"plain"_qs << QString() << false << false;
        // The name and the focus are right here, but a QLineEdit is not accepted as a composer.
        QTest::newRow("not a text view") << u"line"_qs << upper << false << false;
    }

    void insertOnlyIntoFocusedComposer()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(bool, readOnly);
        QFETCH(bool, inserted);

        ComposerWindow composer;
        QWidget *target = composer.widget(kind);
        target->setObjectName(name);
        // At most one of the two casts succeeds; a QLineEdit passes both by, so readOnly has no
        // effect on it.
        if (auto *plain = qobject_cast<QPlainTextEdit *>(target))
            plain->setReadOnly(readOnly);
        if (auto *rich = qobject_cast<QTextEdit *>(target))
            rich->setReadOnly(readOnly);
        QVERIFY(composer.showActive());
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);
        composer.selectMiddle();

        // The requested name is the same in each row; what varies is the name the widget carries.
        QtOutputDelivery().insertIntoComposer(OutputDelivery::composerName(kConversation), kAnswer);

        // An accepted insertion replaces the selected "bc", giving "a", the answer and "d"; a
        // refused one must leave even the selected letters alone.
        QCOMPARE(composer.text(kind), inserted ? QStringLiteral("a") + kAnswer + QStringLiteral("d")
                                               : QStringLiteral("abcd"));
        if (kind == QLatin1String("rich") && inserted) {
            // Nothing of the answer became formatting.
            for (QTextBlock block = composer.rich->document()->begin(); block.isValid(); block = block.next())
                for (auto it = block.begin(); !it.atEnd(); ++it)
                    QVERIFY(!it.fragment().charFormat().font().bold());
        }
    }

    void nothingWhenComposerWindowIsNotActive()
    {
        ComposerWindow composer;
        composer.plain->setObjectName(OutputDelivery::composerName(kConversation));
        QVERIFY(composer.showActive());
        composer.plain->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), composer.plain);

        // Takes the activation away from the composer's window; its line edit has no object name
        // and then holds the focus.
        QWidget other;
        auto *field = new QLineEdit(&other);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        field->setFocus();

        QtOutputDelivery delivery;
        delivery.insertIntoComposer(OutputDelivery::composerName(kConversation), kAnswer);
        QCOMPARE(composer.plain->toPlainText(), QStringLiteral("abcd"));
        QCOMPARE(field->text(), QString());

        // The same composer gets the text once its window is active again.
        composer.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&composer.window));
        // Qt gives the focus back to the widget that last had it in this window, so no setFocus()
        // is needed.
        QTRY_COMPARE(QApplication::focusWidget(), composer.plain);
        delivery.insertIntoComposer(OutputDelivery::composerName(kConversation), kAnswer);
        // This test never moves the cursor, which still stands at 0, so the answer lands before
        // "abcd".
        QCOMPARE(composer.plain->toPlainText(), kAnswer + QStringLiteral("abcd")); // at the cursor
    }
};

QTEST_MAIN(TestOutputDelivery)
#include "test_output_delivery.moc"
