#pragma once

#include <QDir>
#include <QString>
#include <optional>

// Where a test writes the picture `name`: in $VELTO_SHOT_DIR (created when missing), or nowhere
// when it is not set.
inline std::optional<QString> shotPath(const QString &name)
{
    const QString dir = qEnvironmentVariable("VELTO_SHOT_DIR");
    if (dir.isEmpty())
        return std::nullopt;
    QDir().mkpath(dir);
    return dir + u'/' + name;
}
