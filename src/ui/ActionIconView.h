#pragma once

#include "model/CancelToken.h"
#include "ui/GlyphView.h"
#include "ui/VeltoUI.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class ActionDefinition;
class QNetworkAccessManager;
class QSvgRenderer;

// An action's icon at a fixed size and tint: a bundled Lucide glyph or symbol at once, any other
// valid "set:name" from the icon service after a 400 ms pause, through a memory cache shared by all
// views and a file cache on disk. The symbol placeholder shows until then; a tooltip explains an
// invalid name or a failed lookup, also where the view takes no mouse events of its own (inside a
// row or tab that takes every press): the widget under the pointer then asks for the tooltip.
class ActionIconView : public GlyphView
{
    Q_OBJECT

public:
    ActionIconView(const ActionDefinition &definition, qreal size, const VeltoUI::Color &color,
                   QWidget *parent = nullptr);
    ~ActionIconView() override;

    // Shows the action's icon; replaces (and cancels) the work of the previous call.
    void set(const ActionDefinition &definition);

    qreal pointSize() const { return side(); }
    const VeltoUI::Color &tint() const { return m_tint; }
    // Whether a lookup is waiting or running.
    bool hasPendingLookup() const { return m_request.has_value(); }

    // A plain image view of the named glyph at `size`, tinted with `color` (no image when missing).
    static GlyphView *glyph(const QString &name, qreal size, const VeltoUI::Color &color, QWidget *parent = nullptr);
    // "set:name": lower-case letters and digits in hyphen-separated words on each side of one
    // colon, at most 120 characters.
    static bool validName(const QString &text);

    // The icon service address: VELTO_ICON_SERVICE_URL, else the public service.
    static QString serviceBase();
    // The file that caches a name's SVG.
    static QString cacheFile(const QString &name);
    // The shared network access of all icon lookups.
    static QNetworkAccessManager *network();

    static constexpr int lookupDelayMs = 400;
    static constexpr qsizetype maxBodyBytes = 511999;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchForToolTips();
    static QCoro::Task<void> lookup(QPointer<ActionIconView> view, QString name, CancelToken token);
    void cancelRequest();
    void showFetched(const std::shared_ptr<QSvgRenderer> &image);
    void fail(const CancelToken &token);

    VeltoUI::Color m_tint;
    std::optional<CancelToken> m_request;
    // The nearest ancestor that takes mouse events: it receives the tooltip requests over this view.
    QPointer<QWidget> m_toolTipHost;
};
