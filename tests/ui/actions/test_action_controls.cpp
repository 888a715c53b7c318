#include "actions/ActionChoice.h"
#include "actions/ActionCombo.h"
#include "actions/ActionElevated.h"
#include "actions/ActionInput.h"
#include "actions/ActionLayout.h"
#include "actions/ActionNoninteractive.h"
#include "actions/ActionPromptTextView.h"
#include "actions/ActionSwitch.h"
#include "actions/ActionText.h"
#include "ui/VeltoLabel.h"
#include "ui/VeltoStyle.h"
#include "ui/VeltoUI.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace Qt::StringLiterals;

// Keys pressed in a prompt editor: a caret position to start from, then the keys.
struct Keys
{
    int caret = -1; // -1: the end
    QList<std::pair<int, Qt::KeyboardModifiers>> keys;
    QString paste; // put on the clipboard first
};
Q_DECLARE_METATYPE(Keys)

namespace {

QImage grabbed(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool near(QRgb pixel, const QColor &expected, int tolerance = 12)
{
    return qAbs(qRed(pixel) - expected.red()) <= tolerance && qAbs(qGreen(pixel) - expected.green()) <= tolerance
           && qAbs(qBlue(pixel) - expected.blue()) <= tolerance;
}

int pixelsNear(const QImage &image, const QRect &area, const QColor &expected)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += near(image.pixel(x, y), expected);
    return count;
}

// Shows a top-level holding `widget` at the given size and waits until it is laid out.
void showIn(QWidget &window, QWidget *widget, QSize size)
{
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(widget);
    window.resize(size);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

} // namespace

class TestActionControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setStyle(new VeltoStyle); } // transient scroll bars, as the application
    void cleanup() { Appearance::force(std::nullopt); }

    void switchDrawing_data();
    void switchDrawing();
    void switchReportsOnlyUserChanges();

    void inputReportsOnlyUserEdits();
    void inputLooks();

    void textPlaceholderShowsWhileEmpty();
    void textLinesAre21High();
    void textReportsOnlyUserEdits();
    void textKeepsItsCharactersThroughEdits_data();
    void textKeepsItsCharactersThroughEdits();

    void choiceItems_data();
    void choiceItems();
    void choiceReportsOnlyUserPicks();
    void choiceListFollowsAppearance();
    void choiceListHasHairlineEdge_data();
    void choiceListHasHairlineEdge();

    void comboChoiceReplacesTextAndReportsOnce();
    void comboTypingReportsEachChange();
    void comboUpdateReplacesQuietly();

    void scrollWidth_data();
    void scrollWidth();
    void scrollWithoutMaximumFillsTheWidth();
    void fieldLabelStacksLabelAboveField();

    void noninteractivePassesClicksThrough();
    void elevatedShadowFollowsAppearance();
};

void TestActionControls::switchDrawing_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("dark");
    QTest::newRow("off light") << false << false;
    QTest::newRow("on light") << true << false;
    QTest::newRow("off dark") << false << true;
    QTest::newRow("on dark") << true << true;
}

void TestActionControls::switchDrawing()
{
    QFETCH(bool, on);
    QFETCH(bool, dark);
    Appearance::force(dark ? Appearance::Dark : Appearance::Light);
    const Appearance::Mode mode = dark ? Appearance::Dark : Appearance::Light;
    ActionSwitch toggle(on, u"联网搜索"_s, {});
    QCOMPARE(toggle.size(), QSize(28, 16));
    QCOMPARE(toggle.accessibleName(), u"联网搜索"_s);
    QCOMPARE(toggle.text(), QString());

    const QRectF knob = ActionSwitch::knobRect(QRectF(0, 0, 28, 16), on);
    QCOMPARE(knob, QRectF(on ? 14 : 2, 2, 12, 12));

    const QImage image = grabbed(&toggle);
    const QColor track = (on ? VeltoUI::accent() : VeltoUI::line()).resolve(mode);
    const QColor surface = VeltoUI::surface().resolve(mode);
    // Knob centre in the surface colour; the track shows on the other side.
    const int knobX = on ? 20 : 8;
    const int trackX = on ? 7 : 21;
    QVERIFY2(near(image.pixel(knobX, 8), surface), qPrintable(QColor(image.pixel(knobX, 8)).name()));
    QVERIFY2(near(image.pixel(trackX, 8), track), qPrintable(QColor(image.pixel(trackX, 8)).name()));
    QVERIFY(!near(image.pixel(trackX, 8), surface));
}

void TestActionControls::switchReportsOnlyUserChanges()
{
    QList<bool> reported;
    ActionSwitch toggle(false, u"复制到剪贴板"_s, [&reported](bool state) { reported.append(state); });
    toggle.setChecked(true);
    QVERIFY(reported.isEmpty());

    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(3, 3)); // anywhere in the bounds
    QCOMPARE(reported, QList<bool>{false});
    toggle.click(); // the accessibility press
    QCOMPARE(reported, (QList<bool>{false, true}));
    QTest::keyClick(&toggle, Qt::Key_Space);
    QCOMPARE(reported, (QList<bool>{false, true, false}));
    QCOMPARE(toggle.isChecked(), false);
}

void TestActionControls::inputReportsOnlyUserEdits()
{
    ActionInput input(u"1.0.0"_s, QString(), true, u"版本号"_s);
    QStringList reported;
    input.onChange = [&reported](const QString &text) { reported.append(text); };
    input.field()->setText(u"2.0.0"_s);
    QVERIFY(reported.isEmpty());

    input.field()->setCursorPosition(5);
    QTest::keyClicks(input.field(), u"-b"_s);
    QTest::keyClick(input.field(), Qt::Key_Backspace);
    QCOMPARE(reported, (QStringList{u"2.0.0-"_s, u"2.0.0-b"_s, u"2.0.0-"_s}));
}

void TestActionControls::inputLooks()
{
    auto *counter = new QWidget;
    counter->setFixedSize(40, 16);
    QWidget window;
    auto *input = new ActionInput(QString(), u"填写名称"_s, false, u"指令名称"_s, counter);
    QCOMPARE(input->field()->placeholderText(), u"填写名称"_s);
    QCOMPARE(input->field()->accessibleName(), u"指令名称"_s);
    QCOMPARE(input->field()->hasFrame(), false);
    QCOMPARE(input->field()->font().family(), VeltoUI::font(13).family());
    QCOMPARE(input->field()->font().pixelSize(), 13);
    QCOMPARE(input->field()->palette().color(QPalette::PlaceholderText), VeltoUI::muted().resolve(input));

    ActionInput mono(u"x"_s, QString(), true, u"版本号"_s);
    QCOMPARE(mono.field()->font().family(), VeltoUI::monoFont(13).family());

    showIn(window, input, QSize(300, 36));
    QCOMPARE(input->height(), 36);
    // 9 points inside each side, the suffix 8 after the field, both centred vertically.
    QCOMPARE(input->field()->geometry().left(), 9);
    QCOMPARE(counter->geometry().right(), 300 - 9 - 1);
    QCOMPARE(counter->geometry().left() - input->field()->geometry().right() - 1, 8);
    QCOMPARE(counter->geometry().center().y(), input->rect().center().y());

    // A press in the box beside the text puts the caret into the field.
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(4, 18));
    QVERIFY(input->field()->hasFocus());
}

void TestActionControls::textPlaceholderShowsWhileEmpty()
{
    Appearance::force(Appearance::Light);
    QWidget window;
    auto *text = new ActionText(QString(), u"系统提示词"_s, 100);
    QCOMPARE(text->text()->placeholder(), u"输入系统提示词…"_s);
    QCOMPARE(text->text()->accessibleName(), u"系统提示词"_s);
    QCOMPARE(text->height(), 100);

    showIn(window, text, QSize(400, 100));
    const QColor muted = VeltoUI::muted().resolve(Appearance::Light);
    const QColor ink = VeltoUI::ink().resolve(Appearance::Light);
    // The first line: 2 points of the scroll view, then the 12/9 text inset.
    const QRect firstLine(2 + 12, 2 + 9, 200, 21);
    QVERIFY(pixelsNear(grabbed(text), firstLine, muted) > 20);

    text->text()->setFocus();
    QTest::keyClick(text->text(), Qt::Key_A);
    const QImage typed = grabbed(text);
    QCOMPARE(pixelsNear(typed, firstLine, muted), 0);
    QVERIFY(pixelsNear(typed, firstLine, ink) > 0);

    QTest::keyClick(text->text(), Qt::Key_Backspace);
    QVERIFY(pixelsNear(grabbed(text), firstLine, muted) > 20);
}

void TestActionControls::textLinesAre21High()
{
    QWidget window;
    auto *text = new ActionText(u"一\n二\n三"_s, u"提示词"_s, 108);
    showIn(window, text, QSize(400, 108));
    QAbstractTextDocumentLayout *layout = text->text()->document()->documentLayout();
    auto top = [&](int block) {
        return layout->blockBoundingRect(text->text()->document()->findBlockByNumber(block)).top();
    };
    QCOMPARE(top(1) - top(0), 21.0);
    QCOMPARE(top(2) - top(0), 42.0);

    // Lines typed after the whole text was removed keep the height.
    text->text()->selectAll();
    QTest::keyClick(text->text(), Qt::Key_Delete);
    QTest::keyClicks(text->text(), u"a"_s);
    QTest::keyClick(text->text(), Qt::Key_Return);
    QTest::keyClicks(text->text(), u"b"_s);
    QCOMPARE(text->plainText(), u"a\nb"_s);
    QCOMPARE(top(1) - top(0), 21.0);
}

void TestActionControls::textReportsOnlyUserEdits()
{
    ActionText text(u"旧"_s, u"提示词"_s, 108);
    QStringList reported;
    text.onChange = [&reported](const QString &value) { reported.append(value); };
    text.setPlainText(u"新的文字"_s);
    QVERIFY(reported.isEmpty());
    QCOMPARE(text.plainText(), u"新的文字"_s);

    text.text()->moveCursor(QTextCursor::End);
    QTest::keyClicks(text.text(), u"ab"_s);
    QCOMPARE(reported, (QStringList{u"新的文字a"_s, u"新的文字ab"_s}));
    QCOMPARE(text.text()->acceptRichText(), false);
}

void TestActionControls::textKeepsItsCharactersThroughEdits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Keys>("edit");
    QTest::addColumn<QString>("expected");
    const auto key = [](int k, Qt::KeyboardModifiers m = Qt::NoModifier) { return std::pair{k, m}; };
    const auto undo = key(Qt::Key_Z, Qt::ControlModifier);
    const auto redo = key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("typing elsewhere") << u"x\u00a0y\u2028z\r\n\u2029"_s << Keys{2, {key(Qt::Key_W)}, {}}
                                      << u"x\u00a0wy\u2028z\r\n\u2029"_s;
    QTest::newRow("return is a line feed") << u"a\r\nbc"_s << Keys{3, {key(Qt::Key_Return)}, {}}
                                           << u"a\r\nb\nc"_s;
    QTest::newRow("return then backspace") << u"a\rb"_s << Keys{1, {key(Qt::Key_Return), key(Qt::Key_Backspace)}, {}}
                                           << u"a\rb"_s;
    QTest::newRow("shift return is a line separator") << u"a\r\nb"_s << Keys{-1, {key(Qt::Key_Return, Qt::ShiftModifier)}, {}}
                                                      << u"a\r\nb\u2028"_s;
    QTest::newRow("backspace over CR LF") << u"a\r\nb"_s << Keys{2, {key(Qt::Key_Backspace)}, {}} << u"ab"_s;
    QTest::newRow("backspace over CR LF undone") << u"a\r\nb"_s << Keys{2, {key(Qt::Key_Backspace), undo}, {}}
                                                 << u"a\r\nb"_s;
    QTest::newRow("delete over CR undone and redone")
        << u"a\rb\nc"_s << Keys{1, {key(Qt::Key_Delete), undo, redo}, {}} << u"ab\nc"_s;
    QTest::newRow("redo undone again") << u"a\rb\nc"_s << Keys{1, {key(Qt::Key_Delete), undo, redo, undo}, {}}
                                       << u"a\rb\nc"_s;
    QTest::newRow("all replaced and undone")
        << u"x\u2029y\rz\r\n\ufdd0w"_s << Keys{0, {key(Qt::Key_A, Qt::ControlModifier), key(Qt::Key_Q), undo}, {}}
        << u"x\u2029y\rz\r\n\ufdd0w"_s;
    QTest::newRow("lines removed")
        << u"a\r\nb\rc\nd"_s
        << Keys{1, {key(Qt::Key_Right, Qt::ShiftModifier), key(Qt::Key_Right, Qt::ShiftModifier),
                    key(Qt::Key_Right, Qt::ShiftModifier), key(Qt::Key_Right, Qt::ShiftModifier), key(Qt::Key_Backspace)},
                {}}
        << u"a\nd"_s;
    QTest::newRow("lines removed, undone")
        << u"a\r\nb\rc\nd"_s
        << Keys{1, {key(Qt::Key_Right, Qt::ShiftModifier), key(Qt::Key_Right, Qt::ShiftModifier),
                    key(Qt::Key_Right, Qt::ShiftModifier), key(Qt::Key_Right, Qt::ShiftModifier), key(Qt::Key_Backspace),
                    undo},
                {}}
        << u"a\r\nb\rc\nd"_s;
    QTest::newRow("return in a joined line") << u"a\r\nb\rc"_s
                                             << Keys{2, {key(Qt::Key_Backspace), key(Qt::Key_Right), key(Qt::Key_Return)}, {}}
                                             << u"ab\n\rc"_s;
    QTest::newRow("paste gives line feeds") << u"a\u00a0\r\n"_s << Keys{2, {key(Qt::Key_V, Qt::ControlModifier)}, u"p\r\nq\u00a0r"_s}
                                            << u"a\u00a0p\nq\u00a0r\r\n"_s;
}

void TestActionControls::textKeepsItsCharactersThroughEdits()
{
    QFETCH(QString, text);
    QFETCH(Keys, edit);
    QFETCH(QString, expected);
    QWidget window;
    auto *view = new ActionText(text, u"提示词"_s, 108);
    QStringList reported;
    view->onChange = [&reported](const QString &value) { reported.append(value); };
    showIn(window, view, QSize(400, 108));
    QCOMPARE(view->plainText(), text);
    if (!edit.paste.isEmpty())
        QGuiApplication::clipboard()->setText(edit.paste);
    ActionPromptTextView *edited = view->text();
    edited->setFocus();
    QTextCursor caret = edited->textCursor();
    caret.setPosition(edit.caret < 0 ? edited->document()->characterCount() - 1 : edit.caret);
    edited->setTextCursor(caret);
    for (const auto &[k, modifiers] : edit.keys)
        QTest::keyClick(edited, Qt::Key(k), modifiers);
    QCOMPARE(view->plainText(), expected);
    QVERIFY(!reported.isEmpty());
    QCOMPARE(reported.last(), expected);
}

void TestActionControls::choiceItems_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("selected");
    const QStringList options{u"默认提供商"_s, u"OpenAI"_s, u"兼容 API"_s, u"本地兼容服务"_s};
    QTest::newRow("listed") << u"兼容 API"_s << options << 2;
    QTest::newRow("first") << u"默认提供商"_s << options << 0;
    QTest::newRow("unknown") << u"Azure"_s << (options + QStringList{u"Azure"_s}) << 4;
    QTest::newRow("empty") << QString() << (options + QStringList{QString()}) << 4;
}

void TestActionControls::choiceItems()
{
    QFETCH(QString, value);
    QFETCH(QStringList, items);
    QFETCH(int, selected);
    ActionChoice choice({u"默认提供商"_s, u"OpenAI"_s, u"兼容 API"_s, u"本地兼容服务"_s}, value, u"模型提供商"_s, {});
    QCOMPARE(choice.items(), items);
    QCOMPARE(choice.picker()->currentIndex(), selected);
    QCOMPARE(choice.value(), value);
    QCOMPARE(choice.picker()->accessibleName(), u"模型提供商"_s);
    QCOMPARE(choice.height(), 36);
}

void TestActionControls::choiceReportsOnlyUserPicks()
{
    QStringList reported;
    QWidget window;
    auto *choice = new ActionChoice({u"模型默认"_s, u"低"_s, u"中"_s, u"高"_s}, u"低"_s, u"推理强度"_s,
                        [&reported](const QString &title) { reported.append(title); });
    choice->picker()->setCurrentIndex(3);
    QVERIFY(reported.isEmpty());

    showIn(window, choice, QSize(300, 36));
    choice->picker()->setFocus();
    QTest::keyClick(choice->picker(), Qt::Key_Up);
    QCOMPARE(reported, QStringList{u"中"_s});

    // The wheel over a choice that has no focus scrolls the form, not the choice->
    choice->picker()->clearFocus();
    QWheelEvent wheel(QPointF(10, 10), choice->picker()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(choice->picker(), &wheel);
    QCOMPARE(choice->value(), u"中"_s);
    QCOMPARE(reported.size(), 1);
}

void TestActionControls::choiceListFollowsAppearance()
{
    Appearance::force(Appearance::Dark);
    QWidget window;
    auto *choice = new ActionChoice({u"a"_s, u"b"_s}, u"a"_s, u"x"_s, {});
    showIn(window, choice, QSize(300, 36));
    choice->picker()->showPopup();
    QWidget *list = choice->picker()->view()->parentWidget();
    QVERIFY(list->isVisible());
    const QImage image = grabbed(list);
    // Selected and plain rows in the dark tint and surface, not the application's menu colours.
    const QColor tint = VeltoUI::tint().resolve(Appearance::Dark);
    const QColor surface = VeltoUI::surface().resolve(Appearance::Dark);
    QVERIFY(pixelsNear(image, image.rect(), tint) > 100);
    QVERIFY(pixelsNear(image, image.rect(), surface) > 100);
    choice->picker()->hidePopup();
}

void TestActionControls::choiceListHasHairlineEdge_data()
{
    QTest::addColumn<Appearance::Mode>("mode");
    QTest::newRow("light") << Appearance::Light;
    QTest::newRow("dark") << Appearance::Dark;
}

// The open list is edged in the line colour, as menus are, so it stands apart from the form it
// covers, whose fields share its surface colour.
void TestActionControls::choiceListHasHairlineEdge()
{
    QFETCH(Appearance::Mode, mode);
    Appearance::force(mode);
    QWidget window;
    auto *choice = new ActionChoice({u"默认提供商"_s, u"OpenAI"_s, u"兼容 API"_s}, u"OpenAI"_s, u"x"_s, {});
    showIn(window, choice, QSize(300, 36));
    choice->picker()->showPopup();
    QWidget *list = choice->picker()->view()->parentWidget();
    QVERIFY(list->isVisible());
    const QImage image = grabbed(list);
    const QColor line = VeltoUI::line().resolve(mode);
    const int w = image.width(), h = image.height();
    QVERIFY2(pixelsNear(image, QRect(0, 0, w, 1), line) > w * 3 / 4, "top");
    QVERIFY2(pixelsNear(image, QRect(0, h - 1, w, 1), line) > w * 3 / 4, "bottom");
    QVERIFY2(pixelsNear(image, QRect(0, 0, 1, h), line) > h * 3 / 4, "left");
    QVERIFY2(pixelsNear(image, QRect(w - 1, 0, 1, h), line) > h * 3 / 4, "right");
    choice->picker()->hidePopup();
}

void TestActionControls::comboChoiceReplacesTextAndReportsOnce()
{
    ActionCombo combo({u"gpt-5.4"_s, u"gpt-5.4-mini"_s, u"A&B"_s}, u"my-model"_s, u"模型"_s);
    QStringList reported;
    combo.onChange = [&reported](const QString &text) { reported.append(text); };
    QCOMPARE(combo.text(), u"my-model"_s);
    QCOMPARE(combo.input()->field()->placeholderText(), u"默认模型"_s);
    QCOMPARE(combo.input()->field()->accessibleName(), u"模型"_s);
    QCOMPARE(combo.suggestionButton()->accessibleName(), u"选择模型"_s);
    QCOMPARE(combo.suggestionButton()->size(), QSize(15, 22));
    QCOMPARE(combo.suggestionButton()->menu(), combo.options());
    // Only the suggestions are listed; a pull-down's title item has no entry.
    QCOMPARE(combo.suggestions(), (QStringList{u"gpt-5.4"_s, u"gpt-5.4-mini"_s, u"A&B"_s}));
    QCOMPARE(combo.options()->actions().at(2)->text(), u"A&&B"_s);

    combo.options()->actions().at(1)->trigger();
    QCOMPARE(combo.text(), u"gpt-5.4-mini"_s);
    QCOMPARE(reported, QStringList{u"gpt-5.4-mini"_s});
    combo.options()->actions().at(2)->trigger();
    QCOMPARE(combo.text(), u"A&B"_s);
    QCOMPARE(reported, (QStringList{u"gpt-5.4-mini"_s, u"A&B"_s}));
}

void TestActionControls::comboTypingReportsEachChange()
{
    ActionCombo combo({u"gpt-5.4"_s}, QString(), u"模型"_s);
    QStringList reported;
    combo.onChange = [&reported](const QString &text) { reported.append(text); };
    QTest::keyClicks(combo.input()->field(), u"qw"_s);
    QTest::keyClick(combo.input()->field(), Qt::Key_Backspace);
    QCOMPARE(reported, (QStringList{u"q"_s, u"qw"_s, u"q"_s}));
}

void TestActionControls::comboUpdateReplacesQuietly()
{
    ActionCombo combo({u"gpt-5.4"_s}, u"gpt-5.4"_s, u"模型"_s);
    int reports = 0;
    combo.onChange = [&reports](const QString &) { ++reports; };
    combo.update({u"local-a"_s, u"local-b"_s}, QString());
    QCOMPARE(combo.suggestions(), (QStringList{u"local-a"_s, u"local-b"_s}));
    QCOMPARE(combo.text(), QString());
    combo.update({u"x"_s}, u"x"_s);
    QCOMPARE(combo.text(), u"x"_s);
    QCOMPARE(reports, 0);
}

void TestActionControls::scrollWidth_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("contentWidth");
    constexpr int m = 300;
    constexpr int sides = 32 + 32;
    QTest::newRow("narrower by one") << m + sides - 1 << m - 1;
    QTest::newRow("exactly") << m + sides << m;
    QTest::newRow("wider by one") << m + sides + 1 << m;
    QTest::newRow("twice") << 2 * m << m;
    QTest::newRow("narrow") << 200 << 200 - sides;
}

void TestActionControls::scrollWidth()
{
    QFETCH(int, windowWidth);
    QFETCH(int, contentWidth);
    auto *content = new QWidget;
    content->setMinimumHeight(1200);
    QScrollArea *area = ActionLayout::scroll(content, QMargins(32, 22, 32, 80), 300);
    QWidget window;
    showIn(window, area, QSize(windowWidth, 500));
    QCoreApplication::processEvents();

    QWidget *document = area->widget();
    QCOMPARE(document->width(), area->viewport()->width());
    QCOMPARE(content->width(), contentWidth);
    // Centred: the same room on both sides, give or take the odd point.
    const int left = content->x();
    const int right = document->width() - content->geometry().right() - 1;
    QVERIFY2(qAbs(left - right) <= 1, qPrintable(u"%1 vs %2"_s.arg(left).arg(right)));
    QVERIFY(left >= 32);
    QCOMPARE(content->y(), 22);
    QCOMPARE(document->height(), 22 + 1200 + 80);
    QCOMPARE(area->horizontalScrollBar()->maximum(), 0);
}

void TestActionControls::scrollWithoutMaximumFillsTheWidth()
{
    auto *content = new QWidget;
    content->setMinimumSize(900, 50); // wider than the window: cut, never scrolled sideways
    QScrollArea *area = ActionLayout::scroll(content, QMargins(10, 5, 20, 5));
    QWidget window;
    showIn(window, area, QSize(600, 400));
    QCoreApplication::processEvents();
    QCOMPARE(area->widget()->width(), area->viewport()->width());
    QCOMPARE(area->horizontalScrollBar()->maximum(), 0);

    content->setMinimumSize(0, 50);
    QCoreApplication::processEvents();
    QCOMPARE(content->geometry(), QRect(10, 5, 600 - 30, 50));
    // Content shorter than the view starts at the top.
    QCOMPARE(area->verticalScrollBar()->maximum(), 0);
}

void TestActionControls::fieldLabelStacksLabelAboveField()
{
    auto *field = new ActionInput(QString(), QString(), false, u"温度"_s);
    QWidget *stack = ActionLayout::fieldLabel(u"温度"_s, field);
    QWidget window;
    showIn(window, stack, QSize(240, 60));
    auto *label = stack->findChild<VeltoLabel *>();
    QVERIFY(label);
    QCOMPARE(label->text(), u"温度"_s);
    QCOMPARE(label->font().pixelSize(), 12);
    QCOMPARE(label->color(), VeltoUI::muted());
    QCOMPARE(label->geometry(), QRect(0, 0, 240, 17));
    QCOMPARE(field->geometry(), QRect(0, 17 + 7, 240, 36));
}

void TestActionControls::noninteractivePassesClicksThrough()
{
    QWidget window;
    window.resize(200, 100);
    auto *button = new QPushButton(&window);
    button->setGeometry(10, 10, 120, 40);
    auto *cover = new ActionNoninteractive(button);
    cover->setGeometry(button->rect());
    auto *inner = new QWidget(cover);
    inner->setGeometry(cover->rect());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicks(button, &QPushButton::clicked);
    QCOMPARE(window.childAt(50, 30), button);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(50, 30));
    QCOMPARE(clicks.size(), 1);
    QVERIFY(inner->testAttribute(Qt::WA_TransparentForMouseEvents));
}

void TestActionControls::elevatedShadowFollowsAppearance()
{
    Appearance::force(Appearance::Light);
    ActionElevated card;
    QVERIFY(!card.shadow());
    QVERIFY(!card.graphicsEffect());
    card.elevate(12);
    QVERIFY(card.shadow());
    QCOMPARE(card.graphicsEffect(), card.shadow());
    QCOMPARE(card.shadow()->blurRadius(), 12.0);
    QCOMPARE(card.shadow()->offset(), QPointF(0, 2));
    QCOMPARE(card.shadow()->color(), VeltoUI::shadow().resolve(Appearance::Light));
    Appearance::force(Appearance::Dark);
    QCOMPARE(card.shadow()->color(), VeltoUI::shadow().resolve(Appearance::Dark));

    // A card inside a view with its own appearance takes that one.
    QWidget host;
    Appearance::setOverride(&host, Appearance::Light);
    card.setParent(&host);
    QCOMPARE(card.shadow()->color(), VeltoUI::shadow().resolve(Appearance::Light));
    card.setParent(nullptr);
}

QTEST_MAIN(TestActionControls)
#include "test_action_controls.moc"
