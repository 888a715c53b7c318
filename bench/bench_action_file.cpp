// Import and export of an action file at the 2,000,000-byte limit, each measured against the same
// work done with QFile and QJsonDocument alone (read, parse and take out the values; serialise and
// save atomically).
#include "model/ActionFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "BenchReport.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int rounds = 15;

// An action whose file is exactly `size` bytes: the system prompt fills what the rest leaves.
ActionDefinition largeAction(qint64 size)
{
    ActionDefinition action;
    action.name = u"长提示词"_s;
    action.summary = u"测量导入与导出。"_s;
    action.systemPrompt = QString();
    const qint64 rest = ActionFile::encode(action).size();
    // One three-byte character per step, then ASCII for the remainder.
    const qint64 room = size - rest;
    action.systemPrompt = QString(qsizetype(room / 3), u'述') + QString(qsizetype(room % 3), u'x');
    return action;
}

double elapsedMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The best of `rounds` runs of each, interleaved so that both see the same machine load.
std::pair<double, double> best(const std::function<void()> &measured, const std::function<void()> &floor)
{
    double a = 1e300;
    double b = 1e300;
    for (int i = 0; i < rounds; ++i) {
        a = std::min(a, elapsedMs(measured));
        b = std::min(b, elapsedMs(floor));
    }
    return {a, b};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"large.json"_s);
    const ActionDefinition action = largeAction(ActionFile::maximumSize);
    ActionFile::write(file, action);
    if (QFile(file).size() != ActionFile::maximumSize) {
        std::fprintf(stderr, "fixture is %lld bytes\n", static_cast<long long>(QFile(file).size()));
        return 1;
    }

    const auto [importMs, parseMs] = best(
        [&] { (void)ActionFile::importAction(file); },
        [&] {
            QFile in(file);
            (void)in.open(QIODevice::ReadOnly);
            const QJsonObject root = QJsonDocument::fromJson(in.readAll()).object();
            // Every value taken out as a Qt value, as any decoder must.
            const QJsonObject inner = root.value("action"_L1).toObject();
            for (auto it = inner.begin(); it != inner.end(); ++it)
                (void)it.value().toVariant();
            (void)root.value("format"_L1).toString();
        });
    std::printf("import 2,000,000 bytes: %.2f ms, read, parse and take the values alone %.2f ms\n", importMs,
                parseMs);
    BenchReport::target("action_file_import_ratio", importMs / parseMs, 1.5);

    const QString out = dir.filePath(u"out.json"_s);
    const auto [exportMs, saveMs] = best([&] { ActionFile::write(out, action); },
                                         [&] {
                                             QSaveFile save(out);
                                             (void)save.open(QIODevice::WriteOnly);
                                             save.write(QJsonDocument(action.toJson()).toJson());
                                             (void)save.commit();
                                         });
    std::printf("export 2,000,000 bytes: %.2f ms, serialise and save alone %.2f ms\n", exportMs, saveMs);
    BenchReport::target("action_file_export_ratio", exportMs / saveMs, 1.3);
    return 0;
}
