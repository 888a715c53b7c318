#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// An error whose message is a complete Chinese sentence shown to the user unchanged.
class VeltoError : public std::exception
{
public:
    explicit VeltoError(QString message) : message(std::move(message)), m_utf8(this->message.toUtf8()) {}
    const char *what() const noexcept override { return m_utf8.constData(); }

    QString message;

private:
    QByteArray m_utf8;
};
