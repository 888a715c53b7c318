#include "ui/BundledFonts.h"
#include "ui/ResourceBundle.h"
#include "ui/VeltoUI.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QProcess>
#include <QRawFont>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QStringList bundledFiles{u"IBMPlexMono-Regular.ttf"_s, u"InstrumentSans.ttf"_s, u"NotoSansSC-Bold.ttf"_s,
                               u"NotoSansSC-Medium.ttf"_s,   u"NotoSansSC-Regular.ttf"_s, u"NotoSansSC-SemiBold.ttf"_s};

QString bundleFonts() { return ResourceBundle::dir() + u"/fonts"_s; }
QString bundleCache() { return ResourceBundle::dir() + u"/fontconfig"_s; }

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Copies of the bundle's font files in a new directory `fontsDir`.
bool copyFonts(const QString &fontsDir)
{
    if (!QDir().mkpath(fontsDir))
        return false;
    for (const QString &file : bundledFiles) {
        if (!QFile::copy(bundleFonts() + u'/' + file, fontsDir + u'/' + file))
            return false;
    }
    return true;
}

// Describes `fontsDir` in a cache written into `cacheDir`, as the build does.
QString writeCache(const QString &fontsDir, const QString &cacheDir)
{
    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(QStringLiteral(VELTO_CMAKE_COMMAND),
                {u"-DFC_CACHE="_s + QStringLiteral(VELTO_FC_CACHE), u"-DFONTS_DIR="_s + fontsDir,
                 u"-DCACHE_DIR="_s + cacheDir, u"-P"_s, QStringLiteral(VELTO_SOURCE_DIR "/cmake/FontCache.cmake")});
    if (!cmake.waitForFinished(60000) || cmake.exitStatus() != QProcess::NormalExit || cmake.exitCode() != 0)
        return u"cmake failed: "_s + QString::fromUtf8(cmake.readAll());
    const QString output = QString::fromUtf8(cmake.readAll());
    return output.contains(u"Warning"_s, Qt::CaseInsensitive) ? output : QString();
}

QStringList cacheFiles(const QString &cacheDir)
{
    return QDir(cacheDir).entryList({u"*.cache-*"_s}, QDir::Files);
}

// Changes the directory the way adding or removing a font file does.
bool touchDirectory(const QString &dir)
{
    QFile added(dir + u"/added"_s);
    if (!added.open(QIODevice::WriteOnly))
        return false;
    added.close();
    return added.remove();
}

// What a directory holds: names, sizes and modification times.
QStringList contents(const QString &dir)
{
    QStringList entries;
    for (const QFileInfo &info : QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                                         QDir::Name)) {
        entries << info.fileName() + u' ' + QString::number(info.size()) + u' '
                       + QString::number(info.lastModified().toMSecsSinceEpoch());
    }
    return entries;
}

struct FontsCopy
{
    QString fonts;
    QString cache;
    QString error;
};

// Copies of the bundle's font files in `root`, described by a cache written as the build does, then
// changed: "none"; "directory" (changed since); "file" (a font file rewritten since); "removed" (no
// cache file); "truncated" (the cache file cut short); "foreign" (the bundle's cache, for another
// directory, instead).
FontsCopy changedCopy(const QTemporaryDir &root, const QString &change)
{
    FontsCopy copy{root.filePath(u"fonts"_s), root.filePath(u"fontconfig"_s), {}};
    if (!copyFonts(copy.fonts))
        return {{}, {}, u"cannot copy the fonts"_s};
    if (change == u"foreign"_s) {
        copy.cache = bundleCache();
        return copy;
    }
    const QString written = writeCache(copy.fonts, copy.cache);
    if (!written.isEmpty() || cacheFiles(copy.cache).size() != 1)
        return {{}, {}, u"no cache written: "_s + written};
    const QString cacheFile = copy.cache + u'/' + cacheFiles(copy.cache).value(0);
    bool changed = true;
    if (change == u"directory"_s) {
        changed = touchDirectory(copy.fonts);
    } else if (change == u"file"_s) {
        QFile font(copy.fonts + u"/NotoSansSC-Bold.ttf"_s);
        changed = font.open(QIODevice::ReadWrite)
                  && font.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    } else if (change == u"removed"_s) {
        changed = QFile::remove(cacheFile);
    } else if (change == u"truncated"_s) {
        QFile file(cacheFile);
        changed = file.resize(file.size() / 2);
    }
    if (!changed)
        return {{}, {}, u"cannot make the change "_s + change};
    return copy;
}

struct HelperRun
{
    QStringList sources;
    QStringList faces;
    QImage picture;
    QString error;
};

HelperRun runHelper(const QString &fontsDir, const QString &cacheDir, const QString &picture, bool textFirst = false)
{
    HelperRun result;
    QProcess helper;
    QStringList arguments{fontsDir, cacheDir, picture};
    if (textFirst)
        arguments << u"--text-first"_s;
    helper.start(QStringLiteral(VELTO_TEST_BIN_DIR "/font_setup_helper"), arguments);
    if (!helper.waitForFinished(30000) || helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0) {
        result.error = u"helper failed: "_s + QString::fromUtf8(helper.readAllStandardError());
        return result;
    }
    for (const QString &line : QString::fromUtf8(helper.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(u' ');
        result.sources << parts.value(0) + u' ' + parts.value(1);
        result.faces << parts.value(0) + u' ' + parts.mid(2).join(u' ');
    }
    result.picture = QImage(picture).convertToFormat(QImage::Format_ARGB32);
    return result;
}

QStringList sourcesAll(const QString &source)
{
    const QStringList names{u"NotoSansSC-Regular"_s, u"NotoSansSC-Medium"_s, u"NotoSansSC-SemiBold"_s,
                            u"NotoSansSC-Bold"_s,    u"InstrumentSans"_s,    u"IBMPlexMono-Regular"_s};
    QStringList lines;
    for (const QString &name : names)
        lines << name + u' ' + source;
    return lines;
}

} // namespace

// The bundled fonts reach Qt from the fontconfig cache the build writes beside them; without a
// usable cache they are read from their files, with the same faces and the same pictures.
class TestBundledFonts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // Every picture is compared with the one painted from a valid cache.
        const FontsCopy copy = changedCopy(m_root, u"none"_s);
        QVERIFY2(copy.error.isEmpty(), qPrintable(copy.error));
        m_reference = runHelper(copy.fonts, copy.cache, m_root.filePath(u"reference.png"_s));
        QVERIFY2(m_reference.error.isEmpty(), qPrintable(m_reference.error));
        QCOMPARE(m_reference.sources, sourcesAll(u"cache"_s));
    }

    void buildCacheDescribesTheBundledFonts()
    {
        QCOMPARE(cacheFiles(bundleCache()).size(), 1);
        QCOMPARE(sorted(BundledFonts::cachedFiles(bundleFonts(), bundleCache())), bundledFiles);
    }

    // The bundle's fonts come from its cache; each face resolves to its file and paints its glyphs.
    void bundledFacesComeFromTheCache_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QFont>("font");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("sample");
        QFont instrument(u"Instrument Sans"_s);
        instrument.setWeight(QFont::Medium);
        instrument.setPixelSize(13);
        instrument.setHintingPreference(QFont::PreferNoHinting);
        QTest::newRow("regular") << u"NotoSansSC-Regular"_s << VeltoUI::font(13) << u"Noto Sans SC"_s << u"Regular"_s
                                 << u"中"_s;
        QTest::newRow("medium") << u"NotoSansSC-Medium"_s << VeltoUI::font(13, QFont::Medium) << u"Noto Sans SC"_s
                                << u"Medium"_s << u"中"_s;
        QTest::newRow("semibold") << u"NotoSansSC-SemiBold"_s << VeltoUI::font(13, QFont::DemiBold)
                                  << u"Noto Sans SC"_s << u"SemiBold"_s << u"中"_s;
        QTest::newRow("bold") << u"NotoSansSC-Bold"_s << VeltoUI::font(13, QFont::Bold) << u"Noto Sans SC"_s
                              << u"Bold"_s << u"中"_s;
        QTest::newRow("mono") << u"IBMPlexMono-Regular"_s << VeltoUI::monoFont(13) << u"IBM Plex Mono"_s
                              << u"Regular"_s << u"A"_s;
        QTest::newRow("instrument") << u"InstrumentSans"_s << instrument << u"Instrument Sans"_s << u"Medium"_s
                                    << u"A"_s;
    }

    void bundledFacesComeFromTheCache()
    {
        QFETCH(QString, name);
        QFETCH(QFont, font);
        QFETCH(QString, family);
        QFETCH(QString, style);
        QFETCH(QString, sample);
        QCOMPARE(BundledFonts::bundle().add(name), BundledFonts::Source::Cache);
        QVERIFY(VeltoUI::registerFont(name));
        const QFontInfo info(font);
        QCOMPARE(info.family(), family);
        QCOMPARE(info.styleName(), style);

        const QRawFont resolved = QRawFont::fromFont(font);
        const QRawFont file(bundleFonts() + u'/' + name + u".ttf"_s, 13, QFont::PreferNoHinting);
        QVERIFY(resolved.isValid() && file.isValid());
        QCOMPARE(resolved.fontTable("name"), file.fontTable("name"));
        const QList<quint32> glyphs = file.glyphIndexesForString(sample);
        QCOMPARE(resolved.glyphIndexesForString(sample), glyphs);
        QVERIFY(glyphs.value(0) != 0);
        const QImage painted = resolved.alphaMapForGlyph(glyphs.value(0), QRawFont::PixelAntialiasing);
        QVERIFY(!painted.isNull());
        QCOMPARE(painted, file.alphaMapForGlyph(glyphs.value(0), QRawFont::PixelAntialiasing));
    }

    // Which cache file describes a fonts directory; a stale one is left as it is.
    void cacheValidity_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("described");
        QTest::newRow("as written") << u"none"_s << true;
        QTest::newRow("directory changed since") << u"directory"_s << false;
        QTest::newRow("a font file rewritten since") << u"file"_s << false;
        QTest::newRow("no cache file") << u"removed"_s << false;
        QTest::newRow("truncated cache file") << u"truncated"_s << false;
        QTest::newRow("another directory's cache") << u"foreign"_s << false;
    }

    void cacheValidity()
    {
        QFETCH(QString, change);
        QFETCH(bool, described);
        QTemporaryDir root;
        const FontsCopy copy = changedCopy(root, change);
        QVERIFY2(copy.error.isEmpty(), qPrintable(copy.error));
        const QStringList fontsBefore = contents(copy.fonts);
        const QStringList cacheBefore = contents(copy.cache);
        QCOMPARE(sorted(BundledFonts::cachedFiles(copy.fonts, copy.cache)), described ? bundledFiles : QStringList());
        QCOMPARE(contents(copy.fonts), fontsBefore);
        QCOMPARE(contents(copy.cache), cacheBefore);
    }

    // A start whose cache cannot be used reads the files: the same faces resolve and paint the same
    // picture as from the cache, and nothing is written beside the fonts. So does one where Qt listed
    // its fonts (laid out a text) before the cached ones were added.
    void sameFacesWithoutTheCache_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("textFirst");
        QTest::newRow("stale cache") << u"directory"_s << false;
        QTest::newRow("font file rewritten since") << u"file"_s << false;
        QTest::newRow("no cache") << u"removed"_s << false;
        QTest::newRow("truncated cache") << u"truncated"_s << false;
        QTest::newRow("another directory's cache") << u"foreign"_s << false;
        QTest::newRow("fonts listed before") << u"none"_s << true;
    }

    void sameFacesWithoutTheCache()
    {
        QFETCH(QString, change);
        QFETCH(bool, textFirst);
        QTemporaryDir root;
        const FontsCopy copy = changedCopy(root, change);
        QVERIFY2(copy.error.isEmpty(), qPrintable(copy.error));
        const QStringList fontsBefore = contents(copy.fonts);
        const QStringList cacheBefore = contents(copy.cache);
        const HelperRun run = runHelper(copy.fonts, copy.cache, root.filePath(u"picture.png"_s), textFirst);
        QVERIFY2(run.error.isEmpty(), qPrintable(run.error));
        QCOMPARE(run.sources, sourcesAll(u"file"_s));
        QCOMPARE(run.faces, m_reference.faces);
        QVERIFY(!run.picture.isNull());
        QCOMPARE(run.picture, m_reference.picture);
        QCOMPARE(contents(copy.fonts), fontsBefore);
        QCOMPARE(contents(copy.cache), cacheBefore);
    }

private:
    QTemporaryDir m_root;
    HelperRun m_reference;
};

QTEST_MAIN(TestBundledFonts)
#include "test_bundled_fonts.moc"
