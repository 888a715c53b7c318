#include "ui/BundledFonts.h"

#include "ui/ResourceBundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>

#include <algorithm>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

// Font descriptions taken from a cache file: fontconfig patterns that live in the mapped cache,
// which stays mapped while any of them is referenced.
struct BundledFonts::Descriptions
{
    explicit Descriptions(FcFontSet *set) : fonts(set) {}
    ~Descriptions() { FcFontSetDestroy(fonts); }
    Descriptions(const Descriptions &) = delete;
    Descriptions &operator=(const Descriptions &) = delete;

    FcFontSet *fonts;
    QStringList files; // their file names, without directory
};

namespace {

bool newer(const timespec &a, const timespec &b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// The file names of the fonts of `read`, when each is a file directly in `fontsDir` (canonical)
// that has not changed since the cache was written at `written`; empty otherwise.
QStringList unchangedFiles(const FcFontSet *read, const QByteArray &fontsDir, const timespec &written)
{
    QStringList files;
    for (int i = 0; i < read->nfont; ++i) {
        FcChar8 *value = nullptr;
        if (FcPatternGetString(read->fonts[i], FC_FILE, 0, &value) != FcResultMatch)
            return {};
        const QByteArray file(reinterpret_cast<const char *>(value));
        struct stat info {};
        if (!file.startsWith(QByteArray(fontsDir + '/')) || file.indexOf('/', fontsDir.size() + 1) >= 0
            || ::stat(file.constData(), &info) != 0 || !S_ISREG(info.st_mode) || newer(info.st_mtim, written))
            return {};
        const QString name = QFile::decodeName(file.mid(fontsDir.size() + 1));
        if (!files.contains(name))
            files.append(name);
    }
    return files;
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

std::unique_ptr<BundledFonts> &instance()
{
    static std::unique_ptr<BundledFonts> fonts;
    return fonts;
}

} // namespace

// The descriptions of the fonts of `fontsDir` from the cache file in `cacheDir` that fontconfig
// finds valid for it (the directory's modification time is the one recorded), or null. Reads only;
// a cache that is not valid is never rewritten.
std::unique_ptr<BundledFonts::Descriptions> BundledFonts::readCache(const QString &fontsDir, const QString &cacheDir)
{
    FcInit();
    const QString canonical = QFileInfo(fontsDir).canonicalFilePath();
    if (canonical.isEmpty())
        return nullptr;
    const QByteArray dir = QFile::encodeName(canonical);
    const QFileInfoList candidates =
        QDir(cacheDir).entryInfoList({QString::fromLatin1("*" FC_CACHE_SUFFIX)}, QDir::Files, QDir::Name);
    for (const QFileInfo &candidate : candidates) {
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

BundledFonts::BundledFonts(const QString &fontsDir, const QString &cacheDir)
    : m_fontsDir(fontsDir), m_cacheDir(cacheDir)
{
}

BundledFonts::~BundledFonts()
{
    if (m_reader.joinable())
        m_reader.join();
}

void BundledFonts::startReading()
{
    if (m_installed || m_reader.joinable())
        return;
    m_reader = std::thread([this] { m_read = readCache(m_fontsDir, m_cacheDir); });
}

void BundledFonts::installCached()
{
    if (m_installed)
        return;
    m_installed = true;
    if (m_reader.joinable())
        m_reader.join();
    else
        m_read = readCache(m_fontsDir, m_cacheDir);
    if (!m_read)
        return;
    FcFontSet *appFonts = applicationFonts();
    if (!appFonts)
        return;
    QStringList families;
    for (int i = 0; i < m_read->fonts->nfont; ++i) {
        FcPattern *font = m_read->fonts->fonts[i];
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
        m_cached = QSet<QString>(m_read->files.cbegin(), m_read->files.cend());
    m_read.reset();
}

BundledFonts::Source BundledFonts::add(const QString &name)
{
    const auto found = m_added.constFind(name);
    if (found != m_added.constEnd())
        return *found;
    installCached();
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
    static bool checked = false;
    std::unique_ptr<BundledFonts> &fonts = instance();
    if (!checked) {
        checked = true;
        const QString fontsDir = ResourceBundle::dir() + u"/fonts"_s;
        // The one preload() found from the executable's path is the same unless the executable moved.
        if (!fonts || fonts->m_fontsDir != fontsDir)
            fonts = std::make_unique<BundledFonts>(fontsDir, ResourceBundle::dir() + u"/fontconfig"_s);
    }
    return *fonts;
}

void BundledFonts::preload()
{
    std::unique_ptr<BundledFonts> &fonts = instance();
    if (fonts)
        return;
    // No QCoreApplication yet to ask: its application directory is that of the executable's real path.
    const QString executable = QFileInfo(u"/proc/self/exe"_s).canonicalFilePath();
    if (executable.isEmpty())
        return;
    const QString bundleDir = ResourceBundle::find(ResourceBundle::candidates(QFileInfo(executable).path()));
    if (bundleDir.isEmpty())
        return;
    fonts = std::make_unique<BundledFonts>(bundleDir + u"/fonts"_s, bundleDir + u"/fontconfig"_s);
    fonts->startReading();
}

QStringList BundledFonts::cachedFiles(const QString &fontsDir, const QString &cacheDir)
{
    const std::unique_ptr<Descriptions> read = readCache(fontsDir, cacheDir);
    return read ? read->files : QStringList();
}
