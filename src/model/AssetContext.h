#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QUuid>

// The directory that holds attachment files, handed to the JSON coders of the records (the
// store's "images" directory). Coders given none write and read attachment bytes inline.
struct AssetContext
{
    // The coding key under which the directory is passed.
    static constexpr QLatin1StringView codingKey{"Velto.assets"};

    QString directory;
    // Whether coding an attachment also writes its missing file; off, the JSON is the same and
    // the files are the caller's to write (the store's encoder checks them on every write).
    bool writeFiles = true;

    // The attachment's file: the directory joined with the upper-case UUID, no extension.
    // Built from the parsed UUID only, never from JSON text.
    QString filePath(const QUuid &id) const;
};
