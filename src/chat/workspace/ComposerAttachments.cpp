#include "chat/workspace/ComposerAttachments.h"

#include "chat/ChatImageCache.h"
#include "ui/DialogService.h"
#include "ui/ScreenCapture.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

const QString pngType = u"image/png"_s;

} // namespace

ComposerAttachments::ComposerAttachments(QObject *parent) : QObject(parent), m_capture(new ScreenCapture(this))
{
    // Quitting ends a running capture: its tool is stopped and its directory removed.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &ComposerAttachments::stopCapture);
}

ComposerAttachments::~ComposerAttachments() = default;

QString ComposerAttachments::mimeTypeOf(const QString &path, const QByteArray &bytes)
{
    // The content decides, so that a JPEG named ".png" is not sent as PNG; the name only when the
    // content tells nothing.
    const QMimeDatabase types;
    const QMimeType sniffed = types.mimeTypeForData(bytes);
    // Content recognized as something other than an image counts as telling nothing, so the name
    // is asked next.
    if (sniffed.isValid() && sniffed.name().startsWith(u"image/"_s))
        return sniffed.name();
    // Matching by extension alone keeps this step from looking at the content again. An unknown
    // extension yields the default type, which becomes "image/png" below.
    const QMimeType named = types.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!named.isValid() || named.isDefault() || named.name().isEmpty())
        return pngType;
    return named.name();
}

ComposerAttachments::Loaded ComposerAttachments::readImageFiles(const QStringList &paths)
{
    Loaded loaded;
    for (const QString &path : paths) {
        const QString name = QFileInfo(path).fileName();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            loaded = {{}, u"无法读取文件“"_s + name + u"”："_s + file.errorString()};
            return loaded;
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            loaded = {{}, u"无法读取文件“"_s + name + u"”："_s + file.errorString()};
            return loaded;
        }
        switch (ChatImageCache::check(bytes)) {
        case ChatImageCache::Verdict::picture:
            break;
        case ChatImageCache::Verdict::tooLarge:
            loaded = {{}, u"图片“"_s + name + u"”太大，无法打开。"_s};
            return loaded;
        case ChatImageCache::Verdict::notPicture:
            loaded = {{}, u"未能打开文件“"_s + name + u"”，因为它的格式不正确。"_s};
            return loaded;
        }
        loaded.attachments.append({QUuid::createUuid(), bytes, name, mimeTypeOf(path, bytes)});
    }
    return loaded;
}

// Works on its own copy of the draft and keeps the existing attachments in front, without looking
// for duplicates. A missing source leaves the draft's source alone, which is how chosen files
// differ from screenshots.
MessageDraft ComposerAttachments::appended(MessageDraft draft, const QList<MessageAttachment> &attachments,
                                           const std::optional<QString> &source)
{
    draft.attachments.append(attachments);
    if (source)
        draft.source = source;
    return draft;
}

void ComposerAttachments::attachFiles(QWidget *view)
{
    if (!view || !view->window() || !view->window()->isVisible())
        return;
    const std::optional<QUuid> target = active ? active() : std::nullopt;
    const QPointer<ComposerAttachments> self(this);
    DialogService::current().chooseImageFiles(view, [self, target](const QStringList &paths) {
        ComposerAttachments *owner = self.data();
        if (!owner || paths.isEmpty())
            return;
        const Loaded loaded = readImageFiles(paths);
        if (loaded.error) {
            Q_EMIT owner->failed(*loaded.error);
            return;
        }
        Q_EMIT owner->attachmentsReady(loaded.attachments, target, std::nullopt);
    });
}

void ComposerAttachments::captureScreenshot()
{
    if (m_capture->isRunning())
        return;
    const std::optional<QUuid> target = active ? active() : std::nullopt;
    const QPointer<ComposerAttachments> self(this);
    m_capture->start([self, target](ScreenCapture::Result result) {
        ComposerAttachments *owner = self.data();
        if (!owner)
            return;
        switch (result.outcome) {
        case ScreenCapture::Result::Captured:
            Q_EMIT owner->attachmentsReady({{QUuid::createUuid(), result.png, u"截图.png"_s, pngType}}, target,
                                           u"截图"_s);
            break;
        case ScreenCapture::Result::Failed:
            Q_EMIT owner->failed(result.error);
            break;
        case ScreenCapture::Result::Cancelled:
            break;
        }
    });
}

bool ComposerAttachments::isCapturing() const { return m_capture->isRunning(); }

void ComposerAttachments::stopCapture() { m_capture->stop(); }
