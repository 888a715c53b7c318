#pragma once

#include <QAbstractButton>
#include <memory>

class QSvgRenderer;

// The sidebar's brand mark: the "lockup" image while the sidebar is expanded, the "bird" while it
// is collapsed, and the expand glyph while a collapsed mark is hovered in the active window.
// In dark appearance the artwork is drawn in the dark value of accent, with its paper-coloured
// details in the dark paper, so it stays legible on the dark window fill.
class BrandButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit BrandButton(QWidget *parent = nullptr);
    ~BrandButton() override;

    bool collapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed) { m_collapsed = collapsed; }
    bool hovered() const { return m_hovered; }

    enum class Image { none, lockup, bird, expandGlyph };
    // What the mark shows now.
    Image image() const { return m_image; }

    // Picks the image, tooltip and accessible name for the current state.
    void updateImage();

    // The artwork's colours in dark appearance: accent and paper written as their light values
    // become their dark values.
    static QByteArray darkArtwork(QByteArray svg);
    // The light artwork of the bundle picture of that name, the one the marks draw; null when it is
    // missing or undecodable.
    static std::shared_ptr<QSvgRenderer> picture(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_collapsed = false;
    bool m_hovered = false;
    // A picture of the bundle, read once for every mark: the light artwork at once, the dark one
    // when it is first drawn.
    struct Artwork
    {
        QByteArray svg;
        std::shared_ptr<QSvgRenderer> light;
        std::shared_ptr<QSvgRenderer> dark;
        QSvgRenderer *in(bool dark);
    };
    // The artwork of that name; nullptr when it is missing or undecodable.
    static Artwork *artwork(const QString &name);

    Artwork *m_bird = nullptr;
    Artwork *m_lockup = nullptr;
    Image m_image = Image::none;
};
