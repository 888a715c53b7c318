#pragma once

#include <QStringList>
#include <vector>

// The command line as the process received it. Qt takes its own options (-reverse, -style NAME,
// ...) out of argv while the application object is made, also where one of them stands as the
// gallery's directory; the app reads its own options from this copy instead.
namespace LaunchArguments {

// Keeps a copy of argv; call in main before the application object is made.
void record(int argc, char **argv);

// The recorded arguments, program path first; QCoreApplication::arguments() when none were recorded.
QStringList arguments();

// argv for the application object: argv without the first exact "--ui-gallery" and the directory
// after it, so that Qt never acts on the directory. Null-terminated; its size less one is argc.
std::vector<char *> forApplication(int argc, char **argv);

} // namespace LaunchArguments
