/*
 * Fits and centres a window frame in a visible area and finds the screen to show it on. The
 * geometry and the name matching take plain values; builtInScreen() alone asks the application for
 * its screens.
 */
#include "app/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace WindowPlacement {

// Start 0, visible 1000, length 600 gives 200; length 1200 gives 0, since centring would give
// -100.
static int placeAxis(int start, int visibleLength, int length)
{
    if (length > visibleLength)
        return start;
    return start + (visibleLength - length) / 2;
}

QRect frame(QSize window, QRect visible, QSize minimum)
{
    // The maximum is applied last, so minimum wins: 1200 wanted, 1000 visible and a minimum of
    // 1100 give 1100.
    const int width = std::max(std::min(window.width(), visible.width()), minimum.width());
    const int height = std::max(std::min(window.height(), visible.height()), minimum.height());
    return {placeAxis(visible.x(), visible.width(), width), placeAxis(visible.y(), visible.height(), height), width,
            height};
}

qsizetype builtInIndex(const QStringList &screenNames)
{
    for (qsizetype i = 0; i < screenNames.size(); ++i) {
        const QString &name = screenNames.at(i);
        // Screen order decides, not prefix order, and case is ignored.
        for (const QLatin1StringView prefix : {"eDP"_L1, "LVDS"_L1, "DSI"_L1}) {
            if (name.startsWith(prefix, Qt::CaseInsensitive))
                return i;
        }
    }
    return -1;
}

QScreen *builtInScreen()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QStringList names;
    names.reserve(screens.size());
    for (const QScreen *screen : screens)
        names.append(screen->name());
    // names follows the order of screens, so the index is valid in both.
    const qsizetype index = builtInIndex(names);
    return index >= 0 ? screens.at(index) : QGuiApplication::primaryScreen();
}

} // namespace WindowPlacement
