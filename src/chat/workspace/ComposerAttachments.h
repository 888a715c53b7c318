#pragma once

#include "model/MessageAttachment.h"
#include "model/MessageDraft.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

class ScreenCapture;

// The attach panel's two commands: image files chosen in a file dialog, and an interactive
// screenshot. Both deliver their pictures later to the conversation that was active when the
// command started (absent: the "新会话" tab), through `attachmentsReady`.
class ComposerAttachments : public QObject
{
    Q_OBJECT

public:
    explicit ComposerAttachments(QObject *parent = nullptr);
    ~ComposerAttachments() override;

    // The active conversation at this moment.
    std::function<std::optional<QUuid>()> active;
    // The files read as attachments, or the first file's error (then nothing is attached).
    struct Loaded
    {
        QList<MessageAttachment> attachments;
        std::optional<QString> error;
    };
    static Loaded readImageFiles(const QStringList &paths);
    // The MIME type of an image file: from its content and name, "image/png" when neither tells.
    static QString mimeTypeOf(const QString &path, const QByteArray &bytes);
    // The draft with the attachments appended and, when given, the source replaced.
    static MessageDraft appended(MessageDraft draft, const QList<MessageAttachment> &attachments,
                                 const std::optional<QString> &source);

    // Opens the image file dialog on `view`'s window (nothing without a window).
    void attachFiles(QWidget *view);
    // Starts an interactive screenshot; nothing while one runs.
    void captureScreenshot();
    bool isCapturing() const;
    // Stops a running capture (its tool and directory go); nothing is attached.
    void stopCapture();

    ScreenCapture *capture() const { return m_capture; }

Q_SIGNALS:
    // Pictures for the draft of a conversation (absent: the pending draft); a source, when given,
    // replaces the draft's.
    void attachmentsReady(const QList<MessageAttachment> &attachments, const std::optional<QUuid> &target,
                          const std::optional<QString> &source);
    // An error for the status line.
    void failed(const QString &text);

private:
    ScreenCapture *m_capture = nullptr;
};
