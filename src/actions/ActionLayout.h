#pragma once

#include <QMargins>
#include <QString>
#include <optional>

class QScrollArea;
class QVBoxLayout;
class QWidget;

// The layout operations of the action forms.
namespace ActionLayout {

// A vertically scrolling form: `content` inside an ActionFlippedView document, `insets` from the
// document's edges. With `maxWidth`, a window wide enough shows the content centred at that
// width; a narrower one gives it the width less the side insets.
QScrollArea *scroll(QWidget *content, const QMargins &insets, std::optional<int> maxWidth = std::nullopt);

// A field with a small muted label (12 medium, 17 high) 7 points above it, both as wide as the
// returned stack.
QWidget *fieldLabel(const QString &text, QWidget *field);

} // namespace ActionLayout
