#pragma once

#include <QString>

// The bundled fonts are memory-mapped by FreeType, and every glyph read also maps the pages around
// it (the kernel's fault-around), so the few hundred glyphs of one screen keep megabytes of the
// font files resident although their rasterised images are cached. release() drops this process's
// resident pages of those mappings; a later read maps them again from the page cache. The files
// stay mapped and unchanged.
namespace FontPages {

// Drops the pages of every read-only mapping of a font file in the bundle.
void release();
// The kilobytes of the bundle's font files resident in this process.
qint64 residentKilobytes();

} // namespace FontPages
