#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QDBusMessage;
class QProcess;
class QTemporaryDir;

// One interactive screenshot at a time: the desktop portal's Screenshot request first, else a
// region-capture tool from the system directories, run without a shell and writing into a private
// directory that is removed afterwards. The result is always delivered later from the event loop,
// never from inside start().
class ScreenCapture : public QObject
{
    Q_OBJECT

public:
    struct Result
    {
        enum Outcome {
            Captured,  // png holds the picture, re-encoded as PNG
            Cancelled, // nothing to attach and nothing to say (cancelled, empty or undecodable)
            Failed,    // error holds the text for the user
        };
        Outcome outcome = Cancelled;
        QByteArray png;
        QString error;
    };
    using Completion = std::function<void(Result)>;

    // A region-capture tool: its executable's name and how to run it into a file.
    struct Tool
    {
        QString name;
        // The arguments, with "%f" standing for the output file (and "%g" for the region for grim).
        QStringList arguments;
        // Set for grim: the region comes from this selector's standard output first.
        QString selector;
    };

    explicit ScreenCapture(QObject *parent = nullptr);
    ~ScreenCapture() override;

    // The bus to ask the portal on (the session bus by default).
    void setBus(const QDBusConnection &bus);
    // Where tools are looked for (fixed system directories by default; never $PATH).
    void setToolDirectories(const QStringList &directories);
    // Whether the session is Wayland (read from the environment by default).
    void setWayland(bool wayland);

    bool isRunning() const { return m_running; }
    // Starts a capture; false (and no completion) while one is running.
    bool start(Completion done);
    // Ends a running capture without a completion: the tool is stopped, its directory removed and a
    // portal request closed.
    void stop();

    // The tools tried in order for the kind of session, and the first one present in the directories.
    static QList<Tool> tools(bool wayland);
    std::optional<Tool> availableTool() const;

    // Decodes the picture (with an allocation limit) and gives it as PNG, or nothing when it does not
    // decode.
    static std::optional<QByteArray> toPng(const QByteArray &bytes);
    // Whether slurp's answer is a region "x,y wxh" that may be passed on to grim.
    static bool validRegion(const QString &region);

    // The text shown when there is neither a portal nor a tool.
    static QString noToolMessage();

private Q_SLOTS:
    void portalResponse(const QDBusMessage &message);

private:
    void startPortal();
    void startTool();
    void runTool(const Tool &tool, const QString &program, const QString &region);
    void toolFinished(bool success);
    void finish(Result result);
    // The picture in the file at path, or a cancelled result when it cannot be read or decoded.
    static Result picture(const QString &path);
    void clearPortal();
    void clearTool();
    QString toolPath(const QString &name) const;
    QString portalRequestPath(const QString &token) const;
    void listenOn(const QString &path);

    std::optional<QDBusConnection> m_bus;
    QStringList m_toolDirectories;
    bool m_wayland = false;

    bool m_running = false;
    quint64 m_generation = 0; // tells a late answer of an earlier capture from the current one
    Completion m_done;
    QString m_requestPath;
    QString m_portalOwner;
    QPointer<QProcess> m_process;
    std::unique_ptr<QTemporaryDir> m_directory;
    QString m_outputFile;
    std::optional<Tool> m_tool;
};
