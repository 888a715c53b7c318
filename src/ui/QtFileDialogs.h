#pragma once

#include "ui/FileDialogs.h"

class QFileDialog;

// FileDialogs on QFileDialog: opened with open() on the view's window (window-modal), or shown
// application-modally without a parent; deleted when closed.
class QtFileDialogs : public FileDialogs
{
public:
    void save(QWidget *view, const QString &title, const QString &proposedName, const FileType &type,
              Completion done) override;
    void open(QWidget *view, const QString &title, const FileType &type, Completion done) override;

    // The dialog last opened by this service while it is shown, for tests that drive it.
    static QFileDialog *shownDialog();

private:
    static QFileDialog *make(QWidget *view, const QString &title, const FileType &type, bool save);
    // `named` turns the chosen path into the one reported.
    static void show(QFileDialog *dialog, std::function<QString(const QString &)> named, Completion done);
};
