#include "gallery/NativeGallery.h"

#include "actions/ActionWorkspace.h"
#include "app/MainWindow.h"
#include "app/WindowContentView.h"
#include "chat/workspace/ChatWorkspace.h"
#include "gallery/GalleryCapture.h"
#include "gallery/GalleryError.h"
#include "model/PlatformError.h"
#include "store/VeltoStore.h"
#include "ui/Appearance.h"
#include "ui/ResourceBundle.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QCursor>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QSvgRenderer>
#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace NativeGallery {

namespace {

// With duplicate names the first in store order wins. The result is a copy, so a caller can edit
// it without changing the store.
std::optional<ActionDefinition> firstActionNamed(const VeltoStore &store, const QString &name)
{
    for (const ActionDefinition &action : store.actions()) {
        if (action.name == name)
            return action;
    }
    return std::nullopt;
}

// Lays out every view under `root` that has pending work, now.
void settle(QWidget *root)
{
    // Posted events may add or remove widgets, so they are delivered before the list of children
    // is taken. Activating the layouts can post new events, which the second round below delivers.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QList<QWidget *> widgets = root->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (QLayout *layout = widget->layout())
            layout->activate();
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Gives the window's content (below the in-window menu bar) this size.
void setContentSize(MainWindow &window, QSize size)
{
    // The difference covers what the window holds besides its content: a 1200 × 830 window around
    // a 1200 × 800 root gives 0 × 30, so asking for 900 × 600 resizes the window to 900 × 630.
    const QSize extra = window.size() - window.root()->size();
    window.resize(size + extra);
    QCoreApplication::processEvents(); // the platform delivers the new geometry through its queue
    settle(&window);
}

} // namespace

QCoro::Task<void> render(QString directory, MainWindow &controller, VeltoStore &store)
{
    MainWindow &window = controller;
    const QList<Conversation> conversations = store.conversations();
    const std::optional<ActionDefinition> bilingual = firstActionNamed(store, u"双语摘译"_s);
    if (!window.root() || conversations.isEmpty() || !bilingual)
        throw GalleryError(u"缺少图库示例。"_s);
    GalleryCapture::createDirectory(directory);

    // Shown in front and active (a window shown before is brought there).
    window.showWindow();
    QCoreApplication::processEvents();
    const QSize savedSize = window.root()->size();
    const Conversation first = conversations.first();
    // No control holds the keyboard focus, no caret blinks, no pointer hovers.
    window.root()->setFocusPolicy(Qt::StrongFocus);
    window.root()->setFocus(Qt::OtherFocusReason);
    QApplication::setCursorFlashTime(0);
    QCursor::setPos(-100, -100);

    QList<QUuid> openConversations;
    for (qsizetype i = 0; i < std::min<qsizetype>(2, conversations.size()); ++i)
        openConversations.append(conversations.at(i).id);

    auto save = [&](const QString &name, Appearance::Mode mode) -> QCoro::Task<void> {
        Appearance::force(mode);
        settle(&window);
        const bool slow = name == u"action-output"_s || name == u"action-import"_s;
        co_await QCoro::sleepFor(slow ? 1200ms : 300ms);
        settle(&window);
        const QImage image = GalleryCapture::capture(window.root());
        GalleryCapture::writePicture(directory, name, GalleryCapture::encodePng(image));
        GalleryCapture::announce(name);
    };

    ChatWorkspace *chat = window.chat();
    ActionWorkspace *actions = window.actions();

    // 1–3: the conversations section.
    chat->setOpenConversations(openConversations, first.id);
    co_await save(u"chat-light"_s, Appearance::Light);

    chat->setListCollapsed(true);
    co_await save(u"chat-collapsed"_s, Appearance::Light);

    if (const std::optional<QUuid> reading = store.loadReadingPreview()) {
        chat->setOpenConversations(openConversations, *reading);
        settle(&window);
        chat->selectReplyExcerpt(u"“我来是想碰到一本没打算买的书。”"_s);
        co_await save(u"chat-dark"_s, Appearance::Dark);
        store.loadReadingPreview(first);
    }

    // 4–6: narrow window, then the composer's panels.
    chat->setOpenConversations(openConversations, first.id);
    window.setSidebarCollapsed(true);
    setContentSize(window, MainWindow::minimumContentSize);
    co_await save(u"chat-narrow"_s, Appearance::Light);

    setContentSize(window, savedSize);
    window.setSidebarCollapsed(false);
    chat->setListCollapsed(false);
    settle(&window);
    chat->previewComposerMenu(false);
    co_await save(u"chat-add-menu"_s, Appearance::Light);

    chat->openConversation(first.id);
    GenerationOptions options = first.options;
    options.model = u"GPT-5"_s;
    options.reasoning = u"中"_s;
    store.setOptions(options, first.id);
    chat->previewComposerMenu(true);
    co_await save(u"chat-model-menu"_s, Appearance::Light);

    // 7–12: the actions section.
    store.setOptions(first.options, first.id);
    window.select(WorkspaceSection::actions);
    QList<QUuid> openActions{bilingual->id};
    for (const ActionDefinition &action : store.actions()) {
        if (action.name == u"总结要点"_s)
            openActions.append(action.id);
    }
    actions->setOpenActions(openActions, bilingual->id);
    co_await save(u"action-light"_s, Appearance::Light);

    co_await save(u"action-dark"_s, Appearance::Dark);

    actions->setOnlyEnabled(true);
    actions->setOpenActions({bilingual->id}, bilingual->id);
    actions->showNewAction();
    co_await save(u"action-new"_s, Appearance::Light);

    setContentSize(window, MainWindow::minimumContentSize);
    co_await save(u"action-narrow"_s, Appearance::Light);

    setContentSize(window, savedSize);
    actions->setOpenActions(openActions, bilingual->id);
    actions->setOnlyEnabled(false);
    actions->setListCollapsed(true);
    settle(&window);
    actions->scrollToBottom();
    co_await save(u"action-output"_s, Appearance::Light);

    actions->setListCollapsed(false);
    actions->scrollToTop();
    ActionDefinition interview = *bilingual;
    interview.id = QUuid::createUuid();
    interview.createdAt = VeltoDate::now();
    interview.isBuiltIn = false;
    interview.version = u"1.0.0"_s;
    interview.name = u"采访提纲"_s;
    interview.summary = u"根据访谈主题生成开放式问题，便于访谈前准备。"_s;
    actions->previewImport(interview);
    co_await save(u"action-import"_s, Appearance::Light);

    // 13–15: a new conversation with two pictures, and the picture viewer.
    window.select(WorkspaceSection::conversations);
    if (std::optional<ActionDefinition> polish = firstActionNamed(store, u"润色文案"_s)) {
        polish->enabled = true;
        store.upsertAction(*polish);
    }
    chat->setOpenConversations({}, std::nullopt);
    chat->showNewConversation();
    std::optional<Conversation> created;
    for (const Conversation &conversation : store.conversations()) {
        if (conversation.messages.isEmpty()) {
            created = conversation;
            break;
        }
    }
    if (!created)
        throw GalleryError(u"缺少新会话。"_s);
    chat->setOpenConversations({created->id}, created->id);
    co_await save(u"chat-new"_s, Appearance::Light);

    const MessageAttachment standard = brandAttachment(false);
    const MessageAttachment reversed = brandAttachment(true);
    MessageDraft draft;
    draft.text = u"对比这两张品牌图，哪张在深色背景上更易辨认？"_s;
    draft.attachments = {standard, reversed};
    store.setDraft(draft, created->id);
    window.setSidebarCollapsed(true);
    chat->openConversation(created->id);
    co_await save(u"chat-attachments"_s, Appearance::Light);

    chat->previewAttachments({standard, reversed}, 1);
    co_await save(u"chat-image"_s, Appearance::Light);
}

// A "#F8F6EF" mark on "#513BCC" becomes "#513BCC" on "#E2F49C"; with the passes swapped both would
// end up as "#E2F49C". The match is on bytes and case-sensitive, so "#513bcc" stays as it is.
QByteArray reversedBrandPicture(const QByteArray &svg)
{
    // In this order, so the second pass never meets what the first one wrote.
    QByteArray text = svg;
    text.replace("#513BCC", "#E2F49C");
    text.replace("#F8F6EF", "#513BCC");
    return text;
}

MessageAttachment brandAttachment(bool dark)
{
    const QString path = ResourceBundle::file(u"brand-photo"_s, u"svg"_s);
    if (path.isEmpty())
        throw GalleryError(u"缺少品牌图。"_s);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError(file.errorString());
    QByteArray svg = file.readAll();
    // readAll() returns whatever it got and reports no failure itself, so the error state has to
    // be asked for separately.
    if (file.error() != QFileDevice::NoError)
        throw PlatformError(file.errorString());
    if (dark)
        svg = reversedBrandPicture(svg);

    QSvgRenderer renderer(svg);
    const QSize size = renderer.defaultSize();
    // An empty size is refused here because it could not give a usable image.
    if (!renderer.isValid() || size.isEmpty())
        throw GalleryError(u"品牌图不可读。"_s);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        throw GalleryError(u"无法生成示例附图。"_s);
    // A new QImage holds undefined pixels; areas the SVG does not paint would show them.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is encoded, so the drawing is finished
        // by then.
        QPainter painter(&image);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    const QByteArray png = GalleryCapture::encodePng(image, u"无法生成示例附图。"_s);

    MessageAttachment attachment;
    // Each call makes a new id, so two attachments from the same picture stay distinct.
    attachment.id = QUuid::createUuid();
    attachment.data = png;
    attachment.name = dark ? u"Velto 反白标识"_s : u"Velto 标准标识"_s;
    attachment.mimeType = u"image/png"_s;
    return attachment;
}

} // namespace NativeGallery
