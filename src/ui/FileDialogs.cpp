/*
 * Picks the file dialog service: the installed pointer when set, otherwise a Qt implementation
 * created on first use.
 */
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
