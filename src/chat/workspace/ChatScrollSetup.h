#pragma once

#include <Qt>

class QScrollArea;
class QWidget;

// The scroll areas of the conversations screen: no frame, no background, transient scroll bars
// in one direction only, and a document that keeps the size it is given.
namespace ChatScrollSetup {

void configure(QScrollArea *scroll, QWidget *document, Qt::Orientation direction);

} // namespace ChatScrollSetup
