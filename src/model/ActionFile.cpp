#include "model/ActionFile.h"

#include "model/ActionFileError.h"
#include "model/AtomicFile.h"
#include "model/JsonRead.h"
#include "model/PlatformError.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QUuid>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Shared by all calls of readBounded(); empty until set, and tested before use because calling an
// empty std::function throws.
std::function<void(qint64)> readHook;

// Closes a descriptor when the read ends, however it ends.
struct Descriptor
{
    // -1 means nothing is held: a failed open() leaves that value here, and the destructor then
    // closes nothing.
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

QJsonObject ActionFile::toJson() const
{
    QJsonObject json;
    json.insert("format"_L1, format);
    json.insert("schemaVersion"_L1, schemaVersion);
    json.insert("action"_L1, action.toJson());
    return json;
}

ActionFile ActionFile::fromJson(const QJsonObject &json)
{
    const QString format = JsonRead::string(json, "format"_L1);
    const double version = JsonRead::number(json, "schemaVersion"_L1);
    // An integer that a 64-bit signed value holds exactly; 1.5 or 1e300 is not one.
    if (!(std::trunc(version) == version && std::fabs(version) < 9.2e18))
        JsonRead::fail(u"schemaVersion"_s, u"类型应为整数。"_s);
    ActionFile file(JsonRead::record<ActionDefinition>(json, "action"_L1, nullptr));
    // The constructor has filled in the current name and version; both are replaced by what the
    // file says, so that importAction() can compare them.
    file.format = format;
    // Exact after the check above: 9.2e18 lies below 2^63 (about 9.223e18), so the conversion
    // cannot overflow.
    file.schemaVersion = qint64(version);
    return file;
}

QByteArray ActionFile::encode(const ActionDefinition &action)
{
    // Indented output sorts the keys of every object and leaves "/" unescaped.
    return QJsonDocument(ActionFile(action).toJson()).toJson(QJsonDocument::Indented);
}

ActionFile ActionFile::decode(const QByteArray &bytes)
{
    return fromJson(JsonRead::rootObject(bytes));
}

QString ActionFile::proposedFileName(const QString &actionName)
{
    // replace() edits in place, hence the copy of the argument; "a/b" becomes "a-b.json".
    return QString(actionName).replace(u'/', u'-') + ".json"_L1;
}

void ActionFile::write(const QString &path, const ActionDefinition &action)
{
    // Every write and the sync are checked: a buffered writer can report a full disk as done.
    AtomicFile::write(path, {encode(action)}, 0644);
}

QByteArray ActionFile::readBounded(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so that opening a FIFO without a writer returns at once; the type check
    // below then refuses it.
    Descriptor file{::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0)
        throw PlatformError(AtomicFile::posixDescription(errno));
    struct stat status {};
    // Asks the open descriptor, not the path, so the type and size belong to the very file that is
    // read even if the path is replaced meanwhile.
    if (::fstat(file.fd, &status) != 0)
        throw PlatformError(AtomicFile::posixDescription(errno));
    if (!S_ISREG(status.st_mode))
        throw PlatformError(u"无法读取“"_s + QFileInfo(path).fileName() + u"”：它不是普通文件。"_s);
    if (status.st_size > maximumSize)
        throw ActionFileError::tooLarge();

    // The size taken above does not bound what arrives (a file may grow, /proc files report 0):
    // read until the end, but never more than one byte past the limit.
    constexpr qint64 limit = maximumSize + 1;
    constexpr qint64 chunk = 64 * 1024;
    QByteArray bytes;
    bytes.reserve(qsizetype(std::min<qint64>(qint64(status.st_size) + 1, limit)));
    qint64 filled = 0;
    for (;;) {
        // Never 0, since filled is at most maximumSize here; a read of 0 bytes therefore means the
        // end. With full reads, a file of 2,000,000 bytes takes 30 chunks (1,966,080), then 33,920
        // of the 33,921 wanted, then a one-byte request that returns 0. One byte more would make
        // filled 2,000,001 and be refused.
        const qint64 want = std::min(chunk, limit - filled);
        bytes.resize(qsizetype(filled + want));
        // data() is fetched anew on each pass because resize() may have moved the buffer.
        const ssize_t got = ::read(file.fd, bytes.data() + filled, size_t(want));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw PlatformError(AtomicFile::posixDescription(errno));
        }
        // Also called with 0 at the end of the file, and before the limit is checked.
        if (readHook)
            readHook(qint64(got));
        filled += got;
        if (got == 0)
            break;
        if (filled > maximumSize)
            throw ActionFileError::tooLarge();
    }
    // Drops the tail that the last resize() added and no read filled.
    bytes.resize(qsizetype(filled));
    return bytes;
}

ActionDefinition ActionFile::importAction(const QString &path)
{
    const ActionFile file = decode(readBounded(path));
    // Comes before validation, so a file of another version is reported as unsupported and not as
    // an invalid action.
    if (file.format != formatName || file.schemaVersion != currentSchemaVersion)
        throw ActionFileError::unsupported();
    if (const std::optional<QString> message = file.action.validationMessage())
        throw ActionFileError::invalid(*message);
    return file.action;
}

ActionDefinition ActionFile::importedCopy(const ActionDefinition &action)
{
    ActionDefinition copy = action;
    copy.id = QUuid::createUuid();
    copy.createdAt = VeltoDate::now();
    copy.isBuiltIn = false;
    return copy;
}

void ActionFile::setReadHookForTesting(std::function<void(qint64 bytes)> hook)
{
    readHook = std::move(hook);
}
