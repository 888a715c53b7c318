#include "ui/ActionIconView.h"

#include "model/ActionDefinition.h"
#include "model/AtomicFile.h"
#include "model/PlatformError.h"
#include "model/TextRules.h"
#include "ui/GlyphIconEngine.h"
#include "ui/IconFetch.h"
#include "ui/SafeSvg.h"

#include <QCache>
#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QSvgRenderer>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

const QString invalidNameTip = u"请输入 图标集:图标名，例如 lucide:languages"_s;
const QString unavailableTip = u"图标暂不可用，已显示默认图标"_s;
const QString defaultIconName = u"lucide:wand-sparkles"_s;
const QString defaultSymbol = u"wand.and.stars"_s;
const QString defaultService = u"https://api.iconify.design"_s;
constexpr int transferTimeoutMs = 60000;

struct CachedIcon
{
    std::shared_ptr<QSvgRenderer> image;
};

// The fetched icons of this process, by lower-cased name. Entries may be evicted.
QCache<QString, CachedIcon> &images()
{
    static QCache<QString, CachedIcon> cache;
    return cache;
}

std::shared_ptr<QSvgRenderer> cachedImage(const QString &name)
{
    const CachedIcon *entry = images().object(name);
    return entry ? entry->image : nullptr;
}

// Waits, or ends early once the token is cancelled.
QCoro::Task<void> pause(int ms, CancelToken token)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    const int wake = token.onCancel([t = QPointer<QTimer>(&timer)] {
        if (QTimer *live = t.data())
            live->start(0);
    });
    co_await timer;
    token.removeOnCancel(wake);
}

// Accepted answers: status 200, under 512,000 bytes, and a first 256 bytes that decode as UTF-8
// and contain "<svg".
bool acceptedAnswer(int status, const QByteArray &body)
{
    if (status != 200 || body.size() > ActionIconView::maxBodyBytes)
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString prefix = decoder.decode(QByteArrayView(body).first(qMin<qsizetype>(256, body.size())));
    return !decoder.hasError() && prefix.contains(u"<svg"_s);
}

} // namespace

ActionIconView::ActionIconView(const ActionDefinition &definition, qreal size, const VeltoUI::Color &color,
                               QWidget *parent)
    : GlyphView(size, parent), m_tint(color)
{
    set(definition);
}

ActionIconView::~ActionIconView()
{
    cancelRequest();
    if (QWidget *host = m_toolTipHost.data())
        host->removeEventFilter(this);
}

bool ActionIconView::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        watchForToolTips();
    return GlyphView::event(event);
}

void ActionIconView::watchForToolTips()
{
    QWidget *host = parentWidget();
    while (host && !host->isWindow() && host->testAttribute(Qt::WA_TransparentForMouseEvents))
        host = host->parentWidget();
    if (host == m_toolTipHost)
        return;
    if (QWidget *old = m_toolTipHost.data())
        old->removeEventFilter(this);
    m_toolTipHost = host;
    if (host)
        host->installEventFilter(this);
}

bool ActionIconView::eventFilter(QObject *watched, QEvent *event)
{
    // Hit testing passes over a view that takes no mouse events: its tooltip is shown from here.
    if (event->type() == QEvent::ToolTip && watched == m_toolTipHost && testAttribute(Qt::WA_TransparentForMouseEvents)
        && isVisible() && !toolTip().isEmpty()) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (rect().contains(mapFromGlobal(help->globalPos()))) {
            QToolTip::showText(help->globalPos(), toolTip(), this, rect());
            event->accept();
            return true;
        }
    }
    return GlyphView::eventFilter(watched, event);
}

void ActionIconView::cancelRequest()
{
    if (m_request) {
        m_request->cancel();
        m_request.reset();
    }
}

void ActionIconView::set(const ActionDefinition &definition)
{
    cancelRequest();
    const QString name = definition.iconName.isEmpty() ? defaultIconName : definition.iconName.toLower();

    // There are no system symbols here: a symbol without a glyph row shows the default action glyph.
    QIcon placeholder = VeltoUI::icon(definition.symbolName(), pointSize(), m_tint);
    if (placeholder.isNull())
        placeholder = VeltoUI::icon(defaultSymbol, pointSize(), m_tint);
    setIcon(placeholder);
    setToolTip(QString());

    if (name.startsWith(u"lucide:"_s)) {
        // The stem names a Lucide file directly; the alias table is for symbol names.
        const QString stem = name.mid(7);
        if (VeltoUI::validStem(stem)) {
            const QIcon bundled = VeltoUI::stemVector(stem, pointSize(), m_tint);
            if (!bundled.isNull()) {
                setIcon(bundled);
                return;
            }
        }
    }
    if (name.startsWith(u"sf:"_s))
        return;
    if (!validName(name)) {
        setToolTip(invalidNameTip);
        return;
    }
    if (const auto image = cachedImage(name)) {
        showFetched(image);
        return;
    }
    CancelToken token;
    m_request = token;
    lookup(QPointer<ActionIconView>(this), name, token);
}

void ActionIconView::showFetched(const std::shared_ptr<QSvgRenderer> &image)
{
    const int side = qMax(1, qRound(pointSize()));
    setIcon(QIcon(new GlyphIconEngine(image, QSize(side, side), m_tint)));
}

void ActionIconView::fail(const CancelToken &token)
{
    if (!token.isCancelled())
        setToolTip(unavailableTip);
}

QCoro::Task<void> ActionIconView::lookup(QPointer<ActionIconView> view, QString name, CancelToken token)
{
    // Ends the view's request once this lookup is over, unless a newer one replaced it.
    auto finish = [&] {
        if (ActionIconView *live = view.data(); live && !token.isCancelled())
            live->m_request = std::nullopt;
    };
    // Decodes the icon's SVG through the safe reader: shown and kept in memory, or a failure.
    auto decode = [&](const QByteArray &bytes) {
        if (const auto image = SafeSvg::load(bytes)) {
            images().insert(name, new CachedIcon{image});
            if (view)
                view->showFetched(image);
        } else if (view) {
            view->fail(token);
        }
        finish();
    };

    co_await pause(lookupDelayMs, token);
    if (token.isCancelled())
        co_return;

    const QString path = cacheFile(name);
    QFile cached(path);
    if (cached.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = cached.readAll();
        cached.close();
        if (token.isCancelled())
            co_return;
        decode(bytes);
        co_return;
    }

    const QUrl url(serviceBase() + u'/' + QString(name).replace(u':', u'/') + u".svg"_s, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        finish();
        co_return;
    }
    IconFetch *fetch = IconFetch::join(network(), url, maxBodyBytes, transferTimeoutMs);
    const std::shared_ptr<const IconFetch::Result> answer = fetch->result();
    const int leave = token.onCancel([f = QPointer<IconFetch>(fetch)] {
        if (IconFetch *live = f.data())
            live->leave();
    });
    if (!answer->finished)
        co_await qCoro(fetch, &IconFetch::done);
    token.removeOnCancel(leave);
    fetch->release();
    if (token.isCancelled())
        co_return;

    // Another lookup that shared the transfer has already shown and cached it.
    if (const auto shown = cachedImage(name)) {
        if (view)
            view->showFetched(shown);
        finish();
        co_return;
    }
    const QByteArray &body = answer->body;
    if (!answer->transferred || !acceptedAnswer(answer->status, body)) {
        if (view)
            view->fail(token);
        finish();
        co_return;
    }

    // An accepted answer is cached as it came, before it is decoded: one that does not decode is
    // then read from the file next time (through the safe reader) and not asked for again.
    // Written like the store's files, so a full disk leaves no empty or partial icon behind; the
    // cache is best effort: a failed write only means fetching again next time.
    QDir().mkpath(QFileInfo(path).path());
    try {
        AtomicFile::write(path, {body}, 0600);
    } catch (const PlatformError &) {
    }
    if (token.isCancelled())
        co_return;
    decode(body);
}

GlyphView *ActionIconView::glyph(const QString &name, qreal size, const VeltoUI::Color &color, QWidget *parent)
{
    auto *view = new GlyphView(size, parent);
    QIcon image = VeltoUI::vector(name, size, color);
    if (image.isNull())
        image = VeltoUI::icon(name, size, color);
    view->setIcon(image);
    const int side = qCeil(size);
    view->setFixedSize(side, side);
    return view;
}

bool ActionIconView::validName(const QString &text)
{
    // "set:name", each part runs of a-z and 0-9 joined by single hyphens.
    const qsizetype colon = text.indexOf(u':');
    return colon >= 0 && TextRules::characterCount(text) <= 120 && TextRules::isLowerKebab(QStringView(text).left(colon))
           && TextRules::isLowerKebab(QStringView(text).mid(colon + 1));
}

QString ActionIconView::serviceBase()
{
    QString base = qEnvironmentVariable("VELTO_ICON_SERVICE_URL");
    if (base.isEmpty())
        base = defaultService;
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

QString ActionIconView::cacheFile(const QString &name)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u"/Velto/Icons/"_s
           + QString(name).replace(u':', u'_') + u".svg"_s;
}

QNetworkAccessManager *ActionIconView::network()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        // Released while the application object is still whole. Deleted only as its child, the
        // manager would stop its network thread after the application had gone, and that
        // thread could still deliver an event through it.
        qAddPostRoutine([] { delete manager.data(); });
    }
    return manager;
}
