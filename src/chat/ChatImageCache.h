#pragma once

#include <QImage>
#include <QSize>

struct MessageAttachment;

// Decoding of attachment pictures. Pictures are decoded at the size they are shown at (a
// thumbnail for the tiles, the screen for the preview) where their format allows, so a photo of a
// hundred megapixels costs little memory once shown; decoded pictures are kept by attachment id
// (an id always holds the same bytes) and size, so each is decoded once while it stays in the
// cache. A picture that claims more than maxPixels is never decoded; like undecodable data, it
// gives a null image (remembered as well). Main thread only.
namespace ChatImageCache {

// The largest picture taken: 2^27 pixels (12000 × 9000 photos fit, and 16384 × 8192).
inline constexpr qint64 maxPixels = qint64(1) << 27;
// What decoding one picture may allocate: the largest picture in the widest format Qt decodes
// into (64-bit colours, as for 16-bit PNG files).
inline constexpr int allocationLimitMb = int(maxPixels * 8 / (1024 * 1024));
// Tiles take pictures decoded to cover this many pixels (the largest tile at three times scale).
inline constexpr QSize thumbnailPixels{256, 256};

enum class Verdict { picture, tooLarge, notPicture };
// Whether the bytes are a picture that can be shown: its declared size within maxPixels, its data
// decodable (checked on a small version, so that checking a large photo costs little).
Verdict check(const QByteArray &data);
// The picture's size as shown (its orientation applied); invalid when the data tells none.
QSize size(const QByteArray &data);
// Decodes the whole picture, or, with a valid `target`, at target scaled by `mode` from the
// picture's size when that is smaller (never enlarged). Null for data that is not a picture or
// claims more than maxPixels.
QImage decode(const QByteArray &data, QSize target = {}, Qt::AspectRatioMode mode = Qt::KeepAspectRatio);
// decode() of the attachment's data through the cache.
QImage image(const MessageAttachment &attachment, QSize target = {}, Qt::AspectRatioMode mode = Qt::KeepAspectRatio);
// How many decodes ran so far (for tests and benchmarks).
int decodeCount();

} // namespace ChatImageCache
