#include "chat/workspace/ChatScrollSetup.h"

#include "ui/SideScroll.h"

#include <QScrollArea>

namespace ChatScrollSetup {

void configure(QScrollArea *scroll, QWidget *document, Qt::Orientation direction)
{
    scroll->setFrameShape(QFrame::NoFrame);
    // Not a Tab stop: it draws no focus ring, and the controls inside it take the focus.
    scroll->setFocusPolicy(Qt::ClickFocus);
    scroll->setContentsMargins(0, 0, 0, 0);
    scroll->setWidgetResizable(false);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAttribute(Qt::WA_TranslucentBackground);
    if (direction == Qt::Vertical) {
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
        SideScroll::install(scroll);
    }
    scroll->setWidget(document);
    // setWidget() turns the document's background on; the pane's own fill shows through instead.
    document->setAutoFillBackground(false);
}

} // namespace ChatScrollSetup
