#pragma once

// Qt's own texts (file dialogs, text-field menus, network and JSON error descriptions) in
// Simplified Chinese, whatever the process locale: the interface is Chinese throughout.
namespace QtTranslations {

// Installs Qt's Simplified-Chinese catalogue from Qt's translations directory on the application.
// Needs the application object; later calls do nothing more. False when the catalogue is missing
// on this machine (Qt's texts then stay English).
bool install();

} // namespace QtTranslations
