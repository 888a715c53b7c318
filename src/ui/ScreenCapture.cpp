/*
 * Runs a screenshot as a chain of asynchronous steps. start() goes to startPortal(), whose answer
 * arrives in portalResponse(), or to startTool(), which may run a selector before runTool() and
 * ends in toolFinished(). These paths meet in finish(), which posts the completion to the event
 * loop. Whatever a path holds is released by clearPortal() or clearTool() before finish() is
 * called. The generation number ties each delayed callback to its capture, so one left over from a
 * stopped capture does nothing.
 */
#include "ui/ScreenCapture.h"

#include <QBuffer>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString portalService = u"org.freedesktop.portal.Desktop"_s;
const QString portalPath = u"/org/freedesktop/portal/desktop"_s;
const QString screenshotInterface = u"org.freedesktop.portal.Screenshot"_s;
const QString requestInterface = u"org.freedesktop.portal.Request"_s;

// A screenshot larger than this is not read.
constexpr qint64 maximumPictureBytes = 256ll * 1024 * 1024;

// The bytes of a regular file, read without following a final symbolic link; nothing otherwise.
std::optional<QByteArray> readRegularFile(const QString &path)
{
    const QByteArray local = QFile::encodeName(path);
    // O_NOFOLLOW makes the open fail on a final symbolic link, and O_NONBLOCK keeps it from
    // hanging on a FIFO that has no writer.
    const int fd = ::open(local.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    // The check is made on the open descriptor, not the path, so it concerns the same file that is
    // read below even if the path is replaced meanwhile.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > maximumPictureBytes) {
        ::close(fd);
        return std::nullopt;
    }
    QFile file;
    // Once this succeeds, the QFile owns the descriptor and closes it on every return; until then
    // it must be closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    // Asking for one byte over the limit reveals a file that has grown past it since fstat.
    QByteArray bytes = file.read(maximumPictureBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > maximumPictureBytes)
        return std::nullopt;
    return bytes;
}

} // namespace

ScreenCapture::ScreenCapture(QObject *parent)
    : QObject(parent), m_toolDirectories{u"/usr/bin"_s, u"/bin"_s}
{
    m_wayland = qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland"_s
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

ScreenCapture::~ScreenCapture()
{
    stop();
}

void ScreenCapture::setBus(const QDBusConnection &bus) { m_bus = bus; }

void ScreenCapture::setToolDirectories(const QStringList &directories) { m_toolDirectories = directories; }

void ScreenCapture::setWayland(bool wayland) { m_wayland = wayland; }

QString ScreenCapture::noToolMessage()
{
    return u"没有可用的截图工具，请安装 gnome-screenshot、spectacle、grim 与 slurp、maim 或 scrot。"_s;
}

// The order is the order of preference. maim and scrot are X11 tools and are offered only there,
// while grim and slurp need a Wayland compositor.
QList<ScreenCapture::Tool> ScreenCapture::tools(bool wayland)
{
    const Tool gnome{u"gnome-screenshot"_s, {u"-a"_s, u"-f"_s, u"%f"_s}, {}};
    const Tool spectacle{u"spectacle"_s, {u"-r"_s, u"-b"_s, u"-n"_s, u"-o"_s, u"%f"_s}, {}};
    const Tool grim{u"grim"_s, {u"-g"_s, u"%g"_s, u"%f"_s}, u"slurp"_s};
    const Tool maim{u"maim"_s, {u"-s"_s, u"%f"_s}, {}};
    const Tool scrot{u"scrot"_s, {u"-s"_s, u"%f"_s}, {}};
    if (wayland)
        return {grim, spectacle, gnome};
    return {gnome, spectacle, maim, scrot};
}

QString ScreenCapture::toolPath(const QString &name) const
{
    for (const QString &directory : m_toolDirectories) {
        const QFileInfo info(QDir(directory).filePath(name));
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return {};
}

std::optional<ScreenCapture::Tool> ScreenCapture::availableTool() const
{
    for (const Tool &tool : tools(m_wayland)) {
        if (toolPath(tool.name).isEmpty())
            continue;
        // A tool that depends on a selector counts only if both are present: on Wayland with grim
        // but no slurp, the search moves on to spectacle.
        if (!tool.selector.isEmpty() && toolPath(tool.selector).isEmpty())
            continue;
        return tool;
    }
    return std::nullopt;
}

bool ScreenCapture::validRegion(const QString &region)
{
    // "10,20 300x200" and "-5,0 40x30" match; a negative width or a seven-digit number does not.
    // \A and \z bind the whole string, so even a trailing newline is refused and the caller has to
    // trim first.
    static const QRegularExpression pattern(u"\\A-?[0-9]{1,6},-?[0-9]{1,6} [0-9]{1,6}x[0-9]{1,6}\\z"_s);
    return pattern.match(region).hasMatch();
}

std::optional<QByteArray> ScreenCapture::toPng(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The reader keeps Qt's allocation limit, so a forged header cannot make it allocate without bound.
    QImageReader reader(&buffer);
    // The format is judged by the content, so a misleading file name has no effect.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // PNG input is returned byte for byte, but only after the decode above has shown that it is
    // readable; other formats are encoded anew.
    if (format == "png")
        return bytes;
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "PNG") || png.isEmpty())
        return std::nullopt;
    return png;
}

bool ScreenCapture::start(Completion done)
{
    if (m_running)
        return false;
    m_running = true;
    // Callbacks still queued from an earlier capture compare their stored number with this one and
    // drop out.
    ++m_generation;
    m_done = std::move(done);
    if (!m_bus)
        m_bus = QDBusConnection::sessionBus();
    if (m_bus->isConnected())
        startPortal();
    else
        QTimer::singleShot(0, this, [this, generation = m_generation] {
            if (m_running && generation == m_generation)
                startTool();
        });
    return true;
}

// The portal derives the request path from the caller's unique bus name and token, so it can be
// worked out before the call. With the name ":1.42" and the token "velto7f", the path ends in
// "request/1_42/velto7f".
QString ScreenCapture::portalRequestPath(const QString &token) const
{
    QString sender = m_bus->baseService();
    if (sender.startsWith(u':'))
        sender.remove(0, 1);
    sender.replace(u'.', u'_');
    return u"/org/freedesktop/portal/desktop/request/"_s + sender + u'/' + token;
}

void ScreenCapture::listenOn(const QString &path)
{
    // The old subscription goes first, so at most one request path is listened to and
    // m_requestPath names it, which clearPortal() needs in order to disconnect.
    if (!m_requestPath.isEmpty())
        m_bus->disconnect(portalService, m_requestPath, requestInterface, u"Response"_s, this,
                          SLOT(portalResponse(QDBusMessage)));
    m_requestPath = path;
    m_bus->connect(portalService, m_requestPath, requestInterface, u"Response"_s, this,
                   SLOT(portalResponse(QDBusMessage)));
}

void ScreenCapture::startPortal()
{
    const QString token = u"velto"_s + QString::number(QRandomGenerator::global()->generate64(), 16);
    // Listen before asking, so an answer that comes at once is not missed.
    listenOn(portalRequestPath(token));

    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, screenshotInterface,
                                                       u"Screenshot"_s);
    QVariantMap options;
    options.insert(u"handle_token"_s, token);
    options.insert(u"interactive"_s, true);
    options.insert(u"modal"_s, true);
    call << QString() << options;
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation = m_generation](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                if (!m_running || generation != m_generation)
                    return;
                const QDBusPendingReply<QDBusObjectPath> reply = *w;
                if (reply.isError()) {
                    // No portal (or none that takes screenshots): try a tool.
                    clearPortal();
                    startTool();
                    return;
                }
                // The replying connection's unique name is kept, because signals carry that name
                // as their sender and not the well-known one.
                m_portalOwner = reply.reply().service();
                const QString handle = reply.value().path();
                // The portal may pick a handle other than the predicted one; the subscription then
                // moves to it.
                if (handle != m_requestPath)
                    listenOn(handle);
            });
}

ScreenCapture::Result ScreenCapture::picture(const QString &path)
{
    Result result;
    if (const std::optional<QByteArray> bytes = readRegularFile(path)) {
        if (std::optional<QByteArray> png = toPng(*bytes)) {
            result.outcome = Result::Captured;
            result.png = std::move(*png);
        }
    }
    return result;
}

void ScreenCapture::portalResponse(const QDBusMessage &message)
{
    if (!m_running || m_requestPath.isEmpty() || message.path() != m_requestPath)
        return;
    // The response can overtake the method reply, in which case no owner is stored yet and the bus
    // is asked who holds the service name.
    QString owner = m_portalOwner;
    if (owner.isEmpty() && m_bus->interface())
        owner = m_bus->interface()->serviceOwner(portalService).value();
    if (owner.isEmpty() || message.service() != owner)
        return; // only the portal itself answers its requests
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2)
        return;
    const uint response = arguments.at(0).toUInt();
    QVariantMap results;
    if (arguments.at(1).canConvert<QDBusArgument>())
        results = qdbus_cast<QVariantMap>(arguments.at(1).value<QDBusArgument>());
    else
        results = arguments.at(1).toMap();

    clearPortal();
    Result result;
    // Zero means success. Any other code, or a picture that cannot be read, leaves the result at
    // its default, Cancelled, with no error text.
    if (response == 0) {
        const QUrl uri(results.value(u"uri"_s).toString());
        // The picture is the user's file (the portal chose where to keep it): read it, leave it in place.
        if (uri.isValid() && uri.isLocalFile() && uri.host().isEmpty())
            result = picture(uri.toLocalFile());
    }
    finish(std::move(result));
}

void ScreenCapture::startTool()
{
    const std::optional<Tool> tool = availableTool();
    if (!tool) {
        finish(Result{Result::Failed, {}, noToolMessage()});
        return;
    }
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString base = runtime.isEmpty() ? QDir::tempPath() : runtime;
    // QTemporaryDir makes the directory 0700, so no other user can read the picture.
    m_directory = std::make_unique<QTemporaryDir>(QDir(base).filePath(u"velto-capture-XXXXXX"_s));
    if (!m_directory->isValid()) {
        const QString reason = m_directory->errorString();
        m_directory.reset();
        finish(Result{Result::Failed, {}, reason});
        return;
    }
    m_outputFile = m_directory->filePath(u"Velto-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                         + u".png"_s);
    // The copy outlives this function, because the selector's finished handler needs the tool
    // later.
    m_tool = tool;
    if (tool->selector.isEmpty()) {
        runTool(*tool, toolPath(tool->name), QString());
        return;
    }
    // grim takes the region that slurp lets the user draw.
    auto *selector = new QProcess(this);
    m_process = selector;
    selector->setProgram(toolPath(tool->selector));
    selector->setProcessChannelMode(QProcess::SeparateChannels);
    connect(selector, &QProcess::errorOccurred, this, [this, selector](QProcess::ProcessError error) {
        // Only a failed start is handled here, since QProcess emits no finished signal for it. A
        // crash is followed by finished, and handling it in both places would end the capture
        // twice.
        if (error != QProcess::FailedToStart || m_process != selector)
            return;
        const QString reason = selector->errorString();
        clearTool();
        finish(Result{Result::Failed, {}, reason});
    });
    connect(selector, &QProcess::finished, this, [this, selector](int code, QProcess::ExitStatus status) {
        if (m_process != selector)
            return;
        // slurp ends its line with a newline, which validRegion() would reject.
        const QString region = QString::fromUtf8(selector->readAllStandardOutput()).trimmed();
        selector->deleteLater();
        m_process = nullptr;
        // A selection the user abandons exits with a nonzero code and so ends quietly as
        // Cancelled, without an error text.
        if (status != QProcess::NormalExit || code != 0 || !validRegion(region)) {
            toolFinished(false);
            return;
        }
        runTool(*m_tool, toolPath(m_tool->name), region);
    });
    selector->start();
}

void ScreenCapture::runTool(const Tool &tool, const QString &program, const QString &region)
{
    // Placeholders are replaced only where they make up a whole argument. With the region "10,20
    // 300x200", grim receives -g, that region as a single argument despite its space, and the
    // output path.
    QStringList arguments;
    for (const QString &argument : tool.arguments) {
        if (argument == u"%f"_s)
            arguments.append(m_outputFile);
        else if (argument == u"%g"_s)
            arguments.append(region);
        else
            arguments.append(argument);
    }
    auto *process = new QProcess(this);
    m_process = process;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || m_process != process)
            return;
        const QString reason = process->errorString();
        clearTool();
        finish(Result{Result::Failed, {}, reason});
    });
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        if (m_process != process)
            return;
        toolFinished(status == QProcess::NormalExit && code == 0);
    });
    process->start();
}

void ScreenCapture::toolFinished(bool success)
{
    Result result;
    // The picture must be read before clearTool(), which deletes the directory holding it.
    if (success)
        result = picture(m_outputFile);
    clearTool();
    finish(std::move(result));
}

// The capture still counts as running until the timer fires, so start() returns false in between.
// The running flag and m_done are cleared before the completion is called, which lets the
// completion start another capture.
void ScreenCapture::finish(Result result)
{
    // Delivered from the event loop, never from inside start(); a capture stopped meanwhile says nothing.
    QTimer::singleShot(0, this, [this, generation = m_generation, result = std::move(result)]() mutable {
        if (!m_running || generation != m_generation)
            return;
        m_running = false;
        Completion done = std::move(m_done);
        m_done = nullptr;
        if (done)
            done(std::move(result));
    });
}

void ScreenCapture::clearPortal()
{
    if (!m_requestPath.isEmpty() && m_bus) {
        m_bus->disconnect(portalService, m_requestPath, requestInterface, u"Response"_s, this,
                          SLOT(portalResponse(QDBusMessage)));
    }
    m_requestPath.clear();
    m_portalOwner.clear();
}

void ScreenCapture::clearTool()
{
    if (QProcess *process = m_process.data()) {
        // The pointer is dropped and the signals are disconnected before the kill, because
        // waitForFinished() can emit finished, which would otherwise run the handlers during the
        // cleanup.
        m_process = nullptr;
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            // Waiting up to a second lets the killed tool exit before its directory is removed
            // below.
            process->waitForFinished(1000);
        }
        // Deletion is deferred because this can run inside a handler of the same process's signal.
        process->deleteLater();
    }
    m_directory.reset(); // removes the directory and what the tool wrote into it
    m_outputFile.clear();
    m_tool.reset();
}

void ScreenCapture::stop()
{
    if (!m_running)
        return;
    // Close has to be sent before clearPortal(), which wipes the path and owner it is addressed
    // to.
    if (!m_requestPath.isEmpty() && m_bus && m_bus->isConnected()) {
        // Ask the portal to drop its dialog.
        m_bus->asyncCall(QDBusMessage::createMethodCall(m_portalOwner.isEmpty() ? portalService : m_portalOwner,
                                                        m_requestPath, requestInterface, u"Close"_s));
    }
    clearPortal();
    clearTool();
    m_running = false;
    m_done = nullptr;
    // Raising the number here also disarms a result that finish() has already queued.
    ++m_generation;
}
