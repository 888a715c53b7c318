#pragma once

#include "model/MessageAttachment.h"

#include <QCoro/QCoroTask>
#include <QString>

class MainWindow;
class VeltoStore;

// The screenshot mode started by "--ui-gallery DIR".
namespace NativeGallery {

// Stages the gallery's scenes in the window and writes one PNG per scene into `directory`.
// Throws at the first failure; pictures written before it stay.
QCoro::Task<void> render(QString directory, MainWindow &controller, VeltoStore &store);

// A sample attachment made from the bundle's "brand-photo" picture, rendered at the picture's own
// size: the standard one, or the reversed one for dark backgrounds ("#513BCC" becomes "#E2F49C",
// then "#F8F6EF" becomes "#513BCC"). Throws GalleryError, or PlatformError when the file cannot be read.
MessageAttachment brandAttachment(bool dark);

// The SVG text of the brand picture with its colours swapped for dark backgrounds.
QByteArray reversedBrandPicture(const QByteArray &svg);

} // namespace NativeGallery
