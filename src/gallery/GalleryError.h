#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A failure of the gallery run, shown by its message after "图库生成失败 · ".
class GalleryError : public std::exception
{
public:
    explicit GalleryError(QString message) : message(std::move(message)), m_utf8(this->message.toUtf8()) {}
    const char *what() const noexcept override { return m_utf8.constData(); }

    QString message;

private:
    QByteArray m_utf8;
};
