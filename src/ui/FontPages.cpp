#include "ui/FontPages.h"

#include "ui/ResourceBundle.h"

#include <QFile>
#include <QList>

#include <sys/mman.h>

namespace FontPages {

namespace {

struct Mapping
{
    quintptr start = 0;
    quintptr end = 0;
    qint64 residentKb = 0;
};

bool isBundledFont(const QByteArray &path)
{
    static const QByteArray dir = (ResourceBundle::dir() + u'/').toLocal8Bit();
    return path.startsWith(dir) && (path.endsWith(".ttf") || path.endsWith(".otf"));
}

// The read-only private mappings of bundled font files, from /proc/self/smaps.
QList<Mapping> fontMappings()
{
    QList<Mapping> mappings;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return mappings;
    Mapping *current = nullptr;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const char first = line.at(0);
        const bool header = (first >= '0' && first <= '9') || (first >= 'a' && first <= 'f');
        if (header && line.contains('-') && !line.startsWith("VmFlags")) {
            current = nullptr;
            // "start-end perms offset dev inode path"
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 6 || fields.at(1) != "r--p")
                continue;
            const QByteArray path = line.mid(line.indexOf('/'));
            if (line.indexOf('/') < 0 || !isBundledFont(path))
                continue;
            const QList<QByteArray> range = fields.at(0).split('-');
            bool okStart = false;
            bool okEnd = false;
            Mapping mapping{quintptr(range.value(0).toULongLong(&okStart, 16)),
                            quintptr(range.value(1).toULongLong(&okEnd, 16)), 0};
            if (!okStart || !okEnd || mapping.end <= mapping.start)
                continue;
            mappings.append(mapping);
            current = &mappings.last();
        } else if (current && line.startsWith("Rss:")) {
            current->residentKb = line.mid(4).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return mappings;
}

} // namespace

qint64 release()
{
    qint64 released = 0;
    for (const Mapping &mapping : fontMappings()) {
        if (mapping.residentKb == 0)
            continue;
        // A private mapping never written to: its pages come back from the file when read again.
        if (madvise(reinterpret_cast<void *>(mapping.start), mapping.end - mapping.start, MADV_DONTNEED) == 0)
            released += mapping.residentKb;
    }
    return released;
}

qint64 residentKilobytes()
{
    qint64 total = 0;
    for (const Mapping &mapping : fontMappings())
        total += mapping.residentKb;
    return total;
}

} // namespace FontPages
