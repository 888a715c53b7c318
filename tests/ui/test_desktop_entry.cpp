/*
 * Installs the desktop component of the build into a temporary prefix with CMake, then checks the
 * installed files there. One test parses the desktop file whose name the application sets at
 * start-up, the other compares the installed icon with its source. Both read the tree that
 * initTestCase() fills, so neither can run without it.
 */
#include "app/ApplicationDelegate.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The keys of the [Desktop Entry] group.
QHash<QString, QString> desktopEntry(const QString &path)
{
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    // Keys count only while the last header seen was exactly [Desktop Entry], so the same key in a
    // later group, such as an action's Name, can't replace the main one.
    bool inGroup = false;
    for (const QString &raw : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inGroup = line == u"[Desktop Entry]"_s;
            continue;
        }
        // Splits at the first '=' only, so a value may hold more of them. A line without one gives
        // -1 and a line with an empty key gives 0; both are skipped.
        const qsizetype equals = line.indexOf(u'=');
        if (inGroup && equals > 0)
            keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

} // namespace

// Desktops find the application by the desktop file start-up names, and its icon in the theme.
class TestDesktopEntry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_prefix.isValid());
        QProcess install;
        install.start(QStringLiteral(VELTO_CMAKE_COMMAND),
                      {u"--install"_s, QStringLiteral(VELTO_BUILD_DIR), u"--component"_s, u"desktop"_s,
                       u"--prefix"_s, m_prefix.path()});
        QVERIFY(install.waitForFinished(60000));
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
                 install.readAllStandardError().constData());
    }

    void entryNamesTheApplication()
    {
        ApplicationDelegate::configure();
        const QString path = m_prefix.path() + u"/share/applications/"_s + QGuiApplication::desktopFileName()
                             + u".desktop"_s;
        QVERIFY2(QFile::exists(path), qPrintable(path));
        const QHash<QString, QString> keys = desktopEntry(path);
        QCOMPARE(keys.value(u"Type"_s), u"Application"_s);
        QCOMPARE(keys.value(u"Name"_s), u"Velto"_s);
        // Only the program name is compared; arguments after the first space, such as field codes,
        // are free to change.
        QCOMPARE(keys.value(u"Exec"_s).section(u' ', 0, 0), u"velto"_s);
        QCOMPARE(keys.value(u"Icon"_s), u"velto"_s);
        QCOMPARE(keys.value(u"Terminal"_s), u"false"_s);
        const QString comment = keys.value(u"Comment[zh_CN]"_s);
        QVERIFY(!comment.isEmpty());
        // One character from U+4E00 to U+9FFF is enough to show that the comment is really in
        // Chinese.
        QVERIFY(std::any_of(comment.begin(), comment.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; }));
        const QStringList categories = keys.value(u"Categories"_s).split(u';', Qt::SkipEmptyParts);
        QVERIFY(!categories.isEmpty());
        QVERIFY(keys.value(u"Categories"_s).endsWith(u';'));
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

private:
    QTemporaryDir m_prefix;
};

QTEST_MAIN(TestDesktopEntry)
#include "test_desktop_entry.moc"
