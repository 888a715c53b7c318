/*
 * Checks that the glyph names used in the program lead to images and that the resource bundle is
 * looked up in the right order. For the names, the program's own sources are read as text, string
 * literals are pulled out by pattern, and each collected name is asked for as an icon. A name
 * without an image thus fails here instead of leaving a blank icon at run time. For the bundle,
 * small directory trees are built in a temporary folder and given to the lookup.
 */
#include "model/ActionDefinition.h"
#include "ui/ResourceBundle.h"
#include "ui/VeltoUI.h"

#include <QApplication>
#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The string literals of every call of a glyph-taking function in the sources, and every
// "lucide:" literal anywhere.
struct SourceNames
{
    // A name used in several files keeps the last one scanned, since insert replaces the value. A
    // failure message therefore points to one user of the name, not to all.
    QMap<QString, QString> glyphs;  // name -> where
    QMap<QString, QString> lucide;  // stem -> where
};

QStringList literalsIn(QStringView text)
{
    // An escape counts as one unit, so an escaped quote does not end the literal, and a literal
    // cannot span lines. The captured text keeps its backslashes as written.
    static const QRegularExpression literal(u"\"((?:[^\"\\\\\\n]|\\\\.)*)\""_s);
    QStringList found;
    for (auto it = literal.globalMatch(text); it.hasNext();)
        found << it.next().captured(1);
    return found;
}

// The argument text of the call whose "(" is at `open`, up to the matching ")".
QStringView callArguments(QStringView text, qsizetype open)
{
    // The scan starts on the opening parenthesis, so depth becomes 1 at once and the call ends
    // when it returns to 0. For icon(name(a), "x") it runs 1, 2, 1, 0. Parentheses inside strings
    // are not counted.
    int depth = 0;
    bool inString = false;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inString) {
            if (c == u'\\')
                ++i;
            else if (c == u'"')
                inString = false;
        } else if (c == u'"') {
            inString = true;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')' && --depth == 0) {
            // Both parentheses are left out. In icon("x") open is 4 and i is 8, so three
            // characters from index 5 remain: the quoted x.
            return text.mid(open + 1, i - open - 1);
        }
    }
    // Without a matching parenthesis, everything after the opening one counts as arguments.
    return text.mid(open + 1);
}

SourceNames scanSources()
{
    // Matches by name alone, so declarations and unrelated functions with these names are scanned
    // too; symbolLike then filters their literals.
    static const QRegularExpression call(u"\\b(icon|vector|stemVector|button|glyph|setSymbol)\\s*\\("_s);
    // Lower-case words and digits joined by single dots or hyphens pass, such as "a.b-c". Texts
    // with spaces, capitals or a colon do not.
    static const QRegularExpression symbolLike(u"^[a-z0-9]+(?:[.-][a-z0-9]+)*$"_s);
    static const QRegularExpression lucideName(u"^lucide:([a-z0-9-]+)$"_s);
    SourceNames names;
    QDirIterator files(QStringLiteral(VELTO_SOURCE_DIR) + u"/src"_s, {u"*.cpp"_s, u"*.h"_s}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        const QString where = QDir(QStringLiteral(VELTO_SOURCE_DIR)).relativeFilePath(path);
        for (auto it = call.globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            // The match ends just after the parenthesis, so its end minus one is the index
            // callArguments expects.
            for (const QString &literal : literalsIn(callArguments(text, match.capturedEnd() - 1)))
                if (symbolLike.match(literal).hasMatch())
                    names.glyphs.insert(literal, where);
        }
        // This pass covers the whole file, because a prefixed name may sit in a table or an
        // assignment outside the calls above. Lower-casing first also accepts names written with
        // capitals.
        for (const QString &literal : literalsIn(text))
            if (const auto m = lucideName.match(literal.toLower()); m.hasMatch())
                names.lucide.insert(m.captured(1), where);
    }
    return names;
}

} // namespace

class TestKitResources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyAliasHasItsGlyph();
    void everyGlyphNameInTheCodeResolves();
    void bundleCandidates();
    void bundleLookupOrder_data();
    void bundleLookupOrder();
};

void TestKitResources::everyAliasHasItsGlyph()
{
    const auto &table = VeltoUI::glyphs();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        // The target image is checked directly first, then the alias through the normal icon
        // lookup, so a failure tells a missing image from a broken lookup.
        QVERIFY2(VeltoUI::glyphImage(it.value()), qPrintable(it.key() + u" -> "_s + it.value()));
        QVERIFY2(!VeltoUI::icon(it.key(), 14, VeltoUI::ink()).isNull(), qPrintable(it.key()));
    }
}

void TestKitResources::everyGlyphNameInTheCodeResolves()
{
    // If the scan found nothing, for instance because the source directory was wrong, the loops
    // below would pass without checking a name.
    const SourceNames names = scanSources();
    // The scan must see the kit's own users; the built-in actions name Lucide glyphs.
    QVERIFY(!names.lucide.isEmpty());
    for (auto it = names.glyphs.cbegin(); it != names.glyphs.cend(); ++it)
        QVERIFY2(!VeltoUI::icon(it.key(), 14, VeltoUI::ink()).isNull(),
                 qPrintable(u"glyph \"%1\" used in %2 has no image"_s.arg(it.key(), it.value())));
    for (auto it = names.lucide.cbegin(); it != names.lucide.cend(); ++it) {
        QVERIFY2(!VeltoUI::stemVector(it.key(), 14, VeltoUI::ink()).isNull(),
                 qPrintable(u"lucide:%1 named in %2 is not in the bundle"_s.arg(it.key(), it.value())));
        // The placeholder of an action with that icon is a glyph too.
        ActionDefinition definition;
        definition.iconName = u"lucide:"_s + it.key();
        QVERIFY2(!VeltoUI::icon(definition.symbolName(), 14, VeltoUI::ink()).isNull(),
                 qPrintable(definition.symbolName()));
    }
    for (const ActionDefinition &definition : ActionDefinition::previewCatalog()) {
        QVERIFY(!VeltoUI::icon(definition.symbolName(), 14, VeltoUI::ink()).isNull());
        // Drops the seven characters of "lucide:", so "lucide:trash-2" becomes "trash-2", the stem
        // that stemVector takes.
        QVERIFY(!VeltoUI::stemVector(definition.iconName.mid(7), 14, VeltoUI::ink()).isNull());
    }
}

void TestKitResources::bundleCandidates()
{
    const QStringList candidates = ResourceBundle::candidates();
    const QString exeDir = QCoreApplication::applicationDirPath();
    QCOMPARE(candidates.size(), 3);
    QCOMPARE(candidates.at(0), exeDir + u"/../share/velto"_s);
    // Canonical paths resolve links and "..", so two spellings of the same directory compare
    // equal. The candidate is the parent folder, while the build constant names the bundle itself.
    QCOMPARE(QFileInfo(candidates.at(1) + u"/Velto_Velto.bundle"_s).canonicalFilePath(),
             QFileInfo(QString::fromUtf8(VELTO_BUILD_BUNDLE_DIR)).canonicalFilePath());
    QCOMPARE(candidates.at(2), exeDir);
    QVERIFY(QFileInfo(ResourceBundle::dir()).isDir());
    QVERIFY(!ResourceBundle::file(u"lucide-trash-2"_s, u"svg"_s).isEmpty());
    // An unknown name gives an empty result, not a path to a file that does not exist.
    QVERIFY(ResourceBundle::file(u"lucide-no-such-glyph"_s, u"svg"_s).isEmpty());
}

void TestKitResources::bundleLookupOrder_data()
{
    QTest::addColumn<QStringList>("layout"); // per candidate: "dir", "file" or "none"
    QTest::addColumn<int>("winner");         // -1: none
    QTest::newRow("first of three") << QStringList{u"dir"_s, u"dir"_s, u"dir"_s} << 0;
    QTest::newRow("second") << QStringList{u"none"_s, u"dir"_s, u"dir"_s} << 1;
    QTest::newRow("last") << QStringList{u"none"_s, u"none"_s, u"dir"_s} << 2;
    // The plain file at index 0 has the right name but must be passed over, so the directory at
    // index 2 wins.
    QTest::newRow("a file is not a bundle") << QStringList{u"file"_s, u"none"_s, u"dir"_s} << 2;
    QTest::newRow("none") << QStringList{u"none"_s, u"file"_s, u"none"_s} << -1;
}

void TestKitResources::bundleLookupOrder()
{
    QFETCH(QStringList, layout);
    QFETCH(int, winner);
    QTemporaryDir root;
    QStringList candidates;
    for (int i = 0; i < layout.size(); ++i) {
        // Each candidate folder is named after its index, which ties the winner column to a path.
        // The folder exists even for "none"; just the bundle inside it is missing.
        const QString candidate = root.filePath(QString::number(i));
        QVERIFY(QDir().mkpath(candidate));
        const QString bundle = candidate + u"/Velto_Velto.bundle"_s;
        if (layout.at(i) == u"dir"_s)
            QVERIFY(QDir().mkpath(bundle));
        else if (layout.at(i) == u"file"_s)
            QVERIFY(QFile(bundle).open(QIODevice::WriteOnly));
        candidates << candidate;
    }
    const QString found = ResourceBundle::find(candidates);
    if (winner < 0)
        QVERIFY(found.isEmpty());
    else
        QCOMPARE(found, QFileInfo(candidates.at(winner) + u"/Velto_Velto.bundle"_s).absoluteFilePath());
}

QTEST_MAIN(TestKitResources)
#include "test_kit_resources.moc"
