#pragma once

#include <Qt>

class QScrollArea;
class QWidget;

// The scroll areas of the conversations screen: no frame, no background and a document that keeps
// the size it is given. A vertical one has a transient scroll bar; a horizontal one is a strip
// with none that the wheel scrolls sideways (SideScroll).
namespace ChatScrollSetup {

void configure(QScrollArea *scroll, QWidget *document, Qt::Orientation direction);

} // namespace ChatScrollSetup
