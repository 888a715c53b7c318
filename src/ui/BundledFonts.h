#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <thread>

// The font files of a fonts directory (the resource bundle's "fonts"), made available to QFont
// through fontconfig. The build describes them in a fontconfig cache (the bundle's "fontconfig"
// directory): while that cache is valid for the fonts directory as it is, their descriptions are
// taken from it instead of being read from the large font files; otherwise each file is read the
// first time it is asked for, by QFontDatabase::addApplicationFont. Used from the GUI thread only.
class BundledFonts
{
public:
    enum class Source { Unavailable, Cache, File };

    BundledFonts(const QString &fontsDir, const QString &cacheDir);
    ~BundledFonts();
    BundledFonts(const BundledFonts &) = delete;
    BundledFonts &operator=(const BundledFonts &) = delete;

    // Starts fontconfig's set-up and the reading of the cache on a worker thread, which touches
    // fontconfig only (never Qt's font database); the first add() waits for it. May be called
    // before the QApplication exists. Without it, the first add() does that work itself.
    void startReading();

    // Makes "<name>.ttf" of the fonts directory available to QFont the first time it is asked for;
    // how it was made available, or Unavailable when it cannot be. The cached descriptions are given
    // to fontconfig on the first call, which has to come before Qt lists the fonts (its first text
    // layout); when Qt listed them before, the files are read instead.
    Source add(const QString &name);

    // The resource bundle's fonts. preload(), first thing in main(), starts their reading while the
    // QApplication is made.
    static BundledFonts &bundle();
    static void preload();

    // The names of the font files that a cache file in `cacheDir` describes, when one is valid for
    // `fontsDir` as it is now; none when no cache file is for that directory, the directory changed
    // after it was written, or a font file it lists is missing or newer than it.
    static QStringList cachedFiles(const QString &fontsDir, const QString &cacheDir);

private:
    struct Descriptions;

    static std::unique_ptr<Descriptions> readCache(const QString &fontsDir, const QString &cacheDir);
    void installCached();

    QString m_fontsDir;
    QString m_cacheDir;
    std::thread m_reader;
    std::unique_ptr<Descriptions> m_read;
    bool m_installed = false;
    QSet<QString> m_cached; // file names whose descriptions fontconfig and Qt have from the cache
    QHash<QString, Source> m_added;
};
