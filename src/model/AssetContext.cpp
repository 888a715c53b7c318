/*
 * Joins directory and UUID, adding a slash only where none ends the directory.
 */
#include "model/AssetContext.h"

#include "model/UuidText.h"

QString AssetContext::filePath(const QUuid &id) const
{
    QString path = directory;
    if (!path.endsWith(u'/'))
        path += u'/';
    return path + UuidText::format(id);
}
