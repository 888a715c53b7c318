#include "chat/ChatImageCache.h"

#include "model/MessageAttachment.h"

#include <QBuffer>
#include <QCache>
#include <QImageReader>
#include <QUuid>

namespace {

// About 384 MB of decoded pixels; the cost of an entry is its size in kilobytes.
constexpr int cacheKilobytes = 384 * 1024;
// A picture is known to decode once this small version of it does.
constexpr QSize probePixels{64, 64};

struct Entry
{
    QImage image;
};

QCache<QByteArray, Entry> &cache()
{
    static QCache<QByteArray, Entry> entries(cacheKilobytes);
    return entries;
}

int decodes = 0;

// A reader over picture bytes, under the allocation limit, that applies the picture's orientation.
class PictureReader
{
public:
    explicit PictureReader(const QByteArray &data) : m_bytes(data), m_buffer(&m_bytes)
    {
        m_buffer.open(QIODevice::ReadOnly);
        m_reader.setDevice(&m_buffer);
        m_reader.setAllocationLimit(ChatImageCache::allocationLimitMb);
        m_reader.setAutoTransform(true);
    }

    // The size the data declares, as stored (before its orientation is applied).
    QSize stored() { return m_reader.size(); }

    bool turned() { return m_reader.transformation() & QImageIOHandler::TransformationRotate90; }
    // The declared size as shown; invalid when the data declares none.
    QSize shown()
    {
        const QSize size = stored();
        return size.isValid() && turned() ? size.transposed() : size;
    }

    bool tooLarge()
    {
        const QSize size = stored();
        return size.isValid() && qint64(size.width()) * size.height() > ChatImageCache::maxPixels;
    }

    // Reads the picture at `target` scaled by `mode` from its shown size, when that is smaller.
    QImage read(QSize target, Qt::AspectRatioMode mode)
    {
        const QSize natural = shown();
        // Scaling keeps a 1-bit picture in 1 bit, dithered to black and white: such a picture is
        // read whole and handed on in colour, scaled here.
        const QImage::Format format = m_reader.imageFormat();
        const bool oneBit = format == QImage::Format_Mono || format == QImage::Format_MonoLSB;
        QSize scaled;
        if (target.isValid() && natural.isValid()) {
            const QSize fitted = natural.scaled(target, mode).expandedTo(QSize(1, 1));
            if (fitted.width() < natural.width() && fitted.height() < natural.height())
                scaled = fitted;
        }
        if (scaled.isValid() && !oneBit)
            m_reader.setScaledSize(turned() ? scaled.transposed() : scaled);
        QImage out;
        if (!m_reader.read(&out))
            return {};
        // A format that declares no size is held to the limit once decoded.
        if (qint64(out.width()) * out.height() > ChatImageCache::maxPixels)
            return {};
        if (out.depth() == 1) {
            // Nearest pixels down to twice the size keep the palette and little memory; the
            // smooth step then works in colour.
            if (scaled.isValid() && out.width() > 2 * scaled.width() && out.height() > 2 * scaled.height())
                out = out.scaled(scaled * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            out.convertTo(out.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
            if (scaled.isValid() && out.size() != scaled)
                out = out.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        return out;
    }

private:
    QByteArray m_bytes; // shared, not copied
    QBuffer m_buffer;
    QImageReader m_reader;
};

QByteArray cacheKey(const QUuid &id, QSize target, Qt::AspectRatioMode mode)
{
    QByteArray key = id.toRfc4122();
    key += QByteArray::number(target.width()) + 'x' + QByteArray::number(target.height()) + ':' +
           QByteArray::number(int(mode));
    return key;
}

} // namespace

namespace ChatImageCache {

Verdict check(const QByteArray &data)
{
    if (data.isEmpty())
        return Verdict::notPicture;
    PictureReader reader(data);
    if (reader.tooLarge())
        return Verdict::tooLarge;
    return reader.read(probePixels, Qt::KeepAspectRatio).isNull() ? Verdict::notPicture : Verdict::picture;
}

QSize size(const QByteArray &data)
{
    if (data.isEmpty())
        return {};
    return PictureReader(data).shown();
}

QImage decode(const QByteArray &data, QSize target, Qt::AspectRatioMode mode)
{
    ++decodes;
    if (data.isEmpty())
        return {};
    PictureReader reader(data);
    if (reader.tooLarge())
        return {};
    return reader.read(target, mode);
}

QImage image(const MessageAttachment &attachment, QSize target, Qt::AspectRatioMode mode)
{
    const QByteArray key = cacheKey(attachment.id, target, mode);
    if (const Entry *found = cache().object(key))
        return found->image;
    QImage decoded = decode(attachment.data, target, mode);
    const qsizetype kilobytes = decoded.isNull() ? 1 : std::max<qsizetype>(1, decoded.sizeInBytes() / 1024);
    const QImage out = decoded;
    if (kilobytes <= cacheKilobytes)
        cache().insert(key, new Entry{std::move(decoded)}, kilobytes);
    return out;
}

int decodeCount() { return decodes; }

} // namespace ChatImageCache
