/*
 * Gives a scroll area its fixed setup and its document; callers must size the document themselves,
 * because the area is told not to resize it.
 */
#include "chat/workspace/ChatScrollSetup.h"

#include <QScrollArea>

namespace ChatScrollSetup {

void configure(QScrollArea *scroll, QWidget *document, Qt::Orientation direction)
{
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setContentsMargins(0, 0, 0, 0);
    scroll->setWidgetResizable(false);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAttribute(Qt::WA_TranslucentBackground);
    const bool vertical = direction == Qt::Vertical;
    scroll->setHorizontalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // setWidget() makes the scroll area the owner of the document, which is then deleted along
    // with it.
    scroll->setWidget(document);
    // setWidget() turns the document's background on; the pane's own fill shows through instead.
    document->setAutoFillBackground(false);
}

} // namespace ChatScrollSetup
