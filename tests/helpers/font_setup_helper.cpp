// A start of the application's font set-up on a fonts directory of the test's choice:
//   font_setup_helper <fonts dir> <fontconfig cache dir> <picture.png> [--text-first]
// Adds every bundled font file before any text is laid out, as the app's start does (after one
// text with --text-first), and prints
// one line per file: "<name> <cache|file|unavailable> <family>|<style>|<weight>" as Qt resolves a
// font of that file's face; then paints a sample in each face into the picture and exits.
#include "ui/BundledFonts.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

struct Face
{
    const char *name;
    QString family;
    QFont::Weight weight;
};

const char *sourceName(BundledFonts::Source source)
{
    switch (source) {
    case BundledFonts::Source::Cache:
        return "cache";
    case BundledFonts::Source::File:
        return "file";
    case BundledFonts::Source::Unavailable:
        break;
    }
    return "unavailable";
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4 && !(argc == 5 && qstrcmp(argv[4], "--text-first") == 0))
        return 2;
    QApplication app(argc, argv);
    if (argc == 5)
        (void)QFontMetrics(QApplication::font()).horizontalAdvance(u"Velto"_s);
    BundledFonts fonts(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));

    const QList<Face> faces{
        {"NotoSansSC-Regular", u"Noto Sans SC"_s, QFont::Normal},
        {"NotoSansSC-Medium", u"Noto Sans SC"_s, QFont::Medium},
        {"NotoSansSC-SemiBold", u"Noto Sans SC"_s, QFont::DemiBold},
        {"NotoSansSC-Bold", u"Noto Sans SC"_s, QFont::Bold},
        {"InstrumentSans", u"Instrument Sans"_s, QFont::Medium},
        {"IBMPlexMono-Regular", u"IBM Plex Mono"_s, QFont::Normal},
    };
    QImage picture(480, 36 * int(faces.size()), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setPen(Qt::black);
    int y = 0;
    for (const Face &face : faces) {
        const BundledFonts::Source source = fonts.add(QString::fromLatin1(face.name));
        QFont font(face.family);
        font.setWeight(face.weight);
        font.setPixelSize(20);
        font.setHintingPreference(QFont::PreferNoHinting);
        const QFontInfo info(font);
        std::printf("%s %s %s|%s|%d\n", face.name, sourceName(source), info.family().toUtf8().constData(),
                    info.styleName().toUtf8().constData(), info.weight());
        painter.setFont(font);
        painter.drawText(QRect(8, y, picture.width() - 16, 36), Qt::AlignVCenter, u"Velto 你好，世界 Aa 0123"_s);
        y += 36;
    }
    painter.end();
    std::fflush(stdout);
    return picture.save(QString::fromLocal8Bit(argv[3])) ? 0 : 1;
}
