/*
 * Walks an SVG document token by token and hands it to the renderer only if nothing on the way is
 * refused. load() relies on acceptable(), which checks elements, attribute values and text, using
 * the two helpers to tell references into the document from others.
 */
#include "ui/SafeSvg.h"

#include <QSvgRenderer>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace SafeSvg {

namespace {

bool internalReference(QStringView value)
{
    return value.trimmed().startsWith(u'#');
}

// url(...) references in attribute or style text must point into the document.
bool onlyInternalUrls(QStringView text)
{
    // In "url(#a) url('b.svg')" the first match at 0 passes and the search resumes at 4; the
    // second, at 8, loses its quote, starts with "b" and refuses the text.
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(u"url("_s, from, Qt::CaseInsensitive);
        if (at < 0)
            return true;
        QStringView rest = text.mid(at + 4).trimmed();
        if (rest.startsWith(u'\'') || rest.startsWith(u'"'))
            rest = rest.mid(1).trimmed();
        if (!rest.startsWith(u'#'))
            return false;
        from = at + 4;
    }
}

} // namespace

bool acceptable(const QByteArray &bytes)
{
    QXmlStreamReader xml(bytes);
    bool sawRoot = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
        // Predefined entities such as &amp; arrive as plain characters, so they do not end up
        // here.
        case QXmlStreamReader::EntityReference:
            return false;
        case QXmlStreamReader::StartElement: {
            const QStringView name = xml.name();
            if (!sawRoot && name != u"svg"_s)
                return false;
            sawRoot = true;
            if (name.compare(u"image"_s, Qt::CaseInsensitive) == 0 || name.compare(u"script"_s, Qt::CaseInsensitive) == 0
                || name.compare(u"foreignObject"_s, Qt::CaseInsensitive) == 0)
                return false;
            for (const QXmlStreamAttribute &attribute : xml.attributes()) {
                // name() leaves out the namespace prefix, so xlink:href is checked as well as
                // href.
                if (attribute.name() == u"href"_s && !internalReference(attribute.value()))
                    return false;
                if (!onlyInternalUrls(attribute.value()))
                    return false;
            }
            break;
        }
        case QXmlStreamReader::Characters:
            // Style sheets inside <style> elements.
            if (!onlyInternalUrls(xml.text()))
                return false;
            // A style sheet can import by a bare quoted string, which the url( search would not
            // notice.
            if (xml.text().contains(u"@import"_s, Qt::CaseInsensitive))
                return false;
            break;
        default:
            break;
        }
    }
    // A parse error also ends the loop, so it has to be told apart from a proper end here; empty
    // input fails too, having no root.
    return sawRoot && !xml.hasError();
}

std::shared_ptr<QSvgRenderer> load(const QByteArray &bytes)
{
    if (!acceptable(bytes))
        return nullptr;
    auto renderer = std::make_shared<QSvgRenderer>();
    if (!renderer->load(bytes) || !renderer->isValid())
        return nullptr;
    return renderer;
}

} // namespace SafeSvg
