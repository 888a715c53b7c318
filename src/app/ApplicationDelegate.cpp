#include "app/ApplicationDelegate.h"

#include "actions/ActionWorkspace.h"
#include "app/BrandButton.h"
#include "app/LaunchArguments.h"
#include "app/MainWindow.h"
#include "app/QuitSignals.h"
#include "app/WindowButton.h"
#include "chat/workspace/ChatWorkspace.h"
#include "generation/ModelService.h"
#include "model/ErrorText.h"
#include "store/VeltoStore.h"
#include "ui/ApplicationTheme.h"
#include "ui/QtOutputDelivery.h"
#include "ui/QtTranslations.h"
#include "ui/ResourceBundle.h"
#include "ui/VeltoStyle.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

const char *const applicationVersion = "0.1.0";

// Ends the process at once with the gallery's failure line, without the termination path.
[[noreturn]] void failGallery(const QString &description)
{
    // The line is complete before any output starts. Both streams are flushed by hand because
    // _Exit() need not write out buffered data.
    const QByteArray line = (u"图库生成失败 · "_s + description + u'\n').toUtf8();
    std::fflush(stdout);
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

QCoro::Task<void> runGallery(ApplicationDelegate::GalleryRun gallery, MainWindow *controller,
                             std::shared_ptr<VeltoStore> store)
{
    std::exception_ptr failure;
    try {
        co_await gallery(*controller, *store);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        failGallery(ErrorText::describe(failure));
    QCoreApplication::quit();
}

// Sends an Edit command to the focused widget's slot of that name, when it has one (text views
// do; buttons and panes do not).
void sendToFocus(const char *slot)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return;
    // The lookup needs the full signature, the call only the name: "undo" is searched as "undo()"
    // and invoked as "undo". Checking first makes the command a quiet no-op for widgets without
    // the slot.
    const QByteArray signature = QByteArray(slot) + "()";
    if (focus->metaObject()->indexOfMethod(signature.constData()) < 0)
        return;
    QMetaObject::invokeMethod(focus, slot);
}

} // namespace

ApplicationDelegate::ApplicationDelegate() = default;

ApplicationDelegate::~ApplicationDelegate() = default;

QMenuBar *ApplicationDelegate::menuBar() const { return m_menuBar; }

void ApplicationDelegate::configure()
{
    QApplication::setApplicationName(u"Velto"_s);
    QApplication::setApplicationDisplayName(u"Velto"_s);
    QApplication::setApplicationVersion(QString::fromLatin1(applicationVersion));
    QGuiApplication::setDesktopFileName(u"app.velto.Velto"_s);
    QtTranslations::install();
    QApplication::setStyle(new VeltoStyle);
    ApplicationTheme::install();
    QuitSignals::install();
}

std::optional<QString> ApplicationDelegate::galleryDirectory(const QStringList &arguments,
                                                             const QString &workingDirectory)
{
    // The program path comes first and is never the option.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // The first occurrence decides. An option with nothing after it counts as absent, which
        // leads to a normal start.
        if (arguments.at(i) != u"--ui-gallery"_s)
            continue;
        if (i + 1 >= arguments.size())
            return std::nullopt;
        // A relative path is resolved against the given directory: "out" in /tmp/work gives
        // /tmp/work/out. An absolute path keeps its place.
        return QFileInfo(QDir(workingDirectory), arguments.at(i + 1)).absoluteFilePath();
    }
    return std::nullopt;
}

std::optional<QString> ApplicationDelegate::galleryDirectory()
{
    return galleryDirectory(LaunchArguments::arguments(), QDir::currentPath());
}

void ApplicationDelegate::setGallery(GalleryRun gallery) { m_gallery = std::move(gallery); }

void ApplicationDelegate::applicationDidFinishLaunching()
{
    if (m_controller)
        return;
    installMenus();
    const bool preview = bool(m_gallery);
    auto store = std::make_shared<VeltoStore>(preview, std::make_unique<ModelService>(ModelServiceConfiguration{}));
    store->setOutputDelivery(std::make_shared<QtOutputDelivery>());
    m_controller = std::make_unique<MainWindow>(store, preview);
    if (m_pendingMenuBar)
        m_controller->attachMenuBar(m_pendingMenuBar.release());
    listWindow();

    if (!preview) {
        m_controller->showWindow();
        return;
    }
    runGallery(m_gallery, m_controller.get(), store);
}

void ApplicationDelegate::installMenus()
{
    auto bar = std::make_unique<QMenuBar>();
    // Commands run with the delegate as context, so they end with it.
    auto item = [this](QMenu *menu, const QString &title, const QKeySequence &key, auto &&slot) {
        QAction *action = menu->addAction(title);
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, std::forward<decltype(slot)>(slot));
        return action;
    };
    auto keyWindow = [this]() -> QWidget * {
        if (QWidget *active = QApplication::activeWindow())
            return active;
        return controller();
    };

    QMenu *app = bar->addMenu(u"Velto"_s);
    item(app, u"关于 Velto"_s, {}, [this, keyWindow] { showAbout(keyWindow()); });
    app->addSeparator();
    item(app, u"隐藏 Velto"_s, QKeySequence(u"Ctrl+H"_s), [this] {
        // There is nothing to hide an application into here: the window is minimised.
        if (MainWindow *window = controller())
            window->showMinimized();
    });
    m_quitItem = item(app, u"退出 Velto"_s, QKeySequence(u"Ctrl+Q"_s), [] { QCoreApplication::quit(); });
    // A menu or a dialog that is up takes the keys, and the window's shortcuts never see them.
    qApp->installEventFilter(this);

    QMenu *file = bar->addMenu(u"文件"_s);
    item(file, u"新建"_s, QKeySequence(u"Ctrl+N"_s), [this] { newItem(); });
    item(file, u"关闭窗口"_s, QKeySequence(u"Ctrl+W"_s), [keyWindow] {
        if (QWidget *window = keyWindow())
            window->close();
    });

    QMenu *edit = bar->addMenu(u"编辑"_s);
    item(edit, u"撤销"_s, QKeySequence(u"Ctrl+Z"_s), [] { sendToFocus("undo"); });
    item(edit, u"剪切"_s, QKeySequence(u"Ctrl+X"_s), [] { sendToFocus("cut"); });
    item(edit, u"复制"_s, QKeySequence(u"Ctrl+C"_s), [] { sendToFocus("copy"); });
    item(edit, u"粘贴"_s, QKeySequence(u"Ctrl+V"_s), [] { sendToFocus("paste"); });
    item(edit, u"全选"_s, QKeySequence(u"Ctrl+A"_s), [] { sendToFocus("selectAll"); });
    item(edit, u"重做"_s, QKeySequence(u"Ctrl+Shift+Z"_s), [] { sendToFocus("redo"); });

    QMenu *view = bar->addMenu(u"显示"_s);
    item(view, u"会话"_s, QKeySequence(u"Ctrl+1"_s), [this] { show(WorkspaceSection::conversations); });
    item(view, u"AI 指令"_s, QKeySequence(u"Ctrl+2"_s), [this] { show(WorkspaceSection::actions); });

    QMenu *window = bar->addMenu(u"窗口"_s);
    item(window, u"最小化"_s, QKeySequence(u"Ctrl+M"_s), [keyWindow] {
        if (QWidget *target = keyWindow())
            target->showMinimized();
    });
    item(window, u"缩放"_s, {}, [keyWindow] { WindowButton::toggleZoom(keyWindow()); });
    m_windowMenu = window;

    m_menuBar = bar.get();
    if (m_controller) {
        m_controller->attachMenuBar(bar.release());
        listWindow();
    } else {
        m_pendingMenuBar = std::move(bar);
    }
}

bool ApplicationDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && m_quitItem &&
        (QApplication::activePopupWidget() || QApplication::activeModalWidget())) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (QKeySequence(key->keyCombination()) == m_quitItem->shortcut()) {
            key->accept();
            // Quitting closes the menu or the dialog (which then answers as cancelled) and the window.
            QMetaObject::invokeMethod(m_quitItem, &QAction::trigger, Qt::QueuedConnection);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Called both when the menus are installed and when the window is created, as either may come
// first. It acts once both exist, and the stored entry keeps it from listing the window twice.
void ApplicationDelegate::listWindow()
{
    QMenu *menu = m_windowMenu.data();
    if (!menu || !m_controller || m_windowItem)
        return;
    menu->addSeparator();
    // A single ampersand in a menu title marks a shortcut letter, so it is doubled: "A & B" is
    // passed as "A && B" and shows as written. The title is read once, at this point.
    QAction *entry = menu->addAction(m_controller->windowTitle().replace(u'&', u"&&"_s));
    entry->setCheckable(true);
    entry->setChecked(true);
    m_windowItem = entry;
    connect(entry, &QAction::triggered, this, [this] {
        if (m_controller)
            m_controller->showWindow();
        // Choosing the window never clears its mark.
        if (m_windowItem)
            m_windowItem->setChecked(true);
    });
    // The mark is worked out each time the menu opens, so a hidden or minimised window shows
    // unmarked.
    connect(menu, &QMenu::aboutToShow, this, [this] {
        if (m_windowItem && m_controller)
            m_windowItem->setChecked(m_controller->isVisible() && !m_controller->isMinimized());
    });
}

void ApplicationDelegate::showAbout(QWidget *parent)
{
    auto *box = new QMessageBox(QMessageBox::NoIcon, u"关于 Velto"_s,
                                u"Velto "_s + QCoreApplication::applicationVersion(), QMessageBox::NoButton, parent);
    // open() below returns immediately, so nothing here could delete the box afterwards; it does
    // so itself on closing.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    QFile bird(ResourceBundle::file(u"bird"_s, u"svg"_s));
    // If the artwork cannot be opened, the box simply appears without a picture.
    if (bird.open(QIODevice::ReadOnly)) {
        // The bird as the sidebar draws it in the box's appearance.
        QByteArray svg = bird.readAll();
        if (Appearance::of(box) == Appearance::Dark)
            svg = BrandButton::darkArtwork(svg);
        QSvgRenderer renderer(svg);
        const qreal ratio = box->devicePixelRatioF();
        // The pixmap is sized in device pixels: at a ratio of 2 it is 128 by 128. The ratio is set
        // on it only after painting, so the drawing fills every pixel and still shows at 64 by 64.
        QPixmap icon(QSize(64, 64) * ratio);
        icon.fill(Qt::transparent);
        QPainter painter(&icon);
        renderer.render(&painter);
        // Painting has to end before the pixmap is changed and handed to the box.
        painter.end();
        icon.setDevicePixelRatio(ratio);
        box->setIconPixmap(icon);
    }
    box->addButton(u"好"_s, QMessageBox::AcceptRole);
    box->setPalette(ApplicationTheme::paletteFor(box));
    box->open();
}

void ApplicationDelegate::newItem()
{
    if (!m_controller)
        return;
    // The window is brought up first, so the new item appears in view even if the window was
    // minimised. Any section other than the actions starts a conversation.
    m_controller->showWindow();
    if (m_controller->section() == WorkspaceSection::actions)
        m_controller->actions()->showNewAction();
    else
        m_controller->chat()->showNewConversation();
}

void ApplicationDelegate::show(WorkspaceSection section)
{
    // The menu can exist before the window does; the command then does nothing.
    if (!m_controller)
        return;
    m_controller->showWindow();
    m_controller->select(section);
}
