#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <vector>

// The artwork program: draws the windows' pictures with QPainter and writes them in the file
// kinds the windows load. Each window's pictures are drawn in a source file of their own
// (FaceArt.cpp for the main window) and listed in main.cpp; the drawing helpers they share are in
// Drawing.cpp.
//
// A window's pictures are drawn once for each pixel ratio: at 1 as designed, and at 2 with two
// by two pixels for each design pixel, written beside them as "<name>@2x.<kind>" (the names that
// Qt looks for on screens of a higher density). Drawings work in design pixels on canvases of the
// writer's ratio, so that at 2 every edge, caption and gradient is drawn at the finer grid rather
// than stretched.
namespace pallix::art {

// Writes one window's picture files for one pixel ratio into its folder and remembers what it
// wrote.
class ArtWriter {
public:
    // `ratio`: device pixels per design pixel of the pictures, 1 or 2.
    explicit ArtWriter(QString folder, int ratio = 1);

    int ratio() const { return ratio_; }

    // The pictures are named as designed ("face.jpg"); at ratio 2 the writer writes them as
    // "face@2x.jpg". A picture must be drawn at the writer's ratio (QImage::devicePixelRatio).
    //
    // A JPEG file.
    void jpeg(const QString& name, const QImage& image, int quality = 92);
    // A Windows bitmap with 24 bits per pixel.
    void bmp24(const QString& name, const QImage& image);
    // A PNG file, with its alpha channel.
    void png(const QString& name, const QImage& image);
    // A Windows icon file holding the images in this order, each with 24 bits per pixel or with
    // the 16 colours of the standard palette (bitsPerPixel 24 or 4). Pixels with alpha below
    // one half are transparent. The images' sizes are the icon's sizes in pixels.
    void icon(const QString& name, const std::vector<QImage>& images, int bitsPerPixel);

    // Files written, as "<file name>".
    const QStringList& written() const { return written_; }
    // What went wrong, one line each; empty when every file was written.
    const QStringList& errors() const { return errors_; }

private:
    bool drawnAtRatio(const QString& name, const QImage& image);
    void save(const QString& name, const QByteArray& bytes);

    QString folder_;
    int ratio_;
    QStringList written_;
    QStringList errors_;
};

// The picture as a window sees it after loading it from a JPEG file of this quality.
QImage jpegRoundTrip(const QImage& image, int quality = 92);

// A transparent canvas of `size` design pixels at `ratio` device pixels per design pixel; a
// painter on it draws in design pixels.
QImage canvas(QSize size, qreal ratio);
// The part of a picture inside a rectangle of design pixels, at the picture's ratio.
QImage cut(const QImage& picture, const QRect& design);
// The pixel ratio of what a painter draws on.
qreal ratioOf(const QPainter& painter);

// ---- drawing helpers that every window's pictures share (Drawing.cpp) ----------------------

// A font of the artwork: a Debian font family at a pixel size.
QFont artFont(const QString& family, int pixelSize, QFont::Weight weight = QFont::Bold,
              double letterSpacing = 0);

// The font families the pictures use (Debian: fonts-liberation2, fonts-dejavu-core).
inline const QString kSans = QStringLiteral("Liberation Sans");
inline const QString kDejaVu = QStringLiteral("DejaVu Sans");
inline const QString kDejaVuCondensed = QStringLiteral("DejaVu Sans Condensed");

// Colours the windows share: the gutter around the panels, the panels' metal from top to bottom,
// the recessed wells and the small titles over groups of controls.
inline const QColor kGutter{14, 16, 20};
inline const QColor kPanelTop{58, 64, 76};
inline const QColor kPanelBottom{33, 37, 45};
inline const QColor kWell{9, 11, 15};
inline const QColor kSectionTitle{150, 160, 176};

// A caption in `box`.
void text(QPainter& painter, const QRectF& box, const QString& caption, const QFont& font,
          QColor colour, Qt::Alignment alignment = Qt::AlignCenter);
// A caption over its `shadow`, which is drawn `drop` pixels lower.
void shadowedText(QPainter& painter, const QRectF& box, const QString& caption, const QFont& font,
                  QColor colour, QColor shadow, double drop,
                  Qt::Alignment alignment = Qt::AlignCenter);
// A caption with a dark drop shadow, for captions on the metal.
void embossedText(QPainter& painter, const QRectF& box, const QString& caption, const QFont& font,
                  QColor colour, Qt::Alignment alignment = Qt::AlignCenter);
// A small title over a group of controls.
void sectionTitle(QPainter& painter, const QRectF& box, const QString& caption,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// A recessed well: dark, with a shadowed upper edge and a lit lower edge.
void sunkenWell(QPainter& painter, const QRectF& box, double radius, QColor fill = kWell);
// The bevelled edge of a raised panel: lit at the top left, shaded at the bottom right.
void panelBevel(QPainter& painter, const QRectF& box, double radius);

// A glossy rounded button: drop shadow, metal bezel, the body in `colour` and a gloss over its
// upper half, inset by `glossInset` on either side.
void glossyButton(QPainter& painter, const QRectF& box, QColor colour, double radius,
                  double glossInset);

// Turns a layer into its unlit look: colours greyed and darkened, coverage kept.
void dimLayer(QImage& layer);

// Each window's pictures.
void drawFaceArt(ArtWriter& out);
void drawEditorArt(ArtWriter& out);
void drawChooserArt(ArtWriter& out);

// The program's icon for the desktop's icon theme, one PNG file per size, named by
// desktopIconFile (resources/CMakeLists.txt installs them).
inline constexpr int kDesktopIconSizes[] = {32, 48, 64, 128, 256};
inline QString desktopIconFile(int size) {
    return QStringLiteral("example.pallix.Uploader-%1.png").arg(size);
}
void drawDesktopIcons(ArtWriter& out);

}  // namespace pallix::art
