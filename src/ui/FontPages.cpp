#include "ui/FontPages.h"

#include "ui/ResourceBundle.h"

#include <QFile>
#include <QByteArrayView>
#include <QList>

#include <optional>

#include <sys/mman.h>

namespace FontPages {

namespace {

struct Mapping
{
    quintptr start = 0;
    quintptr end = 0;
    qint64 residentKb = 0;
};

bool isBundledFont(QByteArrayView path)
{
    static const QByteArray dir = (ResourceBundle::dir() + u'/').toLocal8Bit();
    return path.startsWith(dir) && (path.endsWith(".ttf") || path.endsWith(".otf"));
}

// A mapping's header line, "start-end perms offset dev inode path": the range of a read-only
// private mapping of a bundled font file.
std::optional<Mapping> fontMapping(QByteArrayView line)
{
    const qsizetype dash = line.indexOf('-');
    const qsizetype space = line.indexOf(' ');
    const qsizetype slash = line.indexOf('/');
    if (dash <= 0 || space <= dash || slash < 0 || !line.sliced(space + 1).startsWith("r--p")
        || !isBundledFont(line.sliced(slash)))
        return std::nullopt;
    bool okStart = false;
    bool okEnd = false;
    const Mapping mapping{quintptr(line.first(dash).toULongLong(&okStart, 16)),
                          quintptr(line.sliced(dash + 1, space - dash - 1).toULongLong(&okEnd, 16)), 0};
    if (!okStart || !okEnd || mapping.end <= mapping.start)
        return std::nullopt;
    return mapping;
}

// Calls `each` for every line of a /proc file.
template<typename Each>
void forEachLine(const QString &fileName, Each each)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray all = file.readAll();
    QByteArrayView rest(all);
    while (!rest.isEmpty()) {
        const qsizetype nl = rest.indexOf('\n');
        const QByteArrayView line = nl < 0 ? rest : rest.first(nl);
        rest = nl < 0 ? QByteArrayView() : rest.sliced(nl + 1);
        if (!line.isEmpty())
            each(line);
    }
}

// The read-only private mappings of bundled font files; with their resident sizes from
// /proc/self/smaps when `resident` (which walks every mapping's pages), else from /proc/self/maps.
QList<Mapping> fontMappings(bool resident)
{
    QList<Mapping> mappings;
    Mapping *current = nullptr;
    forEachLine(resident ? QStringLiteral("/proc/self/smaps") : QStringLiteral("/proc/self/maps"),
                [&](QByteArrayView line) {
                    const char first = line.at(0);
                    const bool header = (first >= '0' && first <= '9') || (first >= 'a' && first <= 'f');
                    if (header && line.contains('-') && !line.startsWith("VmFlags")) {
                        current = nullptr;
                        if (const std::optional<Mapping> mapping = fontMapping(line)) {
                            mappings.append(*mapping);
                            current = &mappings.last();
                        }
                    } else if (current && line.startsWith("Rss:")) {
                        const QByteArrayView kb = line.sliced(4).trimmed(); // "<n> kB"
                        const qsizetype unit = kb.indexOf(' ');
                        current->residentKb = (unit < 0 ? kb : kb.first(unit)).toLongLong();
                    }
                });
    return mappings;
}

} // namespace

void release()
{
    // A private mapping never written to: its pages come back from the file when read again.
    for (const Mapping &mapping : fontMappings(false))
        madvise(reinterpret_cast<void *>(mapping.start), mapping.end - mapping.start, MADV_DONTNEED);
}

qint64 residentKilobytes()
{
    qint64 total = 0;
    for (const Mapping &mapping : fontMappings(true))
        total += mapping.residentKb;
    return total;
}

} // namespace FontPages
