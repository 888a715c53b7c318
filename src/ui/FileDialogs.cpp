#include "ui/FileDialogs.h"

#include "ui/QtFileDialogs.h"

namespace {

FileDialogs *&installed()
{
    static FileDialogs *service = nullptr;
    return service;
}

} // namespace

FileDialogs::~FileDialogs() = default;

QString FileDialogs::withSuffix(const QString &path, const FileType &type)
{
    if (type.suffix.isEmpty() || path.isEmpty())
        return path;
    const QString ending = u'.' + type.suffix;
    if (path.endsWith(ending, Qt::CaseInsensitive) && !path.endsWith(u'/' + ending))
        return path;
    return path.endsWith(u'.') ? path + type.suffix : path + ending;
}

FileDialogs &FileDialogs::current()
{
    if (FileDialogs *service = installed())
        return *service;
    static QtFileDialogs qtDialogs;
    return qtDialogs;
}

FileDialogs::Installation::Installation(FileDialogs &service) : m_previous(installed())
{
    installed() = &service;
}

FileDialogs::Installation::~Installation()
{
    // Nested installations must end in reverse order for this to be right.
    installed() = m_previous;
}
