#pragma once

#include <QByteArray>
#include <QTemporaryDir>

// Points this process's data, configuration and cache directories at a temporary directory of its
// own while the object lives, so a test that the application writes into (also one run by hand
// outside isolate.sh, for its pictures) never reaches the user's store or settings.
class PrivateDataDirectories
{
public:
    PrivateDataDirectories()
    {
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            qputenv(name, QByteArray(m_root.path().toUtf8() + '/' + name));
    }
    PrivateDataDirectories(const PrivateDataDirectories &) = delete;
    PrivateDataDirectories &operator=(const PrivateDataDirectories &) = delete;

    bool isValid() const { return m_root.isValid(); }

private:
    QTemporaryDir m_root;
};
