#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// The font files of a fonts directory (the resource bundle's "fonts"), made available to QFont
// through fontconfig. The build describes them in a fontconfig cache (the bundle's "fontconfig"
// directory): while that cache is valid for the fonts directory as it is, their descriptions are
// taken from it instead of being computed from the large font files; otherwise each file is read
// the first time it is asked for, by QFontDatabase::addApplicationFont.
class BundledFonts
{
public:
    enum class Source { Unavailable, Cache, File };

    BundledFonts(const QString &fontsDir, const QString &cacheDir);

    // Makes "<name>.ttf" of the fonts directory available to QFont the first time it is asked for;
    // how it was made available, or Unavailable when it cannot be. The first call gives every
    // cached description to fontconfig, which has to happen before Qt lists the fonts (its first
    // text layout); when Qt listed them before, the files are read instead.
    Source add(const QString &name);

    // The resource bundle's fonts.
    static BundledFonts &bundle();

    // The names of the font files that a cache file in `cacheDir` describes, when one is valid for
    // `fontsDir` as it is now; none when no cache file is for that directory, the directory changed
    // after it was written, or a font file it lists is missing or newer than it. Only reads.
    static QStringList cachedFiles(const QString &fontsDir, const QString &cacheDir);

private:
    void addCached();

    QString m_fontsDir;
    QString m_cacheDir;
    bool m_cacheAdded = false;
    QSet<QString> m_cached; // file names that fontconfig and Qt have from the cache
    QHash<QString, Source> m_added;
};
