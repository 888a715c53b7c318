#include "app/ApplicationDelegate.h"
#include "ui/BundledFonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// The keys of the [Desktop Entry] group in file order, duplicates included.
QList<std::pair<QString, QString>> desktopEntryLines(const QString &path)
{
    QList<std::pair<QString, QString>> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inGroup = false;
    for (const QString &raw : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inGroup = line == u"[Desktop Entry]"_s;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inGroup && equals > 0)
            keys.append({line.left(equals).trimmed(), line.mid(equals + 1).trimmed()});
    }
    return keys;
}

QHash<QString, QString> desktopEntry(const QString &path)
{
    QHash<QString, QString> keys;
    for (const auto &[key, value] : desktopEntryLines(path))
        keys.insert(key, value);
    return keys;
}

bool hasChinese(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

// The text of the element's children named `tag`, keyed by their xml:lang ("" for the default).
QHash<QString, QString> byLanguage(const QDomElement &parent, const QString &tag)
{
    QHash<QString, QString> texts;
    for (QDomElement e = parent.firstChildElement(tag); !e.isNull(); e = e.nextSiblingElement(tag))
        texts.insert(e.attribute(u"xml:lang"_s), e.text().simplified());
    return texts;
}

struct Run
{
    int exitCode = -1;
    QString output;
};

Run run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(120000))
        return {-1, process.errorString()};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

} // namespace

// What `cmake --install` puts in a prefix: desktops and software centres find the application by
// the desktop file start-up names, its icon in the theme and its AppStream description; the
// installed binary runs on its own resources only.
class TestDesktopEntry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_prefix.isValid());
        ApplicationDelegate::configure();
        const Run install = run(QStringLiteral(VELTO_CMAKE_COMMAND),
                                {u"--install"_s, QStringLiteral(VELTO_BUILD_DIR), u"--strip"_s, u"--prefix"_s,
                                 m_prefix.path()});
        QVERIFY2(install.exitCode == 0, qPrintable(install.output));
    }

    void entryNamesTheApplication()
    {
        const QString path = entryPath();
        QVERIFY2(QFile::exists(path), qPrintable(path));
        const QHash<QString, QString> keys = desktopEntry(path);
        QCOMPARE(keys.value(u"Type"_s), u"Application"_s);
        QCOMPARE(keys.value(u"Name"_s), u"Velto"_s);
        QCOMPARE(keys.value(u"Exec"_s).section(u' ', 0, 0), u"velto"_s);
        QCOMPARE(keys.value(u"Icon"_s), u"velto"_s);
        QCOMPARE(keys.value(u"Terminal"_s), u"false"_s);
        // X11 desktops match the window to the entry by the class name Qt gives it.
        QCOMPARE(keys.value(u"StartupWMClass"_s), QCoreApplication::applicationName().toLower());
        const QString comment = keys.value(u"Comment[zh_CN]"_s);
        QVERIFY(!comment.isEmpty());
        QVERIFY(hasChinese(comment));
        const QStringList categories = keys.value(u"Categories"_s).split(u';', Qt::SkipEmptyParts);
        QVERIFY(!categories.isEmpty());
        QVERIFY(keys.value(u"Categories"_s).endsWith(u';'));
    }

    // Defaults for the C locale, Simplified Chinese under [zh_CN]; one main category; each key once.
    void entryIsTranslatedAndListedOnce()
    {
        const QList<std::pair<QString, QString>> lines = desktopEntryLines(entryPath());
        QStringList names;
        for (const auto &line : lines)
            names.append(line.first);
        QStringList once = names;
        once.removeDuplicates();
        QCOMPARE(names, once);

        const QHash<QString, QString> keys = desktopEntry(entryPath());
        for (const QString &key : {u"Name"_s, u"GenericName"_s, u"Comment"_s}) {
            QVERIFY2(!keys.value(key).isEmpty(), qPrintable(key));
            QVERIFY2(!hasChinese(keys.value(key)), qPrintable(key + u'=' + keys.value(key)));
            QVERIFY2(keys.contains(key + u"[zh_CN]"_s), qPrintable(key));
        }
        QVERIFY(hasChinese(keys.value(u"GenericName[zh_CN]"_s)));
        QVERIFY(hasChinese(keys.value(u"Comment[zh_CN]"_s)));

        const QStringList mainCategories{u"AudioVideo"_s, u"Audio"_s,    u"Video"_s,  u"Development"_s,
                                         u"Education"_s,  u"Game"_s,     u"Graphics"_s, u"Network"_s,
                                         u"Office"_s,     u"Science"_s,  u"Settings"_s, u"System"_s,
                                         u"Utility"_s};
        QStringList main;
        for (const QString &category : keys.value(u"Categories"_s).split(u';', Qt::SkipEmptyParts))
            if (mainCategories.contains(category))
                main.append(category);
        QCOMPARE(main, QStringList{u"Utility"_s});
    }

    void metainfoDescribesTheApplication()
    {
        const QString path = metainfoPath();
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        QDomDocument document;
        QVERIFY(document.setContent(&file));
        const QDomElement component = document.documentElement();
        QCOMPARE(component.tagName(), u"component"_s);
        QCOMPARE(component.attribute(u"type"_s), u"desktop-application"_s);
        QCOMPARE(component.firstChildElement(u"id"_s).text(), QGuiApplication::desktopFileName());
        const QDomElement launchable = component.firstChildElement(u"launchable"_s);
        QCOMPARE(launchable.attribute(u"type"_s), u"desktop-id"_s);
        QCOMPARE(launchable.text(), QGuiApplication::desktopFileName() + u".desktop"_s);
        QCOMPARE(component.firstChildElement(u"metadata_license"_s).text(), u"FSFAP"_s);
        QVERIFY(!component.firstChildElement(u"content_rating"_s).isNull());

        QCOMPARE(byLanguage(component, u"name"_s).value(QString()), u"Velto"_s);
        QVERIFY(byLanguage(component, u"name"_s).contains(u"zh-CN"_s));
        const QHash<QString, QString> summary = byLanguage(component, u"summary"_s);
        QVERIFY(!summary.value(QString()).isEmpty() && !hasChinese(summary.value(QString())));
        QVERIFY(hasChinese(summary.value(u"zh-CN"_s)));
        const QHash<QString, QString> paragraphs = byLanguage(component.firstChildElement(u"description"_s), u"p"_s);
        QVERIFY(!paragraphs.value(QString()).isEmpty() && !hasChinese(paragraphs.value(QString())));
        QVERIFY(hasChinese(paragraphs.value(u"zh-CN"_s)));

        const QDomElement release = component.firstChildElement(u"releases"_s).firstChildElement(u"release"_s);
        QCOMPARE(release.attribute(u"version"_s), QCoreApplication::applicationVersion());
        QVERIFY(!release.attribute(u"date"_s).isEmpty());
    }

    // The tools desktops and software centres use accept the installed files without a remark.
    void installedFilesValidate_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("file");
        QTest::newRow("desktop entry") << u"desktop-file-validate"_s << QStringList() << entryPath();
        QTest::newRow("metainfo") << u"appstreamcli"_s << QStringList{u"validate"_s, u"--no-net"_s} << metainfoPath();
    }

    void installedFilesValidate()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        const QString program = QStandardPaths::findExecutable(tool);
        QVERIFY2(!program.isEmpty(), qPrintable(tool + u" is not installed"_s));
        QVERIFY2(QFile::exists(file), qPrintable(file));
        const Run result = run(program, arguments << file);
        QVERIFY2(result.exitCode == 0, qPrintable(result.output));
        if (tool == u"desktop-file-validate"_s)
            QCOMPARE(result.output, QString()); // not even a hint
    }

    void iconIsTheBird()
    {
        const QString icon = m_prefix.path() + u"/share/icons/hicolor/scalable/apps/velto.svg"_s;
        QFile installed(icon);
        QVERIFY2(installed.open(QIODevice::ReadOnly), qPrintable(icon));
        QFile bird(QStringLiteral(VELTO_SOURCE_DIR "/resources/brand/bird.svg"));
        QVERIFY(bird.open(QIODevice::ReadOnly));
        // Kept in a variable because readAll() moves the file to its end, and the renderer needs
        // the same bytes again.
        const QByteArray bytes = installed.readAll();
        QCOMPARE(bytes, bird.readAll());
        QVERIFY(QSvgRenderer(bytes).isValid());
    }

    // The installed fonts get a fontconfig cache of their own, not the build tree's copy.
    void installedFontsHaveTheirCache()
    {
        const QString bundle = m_prefix.path() + u"/share/velto/Velto_Velto.bundle"_s;
        QStringList described = BundledFonts::cachedFiles(bundle + u"/fonts"_s, bundle + u"/fontconfig"_s);
        described.sort();
        QCOMPARE(described, QStringList({u"IBMPlexMono-Regular.ttf"_s, u"InstrumentSans.ttf"_s, u"NotoSansSC-Bold.ttf"_s,
                                         u"NotoSansSC-Medium.ttf"_s, u"NotoSansSC-Regular.ttf"_s,
                                         u"NotoSansSC-SemiBold.ttf"_s}));
        QCOMPARE(QDir(bundle + u"/fontconfig"_s).entryList({u"*.cache-*"_s}, QDir::Files).size(), 1);
    }

    // The installed app starts on its own share/velto; without it, it stops instead of using the
    // bundle of the build tree it was built in.
    void installedAppUsesOnlyItsOwnBundle()
    {
        const QString program = m_prefix.path() + u"/bin/velto"_s;
        const QString bundle = m_prefix.path() + u"/share/velto"_s;
        QVERIFY(QFileInfo(bundle + u"/Velto_Velto.bundle"_s).isDir());
        {
            QProcess app;
            app.start(program, {});
            QVERIFY(app.waitForStarted());
            QVERIFY(!app.waitForFinished(1500));
            QCOMPARE(::kill(pid_t(app.processId()), SIGTERM), 0);
            QVERIFY(app.waitForFinished(20000));
            QCOMPARE(app.exitStatus(), QProcess::NormalExit);
            QCOMPARE(app.exitCode(), 0);
            QCOMPARE(app.readAllStandardError(), QByteArray());
        }

        QVERIFY(QDir().rename(bundle, bundle + u".away"_s));
        QProcess app;
        app.start(program, {});
        QVERIFY(app.waitForStarted());
        const bool ended = app.waitForFinished(5000);
        if (!ended) {
            app.kill();
            app.waitForFinished();
        }
        QVERIFY(QDir().rename(bundle + u".away"_s, bundle));
        QVERIFY2(ended, "the installed app ran on the build tree's bundle");
        QVERIFY(app.exitStatus() != QProcess::NormalExit || app.exitCode() != 0);
        const QString err = QString::fromUtf8(app.readAllStandardError());
        QVERIFY2(err.contains(u"unable to find bundle named Velto_Velto"_s), qPrintable(err));
    }

private:
    QString entryPath() const
    {
        return m_prefix.path() + u"/share/applications/"_s + QGuiApplication::desktopFileName() + u".desktop"_s;
    }
    QString metainfoPath() const
    {
        return m_prefix.path() + u"/share/metainfo/"_s + QGuiApplication::desktopFileName() + u".metainfo.xml"_s;
    }

    QTemporaryDir m_prefix;
};

QTEST_MAIN(TestDesktopEntry)
#include "test_desktop_entry.moc"
