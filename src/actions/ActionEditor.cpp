/*
 * Edits one action on a scrolling form with a floating bar for cancel and save. Each control
 * writes through its callback into a shared draft, while a baseline copy lets dirty() tell whether
 * anything changed. The temperature is also kept as typed text, because unfinished input has no
 * number to store. Input is trimmed, defaulted and validated in save(), which hands the draft to
 * the owner's callback only when all checks pass. The callbacks hold guarded pointers, so they do
 * nothing once the editor is gone.
 */
#include "actions/ActionEditor.h"

#include "actions/ActionChoice.h"
#include "actions/ActionCombo.h"
#include "actions/ActionElevated.h"
#include "actions/ActionForm.h"
#include "actions/ActionInput.h"
#include "actions/ActionLayout.h"
#include "actions/ActionPromptTextView.h"
#include "actions/ActionText.h"
#include "actions/TemperatureText.h"
#include "model/GenerationOptions.h"
#include "model/TextRules.h"
#include "ui/ActionIconView.h"
#include "ui/DialogService.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"
#include "ui/VeltoUI.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Shown to the user but not stored: picking it writes defaultProviderValue into the draft.
const QString defaultProvider = u"默认提供商"_s;
const QString defaultProviderValue = u"OpenAI"_s;
// The same split for reasoning: this title is shown where the draft holds defaultReasoningValue,
// and the choice's callback translates it back.
const QString defaultReasoningTitle = u"模型默认"_s;
const QString defaultReasoningValue = u"默认"_s;
const QString defaultIcon = u"lucide:wand-sparkles"_s;
const QString publicIconCatalogue = u"https://icon-sets.iconify.design/"_s;

constexpr int barInset = 5;
constexpr int barBottom = 16;

VeltoLabel *label(const QString &text, const QFont &font, const VeltoUI::Color &color)
{
    auto *view = new VeltoLabel(text);
    view->setFont(font);
    view->setColor(color);
    return view;
}

// A summary of 12 characters gives "12 / 60". The count may pass 60, as typing isn't limited here.
QString counterText(const QString &summary)
{
    return QString::number(TextRules::characterCount(summary)) + u" / 60"_s;
}

} // namespace

ActionEditor::ActionEditor(const ActionDefinition &action, bool isNew, const QStringList &tables,
                           std::function<void(const ActionDefinition &)> save, std::function<void()> cancel,
                           QWidget *parent)
    : QWidget(parent), onSave(std::move(save)), onCancel(std::move(cancel)), m_draft(action), m_baseline(action),
      m_temperatureText(TemperatureText::format(action.temperature)), m_tables(tables), m_isNew(isNew)
{
    auto *column = new QWidget;
    auto *sections = new QVBoxLayout(column);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(44);
    for (QWidget *section : {basicInformation(), prompts(), modelOptions(), output(), collection()})
        sections->addWidget(section);

    // The bottom margin of 80 keeps the last section clear of the floating bar, which takes 5 + 32
    // + 5 = 42 px and stands 16 px above the edge, 58 in all.
    m_scrollView = ActionLayout::scroll(column, QMargins(32, 22, 32, 80), 746);
    VeltoUI::pin(m_scrollView, this);
    // bottomBar() returns a plain QWidget pointer but creates an ActionElevated, so the cast
    // holds.
    m_bar = static_cast<ActionElevated *>(bottomBar());
    // The bar belongs to no layout. It becomes a direct child, is raised above the scroll view and
    // gets its geometry from placeBar().
    m_bar->setParent(this);
    m_bar->raise();
    placeBar();
}

ActionEditor::~ActionEditor() = default;

// Writes draft and baseline alike, so switching the action on or off doesn't count as an unsaved
// edit.
void ActionEditor::setActionEnabled(bool enabled)
{
    m_draft.enabled = enabled;
    m_baseline.enabled = enabled;
}

// Comparing the drafts isn't enough: text that doesn't parse leaves the last good temperature in
// the draft. With 0.7 stored and "abc" typed the drafts may match, yet the editor is dirty. Text
// that parses to the draft's number adds no change.
bool ActionEditor::dirty() const
{
    if (!(m_draft == m_baseline))
        return true;
    const std::optional<double> typed = TemperatureText::parse(m_temperatureText);
    return !typed || *typed != m_draft.temperature;
}

void ActionEditor::scrollToBottom()
{
    if (!m_scrollView || !m_scrollView->widget())
        return;
    // Styles and layouts must be settled before the heights are read, otherwise the offset would
    // come from an outdated document size.
    ensurePolished();
    if (layout())
        layout()->activate();
    QWidget *document = m_scrollView->widget();
    if (document->layout())
        document->layout()->activate();
    // The scroll area sizes its document from these events; deliver them now.
    QCoreApplication::sendPostedEvents(document, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(m_scrollView, QEvent::LayoutRequest);
    // A document 1200 high in a viewport of 700 gives 500; one that fits gives 0.
    const int offset = qMax(0, document->height() - m_scrollView->viewport()->height());
    QScrollBar *bar = m_scrollView->verticalScrollBar();
    // The scroll bar clamps to its current range, another reason for delivering the layout events
    // first.
    bar->setValue(offset);
}

// Each failed check shows an alert and returns before the owner is told, so the form stays open
// with what the user typed. The baseline isn't moved on success either: dirty() goes on comparing
// with the action as it was opened, and it is up to the owner to replace the editor.
void ActionEditor::save()
{
    const std::optional<double> temperature = TemperatureText::parseTrimmed(m_temperatureText);
    // Written as a negated range so that NaN, which fails every comparison, is rejected too. Both
    // ends, 0 and 2, are accepted.
    if (!temperature || !(*temperature >= 0.0 && *temperature <= 2.0)) {
        alert(u"请输入 0 到 2 之间的温度。"_s);
        return;
    }
    m_draft.temperature = *temperature;
    // Trimming waits until now so that spaces can be typed freely. It changes the draft but not
    // the text in the fields.
    m_draft.name = m_draft.name.trimmed();
    m_draft.model = m_draft.model.trimmed();
    // A blank model field means the provider's first model. value(0) yields an empty string when
    // the provider offers none, so no index check is needed.
    if (m_draft.model.isEmpty())
        m_draft.model = GenerationOptions::models(m_draft.provider).value(0);
    // Lowercasing makes Lucide:Star and lucide:star the same stored name; a blank name falls back
    // to the default icon.
    m_draft.iconName = m_draft.iconName.trimmed().toLower();
    if (m_draft.iconName.isEmpty())
        m_draft.iconName = defaultIcon;
    // Runs after the defaults are filled in, so a model or icon left blank is judged by its
    // replacement.
    if (const std::optional<QString> message = m_draft.validationMessage()) {
        alert(*message);
        return;
    }
    if (auto handler = onSave) // a copy: the owner replaces this editor from its handler
        handler(m_draft);
}

// Reads the environment on each call and falls back to the public catalogue when the configured
// address fails one of the checks. An address carrying a user name or password is refused as well.
QUrl ActionEditor::iconCatalogue()
{
    const QString configured = qEnvironmentVariable("VELTO_ICONIFY_URL");
    const QUrl url(configured, QUrl::StrictMode);
    // Only a web page over HTTPS: a setting must not launch local files or other URL handlers.
    if (url.isValid() && url.scheme() == u"https"_s && !url.host().isEmpty() && url.userInfo().isEmpty())
        return url;
    return QUrl(publicIconCatalogue);
}

// Pairs of button title and inserted token. The list is built on first use and shared by all
// editors, so the returned reference stays valid.
const QList<std::pair<QString, QString>> &ActionEditor::promptVariables()
{
    static const QList<std::pair<QString, QString>> variables{
        {u"输入文本"_s, u"{{inputText}}"_s},
        {u"目标语言"_s, u"{{tagetLanguage}}"_s},
    };
    return variables;
}

void ActionEditor::resizeEvent(QResizeEvent *event)
{
    // No layout manages the bar, so it has to be moved by hand whenever the editor's size changes.
    QWidget::resizeEvent(event);
    placeBar();
}

void ActionEditor::placeBar()
{
    // A resize could arrive before the constructor has made the bar.
    if (!m_bar)
        return;
    // Centres the bar at its preferred size. In an editor of 800 x 600 a bar of 155 x 42 lands at
    // x = (800 - 155) / 2 = 322 and y = 600 - 16 - 42 = 542.
    const QSize size = m_bar->sizeHint();
    m_bar->setGeometry((width() - size.width()) / 2, height() - barBottom - size.height(), size.width(),
                       size.height());
}

void ActionEditor::alert(const QString &message)
{
    DialogService::current().alert(this, message);
}

// Binds a text input to one string member of the draft. The member pointer selects both the
// initial text and the place each edit is written to, so a further text field needs no handler of
// its own. The text is stored as typed.
QWidget *ActionEditor::input(QString ActionDefinition::*field, const QString &labelText, const QString &placeholder,
                             bool mono)
{
    auto *view = new ActionInput(m_draft.*field, placeholder, mono, labelText);
    QPointer<ActionEditor> self(this);
    view->onChange = [self, field](const QString &text) {
        if (ActionEditor *editor = self.data())
            editor->m_draft.*field = text;
    };
    return view;
}

QWidget *ActionEditor::basicInformation()
{
    QPointer<ActionEditor> self(this);

    auto *identity = new QWidget;
    auto *identityRow = new QHBoxLayout(identity);
    identityRow->setContentsMargins(0, 0, 0, 0);
    identityRow->setSpacing(12);
    QWidget *name = ActionLayout::fieldLabel(u"指令名称"_s, input(&ActionDefinition::name, u"指令名称"_s,
                                                                   u"填写名称"_s, false));
    QWidget *version = ActionLayout::fieldLabel(u"版本号"_s, input(&ActionDefinition::version, u"版本号"_s,
                                                                   QString(), true));
    // The Ignored policy drops the name's own preferred width, so it takes what the fixed version
    // field of 114 px leaves over.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    version->setFixedWidth(114);
    identityRow->addWidget(name, 1, Qt::AlignVCenter);
    identityRow->addWidget(version, 0, Qt::AlignVCenter);

    // The icon: a tinted tile with the preview, the name field and the catalogue button.
    auto *icon = new QWidget;
    auto *iconRow = new QHBoxLayout(icon);
    iconRow->setContentsMargins(0, 0, 0, 0);
    iconRow->setSpacing(10);
    auto *tile = new QWidget;
    VeltoUI::style(tile, VeltoUI::tint(), 12);
    m_iconTile = new ActionIconView(m_draft, 18, VeltoUI::accent());
    VeltoUI::pin(m_iconTile, tile, QMargins(9, 9, 9, 9));
    // An 18 px glyph with 9 px on each side makes a tile of 36 x 36.
    tile->setFixedSize(18 + 2 * 9, 18 + 2 * 9);
    auto *iconName = new ActionInput(m_draft.iconName, u"例如 lucide:wand-sparkles"_s, true, u"指令图标"_s);
    iconName->onChange = [self](const QString &text) {
        ActionEditor *editor = self.data();
        if (!editor)
            return;
        // The draft is updated first because the preview is redrawn from the whole draft, not from
        // the text.
        editor->m_draft.iconName = text;
        editor->m_iconTile->set(editor->m_draft);
    };
    ActionForm::Content lookupContent{u"arrow.up.right"_s, 10, VeltoUI::accent(), u"查询图标"_s,
                                      VeltoUI::font(12, QFont::Medium), VeltoUI::accent(), 3, false};
    // The catalogue address is worked out at the click, not when the form is built. The handler
    // captures nothing, so it needs no guard.
    VeltoButton *lookup = ActionForm::contentButton(lookupContent, QSize(64, 32),
                                                    [] { QDesktopServices::openUrl(iconCatalogue()); });
    lookup->setContentTint(VeltoUI::accent());
    lookup->setToolTip(u"浏览 Iconify 图标目录"_s);
    iconRow->addWidget(tile, 0, Qt::AlignVCenter);
    iconRow->addWidget(iconName, 1, Qt::AlignVCenter);
    iconRow->addWidget(lookup, 0, Qt::AlignVCenter);

    // The summary with its character counter; the limit is checked on saving only.
    m_counter = label(counterText(m_draft.summary), VeltoUI::monoFont(11), VeltoUI::muted());
    m_counter->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The counter is handed over as the input's trailing view; the handler below refreshes it
    // through m_counter at each edit.
    auto *summary = new ActionInput(m_draft.summary, u"说明这条指令能做什么"_s, false, u"一句话简述"_s, m_counter);
    summary->onChange = [self](const QString &text) {
        ActionEditor *editor = self.data();
        if (!editor)
            return;
        editor->m_draft.summary = text;
        editor->m_counter->setText(counterText(text));
    };

    return ActionForm::section(u"基本信息"_s,
                               {identity, ActionLayout::fieldLabel(u"指令图标"_s, icon),
                                ActionLayout::fieldLabel(u"一句话简述"_s, summary)},
                               13);
}

// Builds a heading, a multi-line editor and a row of variable buttons for one prompt member of the
// draft. The buttons edit the text view rather than the draft, so inserted tokens reach the draft
// by the same onChange as typed text.
QWidget *ActionEditor::promptGroup(QString ActionDefinition::*field, const QString &title, int height)
{
    auto *group = new QWidget;
    auto *column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    VeltoLabel *heading = label(title, VeltoUI::font(13, QFont::Medium), VeltoUI::ink());
    heading->setFixedHeight(19);
    column->addWidget(heading);

    auto *text = new ActionText(m_draft.*field, title, height);
    QPointer<ActionEditor> self(this);
    text->onChange = [self, field](const QString &value) {
        if (ActionEditor *editor = self.data())
            editor->m_draft.*field = value;
    };
    column->addWidget(text);

    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    row->addWidget(label(u"插入变量"_s, VeltoUI::font(12), VeltoUI::muted()), 0, Qt::AlignVCenter);
    for (const auto &[buttonText, token] : promptVariables()) {
        ActionForm::Content content{u"curlybraces"_s, 12, VeltoUI::muted(), buttonText, VeltoUI::font(12),
                                    VeltoUI::muted(), 4, true};
        // Guards the text view itself rather than the editor, as the view is all the button
        // touches.
        QPointer<ActionText> target(text);
        // The init-capture gives the handler its own copy of the token; a structured binding can't
        // be captured by name before C++20.
        VeltoButton *button = ActionForm::contentButton(content, QSize(80, 24), [target, token = token] {
            ActionText *view = target.data();
            if (!view)
                return;
            // Typed input: replaces the selection (or goes in at the caret) and is reported.
            ActionPromptTextView *edit = view->text();
            // Focus moves from the button to the text first, so the user can go on typing right
            // after the token.
            edit->setFocus(Qt::OtherFocusReason);
            edit->insertPlainText(token);
        });
        VeltoUI::style(button, VeltoUI::paper(), 8);
        button->setToolTip(token);
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    column->addWidget(bar);
    return group;
}

QWidget *ActionEditor::prompts()
{
    return ActionForm::section(u"输入"_s,
                               {promptGroup(&ActionDefinition::systemPrompt, u"系统提示词"_s, 100),
                                promptGroup(&ActionDefinition::prompt, u"提示词"_s, 108)},
                               13);
}

QWidget *ActionEditor::modelOptions()
{
    QPointer<ActionEditor> self(this);
    const QStringList providers{defaultProvider, u"OpenAI"_s, u"兼容 API"_s, u"本地兼容服务"_s};
    // A new action shows the default provider title whatever its draft holds, and the model field
    // below starts empty. Showing them changes nothing in the draft; picking or typing does.
    auto *provider = new ActionChoice(providers, m_isNew ? defaultProvider : m_draft.provider, u"模型提供商"_s,
                                      [self](const QString &picked) {
                                          if (ActionEditor *editor = self.data())
                                              editor->pickProvider(picked);
                                      });
    // The suggestions come from the draft's provider, not from the title shown in the choice.
    m_model = new ActionCombo(GenerationOptions::models(m_draft.provider), m_isNew ? QString() : m_draft.model,
                              u"模型"_s);
    m_model->onChange = [self](const QString &text) {
        if (ActionEditor *editor = self.data())
            editor->m_draft.model = text; // untrimmed; saving trims
    };

    // A stored 默认 appears as 模型默认, and 高 appears as itself. A value outside the four options is
    // still shown, since ActionChoice appends it.
    const QString reasoningShown = m_draft.reasoning == defaultReasoningValue ? defaultReasoningTitle
                                                                               : m_draft.reasoning;
    auto *reasoning = new ActionChoice({defaultReasoningTitle, u"低"_s, u"中"_s, u"高"_s}, reasoningShown,
                                       u"推理强度"_s, [self](const QString &picked) {
                                           if (ActionEditor *editor = self.data())
                                               editor->m_draft.reasoning =
                                                   picked == defaultReasoningTitle ? defaultReasoningValue : picked;
                                       });
    auto *temperature = new ActionInput(m_temperatureText, QString(), false, u"温度"_s);
    temperature->onChange = [self](const QString &text) {
        ActionEditor *editor = self.data();
        if (!editor)
            return;
        // The text is kept even when it doesn't parse, as dirty() and save() read it. The draft's
        // number moves only on a successful parse: typing 5 stores 5, which save() then refuses.
        editor->m_temperatureText = text;
        if (const std::optional<double> value = TemperatureText::parse(text))
            editor->m_draft.temperature = *value; // any value; saving checks the range
    };

    QWidget *search = ActionForm::toggleGroup({{u"联网搜索"_s, m_draft.webSearch, [self](bool on) {
                                                    if (ActionEditor *editor = self.data())
                                                        editor->m_draft.webSearch = on;
                                                }}});
    return ActionForm::section(
        u"AI 模型"_s,
        {ActionForm::pair(ActionLayout::fieldLabel(u"模型提供商"_s, provider), ActionLayout::fieldLabel(u"模型"_s, m_model)),
         ActionForm::pair(ActionLayout::fieldLabel(u"推理强度"_s, reasoning),
                          ActionLayout::fieldLabel(u"温度"_s, temperature)),
         search},
        13);
}

// Switching provider replaces the model with the new provider's first one, so a typed model name
// is dropped. This also happens when the current provider is picked again, as the choice reports
// that too.
void ActionEditor::pickProvider(const QString &picked)
{
    m_draft.provider = picked == defaultProvider ? defaultProviderValue : picked;
    const QStringList models = GenerationOptions::models(m_draft.provider);
    m_draft.model = models.value(0);
    // For the default provider the field is left empty although the draft already holds a concrete
    // model. update() doesn't report, so the empty text doesn't overwrite that model.
    m_model->update(models, picked == defaultProvider ? QString() : m_draft.model);
}

QWidget *ActionEditor::output()
{
    QPointer<ActionEditor> self(this);
    // Makes a switch description bound to one bool member. The member pointer is captured by value
    // and the starting state is passed separately, since only the callback, not the construction,
    // reaches the editor through self.
    auto toggle = [self](const QString &title, bool ActionDefinition::*field, bool on) {
        return ActionForm::Toggle{title, on, [self, field](bool value) {
                                      if (ActionEditor *editor = self.data())
                                          editor->m_draft.*field = value;
                                  }};
    };
    return ActionForm::section(u"输出"_s,
                               {ActionForm::toggleGroup({
                                   toggle(u"复制到剪贴板"_s, &ActionDefinition::copyOutput, m_draft.copyOutput),
                                   toggle(u"在光标处插入"_s, &ActionDefinition::insertOutput, m_draft.insertOutput),
                                   toggle(u"在聊天窗口中打开"_s, &ActionDefinition::openChat, m_draft.openChat),
                               })},
                               14);
}

QWidget *ActionEditor::collection()
{
    QPointer<ActionEditor> self(this);
    // Binds a switch to its member in the same way as in output().
    auto toggle = [self](const QString &title, bool ActionDefinition::*field, bool on) {
        return ActionForm::Toggle{title, on, [self, field](bool value) {
                                      if (ActionEditor *editor = self.data())
                                          editor->m_draft.*field = value;
                                  }};
    };
    QWidget *saving = ActionForm::toggleGroup({
        toggle(u"自动保存首次输入"_s, &ActionDefinition::saveFirstInput, m_draft.saveFirstInput),
        toggle(u"自动保存首次输出"_s, &ActionDefinition::saveFirstOutput, m_draft.saveFirstOutput),
    });
    // An empty table shows the first offered one and stays empty until the user picks.
    const QString shown = m_draft.collectionTable.isEmpty() ? m_tables.value(0) : m_draft.collectionTable;
    // A stored table that is no longer offered still appears, because ActionChoice adds an
    // unlisted value as its last item. The draft takes a new table only from a user's pick.
    auto *table = new ActionChoice(m_tables, shown, u"收藏表"_s, [self](const QString &picked) {
        if (ActionEditor *editor = self.data())
            editor->m_draft.collectionTable = picked;
    });
    return ActionForm::section(u"收藏"_s, {saving, ActionLayout::fieldLabel(u"收藏表"_s, table)}, 14);
}

QWidget *ActionEditor::bottomBar()
{
    QPointer<ActionEditor> self(this);
    // Its size follows from the fixed buttons: 5 + 50 + 4 + 91 + 5 = 155 wide and 5 + 32 + 5 = 42
    // high. placeBar() relies on this size hint.
    auto *bar = new ActionElevated;
    VeltoUI::style(bar, VeltoUI::surface(), 16, VeltoUI::line());
    bar->elevate(12);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(barInset, barInset, barInset, barInset);
    row->setSpacing(4);

    VeltoButton *cancel = VeltoUI::button(u"取消"_s, QString(), [self] {
        ActionEditor *editor = self.data();
        if (!editor)
            return;
        // Runs a copy, because the owner may destroy the editor, and onCancel with it, from inside
        // the handler. Nothing touches the editor afterwards.
        if (auto handler = editor->onCancel)
            handler();
    });
    cancel->setFont(VeltoUI::font(12));
    cancel->setFixedSize(50, 32);

    // Only the icon and the title depend on this; creating and changing an action both go through
    // save().
    const bool creating = m_isNew;
    ActionForm::Content content{creating ? u"plus"_s : u"checkmark"_s, 14, VeltoUI::accent(),
                                creating ? u"创建指令"_s : u"保存修改"_s, VeltoUI::font(12, QFont::Medium),
                                VeltoUI::accent(), 5, true};
    VeltoButton *primary = ActionForm::contentButton(content, QSize(91, 32), [self] {
        if (ActionEditor *editor = self.data())
            editor->save();
    });
    VeltoUI::style(primary, VeltoUI::tint(), 12);
    primary->setContentTint(VeltoUI::accent());
    primary->setObjectName(u"primary"_s);

    row->addWidget(cancel, 0, Qt::AlignVCenter);
    row->addWidget(primary, 0, Qt::AlignVCenter);
    return bar;
}
