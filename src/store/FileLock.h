#pragma once

#include <QString>

// Exclusive advisory lock (flock) on the file "<path>.lock", held from construction to destruction.
// The lock file is created 0600 when missing and never written or deleted. Construction blocks
// while another open file description holds the lock; failures are thrown as PlatformError.
class FileLock
{
public:
    explicit FileLock(const QString &path);
    ~FileLock();

    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    static QString lockPath(const QString &path);

private:
    int m_fd = -1;
};
