/*
 * Turns attachment bytes into images and keeps the results in a QCache limited by decoded size,
 * which drops the least recently used entries when it is full. image() looks up the id first and
 * calls decode() on a miss.
 */
#include "chat/ChatImageCache.h"

#include "model/MessageAttachment.h"

#include <QBuffer>
#include <QCache>
#include <QImageReader>
#include <QUuid>

namespace {

// About 384 MB of decoded pixels; the cost of an entry is its size in kilobytes.
constexpr int cacheKilobytes = 384 * 1024;

struct Entry
{
    QImage image;
};

QCache<QUuid, Entry> &cache()
{
    static QCache<QUuid, Entry> entries(cacheKilobytes);
    return entries;
}

int decodes = 0;

} // namespace

namespace ChatImageCache {

QImage decode(const QByteArray &data)
{
    ++decodes;
    if (data.isEmpty())
        return {};
    QByteArray bytes = data; // shared, not copied
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setAllocationLimit(allocationLimitMb);
    reader.setAutoTransform(true);
    QImage out;
    if (!reader.read(&out))
        return {};
    return out;
}

QImage image(const MessageAttachment &attachment)
{
    if (const Entry *found = cache().object(attachment.id))
        return found->image;
    QImage decoded = decode(attachment.data);
    // A null image still costs 1, so failures are remembered too; a 4000 by 3000 picture at 4
    // bytes a pixel costs 46875.
    const qsizetype kilobytes = decoded.isNull() ? 1 : std::max<qsizetype>(1, decoded.sizeInBytes() / 1024);
    // Held separately because the cache owns the entry and may delete it.
    const QImage out = decoded;
    if (kilobytes <= cacheKilobytes)
        cache().insert(attachment.id, new Entry{std::move(decoded)}, kilobytes);
    return out;
}

int decodeCount() { return decodes; }

} // namespace ChatImageCache
