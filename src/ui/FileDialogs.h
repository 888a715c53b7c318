#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

// Open and save dialogs shown without blocking: each call opens the dialog and returns at once;
// `done` runs later with the chosen path, or with none when the dialog was cancelled. A dialog is
// window-modal on the window of the given view, or application-modal when there is no view or its
// window is not shown. Main thread only.
//
// Views reach the service through FileDialogs::current(); tests install a fake with
// FileDialogs::Installation.
class FileDialogs
{
public:
    // The one kind of file a dialog offers, such as {"JSON", "json"}.
    struct FileType
    {
        QString description;
        QString suffix; // without the dot; a saved name without it gets it appended
    };

    using Completion = std::function<void(const std::optional<QString> &path)>;

    virtual ~FileDialogs();

    // Asks where to save a file, proposing `proposedName` (a file name, no directory).
    virtual void save(QWidget *view, const QString &title, const QString &proposedName, const FileType &type,
                      Completion done) = 0;
    // Asks for one existing file to open.
    virtual void open(QWidget *view, const QString &title, const FileType &type, Completion done) = 0;

    // `path` as a save dialog of `type` gives it: unchanged when its file name ends in "." and the
    // suffix (in any case), else with the suffix appended, also after another suffix ("out.txt"
    // becomes "out.txt.json"; "out." becomes "out.json").
    static QString withSuffix(const QString &path, const FileType &type);

    // The installed service, else the application's Qt dialogs.
    static FileDialogs &current();

    // Installs `service` as current() for the lifetime of this object and restores the previous
    // one afterwards. The service must outlive the installation.
    class Installation
    {
    public:
        explicit Installation(FileDialogs &service);
        ~Installation();
        Installation(const Installation &) = delete;
        Installation &operator=(const Installation &) = delete;

    private:
        FileDialogs *m_previous;
    };

protected:
    FileDialogs() = default;
    FileDialogs(const FileDialogs &) = default;
    FileDialogs &operator=(const FileDialogs &) = default;
};
