#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class MainWindow;
class VeltoStore;

// The screenshot mode started by "--ui-gallery DIR".
namespace NativeGallery {

// Stages the gallery's scenes in the window and writes one PNG per scene into `directory`.
// Throws at the first failure. The scenes are not built yet, so every run fails with that reason.
QCoro::Task<void> render(QString directory, MainWindow &controller, VeltoStore &store);

} // namespace NativeGallery
