#include "ui/BundledFonts.h"

#include "ui/ResourceBundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>

#include <algorithm>
#include <fontconfig/fontconfig.h>
#include <memory>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Font descriptions taken from a cache file: fontconfig patterns that live in the mapped cache,
// which stays mapped while any of them is referenced.
struct Descriptions
{
    explicit Descriptions(FcFontSet *set) : fonts(set) {}
    ~Descriptions() { FcFontSetDestroy(fonts); }
    Descriptions(const Descriptions &) = delete;
    Descriptions &operator=(const Descriptions &) = delete;

    FcFontSet *fonts;
    QStringList files; // their file names, without directory
};

bool newer(const timespec &a, const timespec &b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// The file names of the fonts of `set`, when each is a file directly in `fontsDir` (canonical)
// that has not changed since the cache was written at `written`; empty otherwise.
QStringList unchangedFiles(const FcFontSet *set, const QByteArray &fontsDir, const timespec &written)
{
    const QByteArray prefix = fontsDir + '/';
    QStringList files;
    for (int i = 0; i < set->nfont; ++i) {
        FcChar8 *value = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &value) != FcResultMatch)
            return {};
        const QByteArray file(reinterpret_cast<const char *>(value));
        struct stat info {};
        if (!file.startsWith(prefix) || file.indexOf('/', prefix.size()) >= 0 || ::stat(file.constData(), &info) != 0
            || !S_ISREG(info.st_mode) || newer(info.st_mtim, written))
            return {};
        const QString name = QFile::decodeName(file.mid(prefix.size()));
        if (!files.contains(name))
            files.append(name);
    }
    return files;
}

// The descriptions of the fonts of `fontsDir` from the cache file in `cacheDir` that fontconfig
// finds valid for it (it checks the directory's modification time against the recorded one), or
// null. A cache that is not valid is left as it is.
std::unique_ptr<Descriptions> readCache(const QString &fontsDir, const QString &cacheDir)
{
    const QString canonical = QFileInfo(fontsDir).canonicalFilePath();
    if (canonical.isEmpty())
        return nullptr;
    const QByteArray dir = QFile::encodeName(canonical);
    // Filtered here rather than by a name filter, which QDir would compile into a regular expression.
    const QFileInfoList candidates = QDir(cacheDir).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &candidate : candidates) {
        if (!candidate.fileName().endsWith(QLatin1String(FC_CACHE_SUFFIX)))
            continue;
        const QByteArray path = QFile::encodeName(candidate.filePath());
        struct stat written {};
        FcCache *cache = FcDirCacheLoadFile(reinterpret_cast<const FcChar8 *>(path.constData()), &written);
        if (!cache)
            continue;
        FcFontSet *set = nullptr;
        if (qstrcmp(reinterpret_cast<const char *>(FcCacheDir(cache)), dir.constData()) == 0)
            set = FcCacheCopySet(cache);
        FcDirCacheUnload(cache);
        if (!set)
            continue;
        auto read = std::make_unique<Descriptions>(set);
        read->files = unchangedFiles(set, dir, written.st_mtim);
        if (!read->files.isEmpty())
            return read;
    }
    return nullptr;
}

// fontconfig's set of application fonts, the one Qt's own application fonts go to.
FcFontSet *applicationFonts()
{
    FcFontSet *set = FcConfigGetFonts(nullptr, FcSetApplication);
    if (!set) {
        // fontconfig makes the set with the first application font file, even one it cannot read.
        FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8 *>(""));
        set = FcConfigGetFonts(nullptr, FcSetApplication);
    }
    return set;
}

// Whether Qt's list of families has `family` (as "family" or, when several foundries make it,
// "family [foundry]").
bool listed(const QStringList &families, const QString &family)
{
    const QString withFoundry = family + u" ["_s;
    return std::any_of(families.cbegin(), families.cend(), [&](const QString &known) {
        return known.compare(family, Qt::CaseInsensitive) == 0 || known.startsWith(withFoundry, Qt::CaseInsensitive);
    });
}

} // namespace

BundledFonts::BundledFonts(const QString &fontsDir, const QString &cacheDir)
    : m_fontsDir(fontsDir), m_cacheDir(cacheDir)
{
}

void BundledFonts::addCached()
{
    if (m_cacheAdded)
        return;
    m_cacheAdded = true;
    const std::unique_ptr<Descriptions> read = readCache(m_fontsDir, m_cacheDir);
    FcFontSet *appFonts = read ? applicationFonts() : nullptr;
    if (!appFonts)
        return;
    QStringList families;
    for (int i = 0; i < read->fonts->nfont; ++i) {
        FcPattern *font = read->fonts->fonts[i];
        FcChar8 *family = nullptr;
        if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch)
            families.append(QString::fromUtf8(reinterpret_cast<const char *>(family)));
        FcPatternReference(font);
        FcFontSetAdd(appFonts, font);
    }
    // Qt lists fontconfig's fonts once, when it first needs one; listing them now also tells whether
    // it had listed them before these were added.
    const QStringList known = QFontDatabase::families();
    if (std::all_of(families.cbegin(), families.cend(), [&](const QString &family) { return listed(known, family); }))
        m_cached = QSet<QString>(read->files.cbegin(), read->files.cend());
}

BundledFonts::Source BundledFonts::add(const QString &name)
{
    const auto found = m_added.constFind(name);
    if (found != m_added.constEnd())
        return *found;
    addCached();
    const QString file = name + u".ttf"_s;
    const QString path = m_fontsDir + u'/' + file;
    Source source = Source::Unavailable;
    if (m_cached.contains(file))
        source = Source::Cache;
    else if (QFileInfo(path).isFile() && QFontDatabase::addApplicationFont(path) >= 0)
        source = Source::File;
    m_added.insert(name, source);
    return source;
}

BundledFonts &BundledFonts::bundle()
{
    static BundledFonts fonts(ResourceBundle::dir() + u"/fonts"_s, ResourceBundle::dir() + u"/fontconfig"_s);
    return fonts;
}

QStringList BundledFonts::cachedFiles(const QString &fontsDir, const QString &cacheDir)
{
    const std::unique_ptr<Descriptions> read = readCache(fontsDir, cacheDir);
    return read ? read->files : QStringList();
}
