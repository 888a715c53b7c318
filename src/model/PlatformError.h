#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// An error raised by the platform (network, JSON, file system, images), shown by its own description.
class PlatformError : public std::exception
{
public:
    explicit PlatformError(QString description)
        : description(std::move(description)), m_utf8(this->description.toUtf8()) {}
    const char *what() const noexcept override { return m_utf8.constData(); }

    QString description;

private:
    QByteArray m_utf8;
};
