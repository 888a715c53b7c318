#pragma once

#include <QTextBrowser>

class QPaintEvent;

// The read-only body of a message card. Paints the plates behind numbered-list badges and the bars
// beside quoted lines under the text, only within the dirty rectangle; opens only http and https
// links (with the desktop's handler) and never loads a resource.
class ChatBodyText : public QTextBrowser
{
    Q_OBJECT

public:
    explicit ChatBodyText(QWidget *parent = nullptr);

    QVariant loadResource(int type, const QUrl &name) override;

    // Whether a link may be opened: its scheme is http or https.
    static bool isOpenable(const QUrl &url);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The palette's text (list markers) in ink for the view's appearance.
    void applyColors();
};
