#pragma once

#include "app/WorkspaceSection.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class MainWindow;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class VeltoStore;

// Start-up and the menu commands: builds the menu bar, creates the one store and the one main
// window, then shows the window or, in gallery mode (chosen by main), runs the gallery on them.
class ApplicationDelegate : public QObject
{
    Q_OBJECT

public:
    // The gallery's scenes, staged in the window on the store.
    using GalleryRun = std::function<QCoro::Task<void>(MainWindow &controller, VeltoStore &store)>;

    ApplicationDelegate();
    ~ApplicationDelegate() override;

    // Application-wide settings every start shares (name, Qt's own texts in Chinese, style, quit
    // signals); needs the QApplication.
    static void configure();

    // The directory after the first exact "--ui-gallery" argument, resolved against the working
    // directory; none without the option or when it is the last argument.
    static std::optional<QString> galleryDirectory(const QStringList &arguments, const QString &workingDirectory);
    // galleryDirectory() of the arguments as the process received them and the current directory.
    static std::optional<QString> galleryDirectory();

    // Gallery mode, set before launching: the store and the window are in preview, the window is not
    // shown, and once `gallery` ends the application quits; when it throws, the failure line goes to
    // standard error and the process ends at once with status 1.
    void setGallery(GalleryRun gallery);

    // The launch sequence, run once the event loop runs.
    void applicationDidFinishLaunching();
    // Builds the menu bar (attached to the window once there is one).
    void installMenus();

    // File "新建": a new action in the actions section, else a new conversation.
    void newItem();
    // View "会话" / "AI 指令".
    void show(WorkspaceSection section);

    MainWindow *controller() const { return m_controller.get(); }
    QMenuBar *menuBar() const;

    // "关于 Velto": the name, icon and version in a window-modal box with a Chinese button.
    static void showAbout(QWidget *parent);

protected:
    // Ctrl+Q quits while a menu or a dialog has the keyboard too.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Lists the main window in the "窗口" menu, checked, raising it when chosen.
    void listWindow();

    std::unique_ptr<QMenuBar> m_pendingMenuBar;
    QPointer<QMenuBar> m_menuBar;
    QPointer<QMenu> m_windowMenu;
    QPointer<QAction> m_windowItem;
    QPointer<QAction> m_quitItem;
    std::unique_ptr<MainWindow> m_controller;
    GalleryRun m_gallery;
};
