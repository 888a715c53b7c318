#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The folders under src/, lowest first; a folder may include its own files and those of lower ranks.
// chat and actions share a rank, so neither may include the other.
const QList<QPair<QString, int>> layerOrder{
    {u"model"_s, 0}, {u"generation"_s, 1}, {u"store"_s, 2}, {u"ui"_s, 3}, {u"richtext"_s, 4},
    {u"chat"_s, 5},  {u"actions"_s, 5},    {u"app"_s, 6},   {u"gallery"_s, 7},
};
// Files directly in src/ (the entry point) sit above every folder.
const QString entryLayer = u"main"_s;
constexpr int entryRank = 8;

std::optional<int> rankOf(const QString &layer)
{
    if (layer == entryLayer)
        return entryRank;
    for (const auto &[name, rank] : layerOrder) {
        if (name == layer)
            return rank;
    }
    return std::nullopt;
}

// The layer of a path relative to src/: its first folder, or the entry layer for a file in src/ itself.
QString layerOf(const QString &relative)
{
    const qsizetype slash = relative.indexOf(u'/');
    return slash < 0 ? entryLayer : relative.left(slash);
}

// The layer an include names: its first folder when that is a layer, else the layer of the file it
// reaches relative to the including file; none for headers outside the tree (Qt, the C library).
std::optional<QString> includedLayer(const QDir &sources, const QString &includer, const QString &target)
{
    const qsizetype slash = target.indexOf(u'/');
    if (slash > 0 && rankOf(target.left(slash)) && target.left(slash) != entryLayer)
        return target.left(slash);
    const QString beside = QDir::cleanPath(QFileInfo(sources.filePath(includer)).absolutePath() + u'/' + target);
    const QString relative = sources.relativeFilePath(beside);
    if (relative.startsWith(u"../"_s) || !QFileInfo::exists(beside))
        return std::nullopt;
    return layerOf(relative);
}

// One line per include that points up or across the layer order, and per file in a folder the order
// does not know, as "src/<file>:<line>: …", sorted by file and line.
QStringList layerViolations(const QString &sourceRoot)
{
    static const QRegularExpression include(uR"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"_s);
    const QDir sources(sourceRoot);
    QStringList files;
    QDirIterator walk(sourceRoot, {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (walk.hasNext())
        files.append(sources.relativeFilePath(walk.next()));
    files.sort();

    QStringList violations;
    for (const QString &file : std::as_const(files)) {
        const QString where = u"src/"_s + file;
        const QString layer = layerOf(file);
        const std::optional<int> rank = rankOf(layer);
        if (!rank) {
            violations.append(where + u": "_s + layer + u" is not in the layer order"_s);
            continue;
        }
        QFile source(sources.filePath(file));
        if (!source.open(QIODevice::ReadOnly)) {
            violations.append(where + u": cannot be read"_s);
            continue;
        }
        int number = 0;
        while (!source.atEnd()) {
            ++number;
            const QString line = QString::fromUtf8(source.readLine());
            const QRegularExpressionMatch match = include.match(line);
            if (!match.hasMatch())
                continue;
            const QString target = match.captured(2);
            const std::optional<QString> other = includedLayer(sources, file, target);
            if (!other || *other == layer)
                continue;
            const std::optional<int> otherRank = rankOf(*other);
            if (otherRank && *otherRank < *rank)
                continue;
            violations.append(where + u':' + QString::number(number) + u": "_s + layer + u" may not include "_s
                              + target);
        }
    }
    return violations;
}

// A small tree that keeps the order, one file per layer including the one below.
const QList<QPair<QString, QString>> validTree{
    {u"model/Record.h"_s, u"#pragma once\n#include <QString>\n"_s},
    {u"generation/Service.h"_s, u"#include \"model/Record.h\"\n"_s},
    {u"store/Store.h"_s, u"#include \"generation/Service.h\"\n#include \"model/Record.h\"\n"_s},
    {u"ui/Kit.h"_s, u"#include \"store/Store.h\"\n"_s},
    {u"richtext/Text.h"_s, u"#include \"ui/Kit.h\"\n"_s},
    {u"chat/Card.h"_s, u"#include \"richtext/Text.h\"\n"_s},
    {u"chat/workspace/Pane.cpp"_s, u"#include \"chat/Card.h\"\n#include \"Pane.h\"\n"_s},
    {u"chat/workspace/Pane.h"_s, u"#include \"../Card.h\"\n"_s},
    {u"actions/Form.h"_s, u"#include \"richtext/Text.h\"\n#include \"ui/Kit.h\"\n"_s},
    {u"app/Window.h"_s, u"#include \"actions/Form.h\"\n#include \"chat/Card.h\"\n"_s},
    {u"gallery/Scenes.h"_s, u"#include \"app/Window.h\"\n#include \"chat/workspace/Pane.h\"\n"_s},
    {u"main.cpp"_s, u"#include \"app/Window.h\"\n#include \"gallery/Scenes.h\"\n"_s},
};

bool writeTree(const QString &root, const QList<QPair<QString, QString>> &files)
{
    for (const auto &[path, text] : files) {
        const QString full = root + u'/' + path;
        if (!QDir().mkpath(QFileInfo(full).absolutePath()))
            return false;
        QFile file(full);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
            return false;
    }
    return true;
}

} // namespace

class TestLayers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One more file added to the valid tree: the violations it brings, each naming file and line.
    void fixture_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("model includes store")
            << u"model/Bad.cpp"_s << u"#include \"model/Record.h\"\n#include \"store/Store.h\"\n"_s
            << QStringList{u"src/model/Bad.cpp:2: model may not include store/Store.h"_s};
        QTest::newRow("generation includes store")
            << u"generation/Bad.h"_s << u"#pragma once\n\n#include \"store/Store.h\"\n"_s
            << QStringList{u"src/generation/Bad.h:3: generation may not include store/Store.h"_s};
        QTest::newRow("store includes the kit")
            << u"store/Bad.cpp"_s << u"#include \"ui/Kit.h\"\n"_s
            << QStringList{u"src/store/Bad.cpp:1: store may not include ui/Kit.h"_s};
        QTest::newRow("kit includes the renderer")
            << u"ui/Bad.cpp"_s << u"#include \"richtext/Text.h\"\n"_s
            << QStringList{u"src/ui/Bad.cpp:1: ui may not include richtext/Text.h"_s};
        QTest::newRow("renderer includes chat")
            << u"richtext/Bad.cpp"_s << u"#include \"chat/Card.h\"\n"_s
            << QStringList{u"src/richtext/Bad.cpp:1: richtext may not include chat/Card.h"_s};
        QTest::newRow("chat includes actions")
            << u"chat/Bad.cpp"_s << u"#include \"actions/Form.h\"\n"_s
            << QStringList{u"src/chat/Bad.cpp:1: chat may not include actions/Form.h"_s};
        QTest::newRow("actions subfolder includes a chat subfolder")
            << u"actions/workspace/Bad.cpp"_s << u"#include \"chat/workspace/Pane.h\"\n"_s
            << QStringList{u"src/actions/workspace/Bad.cpp:1: actions may not include chat/workspace/Pane.h"_s};
        QTest::newRow("chat includes the window")
            << u"chat/Bad.cpp"_s << u"#include \"chat/Card.h\"\n  #  include \"app/Window.h\"\n"_s
            << QStringList{u"src/chat/Bad.cpp:2: chat may not include app/Window.h"_s};
        QTest::newRow("app includes the gallery")
            << u"app/Bad.cpp"_s << u"#include \"app/Window.h\"\n#include \"gallery/Scenes.h\"\n"_s
            << QStringList{u"src/app/Bad.cpp:2: app may not include gallery/Scenes.h"_s};
        QTest::newRow("gallery includes the entry point")
            << u"gallery/Bad.cpp"_s << u"#include \"../main.cpp\"\n"_s
            << QStringList{u"src/gallery/Bad.cpp:1: gallery may not include ../main.cpp"_s};
        QTest::newRow("relative path up")
            << u"ui/Bad.cpp"_s << u"#include \"../app/Window.h\"\n"_s
            << QStringList{u"src/ui/Bad.cpp:1: ui may not include ../app/Window.h"_s};
        QTest::newRow("angle brackets")
            << u"store/Bad.h"_s << u"#include <QString>\n#include <chat/Card.h>\n"_s
            << QStringList{u"src/store/Bad.h:2: store may not include chat/Card.h"_s};
        QTest::newRow("every offending line")
            << u"model/Bad.h"_s
            << u"#include \"ui/Kit.h\"\n#include \"model/Record.h\"\n#include \"app/Window.h\"\n"_s
            << QStringList{u"src/model/Bad.h:1: model may not include ui/Kit.h"_s,
                           u"src/model/Bad.h:3: model may not include app/Window.h"_s};
        QTest::newRow("folder outside the order")
            << u"extra/Thing.cpp"_s << u"#include \"model/Record.h\"\n"_s
            << QStringList{u"src/extra/Thing.cpp: extra is not in the layer order"_s};

        QTest::newRow("downward includes") << u"gallery/Good.cpp"_s
                                           << u"#include \"actions/Form.h\"\n#include \"store/Store.h\"\n"
                                              u"#include \"model/Record.h\"\n#include \"ui/Kit.h\"\n"_s
                                           << QStringList{};
        QTest::newRow("same folder without its name")
            << u"chat/Good.cpp"_s << u"#include \"Card.h\"\n#include \"workspace/Pane.h\"\n"_s << QStringList{};
        QTest::newRow("commented out and system headers")
            << u"model/Good.cpp"_s << u"// #include \"app/Window.h\"\n#include <QWidget>\n#include \"md4c.h\"\n"_s
            << QStringList{};
    }

    void fixture()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.filePath(u"src"_s);
        QVERIFY(writeTree(root, validTree));
        QCOMPARE(layerViolations(root), QStringList{});
        QVERIFY(writeTree(root, {{path, text}}));
        QCOMPARE(layerViolations(root), expected);
    }

    // The sources themselves keep the order.
    void sourceTree()
    {
        const QString root = QStringLiteral(VELTO_SOURCE_DIR) + u"/src"_s;
        QVERIFY(QFileInfo::exists(root + u"/main.cpp"_s));
        const QStringList violations = layerViolations(root);
        QVERIFY2(violations.isEmpty(), qPrintable(u'\n' + violations.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestLayers)
#include "test_layers.moc"
