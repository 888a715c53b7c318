#pragma once

#include <QImage>

struct MessageAttachment;

// Decoded attachment pictures, kept by attachment id (an id always holds the same bytes), so each
// is decoded once while it stays in the cache. Decoding refuses pictures that would need more than
// the allocation limit; those, like undecodable data, give a null image (remembered as well).
// Main thread only.
namespace ChatImageCache {

inline constexpr int allocationLimitMb = 128;

QImage image(const MessageAttachment &attachment);
// Decodes without the cache.
QImage decode(const QByteArray &data);
// How many decodes ran so far (for tests and benchmarks).
int decodeCount();

} // namespace ChatImageCache
