#pragma once

#include <QByteArray>
#include <memory>

class QSvgRenderer;

// Parses SVG from outside sources. A document is refused, before the renderer sees it, when it is
// not well-formed XML, declares a DTD or entities, or could make the renderer load anything: an
// <image>, <script> or <foreignObject> element, or a reference that does not point into the
// document itself.
namespace SafeSvg {

bool acceptable(const QByteArray &bytes);
// A renderer for an acceptable, valid document; nullptr otherwise.
std::shared_ptr<QSvgRenderer> load(const QByteArray &bytes);

} // namespace SafeSvg
