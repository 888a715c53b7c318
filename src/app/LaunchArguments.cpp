#include "app/LaunchArguments.h"

#include <QCoreApplication>
#include <cstring>
#include <optional>

namespace LaunchArguments {

namespace {

std::optional<QStringList> &recorded()
{
    static std::optional<QStringList> arguments;
    return arguments;
}

} // namespace

void record(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    recorded() = arguments;
}

QStringList arguments()
{
    if (const std::optional<QStringList> &copy = recorded())
        return *copy;
    return QCoreApplication::arguments();
}

std::vector<char *> forApplication(int argc, char **argv)
{
    std::vector<char *> kept;
    bool removed = false;
    for (int i = 0; i < argc; ++i) {
        // The program path comes first and is never the option.
        if (!removed && i > 0 && i + 1 < argc && std::strcmp(argv[i], "--ui-gallery") == 0) {
            removed = true;
            ++i;
            continue;
        }
        kept.push_back(argv[i]);
    }
    kept.push_back(nullptr);
    return kept;
}

} // namespace LaunchArguments
