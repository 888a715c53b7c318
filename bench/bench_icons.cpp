// Glyph painting against drawing a prepared pixmap, and the requests of many icon views.
#include "model/ActionDefinition.h"
#include "support/LoopbackHttpServer.h"
#include "ui/ActionIconView.h"
#include "ui/VeltoUI.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The fastest of several runs, in nanoseconds.
qint64 fastest(int runs, const std::function<void()> &work)
{
    // The maximum value makes the first run always replace it. The minimum is kept because other
    // load on the machine can only add time to a run, not take it away.
    qint64 best = std::numeric_limits<qint64>::max();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        best = qMin(best, clock.nsecsElapsed());
    }
    return best;
}

// Only prints: the caller formats both figures and decides the verdict, and a target that is over
// does not change the exit code.
void target(const char *name, const QString &measured, const QString &limit, bool ok)
{
    std::printf("target %s: %s (limit %s) %s\n", name, qPrintable(measured), qPrintable(limit), ok ? "ok" : "over");
}

} // namespace

int main(int argc, char *argv[])
{
    // Never the user's own cache, and no display needed.
    QTemporaryDir home;
    // The variables are set before QApplication exists, since the platform plugin is chosen in its
    // constructor.
    qputenv("XDG_CACHE_HOME", home.filePath(u"cache"_s).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    constexpr int paints = 1000;
    constexpr int side = 16;
    const QStringList names{u"trash"_s, u"xmark"_s, u"plus"_s, u"chevron.down"_s, u"arrow.up"_s};
    std::vector<QIcon> icons;
    for (const QString &name : names)
        icons.push_back(VeltoUI::vector(name, side, VeltoUI::muted()));
    std::vector<QPixmap> prepared;
    // Rendered once here, so the pixmap loop pays for the draw alone.
    for (const QIcon &icon : icons)
        prepared.push_back(icon.pixmap(QSize(side, side)));

    QImage canvas(256, 256, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // Sixteen columns and rows of 16 px fill the 256 px canvas exactly. Paint 17 lands at (16,
    // 16), and paint 256 wraps round to (0, 0).
    auto rectOf = [&](int i) { return QRect((i % 16) * side, ((i / 16) % 16) * side, side, side); };
    auto paintGlyphs = [&] {
        for (int i = 0; i < paints; ++i)
            icons[size_t(i) % icons.size()].paint(&painter, rectOf(i));
    };
    auto drawPixmaps = [&] {
        for (int i = 0; i < paints; ++i)
            painter.drawPixmap(rectOf(i).topLeft(), prepared[size_t(i) % prepared.size()]);
    };
    paintGlyphs(); // the first paint of each glyph renders it
    drawPixmaps();
    const qint64 glyphNs = fastest(15, paintGlyphs);
    const qint64 pixmapNs = fastest(15, drawPixmaps);
    painter.end();
    std::printf("glyph paint: %.0f ns per glyph; prepared pixmap: %.0f ns per draw\n", double(glyphNs) / paints,
                double(pixmapNs) / paints);
    // Both times cover the same 1000 paints, so their quotient is also the ratio per paint.
    const double ratio = double(glyphNs) / double(pixmapNs);
    target("cached 16-px glyph paint / prepared pixmap draw", QString::number(ratio, 'f', 2), u"3.00"_s, ratio <= 3.0);

    LoopbackHttpServer server;
    const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="currentColor" d="M4 4h16v16H4z"/></svg>)";
    for (int i = 0; i < 10; ++i)
        server.route(u"/bench/icon-%1.svg"_s.arg(i), LoopbackHttpServer::Response(200).write(svg));
    QString base = server.url().toString();
    // Drops the last character whatever it is, so this relies on the server's URL ending in a
    // slash.
    base.chop(1);
    // Set before the first view is created, so that no lookup starts without it.
    qputenv("VELTO_ICON_SERVICE_URL", base.toUtf8());

    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<ActionIconView>> views;
    for (int i = 0; i < 200; ++i) {
        ActionDefinition definition;
        // Twenty views share each name: views 0, 10, 20 and so on all ask for icon-0.
        definition.iconName = u"bench:icon-%1"_s.arg(i % 10);
        views.push_back(std::make_unique<ActionIconView>(definition, side, VeltoUI::muted()));
    }
    // qWaitFor keeps the event loop running between checks, so replies can arrive; it gives up
    // with false after ten seconds.
    const bool settled = QTest::qWaitFor(
        [&] {
            for (const auto &view : views)
                if (view->hasPendingLookup())
                    return false;
            return true;
        },
        10000);
    std::printf("200 views settled: %s after %lld ms\n", settled ? "yes" : "no", clock.elapsed());
    const qsizetype requests = server.requests().size();
    // Ten is one request per distinct name. The views must also have settled, because a count
    // taken while lookups are pending could still grow.
    target("requests for 200 views over 10 remote names", QString::number(requests), u"10"_s, settled && requests <= 10);
    return 0;
}
