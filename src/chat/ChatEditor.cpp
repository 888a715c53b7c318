#include "chat/ChatEditor.h"

#include "chat/ChatImageCache.h"
#include "ui/VeltoUI.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimerEvent>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The clipboard's own image: the encoded bytes of its image types first, so that they are
// decoded within the pictures' size limit; the platform's decoded image only when none of them decodes.
QImage clipboardImage(const QMimeData *source)
{
    QStringList types;
    for (const QString &format : source->formats()) {
        if (format.startsWith("image/"_L1))
            types.append(format);
    }
    // The lossless encodings the clipboard usually offers come first.
    std::stable_sort(types.begin(), types.end(), [](const QString &a, const QString &b) {
        return (a == "image/png"_L1) > (b == "image/png"_L1);
    });
    for (const QString &type : std::as_const(types)) {
        const QImage image = ChatImageCache::decode(source->data(type));
        if (!image.isNull())
            return image;
    }
    if (source->hasImage()) {
        const QImage image = qvariant_cast<QImage>(source->imageData());
        if (!image.isNull() && qint64(image.width()) * image.height() <= ChatImageCache::maxPixels)
            return image;
    }
    return {};
}

// A local regular file named by the URL list, read up to the size limit.
QImage imageFile(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    const QFileInfo info(url.toLocalFile());
    if (!info.isFile() || info.size() > ChatEditor::imageFileLimit)
        return {};
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ChatImageCache::decode(file.read(ChatEditor::imageFileLimit + 1));
}

// The clipboard holds a string of its own (a URL list alone does not count, although Qt reads
// one as text too).
bool holdsString(const QMimeData *source)
{
    for (const QString &format : source->formats()) {
        if (format == "text/plain"_L1 || format.startsWith("text/plain;"_L1))
            return true;
    }
    return false;
}

bool hasClipboardImage(const QMimeData *source)
{
    if (source->hasImage())
        return true;
    for (const QString &format : source->formats()) {
        if (format.startsWith("image/"_L1))
            return true;
    }
    for (const QUrl &url : source->urls()) {
        if (url.isLocalFile())
            return true;
    }
    return false;
}

} // namespace

ChatEditor::ChatEditor(QWidget *parent) : QPlainTextEdit(parent)
{
    setUndoRedoEnabled(true);
    setFont(VeltoUI::font(14, QFont::Normal));
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(0);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // The caret is drawn in paintEvent in the accent colour; Qt's own caret would be black.
    setCursorWidth(0);
    setAccessibleName(u"消息输入"_s);
    applyColors();
    connect(Appearance::instance(), &Appearance::changed, this, &ChatEditor::applyColors);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &ChatEditor::showCaret);
    connect(this, &QPlainTextEdit::textChanged, this, &ChatEditor::showCaret);
}

bool ChatEditor::composing() const
{
    const QTextLayout *layout = textCursor().block().layout();
    return layout && !layout->preeditAreaText().isEmpty();
}

void ChatEditor::applyColors()
{
    QPalette palette = this->palette();
    const QColor ink = VeltoUI::ink().resolve(this);
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::PlaceholderText, VeltoUI::muted().resolve(this));
    palette.setColor(QPalette::Highlight, VeltoUI::tint().resolve(this));
    palette.setColor(QPalette::HighlightedText, ink);
    setPalette(palette);
    viewport()->update();
}

bool ChatEditor::event(QEvent *event)
{
    // Return and Enter belong to the editor even where a window shortcut uses them.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void ChatEditor::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    // An unfinished composition is the input method's to commit; Return never submits it.
    if (composing()) {
        QGuiApplication::inputMethod()->commit();
        return;
    }
    constexpr Qt::KeyboardModifiers lineFeed = Qt::ShiftModifier | Qt::MetaModifier | Qt::AltModifier;
    if (key == Qt::Key_Return && !(event->modifiers() & lineFeed)) {
        if (submit)
            submit();
        return;
    }
    // Qt would insert U+2028 for Shift-Return and nothing for the other modifiers.
    if (!isReadOnly())
        insertPlainText(u"\n"_s);
}

QRect ChatEditor::caretRect() const
{
    QRect r = cursorRect(textCursor());
    r.setWidth(1);
    return r;
}

void ChatEditor::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    if (!m_caretOn || !hasFocus() || isReadOnly())
        return;
    const QRect caret = caretRect();
    if (!event->rect().intersects(caret))
        return;
    QPainter painter(viewport());
    painter.fillRect(caret, VeltoUI::accent().resolve(this));
}

void ChatEditor::showCaret()
{
    const QRect old = m_caretRect;
    m_caretRect = caretRect();
    m_caretOn = hasFocus();
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (m_caretOn && flash >= 2)
        m_blink.start(flash / 2, this);
    else
        m_blink.stop();
    viewport()->update(old.adjusted(-1, 0, 1, 0));
    viewport()->update(m_caretRect.adjusted(-1, 0, 1, 0));
}

void ChatEditor::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    showCaret();
}

void ChatEditor::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    m_caretOn = false;
    m_blink.stop();
    viewport()->update(m_caretRect.adjusted(-1, 0, 1, 0));
}

void ChatEditor::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_blink.timerId()) {
        QPlainTextEdit::timerEvent(event);
        return;
    }
    m_caretOn = !m_caretOn && hasFocus();
    m_caretRect = caretRect();
    viewport()->update(m_caretRect.adjusted(-1, 0, 1, 0));
}

bool ChatEditor::fromClipboard(const QMimeData *source) const
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    return source && clipboard && source == clipboard->mimeData(QClipboard::Clipboard);
}

bool ChatEditor::canInsertFromMimeData(const QMimeData *source) const
{
    if (QPlainTextEdit::canInsertFromMimeData(source))
        return true;
    return fromClipboard(source) && hasClipboardImage(source);
}

void ChatEditor::insertFromMimeData(const QMimeData *source)
{
    // Drops and the selection's middle-click paste insert their text as usual.
    if (!fromClipboard(source)) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QPointer<ChatEditor> self(this);
    if (!holdsString(source)) {
        const QList<MessageAttachment> images = imagesIn(source);
        if (!images.isEmpty()) {
            if (pasteImages)
                pasteImages(images);
            return;
        }
    }
    if (pasted)
        pasted();
    if (!self)
        return;
    // Plain text only: whatever formatting the clipboard carries is dropped.
    const QString text = source->text();
    if (!text.isEmpty())
        insertPlainText(text);
}

QList<MessageAttachment> ChatEditor::imagesIn(const QMimeData *source)
{
    QList<QImage> images;
    if (!source)
        return {};
    const QImage own = clipboardImage(source);
    if (!own.isNull()) {
        images.append(own);
    } else {
        for (const QUrl &url : source->urls()) {
            const QImage image = imageFile(url);
            if (!image.isNull())
                images.append(image);
        }
    }
    QList<MessageAttachment> attachments;
    for (const QImage &image : std::as_const(images)) {
        QByteArray png = pngWithoutProperties(image);
        if (png.isEmpty())
            continue;
        MessageAttachment attachment;
        attachment.id = QUuid::createUuid();
        attachment.data = std::move(png);
        attachment.name = u"剪贴板图片.png"_s;
        attachment.mimeType = u"image/png"_s;
        attachments.append(std::move(attachment));
    }
    return attachments;
}

QByteArray ChatEditor::pngWithoutProperties(const QImage &image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    const QImage pixels =
        image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (pixels.isNull())
        return {};
    // A fresh image over the same pixels (not a copy of them: a photo's take hundreds of megabytes)
    // carries no text keys, colour space or resolution of its own (the writer records the default
    // one).
    const QImage bare(pixels.constBits(), pixels.width(), pixels.height(), pixels.bytesPerLine(), pixels.format());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    QImageWriter writer(&buffer, "png");
    if (!writer.write(bare))
        return {};
    buffer.close();
    return bytes;
}
