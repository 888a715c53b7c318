#include "actions/ActionChoice.h"
#include "actions/ActionCombo.h"
#include "actions/ActionEditor.h"
#include "actions/ActionInput.h"
#include "actions/ActionPromptTextView.h"
#include "actions/ActionSwitch.h"
#include "actions/ActionText.h"
#include "actions/TemperatureText.h"
#include "model/GenerationOptions.h"
#include "support/FakeDialogService.h"
#include "ui/GlyphView.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"
#include "ui/VeltoStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

// Qt's entry for the window system's input, exported by QtGui (its header is not installed): a
// wheel turn delivered through it is a spontaneous event, which QApplication hands out, and gives
// focus for, as it does a real wheel's.
class QWindowSystemInterface
{
public:
    static bool handleWheelEvent(QWindow *window, const QPointF &local, const QPointF &global, QPoint pixelDelta,
                                 QPoint angleDelta, Qt::KeyboardModifiers mods = Qt::NoModifier,
                                 Qt::ScrollPhase phase = Qt::NoScrollPhase,
                                 Qt::MouseEventSource source = Qt::MouseEventNotSynthesized);
};

using Edit = std::function<void(ActionEditor &)>;
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

const QStringList tables{u"默认收藏"_s, u"双语摘录"_s};

// A new action as the actions screen makes it.
ActionDefinition newAction()
{
    ActionDefinition action;
    action.prompt.clear();
    action.iconName.clear();
    action.collectionTable = tables.first();
    return action;
}

ActionDefinition translate()
{
    return ActionDefinition::builtIns().at(1); // "翻译"
}

template <typename T>
T *named(const ActionEditor &editor, const QString &name, QString (*nameOf)(T *))
{
    for (T *candidate : editor.findChildren<T *>())
        if (nameOf(candidate) == name)
            return candidate;
    return nullptr;
}

ActionInput *input(const ActionEditor &editor, const QString &label)
{
    return named<ActionInput>(editor, label, [](ActionInput *view) { return view->field()->accessibleName(); });
}

ActionChoice *choice(const ActionEditor &editor, const QString &label)
{
    return named<ActionChoice>(editor, label, [](ActionChoice *view) { return view->picker()->accessibleName(); });
}

ActionSwitch *toggle(const ActionEditor &editor, const QString &title)
{
    return named<ActionSwitch>(editor, title, [](ActionSwitch *view) { return view->accessibleName(); });
}

ActionText *promptText(const ActionEditor &editor, const QString &label)
{
    return named<ActionText>(editor, label, [](ActionText *view) { return view->text()->accessibleName(); });
}

VeltoButton *button(const ActionEditor &editor, const QString &name)
{
    return named<VeltoButton>(editor, name, [](VeltoButton *view) { return view->accessibleName(); });
}

ActionCombo *modelField(const ActionEditor &editor)
{
    return editor.findChild<ActionCombo *>();
}

// Replaces the whole text of a field as the user would.
void type(ActionInput *field, const QString &text)
{
    QVERIFY(field);
    field->field()->selectAll();
    if (text.isEmpty())
        QTest::keyClick(field->field(), Qt::Key_Backspace);
    else
        field->field()->insert(text);
    QCOMPARE(field->text(), text);
}

void type(ActionEditor &editor, const QString &label, const QString &text)
{
    type(input(editor, label), text);
}

void pick(ActionChoice *view, const QString &title)
{
    QVERIFY(view);
    const int index = view->picker()->findText(title, Qt::MatchExactly | Qt::MatchCaseSensitive);
    QVERIFY(index >= 0);
    view->picker()->setCurrentIndex(index);
    Q_EMIT view->picker()->activated(index);
}

void pick(ActionEditor &editor, const QString &label, const QString &title)
{
    pick(choice(editor, label), title);
}

struct Owner
{
    QList<ActionDefinition> saved;
    int cancels = 0;

    ActionEditor *make(const ActionDefinition &action, bool isNew)
    {
        return new ActionEditor(
            action, isNew, tables, [this](const ActionDefinition &draft) { saved.append(draft); },
            [this] { ++cancels; });
    }
};

// The editor of "翻译" filling a shown 960 × 500 window, so that its form scrolls.
ActionEditor *shownEditor(Owner &owner, QWidget &window)
{
    ActionEditor *editor = owner.make(translate(), false);
    editor->setParent(&window);
    window.resize(960, 500);
    editor->resize(window.size());
    window.show();
    return editor;
}

} // namespace

class TestActionEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setStyle(new VeltoStyle); }

    void parseTemperature_data();
    void parseTemperature();
    void formatTemperature_data();
    void formatTemperature();

    void newActionStartsEmptyAndSavesDefaults();
    void primaryButtonReadsByNewness_data();
    void primaryButtonReadsByNewness();
    void dirtyAfterEdits_data();
    void dirtyAfterEdits();
    void savedTemperature_data();
    void savedTemperature();
    void typingTemperatureFollowsTheDraft();
    void normalisation_data();
    void normalisation();
    void validationOrder_data();
    void validationOrder();
    void summaryCounterCountsCharacters();
    void variableReplacesSelection();
    void providerPicks();
    void unknownProviderShownAsExtra();
    void emptyCollectionTableStaysEmpty();
    void cancelGoesToTheOwner();
    void scrollToBottomShowsTheEnd();
    void wheelOverChoicesScrollsTheForm();
    void lookupOpensHttpsCatalogueOnly_data();
    void lookupOpensHttpsCatalogueOnly();

public Q_SLOTS:
    void openUrl(const QUrl &url) { m_opened.append(url); }

private:
    QList<QUrl> m_opened;
};

void TestActionEditor::parseTemperature_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("value");
    const std::optional<double> none;
    QTest::newRow("decimal") << u"1.5"_s << std::optional(1.5);
    QTest::newRow("integer") << u"2"_s << std::optional(2.0);
    QTest::newRow("plus") << u"+1"_s << std::optional(1.0);
    QTest::newRow("minus") << u"-0.1"_s << std::optional(-0.1);
    QTest::newRow("leading point") << u".5"_s << std::optional(0.5);
    QTest::newRow("trailing point") << u"5."_s << std::optional(5.0);
    QTest::newRow("exponent") << u"1e0"_s << std::optional(1.0);
    QTest::newRow("exponent signed") << u"15E-1"_s << std::optional(1.5);
    QTest::newRow("tiny") << u"1e-999"_s << std::optional(0.0);
    QTest::newRow("huge") << u"1e999"_s << none;
    QTest::newRow("huge mantissa, small exponent") << (QString(400, u'9') + u"e-10"_s) << none;
    QTest::newRow("empty") << QString() << none;
    QTest::newRow("space before") << u" 1.5"_s << none;
    QTest::newRow("space after exponent") << u"1e0 "_s << none;
    QTest::newRow("line break") << u"1.5\n"_s << none;
    QTest::newRow("comma") << u"1,5"_s << none;
    QTest::newRow("hex") << u"0x1"_s << none;
    QTest::newRow("hex float") << u"0x1p0"_s << none;
    QTest::newRow("nan") << u"nan"_s << none;
    QTest::newRow("inf") << u"inf"_s << none;
    QTest::newRow("infinity") << u"-infinity"_s << none;
    QTest::newRow("point only") << u"."_s << none;
    QTest::newRow("bare exponent") << u"e5"_s << none;
    QTest::newRow("empty exponent") << u"1e"_s << none;
    QTest::newRow("two points") << u"1.2.3"_s << none;
    QTest::newRow("letters") << u"abc"_s << none;
    QTest::newRow("full-width digit") << u"１"_s << none;
    QTest::newRow("arabic digit") << u"٣"_s << none;
}

void TestActionEditor::parseTemperature()
{
    QFETCH(QString, text);
    QFETCH(std::optional<double>, value);
    QCOMPARE(TemperatureText::parse(text), value);
}

void TestActionEditor::formatTemperature_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.7") << 0.7 << u"0.7"_s;
    QTest::newRow("1") << 1.0 << u"1.0"_s;
    QTest::newRow("0") << 0.0 << u"0.0"_s;
    QTest::newRow("2") << 2.0 << u"2.0"_s;
    QTest::newRow("1.25") << 1.25 << u"1.25"_s;
    QTest::newRow("sum") << 0.1 + 0.2 << u"0.30000000000000004"_s;
}

void TestActionEditor::formatTemperature()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(TemperatureText::format(value), text);
    QCOMPARE(TemperatureText::parse(text), std::optional(value));
}

void TestActionEditor::newActionStartsEmptyAndSavesDefaults()
{
    FakeDialogService dialogs;
    Owner owner;
    std::unique_ptr<ActionEditor> editor(owner.make(newAction(), true));
    QCOMPARE(choice(*editor, u"模型提供商"_s)->value(), u"默认提供商"_s);
    QCOMPARE(modelField(*editor)->text(), QString());
    QCOMPARE(modelField(*editor)->input()->field()->placeholderText(), u"默认模型"_s);
    QCOMPARE(modelField(*editor)->suggestions(), GenerationOptions::models(u"OpenAI"_s));
    QCOMPARE(choice(*editor, u"推理强度"_s)->value(), u"模型默认"_s);
    QCOMPARE(input(*editor, u"指令图标"_s)->text(), QString());
    QCOMPARE(input(*editor, u"温度"_s)->text(), u"0.7"_s);
    QCOMPARE(editor->temperatureText(), u"0.7"_s);
    QVERIFY(!editor->dirty());

    type(*editor, u"指令名称"_s, u"  会议纪要 "_s);
    QVERIFY(editor->dirty());
    button(*editor, u"创建指令"_s)->click();
    QVERIFY(dialogs.requests.isEmpty());
    QCOMPARE(owner.saved.size(), 1);
    const ActionDefinition &saved = owner.saved.first();
    QCOMPARE(saved.name, u"会议纪要"_s);
    QCOMPARE(saved.provider, u"OpenAI"_s);
    QCOMPARE(saved.model, GenerationOptions::models(u"OpenAI"_s).first());
    QCOMPARE(saved.reasoning, u"默认"_s);
    QCOMPARE(saved.iconName, u"lucide:wand-sparkles"_s);
    QCOMPARE(saved.temperature, 0.7);
    QCOMPARE(saved.id, editor->baseline().id);
    QCOMPARE(owner.cancels, 0);
}

void TestActionEditor::primaryButtonReadsByNewness_data()
{
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("glyph");
    QTest::newRow("new") << true << u"创建指令"_s << u"plus"_s;
    QTest::newRow("stored") << false << u"保存修改"_s << u"checkmark"_s;
}

void TestActionEditor::primaryButtonReadsByNewness()
{
    QFETCH(bool, isNew);
    QFETCH(QString, title);
    QFETCH(QString, glyph);
    Owner owner;
    std::unique_ptr<ActionEditor> editor(owner.make(isNew ? newAction() : translate(), isNew));
    VeltoButton *primary = button(*editor, title);
    QVERIFY(primary);
    QCOMPARE(primary->size(), QSize(91, 32));
    QVERIFY(primary->findChild<GlyphView *>(glyph));
    QVERIFY(!button(*editor, isNew ? u"保存修改"_s : u"创建指令"_s));
    QCOMPARE(button(*editor, u"取消"_s)->size(), QSize(50, 32));
}

void TestActionEditor::dirtyAfterEdits_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<bool>("dirty");
    QTest::newRow("nothing") << Edit([](ActionEditor &) {}) << false;
    QTest::newRow("name") << Edit([](ActionEditor &e) { type(e, u"指令名称"_s, u"翻译成英文"_s); }) << true;
    QTest::newRow("name reverted") << Edit([](ActionEditor &e) {
        type(e, u"指令名称"_s, u"翻"_s);
        type(e, u"指令名称"_s, u"翻译"_s);
    }) << false;
    QTest::newRow("switch") << Edit([](ActionEditor &e) { toggle(e, u"联网搜索"_s)->click(); }) << true;
    QTest::newRow("switch twice") << Edit([](ActionEditor &e) {
        toggle(e, u"复制到剪贴板"_s)->click();
        toggle(e, u"复制到剪贴板"_s)->click();
    }) << false;
    QTest::newRow("prompt") << Edit([](ActionEditor &e) {
        promptText(e, u"提示词"_s)->text()->insertPlainText(u"！"_s);
    }) << true;
    QTest::newRow("temperature with spaces") << Edit([](ActionEditor &e) { type(e, u"温度"_s, u" 0.7 "_s); })
                                             << true;
    QTest::newRow("temperature same value") << Edit([](ActionEditor &e) { type(e, u"温度"_s, u"0.70"_s); })
                                            << false;
    QTest::newRow("temperature not a number") << Edit([](ActionEditor &e) { type(e, u"温度"_s, u"abc"_s); })
                                              << true;
    QTest::newRow("temperature out of range") << Edit([](ActionEditor &e) { type(e, u"温度"_s, u"5"_s); })
                                              << true;
    QTest::newRow("temperature empty") << Edit([](ActionEditor &e) { type(e, u"温度"_s, QString()); }) << true;
    QTest::newRow("reasoning") << Edit([](ActionEditor &e) { pick(e, u"推理强度"_s, u"高"_s); }) << true;
    QTest::newRow("reasoning back") << Edit([](ActionEditor &e) {
        pick(e, u"推理强度"_s, u"高"_s);
        pick(e, u"推理强度"_s, u"模型默认"_s);
    }) << false;
    QTest::newRow("model") << Edit([](ActionEditor &e) { type(modelField(e)->input(), u"gpt-4.1 "_s); }) << true;
    QTest::newRow("model suggestion") << Edit([](ActionEditor &e) {
        modelField(e)->options()->actions().at(1)->trigger();
    }) << true;
    QTest::newRow("provider") << Edit([](ActionEditor &e) { pick(e, u"模型提供商"_s, u"本地兼容服务"_s); }) << true;
    // "默认提供商" stands for "OpenAI" and its first model, which this action already has.
    QTest::newRow("default provider") << Edit([](ActionEditor &e) { pick(e, u"模型提供商"_s, u"默认提供商"_s); })
                                      << false;
    QTest::newRow("table picked") << Edit([](ActionEditor &e) { pick(e, u"收藏表"_s, u"默认收藏"_s); }) << true;
    QTest::newRow("enabled by the owner") << Edit([](ActionEditor &e) { e.setActionEnabled(false); }) << false;
}

void TestActionEditor::dirtyAfterEdits()
{
    QFETCH(Edit, edit);
    QFETCH(bool, dirty);
    Owner owner;
    std::unique_ptr<ActionEditor> editor(owner.make(translate(), false));
    QVERIFY(!editor->dirty());
    edit(*editor);
    QCOMPARE(editor->dirty(), dirty);
}

void TestActionEditor::savedTemperature_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("saved"); // none: the temperature alert
    const std::optional<double> alert;
    QTest::newRow("1.5") << u"1.5"_s << std::optional(1.5);
    QTest::newRow("spaces") << u" 1.5 "_s << std::optional(1.5);
    QTest::newRow("tabs") << u"\t2\t"_s << std::optional(2.0);
    QTest::newRow("2") << u"2"_s << std::optional(2.0);
    QTest::newRow("0") << u"0"_s << std::optional(0.0);
    QTest::newRow("exponent and space") << u"1e0 "_s << std::optional(1.0);
    QTest::newRow("plus") << u"+1"_s << std::optional(1.0);
    QTest::newRow("2.01") << u"2.01"_s << alert;
    QTest::newRow("negative") << u"-0.1"_s << alert;
    QTest::newRow("letters") << u"abc"_s << alert;
    QTest::newRow("empty") << QString() << alert;
    QTest::newRow("only spaces") << u"   "_s << alert;
    QTest::newRow("nan") << u"nan"_s << alert;
    QTest::newRow("inf") << u"inf"_s << alert;
    QTest::newRow("comma") << u"1,5"_s << alert;
    QTest::newRow("hex") << u"0x1"_s << alert;
}

void TestActionEditor::savedTemperature()
{
    QFETCH(QString, text);
    QFETCH(std::optional<double>, saved);
    FakeDialogService dialogs;
    Owner owner;
    std::unique_ptr<ActionEditor> editor(owner.make(translate(), false));
    type(*editor, u"指令名称"_s, u" 翻译 "_s);
    type(*editor, u"温度"_s, text);
    const ActionDefinition before = editor->draft();
    editor->save();
    if (saved) {
        QVERIFY(dialogs.requests.isEmpty());
        QCOMPARE(owner.saved.size(), 1);
        QCOMPARE(owner.saved.first().temperature, *saved);
    } else {
        QCOMPARE(dialogs.messages(), QStringList{u"请输入 0 到 2 之间的温度。"_s});
        QCOMPARE(dialogs.requests.first().kind, FakeDialogService::Kind::Alert);
        QCOMPARE(dialogs.requests.first().view.data(), editor.get());
        QVERIFY(owner.saved.isEmpty());
        QCOMPARE(editor->draft(), before); // not even the name is trimmed
        QCOMPARE(editor->draft().name, u" 翻译 "_s);
    }
}

void TestActionEditor::typingTemperatureFollowsTheDraft()
{
    FakeDialogService dialogs;
    Owner owner;
    std::unique_ptr<ActionEditor> editor(owner.make(translate(), false));
    type(*editor, u"温度"_s, u"5"_s);
    QCOMPARE(editor->draft().temperature, 5.0);
    QCOMPARE(editor->temperatureText(), u"5"_s);
    type(*editor, u"温度"_s, u"5x"_s); // not a number: the draft keeps the last value
    QCOMPARE(editor->draft().temperature, 5.0);
    editor->save();
    QCOMPARE(dialogs.messages(), QStringList{u"请输入 0 到 2 之间的温度。"_s});
    type(*editor, u"温度"_s, u" 1.5 "_s);
    QCOMPARE(editor->draft().temperature, 5.0); // spaces: no number while typing
    QVERIFY(editor->dirty());
    editor->save();
    QCOMPARE(owner.saved.size(), 1);
    QCOMPARE(owner.saved.first().temperature, 1.5);
}

void TestActionEditor::normalisation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("savedName");
    QTest::addColumn<QString>("savedModel");
    QTest::addColumn<QString>("savedIcon");
    const QString first = GenerationOptions::models(u"OpenAI"_s).first();
    QTest::newRow("as typed") << u"翻译"_s << u"gpt-4.1"_s << u"lucide:languages"_s << u"翻译"_s << u"gpt-4.1"_s
                              << u"lucide:languages"_s;
    QTest::newRow("spaces around") << u" \t翻译 "_s << u"  o4-mini "_s << u"  Lucide:Feather  "_s << u"翻译"_s
                                   << u"o4-mini"_s << u"lucide:feather"_s;
    QTest::newRow("blank model and icon") << u"翻译"_s << QString() << QString() << u"翻译"_s << first
                                          << u"lucide:wand-sparkles"_s;
    QTest::newRow("only spaces") << u"翻译"_s << u"   "_s << u"   "_s << u"翻译"_s << first
                                 << u"lucide:wand-sparkles"_s;
    QTest::newRow("inner spaces kept") << u"翻 译"_s << u"my model"_s << u"MDI:Home"_s << u"翻 译"_s
                                       << u"my model"_s << u"mdi:home"_s;
}

void TestActionEditor::normalisation()
{
    QFETCH(QString, name);
    QFETCH(QString, model);
    QFETCH(QString, icon);
    QFETCH(QString, savedName);
    QFETCH(QString, savedModel);
    QFETCH(QString, savedIcon);
    FakeDialogService dialogs;
    Owner owner;
    std::unique_ptr<ActionEditor> editor(owner.make(translate(), false));
    type(*editor, u"指令名称"_s, name);
    type(modelField(*editor)->input(), model);
    QCOMPARE(editor->draft().model, model); // untrimmed while typing
    type(*editor, u"指令图标"_s, icon);
    editor->save();
    QVERIFY(dialogs.requests.isEmpty());
    QCOMPARE(owner.saved.size(), 1);
    QCOMPARE(owner.saved.first().name, savedName);
    QCOMPARE(owner.saved.first().model, savedModel);
    QCOMPARE(owner.saved.first().iconName, savedIcon);
}

void TestActionEditor::validationOrder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("temperature");
    QTest::addColumn<QString>("message");
    const QString longSummary(61, u'字');
    QTest::newRow("temperature first") << u"  "_s << longSummary << u"3"_s << u"请输入 0 到 2 之间的温度。"_s;
    QTest::newRow("then the name") << u" \n "_s << longSummary << u"1"_s << u"请输入指令名称。"_s;
    QTest::newRow("then the summary") << u"翻译"_s << longSummary << u"1"_s << u"一句话简述最多可写 60 个字。"_s;
    QTest::newRow("60 characters pass") << u"翻译"_s << QString(60, u'字') << u"1"_s << QString();
}

void TestActionEditor::validationOrder()
{
    QFETCH(QString, name);
    QFETCH(QString, summary);
    QFETCH(QString, temperature);
    QFETCH(QString, message);
    FakeDialogService dialogs;
    Owner owner;
    std::unique_ptr<ActionEditor> editor(owner.make(translate(), false));
    type(*editor, u"指令名称"_s, name);
    type(*editor, u"一句话简述"_s, summary);
    type(*editor, u"温度"_s, temperature);
    type(*editor, u"指令图标"_s, u" LUCIDE:X "_s);
    editor->save();
    if (message.isEmpty()) {
        QVERIFY(dialogs.requests.isEmpty());
        QCOMPARE(owner.saved.size(), 1);
        return;
    }
    QCOMPARE(dialogs.messages(), QStringList{message});
    QVERIFY(owner.saved.isEmpty());
    if (message != u"请输入 0 到 2 之间的温度。"_s) {
        // A failed validation keeps what saving normalised.
        QCOMPARE(editor->draft().iconName, u"lucide:x"_s);
        QCOMPARE(editor->draft().name, name.trimmed());
        QCOMPARE(editor->draft().temperature, 1.0);
    }
}

void TestActionEditor::summaryCounterCountsCharacters()
{
    FakeDialogService dialogs;
    Owner owner;
    std::unique_ptr<ActionEditor> editor(owner.make(translate(), false));
    ActionInput *summary = input(*editor, u"一句话简述"_s);
    auto *counter = qobject_cast<VeltoLabel *>(summary->suffix());
    QVERIFY(counter);
    QCOMPARE(counter->text(), u"16 / 60"_s);
    // 61 characters of two code points each (a letter and a combining accent), and an emoji.
    QString text;
    for (int i = 0; i < 60; ++i)
        text += u"e\u0301"_s;
    text += u"👍🏽"_s;
    type(summary, text);
    QCOMPARE(counter->text(), u"61 / 60"_s);
    QCOMPARE(editor->draft().summary, text);
    editor->save();
    QCOMPARE(dialogs.messages(), QStringList{u"一句话简述最多可写 60 个字。"_s});
}

void TestActionEditor::variableReplacesSelection()
{
    Owner owner;
    ActionDefinition action = translate();
    action.prompt = u"请翻译这段话"_s;
    QWidget window;
    auto *editor = owner.make(action, false);
    editor->setParent(&window);
    window.resize(900, 700);
    editor->resize(window.size());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    ActionText *prompt = promptText(*editor, u"提示词"_s);
    QTextCursor cursor = prompt->text()->textCursor();
    cursor.setPosition(3);
    cursor.setPosition(5, QTextCursor::KeepAnchor); // "这段"
    prompt->text()->setTextCursor(cursor);

    // Both prompt groups have the button; take the one of the prompt's group (bar, then group).
    VeltoButton *target = nullptr;
    int count = 0;
    for (VeltoButton *b : editor->findChildren<VeltoButton *>()) {
        if (b->accessibleName() != u"目标语言"_s)
            continue;
        ++count;
        if (b->parentWidget()->parentWidget()->isAncestorOf(prompt))
            target = b;
    }
    QCOMPARE(count, 2);
    QVERIFY(target);
    QCOMPARE(target->toolTip(), u"{{tagetLanguage}}"_s);
    QCOMPARE(target->size(), QSize(80, 24));
    target->click();
    QCOMPARE(prompt->plainText(), u"请翻译{{tagetLanguage}}话"_s);
    QCOMPARE(editor->draft().prompt, u"请翻译{{tagetLanguage}}话"_s);
    QCOMPARE(editor->draft().systemPrompt, translate().systemPrompt);
    QVERIFY(prompt->text()->hasFocus());
}

void TestActionEditor::providerPicks()
{
    Owner owner;
    std::unique_ptr<ActionEditor> editor(owner.make(ActionDefinition::samples().at(0), false)); // local service
    QCOMPARE(choice(*editor, u"模型提供商"_s)->value(), u"本地兼容服务"_s);
    QCOMPARE(modelField(*editor)->text(), u"editor-default"_s);
    QCOMPARE(choice(*editor, u"推理强度"_s)->value(), u"中"_s);

    pick(*editor, u"模型提供商"_s, u"默认提供商"_s);
    QCOMPARE(editor->draft().provider, u"OpenAI"_s);
    QCOMPARE(editor->draft().model, GenerationOptions::models(u"OpenAI"_s).first());
    QCOMPARE(modelField(*editor)->text(), QString());
    QCOMPARE(modelField(*editor)->suggestions(), GenerationOptions::models(u"OpenAI"_s));

    pick(*editor, u"模型提供商"_s, u"兼容 API"_s);
    QCOMPARE(editor->draft().provider, u"兼容 API"_s);
    QCOMPARE(editor->draft().model, GenerationOptions::models(u"兼容 API"_s).first());
    QCOMPARE(modelField(*editor)->text(), editor->draft().model);
    QCOMPARE(modelField(*editor)->suggestions(), GenerationOptions::models(u"兼容 API"_s));
}

void TestActionEditor::unknownProviderShownAsExtra()
{
    Owner owner;
    ActionDefinition action = translate();
    action.provider = u"Azure"_s;
    action.reasoning = u"极高"_s;
    std::unique_ptr<ActionEditor> editor(owner.make(action, false));
    QCOMPARE(choice(*editor, u"模型提供商"_s)->items(),
             (QStringList{u"默认提供商"_s, u"OpenAI"_s, u"兼容 API"_s, u"本地兼容服务"_s, u"Azure"_s}));
    QCOMPARE(choice(*editor, u"模型提供商"_s)->value(), u"Azure"_s);
    QCOMPARE(choice(*editor, u"推理强度"_s)->value(), u"极高"_s);
    QVERIFY(!editor->dirty());
}

void TestActionEditor::emptyCollectionTableStaysEmpty()
{
    Owner owner;
    ActionDefinition action = translate();
    action.collectionTable.clear();
    std::unique_ptr<ActionEditor> editor(owner.make(action, false));
    ActionChoice *table = choice(*editor, u"收藏表"_s);
    QCOMPARE(table->items(), tables);
    QCOMPARE(table->value(), u"默认收藏"_s);
    editor->save();
    QCOMPARE(owner.saved.size(), 1);
    QCOMPARE(owner.saved.first().collectionTable, QString());
    pick(table, u"双语摘录"_s);
    QCOMPARE(editor->draft().collectionTable, u"双语摘录"_s);
}

void TestActionEditor::cancelGoesToTheOwner()
{
    Owner owner;
    std::unique_ptr<ActionEditor> editor(owner.make(translate(), false));
    type(*editor, u"指令名称"_s, u"改过"_s);
    button(*editor, u"取消"_s)->click();
    QCOMPARE(owner.cancels, 1);
    QVERIFY(owner.saved.isEmpty());
    QCOMPARE(editor->baseline(), translate());
}

void TestActionEditor::scrollToBottomShowsTheEnd()
{
    Owner owner;
    QWidget window;
    ActionEditor *editor = shownEditor(owner, window);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QScrollArea *scroll = editor->scrollView();
    QVERIFY(scroll);
    QCOMPARE(scroll->verticalScrollBar()->value(), 0);
    editor->scrollToBottom();
    const int expected = scroll->widget()->height() - scroll->viewport()->height();
    QVERIFY(expected > 0);
    QCOMPARE(scroll->verticalScrollBar()->value(), expected);
    // The last field ends 80 points above the document's end.
    ActionChoice *table = choice(*editor, u"收藏表"_s);
    QCOMPARE(table->mapTo(scroll->widget(), QPoint(0, table->height())).y(), scroll->widget()->height() - 80);
    // The form is centred at 746 points.
    QWidget *column = scroll->widget()->layout()->itemAt(0)->widget();
    QCOMPARE(column->width(), 746);
    QCOMPARE(column->x(), (960 - 746) / 2);
}

// Turning the wheel while the pointer passes over the pop-up choices scrolls the form and leaves
// every choice as it was: a choice takes no focus from the wheel.
void TestActionEditor::wheelOverChoicesScrollsTheForm()
{
    Owner owner;
    QWidget window;
    ActionEditor *editor = shownEditor(owner, window);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QScrollArea *scroll = editor->scrollView();
    for (const QString &label : {u"模型提供商"_s, u"推理强度"_s, u"收藏表"_s}) {
        ActionChoice *view = choice(*editor, label);
        QVERIFY(view);
        const QString before = view->value();
        scroll->ensureWidgetVisible(view);
        const int offset = scroll->verticalScrollBar()->value();
        const QPoint at = view->picker()->mapTo(&window, view->picker()->rect().center());
        QWindowSystemInterface::handleWheelEvent(window.windowHandle(), at, window.mapToGlobal(at), QPoint(),
                                                 QPoint(0, offset > 0 ? 120 : -120));
        QCoreApplication::processEvents();
        QCOMPARE(view->value(), before);
        QVERIFY2(!view->picker()->hasFocus(), qPrintable(label));
        QVERIFY2(scroll->verticalScrollBar()->value() != offset, qPrintable(label));
    }
    QVERIFY(!editor->dirty());
}

void TestActionEditor::lookupOpensHttpsCatalogueOnly_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("opened");
    const QString standard = u"https://icon-sets.iconify.design/"_s;
    QTest::newRow("unset") << QString() << standard;
    QTest::newRow("https") << u"https://icons.example.test/sets/"_s << u"https://icons.example.test/sets/"_s;
    QTest::newRow("file") << u"file:///etc/passwd"_s << standard;
    QTest::newRow("plain http") << u"http://icons.example.test/"_s << standard;
    QTest::newRow("custom scheme") << u"myapp://open"_s << standard;
    QTest::newRow("no host") << u"https:///path"_s << standard;
    QTest::newRow("user info") << u"https://user:pw@icons.example.test/"_s << standard;
}

void TestActionEditor::lookupOpensHttpsCatalogueOnly()
{
    QFETCH(QString, setting);
    QFETCH(QString, opened);
    if (setting.isEmpty())
        qunsetenv("VELTO_ICONIFY_URL");
    else
        qputenv("VELTO_ICONIFY_URL", setting.toUtf8());
    for (const QString &scheme : {u"https"_s, u"http"_s, u"file"_s, u"myapp"_s})
        QDesktopServices::setUrlHandler(scheme, this, "openUrl");
    m_opened.clear();
    Owner owner;
    std::unique_ptr<ActionEditor> editor(owner.make(translate(), false));
    VeltoButton *lookup = button(*editor, u"查询图标"_s);
    QVERIFY(lookup);
    QCOMPARE(lookup->toolTip(), u"浏览 Iconify 图标目录"_s);
    QCOMPARE(lookup->size(), QSize(64, 32));
    lookup->click();
    QCOMPARE(m_opened, QList<QUrl>{QUrl(opened)});
    qunsetenv("VELTO_ICONIFY_URL");
}

QTEST_MAIN(TestActionEditor)
#include "test_action_editor.moc"
