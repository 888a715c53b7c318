#pragma once

#include <QString>
#include <sys/types.h>

// The desktop's speech-dispatcher server as its client library finds it: the default Unix socket
// under the user's runtime directory, and the pid file the server writes beside it. The library
// starts a server on that socket when none answers; these let the application tell whether it was
// the one that caused the start, and end that server again when it quits.
namespace SpeechService {

// The socket the client library connects to by default; empty when SPEECHD_ADDRESS chooses
// another server (that one is never the application's to end).
QString defaultSocket();
// Whether a server accepts connections on the socket now.
bool isRunning(const QString &socket);
// The server process serving the socket, from its pid file, when that process is alive and is a
// speech-dispatcher started on this socket; 0 otherwise.
pid_t serverOf(const QString &socket);
// Ends that server: asks it to terminate, and kills it when it has not ended within `graceMs`
// (a server whose output module hangs on a missing audio device never ends by itself). Returns
// whether it has ended.
bool end(const QString &socket, int graceMs = 500);

} // namespace SpeechService
