// The main window's pictures: the face, its darkened overlays, the logo's blinking lamp, the
// balloon, the input test background, the window icon and the hotspot cursor.
//
// The face is drawn twice, once with its buttons lit and once unlit. Each overlay is a crop of
// the face as the window shows it (after the JPEG round trip) with the unlit drawing's change
// applied, so that outside the buttons an overlay matches the face exactly and hiding it shows
// the lit button in the same place.

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <functional>

#include <QUrl>

#include "Artwork.h"
#include "face/FaceLayout.h"
#include "launcher/WebAddress.h"

namespace pallix::art {

namespace {

using namespace pallix::layout;

// Colours of the face.
const QColor kCaption{230, 234, 240};
// Shared by the logo's ring and word mark, the header's arrows and caption and the window icon's
// ring, so changing it recolours all of them together.
const QColor kAmber{255, 184, 56};
const QColor kAmberDeep{224, 104, 18};
const QColor kLetterBlue{30, 144, 255};
const QColor kEditBlue{64, 128, 240};
const QColor kUploadGreen{28, 178, 88};
const QColor kLaunchOrange{240, 140, 20};
const QColor kExitRed{214, 38, 38};
const QColor kBallRed{225, 29, 29};
// Used only for the lit blink lamp; the ball itself is drawn in kBallRed in the face and the
// window icon.
const QColor kBlinkGreen{40, 230, 60};

// The logo: its emblem and the joystick ball that the blinking lamp lights.
const QPointF kEmblemCentre{167.5, 112};
constexpr double kEmblemRadius = 86;
// The logo and blinkLamp both draw the ball at this centre and radius, so the green lamp lands
// exactly over the red ball it replaces.
const QPointF kBallCentre{174, 110};
constexpr double kBallRadius = 14;

// A box blur of an image's pixels, three passes each way (close to a Gaussian); `radius` in the
// image's own pixels.
QImage blurred(const QImage& source, int radius) {
    // Premultiplied pixels let the blur average colour and alpha channel by channel without
    // transparent pixels bleeding their colour into the halo.
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = image.width();
    const int height = image.height();
    std::vector<int> sums(static_cast<size_t>(std::max(width, height)) * 4);
    // One pass blurs every row (horizontal) or every column in place; `copy` keeps the line's
    // original pixels so each sum reads unblurred values, not ones already written in this pass.
    auto pass = [&](bool horizontal) {
        const int lines = horizontal ? height : width;
        const int length = horizontal ? width : height;
        std::vector<QRgb> copy(static_cast<size_t>(length));
        for (int line = 0; line < lines; ++line) {
            // Maps position i along the current line to the pixel: column i of row `line` when
            // horizontal, row i of column `line` when vertical.
            auto at = [&](int i) -> QRgb& {
                return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(line))[i]
                                  : reinterpret_cast<QRgb*>(image.scanLine(i))[line];
            };
            for (int i = 0; i < length; ++i) copy[static_cast<size_t>(i)] = at(i);
            for (int i = 0; i < length; ++i) {
                int a = 0, r = 0, g = 0, b = 0, n = 0;
                // Sums the window from i - radius to i + radius, trimmed to the line's ends; with
                // radius 2 at i = 0 only pixels 0 to 2 are summed.
                for (int k = std::max(0, i - radius); k <= std::min(length - 1, i + radius); ++k) {
                    const QRgb p = copy[static_cast<size_t>(k)];
                    a += qAlpha(p);
                    r += qRed(p);
                    g += qGreen(p);
                    b += qBlue(p);
                    ++n;
                }
                // Dividing by the full window width rather than the trimmed count treats pixels
                // beyond the line's ends as fully transparent black, so the result fades towards
                // the image's borders.
                const int span = 2 * radius + 1;
                at(i) = qRgba(r / span, g / span, b / span, a / span);
                (void)n;
            }
        }
    };
    // Three box passes in each direction give a smoother, closer-to-Gaussian falloff than one
    // pass; horizontal and vertical alternate so both axes are spread evenly.
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
    return image;
}

// A soft glow of the given colour, `radius` design pixels wide, around whatever `shape` paints
// inside `area`.
void glow(QPainter& painter, const QRect& area, QColor colour, int radius,
          const std::function<void(QPainter&)>& shape) {
    const qreal ratio = ratioOf(painter);
    // The mask gets a margin of 2 * radius on every side so the halo has room to spread; for a 100
    // x 20 area with radius 4 the mask is 116 x 36 design pixels.
    QImage mask = canvas(area.size() + QSize(4 * radius, 4 * radius), ratio);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        // Shifts the shape's own coordinates so that area.topLeft() lands at the margin's inner
        // corner, (2 * radius, 2 * radius), in the mask.
        p.translate(-area.topLeft() + QPoint(2 * radius, 2 * radius));
        shape(p);
    }
    // The blur radius is converted from design pixels to the image's own pixels: radius 4 at ratio
    // 2 blurs over 8 pixels, keeping the glow the same visible size.
    QImage halo = blurred(mask, qRound(radius * ratio));
    // The ratio is set on the blurred copy so drawImage places and sizes the halo in design units.
    halo.setDevicePixelRatio(ratio);
    {
        QPainter p(&halo);
        // SourceIn keeps the blurred alpha and replaces the colour, so the halo's strength is the
        // mask's coverage times the colour's own alpha.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(halo.rect(), colour);
    }
    // Subtracting the margin puts the halo back where the shape was drawn on the target painter.
    painter.drawImage(area.topLeft() - QPoint(2 * radius, 2 * radius), halo);
}

// Brushed metal of `size` design pixels at `ratio`: a vertical shade with fine horizontal streaks,
// one streak to a row of the picture's own pixels.
QImage brushedMetal(QSize size, QColor top, QColor bottom, quint32 seed, qreal ratio) {
    QImage image = canvas(size, ratio);
    const int width = image.width();
    const int height = image.height();
    // A fixed seed makes the streaks identical every time the art is drawn, and different seeds
    // make neighbouring panels look different.
    QRandomGenerator random(seed);
    std::vector<double> row(static_cast<size_t>(width));
    // A streak keeps its length in design pixels.
    const double keep = std::pow(0.82, 1 / ratio);
    for (int y = 0; y < height; ++y) {
        // t runs from 0 on the top row to 1 on the bottom row for the vertical shade; a one-row
        // image uses 0 to avoid dividing by zero.
        const double t = height > 1 ? double(y) / (height - 1) : 0;
        // Each row gets its own brightness offset in [-3, 3) plus fresh per-pixel noise in [-7,
        // 7), so rows differ like brushing marks.
        const double lineShade = random.bounded(6.0) - 3.0;
        for (double& v : row) v = random.bounded(14.0) - 7.0;
        // Streaks: smooth the noise along the row.
        double running = 0;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // An exponential moving average turns the white noise into long horizontal streaks; a
            // larger `keep` makes the streaks longer.
            running = running * keep + row[static_cast<size_t>(x)] * (1 - keep);
            const double shade = lineShade + running;
            auto channel = [&](int a, int b) {
                // Interpolates top to bottom, adds the streak shade, rounds by adding 0.5 and
                // clamps into 0..255 so noise cannot wrap a channel.
                return std::clamp(static_cast<int>(a + (b - a) * t + shade + 0.5), 0, 255);
            };
            line[x] = qRgb(channel(top.red(), bottom.red()), channel(top.green(), bottom.green()),
                           channel(top.blue(), bottom.blue()));
        }
    }
    return image;
}

// A raised panel of brushed metal with a bevelled edge.
void raisedPanel(QPainter& painter, const QRectF& box, double radius, quint32 seed) {
    QPainterPath outline;
    outline.addRoundedRect(box, radius, radius);
    // Drop shadow.
    for (int i = 3; i >= 1; --i) {
        QPainterPath shadow;
        shadow.addRoundedRect(box.translated(0, i), radius, radius);
        painter.fillPath(shadow, QColor(0, 0, 0, 40));
    }
    const QImage metal =
        brushedMetal(box.size().toSize(), kPanelTop, kPanelBottom, seed, ratioOf(painter));
    // save/restore confines the rounded clip to the metal, so the bevel and anything drawn later
    // on this painter are not clipped.
    painter.save();
    painter.setClipPath(outline);
    painter.drawImage(box.topLeft(), metal);
    painter.restore();
    panelBevel(painter, box, radius);
}

// The socket that a 12 x 12 lamp sits in: a dark ring with a metal rim.
void lampSocket(QPainter& painter, const QRect& lamp) {
    const QPointF centre = QRectF(lamp).center();
    // The rim runs dark at the top to light at the bottom, which reads as a hole sunk into the
    // panel rather than a raised ring.
    QLinearGradient rim(centre - QPointF(0, 9), centre + QPointF(0, 9));
    rim.setColorAt(0, QColor(20, 22, 26));
    rim.setColorAt(1, QColor(150, 158, 170));
    painter.setPen(Qt::NoPen);
    painter.setBrush(rim);
    // Three concentric discs of radius 9, 7.5 and 6: the metal rim, a dark gap, and a dark-green
    // unlit lamp face that fills the 12 x 12 lamp's area.
    painter.drawEllipse(centre, 9, 9);
    painter.setBrush(QColor(6, 8, 10));
    painter.drawEllipse(centre, 7.5, 7.5);
    painter.setBrush(QColor(0, 70, 0));
    painter.drawEllipse(centre, 6, 6);
}

// A switch: a recessed strip with its lamp socket; its caption is drawn apart, as it may dim.
void switchStrip(QPainter& painter, const QRectF& box, const QRect& lamp) {
    // A corner radius of half the strip's height gives fully rounded ends.
    sunkenWell(painter, box, box.height() / 2, QColor(16, 19, 24));
    lampSocket(painter, lamp);
}

// Shared by the key set captions and switchCaption so every switch caption uses the same condensed
// lettering.
QFont switchFont() {
    return artFont(kDejaVuCondensed, 10, QFont::Bold, 0.4);
}

// Draws one element of the face on its own layer, lit or unlit, confined to `area`.
void element(QPainter& face, bool lit, const QRect& area,
             const std::function<void(QPainter&, bool)>& draw) {
    // The layer covers the whole client area so the element draws in face coordinates; the clip to
    // `area` keeps it inside its own overlay rectangle.
    QImage layer = canvas(kClient, ratioOf(face));
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setClipRect(area);
        // The same drawing is used for both states; `draw` decides from `lit` whether to add glows
        // or brighter colours.
        draw(painter, lit);
    }
    // The inner painter has been destroyed by this point, so dimLayer works on a finished image;
    // only this element's layer is dimmed, not the face beneath it.
    if (!lit) dimLayer(layer);
    face.drawImage(0, 0, layer);
}

// ---- the logo ---------------------------------------------------------------------------

void arcadeButton(QPainter& painter, QPointF centre, double radius, QColor colour) {
    // Layers from back to front: a dark shadow one and a half pixels low, a metal bezel 2 pixels
    // wider than the dome, the coloured dome, and a gloss ellipse over its upper part.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 120));
    painter.drawEllipse(centre + QPointF(0, 1.5), radius + 2, radius + 2);
    QLinearGradient bezel(centre - QPointF(0, radius + 2), centre + QPointF(0, radius + 2));
    bezel.setColorAt(0, QColor(190, 198, 210));
    bezel.setColorAt(1, QColor(40, 44, 52));
    painter.setBrush(bezel);
    painter.drawEllipse(centre, radius + 2, radius + 2);
    // The dome's light centre sits up and to the left of the centre, so all buttons appear lit
    // from the same direction.
    QRadialGradient dome(centre - QPointF(radius * 0.3, radius * 0.4), radius * 1.5);
    dome.setColorAt(0, colour.lighter(170));
    dome.setColorAt(0.45, colour);
    dome.setColorAt(1, colour.darker(260));
    painter.setBrush(dome);
    painter.drawEllipse(centre, radius, radius);
    QLinearGradient gloss(centre - QPointF(0, radius), centre);
    gloss.setColorAt(0, QColor(255, 255, 255, 170));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    painter.setBrush(gloss);
    painter.drawEllipse(
        QRectF(centre.x() - radius * 0.62, centre.y() - radius * 0.9, radius * 1.24, radius * 0.8));
}

void joystickBall(QPainter& painter, QPointF centre, double radius, QColor colour) {
    // The gradient's focus is offset up-left like arcadeButton's dome, and darker(300) makes the
    // lower-right edge deep enough to read as a sphere.
    QRadialGradient ball(centre - QPointF(radius * 0.35, radius * 0.4), radius * 1.3);
    ball.setColorAt(0, colour.lighter(175));
    ball.setColorAt(0.5, colour);
    ball.setColorAt(1, colour.darker(300));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ball);
    painter.drawEllipse(centre, radius, radius);
    // A small white highlight, fading out within half the radius, sits at the same offset as the
    // gradient's bright spot.
    QRadialGradient shine(centre - QPointF(radius * 0.35, radius * 0.45), radius * 0.5);
    shine.setColorAt(0, QColor(255, 255, 255, 220));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    painter.setBrush(shine);
    painter.drawEllipse(centre - QPointF(radius * 0.35, radius * 0.45), radius * 0.5, radius * 0.4);
}

QPainterPath wordmarkPath() {
    QPainterPath path;
    const QFont font = artFont(kDejaVu, 46, QFont::Black, 2);
    // addText places the text's baseline at y = 0, so the path is measured before it is moved.
    path.addText(0, 0, font, QStringLiteral("PALLIX"));
    const QRectF bounds = path.boundingRect();
    // Centres the word mark horizontally on the emblem at x 167.5 and lifts it so its lowest point
    // sits on y 248, whatever the font's metrics.
    path.translate(kEmblemCentre.x() - bounds.center().x(), 248 - bounds.bottom());
    return path;
}

void logo(QPainter& painter, bool lit) {
    const QPointF e = kEmblemCentre;
    const double r = kEmblemRadius;
    if (lit) {
        // The lit state adds a soft amber glow around the emblem's ring; the unlit drawing has
        // none, and that difference is part of what the overlay hides.
        glow(painter, QRectF(e.x() - r, e.y() - r, 2 * r, 2 * r).toRect(), QColor(255, 150, 40, 90),
             4, [&](QPainter& p) {
                 p.setPen(QPen(Qt::white, 6));
                 p.drawEllipse(e, r - 2, r - 2);
             });
    }
    // The ring.
    QLinearGradient ring(e - QPointF(0, r), e + QPointF(0, r));
    ring.setColorAt(0, QColor(255, 214, 110));
    ring.setColorAt(0.5, kAmber);
    ring.setColorAt(1, kAmberDeep.darker(130));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ring);
    painter.drawEllipse(e, r, r);
    painter.setBrush(QColor(30, 16, 6));
    // A dark disc 7 pixels inside the ring forms the ring's inner edge; the blue disc at r - 8.5
    // leaves a thin dark line between them.
    painter.drawEllipse(e, r - 7, r - 7);
    // The disc: a night-blue control panel.
    QRadialGradient disc(e - QPointF(0, 24), r);
    disc.setColorAt(0, QColor(46, 74, 128));
    disc.setColorAt(0.6, QColor(17, 28, 56));
    disc.setColorAt(1, QColor(6, 10, 22));
    painter.setBrush(disc);
    painter.drawEllipse(e, r - 8.5, r - 8.5);
    // Faint concentric scale and the joystick's eight-way gate.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(120, 170, 255, 40), 1));
    painter.drawEllipse(e, r - 18, r - 18);
    painter.drawEllipse(e, r - 40, r - 40);
    const QPointF gateCentre(174, 164);
    QPolygonF gate;
    // Eight corners at 22.5° + 45° steps give an octagon with flat sides facing the axes; the 30
    // by 11 radii flatten it into a gate seen at an angle.
    for (int i = 0; i < 8; ++i) {
        const double angle = (22.5 + 45 * i) * M_PI / 180;
        gate << gateCentre + QPointF(std::cos(angle) * 30, std::sin(angle) * 11);
    }
    painter.setPen(QPen(QColor(120, 170, 255, 70), 1));
    painter.drawPolygon(gate);
    // Buttons on either side of the stick.
    arcadeButton(painter, {122, 138}, 8.5, kLetterBlue);
    arcadeButton(painter, {136, 163}, 8.5, kAmber);
    arcadeButton(painter, {208, 138}, 8.5, kUploadGreen);
    arcadeButton(painter, {228, 118}, 8.5, kLetterBlue);
    arcadeButton(painter, {214, 164}, 8.5, kAmber);
    // The stick: dust washer, shaft, ball.
    painter.setPen(Qt::NoPen);
    // The washer's shadow is a flatter ellipse 2 pixels below it, so the stick appears to stand on
    // the disc.
    painter.setBrush(QColor(0, 0, 0, 140));
    painter.drawEllipse(gateCentre + QPointF(0, 2), 22, 7);
    QLinearGradient washer(gateCentre - QPointF(0, 7), gateCentre + QPointF(0, 7));
    washer.setColorAt(0, QColor(90, 96, 108));
    washer.setColorAt(1, QColor(14, 16, 20));
    painter.setBrush(washer);
    painter.drawEllipse(gateCentre, 20, 6);
    // A horizontal gradient across the shaft's 8-pixel width, bright just left of centre, makes
    // the shaft look round.
    QLinearGradient shaft(QPointF(170, 0), QPointF(178, 0));
    shaft.setColorAt(0, QColor(110, 118, 130));
    shaft.setColorAt(0.35, QColor(236, 240, 246));
    shaft.setColorAt(1, QColor(70, 76, 88));
    painter.setBrush(shaft);
    painter.drawRoundedRect(
        QRectF(170.5, kBallCentre.y() + 8, 7, gateCentre.y() - kBallCentre.y() - 8), 2, 2);
    painter.setBrush(QColor(0, 0, 0, 90));
    painter.drawEllipse(kBallCentre + QPointF(1, 3), kBallRadius, kBallRadius * 0.9);
    joystickBall(painter, kBallCentre, kBallRadius, kBallRed);

    // The word mark.
    const QPainterPath mark = wordmarkPath();
    // The word mark's glow is drawn before the letters so the letters sit on top of it.
    if (lit) {
        glow(painter, mark.boundingRect().toAlignedRect(), QColor(255, 140, 30, 150), 5,
             [&](QPainter& p) { p.fillPath(mark, Qt::white); });
    }
    // A dark copy 2.5 pixels lower is filled first as a drop shadow, then the gradient-filled
    // letters with a dark outline go over it.
    painter.fillPath(mark.translated(0, 2.5), QColor(0, 0, 0, 170));
    QLinearGradient fill(0, mark.boundingRect().top(), 0, mark.boundingRect().bottom());
    fill.setColorAt(0, QColor(255, 236, 160));
    fill.setColorAt(0.45, kAmber);
    fill.setColorAt(1, kAmberDeep);
    painter.setPen(QPen(QColor(60, 26, 4), 1.5));
    painter.setBrush(fill);
    painter.drawPath(mark);
    // Two 16-pixel text lines from y 252, spanning the logo's overlay width, sit just below the
    // word mark's bottom at 248.
    const QRectF lines(kLixDark.left(), 252, kLixDark.width(), 16);
    embossedText(painter, lines, QStringLiteral("KEYBOARD ENCODER"),
                 artFont(kSans, 11, QFont::Bold, 3), QColor(196, 208, 226));
    embossedText(painter, lines.translated(0, 16), QStringLiteral("UPLOADER 3.0"),
                 artFont(kSans, 12, QFont::Bold, 2.5), kAmber);
}

// ---- the right-hand panel's buttons -------------------------------------------------------

QPointF letterCentre(int i) {
    // Each letter button is centred in its own overlay rectangle, so the overlay and the button
    // always line up.
    return QRectF(kLetterPlaces[static_cast<size_t>(i)].overlay).center();
}

void letterButton(QPainter& painter, int i, bool lit) {
    const QPointF c = letterCentre(i);
    constexpr double dome = 17;
    // Stops below 0.7 take the colour at 0.7, so the halo is solid out to about 16 pixels, hidden
    // under the 19-pixel bezel, and fades out between 16 and 23; only that outer ring shows.
    if (lit) {
        QRadialGradient halo(c, 23);
        halo.setColorAt(0.7, QColor(60, 170, 255, 110));
        halo.setColorAt(1, QColor(60, 170, 255, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(halo);
        painter.drawEllipse(c, 23, 23);
    }
    arcadeButton(painter, c, dome, kLetterBlue);
    // Button i shows the i-th capital letter: 0 gives A, 2 gives C.
    const QString letter(QChar(u'A' + i));
    // The text box is the dome's square moved down 1 pixel, which centres the letter slightly
    // lower on the dome.
    const QRectF box(c.x() - dome, c.y() - dome + 1, 2 * dome, 2 * dome);
    shadowedText(painter, box, letter, artFont(kSans, 20, QFont::Black), Qt::white,
                 QColor(0, 20, 60, 200), 1.2);
}

void header(QPainter& painter, bool lit) {
    // Inset 2.5 pixels from the selector's rectangle, the same inset as the sunken well drawn
    // under it in renderFace.
    const QRectF plate = QRectF(kProfSelDark).adjusted(2.5, 2.5, -2.5, -2.5);
    const QFont font = artFont(kSans, 15, QFont::Bold, 2.5);
    const QString caption = QStringLiteral("SELECT A CODESET");
    if (lit) {
        // The glow is taken from a white copy of the caption, so it follows the letter shapes.
        glow(painter, plate.toRect(), QColor(255, 160, 40, 200), 3,
             [&](QPainter& p) { text(p, plate, caption, font, Qt::white); });
    }
    text(painter, plate, caption, font, lit ? QColor(255, 206, 110) : kAmber);
    // Arrows that point down at the letters.
    for (double x : {plate.left() + 14, plate.right() - 14}) {
        QPolygonF arrow;
        arrow << QPointF(x - 6, plate.center().y() - 3) << QPointF(x + 6, plate.center().y() - 3)
              << QPointF(x, plate.center().y() + 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kAmber);
        painter.drawPolygon(arrow);
    }
}

enum class Icon { Pencil, Upload, Play };

void buttonIcon(QPainter& painter, Icon icon, QPointF c, QColor colour) {
    // The icon is drawn about the origin after translating to c; save/restore keeps the
    // translation and any rotation from leaking to the caller.
    painter.save();
    painter.translate(c);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    switch (icon) {
        case Icon::Pencil: {
            // The pencil is drawn lying flat along x and then turned 45° so its tip points up and
            // to the right; the body, point and end cap share its 4.4-pixel height.
            painter.rotate(-45);
            painter.drawRect(QRectF(-6, -2.2, 10, 4.4));
            QPolygonF tip;
            tip << QPointF(4.5, -2.2) << QPointF(8.5, 0) << QPointF(4.5, 2.2);
            painter.drawPolygon(tip);
            painter.drawRect(QRectF(-8.5, -2.2, 1.6, 4.4));
            break;
        }
        case Icon::Upload: {
            QPolygonF arrow;
            // The arrow's head spans x -6 to 6 and its stem -2.2 to 2.2; the bar under it at y 6
            // is the surface being uploaded from.
            arrow << QPointF(0, -8) << QPointF(6, -1.5) << QPointF(2.2, -1.5) << QPointF(2.2, 4)
                  << QPointF(-2.2, 4) << QPointF(-2.2, -1.5) << QPointF(-6, -1.5);
            painter.drawPolygon(arrow);
            painter.drawRect(QRectF(-7, 6, 14, 2.2));
            break;
        }
        case Icon::Play: {
            QPolygonF play;
            play << QPointF(-4.5, -7) << QPointF(7, 0) << QPointF(-4.5, 7);
            painter.drawPolygon(play);
            break;
        }
    }
    painter.restore();
}

// A pill-shaped push button with an icon and a caption.
void wideButton(QPainter& painter, const QRectF& box, QColor colour, const QString& caption,
                Icon icon, bool lit) {
    // Half the height as corner radius gives the pill shape, and the glow mask uses the same
    // rounding.
    const double radius = box.height() / 2;
    if (lit) {
        glow(painter, box.toRect(), QColor(colour.red(), colour.green(), colour.blue(), 120), 2,
             [&](QPainter& p) {
                 p.setPen(Qt::NoPen);
                 p.setBrush(Qt::white);
                 p.drawRoundedRect(box, radius, radius);
             });
    }
    glossyButton(painter, box, colour, radius, 5);
    const QPointF iconCentre(box.left() + 19, box.center().y());
    // The icon is drawn twice, first dark and 1 pixel lower as its shadow, then white in place.
    buttonIcon(painter, icon, iconCentre + QPointF(0, 1), QColor(0, 0, 0, 110));
    buttonIcon(painter, icon, iconCentre, Qt::white);
    // The caption box starts 30 pixels in so it clears the icon centred 19 pixels from the left.
    const QRectF captionBox = box.adjusted(30, 0, -8, 0);
    const QFont font = artFont(kSans, 15, QFont::Bold, 1.5);
    shadowedText(painter, captionBox, caption, font, Qt::white, QColor(0, 0, 0, 120), 1);
}

void exitButton(QPainter& painter, bool lit) {
    // Fixed coordinates in the face; kExitDark, the overlay drawn by element for this button, is
    // expected to enclose them.
    const QRectF box(509.5, 395.5, 111, 38);
    if (lit) {
        glow(painter, box.toRect(), QColor(255, 60, 40, 130), 2, [&](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawRoundedRect(box, 9, 9);
        });
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 140));
    // The shadow is the bezel's shape moved 2 pixels down, drawn first so only its lower edge
    // shows.
    painter.drawRoundedRect(box.translated(0, 2).adjusted(-2, -2, 2, 2), 11, 11);
    QLinearGradient bezel(box.topLeft(), box.bottomLeft());
    bezel.setColorAt(0, QColor(200, 208, 220));
    bezel.setColorAt(1, QColor(36, 40, 48));
    painter.setBrush(bezel);
    painter.drawRoundedRect(box.adjusted(-2, -2, 2, 2), 11, 11);
    QLinearGradient body(box.topLeft(), box.bottomLeft());
    body.setColorAt(0, kExitRed.lighter(150));
    body.setColorAt(0.5, kExitRed);
    body.setColorAt(1, kExitRed.darker(230));
    painter.setBrush(body);
    painter.drawRoundedRect(box, 9, 9);
    // The gloss gradient covers the top half of the button, fading from strong to nearly clear,
    // and is painted on a 16-pixel band inset 6 pixels from the sides.
    QLinearGradient gloss(box.topLeft(), QPointF(box.left(), box.center().y()));
    gloss.setColorAt(0, QColor(255, 255, 255, 150));
    gloss.setColorAt(1, QColor(255, 255, 255, 15));
    painter.setBrush(gloss);
    painter.drawRoundedRect(QRectF(box.left() + 6, box.top() + 2, box.width() - 12, 16), 6, 6);
    // Power symbol.
    const QPointF c(box.left() + 24, box.center().y() + 1);
    // Two passes with the same strokes: a dark one 1.2 pixels lower as shadow, then a white one in
    // place.
    for (const auto& [offset, colour] : {std::pair{QPointF(0, 1.2), QColor(0, 0, 0, 110)},
                                         std::pair{QPointF(), QColor(Qt::white)}}) {
        painter.setPen(QPen(colour, 2.6, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // drawArc angles are in sixteenths of a degree: a start of 125 * 16 and a span of -250 *
        // 16 sweep clockwise and leave a 110° gap in the ring.
        painter.drawArc(QRectF(c.x() - 8, c.y() - 8, 16, 16).translated(offset), 125 * 16,
                        -250 * 16);
        painter.drawLine(c + offset + QPointF(0, -10), c + offset + QPointF(0, -2));
    }
    const QRectF captionBox = box.adjusted(38, 0, -6, 0);
    const QFont font = artFont(kSans, 21, QFont::Black, 3);
    shadowedText(painter, captionBox, QStringLiteral("EXIT"), font, Qt::white, QColor(0, 0, 0, 130),
                 1.2);
}

// The caption of a switch on its strip.
void switchCaption(QPainter& painter, const QRectF& strip, const QString& caption) {
    // The caption starts 8 pixels inside the strip; the key set captions in renderFace use 22
    // instead.
    embossedText(painter, strip.adjusted(8, 0, 0, 0), caption, switchFont(), kCaption,
                 Qt::AlignLeft | Qt::AlignVCenter);
}

// ---- the face ------------------------------------------------------------------------------

const QRectF kStealthStrip(330.5, 368.5, 133, 19);
const QRectF kVeepromStrip(331.5, 390.5, 133, 19);
const QRectF kDefSetStrip(331.5, 414.5, 133, 19);
const QRectF kPxStrip(488.5, 321.5, 106, 21);
const QRectF kCustStrip(488.5, 345.5, 106, 21);
const QRectF kEditFace(373.5, 221.5, 121, 24);
const QRectF kUploadFace(372.5, 252.5, 121, 24);
const QRectF kLaunchFace(372.5, 284.5, 121, 24);

// The lit and unlit faces differ only inside the element() calls; every other stroke is identical
// in both, which darkenedCopy relies on to leave those pixels untouched.
QImage renderFace(bool lit, int ratio) {
    QImage face = canvas(kClient, ratio);
    // The gutter colour shows in the 8-pixel margins and the gap between the two panels.
    face.fill(kGutter);
    QPainter painter(&face);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // The two panels get different seeds (7 and 11), so their brushing differs.
    raisedPanel(painter, QRectF(8, 8, 306, 434), 10, 7);
    raisedPanel(painter, QRectF(322, 8, 310, 434), 10, 11);

    // Left: the logo, the credit and web line, the status area.
    element(painter, lit, kLixDark.adjusted(1, 1, -1, -1), logo);
    embossedText(painter, QRectF(20, 292, 280, 18),
                 QStringLiteral("A Pallix Arcade Controls product"),
                 artFont(kSans, 11, QFont::Normal, 0.5), kSectionTitle);
    {
        const QRectF web = QRectF(kWebButton).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(QColor(255, 184, 56, 90), 1));
        painter.setBrush(QColor(0, 0, 0, 60));
        painter.drawRoundedRect(web, web.height() / 2, web.height() / 2);
        // A globe.
        const QPointF g(web.left() + 14, web.center().y());
        painter.setPen(QPen(kAmber, 1.3));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(g, 6.5, 6.5);
        painter.drawEllipse(g, 2.8, 6.5);
        painter.drawLine(g - QPointF(6.5, 0), g + QPointF(6.5, 0));
        // Only the host part of the web address is printed, so the line reads as a site name
        // without scheme or path.
        embossedText(painter, web.adjusted(22, 0, -6, 0), QUrl(kWebAddress).host(),
                     artFont(kSans, 13, QFont::Bold, 0.3), kAmber);
    }
    sectionTitle(painter, QRectF(30, 354, 120, 14), QStringLiteral("STATUS"));
    sunkenWell(painter, QRectF(26, 370, 270, 34), 5);
    sectionTitle(painter, QRectF(30, 405, 120, 12), QStringLiteral("PROGRESS"));
    sunkenWell(painter, QRectF(28, 418, 266, 17), 4);

    // Right: the selector.
    sunkenWell(painter, QRectF(kProfSelDark).adjusted(2.5, 2.5, -2.5, -2.5), 6, QColor(12, 10, 8));
    element(painter, lit, kProfSelDark.adjusted(3, 3, -3, -3), header);
    // One element per letter, each clipped to its own overlay so one button's glow cannot spill
    // into its neighbour's overlay.
    for (int i = 0; i < kLetters; ++i) {
        element(painter, lit, kLetterPlaces[static_cast<size_t>(i)].overlay.adjusted(1, 1, -1, -1),
                [i](QPainter& p, bool on) { letterButton(p, i, on); });
    }
    // The clip's insets differ per button, 3 pixels at the bottom for Edit and at the top for
    // Upload, so the stacked buttons' glows stay within their own overlays.
    element(painter, lit, kEditDark.adjusted(1, 1, -1, -3), [](QPainter& p, bool on) {
        wideButton(p, kEditFace, kEditBlue, QStringLiteral("EDIT"), Icon::Pencil, on);
    });
    element(painter, lit, kUploadDark.adjusted(1, 3, -1, -1), [](QPainter& p, bool on) {
        wideButton(p, kUploadFace, kUploadGreen, QStringLiteral("UPLOAD"), Icon::Upload, on);
    });
    element(painter, lit, kLaunchDark.adjusted(1, 1, -1, -1), [](QPainter& p, bool on) {
        wideButton(p, kLaunchFace, kLaunchOrange, QStringLiteral("LAUNCH"), Icon::Play, on);
    });
    // The chosen letter's window.
    sectionTitle(painter, QRectF(516, 212, 80, 13), QStringLiteral("CODESET"), Qt::AlignCenter);
    sunkenWell(painter, QRectF(519.5, 228.5, 73, 73), 7, QColor(6, 6, 8));
    {
        painter.setPen(QPen(QColor(255, 40, 40, 22), 1));
        // Faint red scan lines every 3 pixels from y 232 to 299 give the codeset window the look
        // of a screen.
        for (int y = 232; y < 300; y += 3)
            painter.drawLine(QPointF(523, y + 0.5), QPointF(589, y + 0.5));
    }

    // Key set switches.
    sectionTitle(painter, QRectF(492, 306, 100, 13), QStringLiteral("KEY SET"));
    switchStrip(painter, kPxStrip, kLampPx);
    switchStrip(painter, kCustStrip, kLampCust);
    // The key set captions are drawn on the face directly, so they look the same whether the face
    // is lit or unlit.
    embossedText(painter, kPxStrip.adjusted(22, 0, 0, 0), QStringLiteral("PX MODE"), switchFont(),
                 kCaption, Qt::AlignLeft | Qt::AlignVCenter);
    embossedText(painter, kCustStrip.adjusted(22, 0, 0, 0), QStringLiteral("CUSTOM MODE"),
                 switchFont(), kCaption, Qt::AlignLeft | Qt::AlignVCenter);

    // Log-on switches.
    sectionTitle(painter, QRectF(334, 353, 130, 13), QStringLiteral("AT LOG-ON"));
    switchStrip(painter, kStealthStrip, kLampStealth);
    switchStrip(painter, kVeepromStrip, kLampVeeprom);
    switchStrip(painter, kDefSetStrip, kLampDefSet);
    // STEALTH and DEFAULT SET go through element so their captions dim with the unlit face; the
    // lambdas ignore the state, so the change comes only from dimLayer.
    element(painter, lit, kStealthDark.adjusted(1, 1, -1, -1),
            [](QPainter& p, bool) { switchCaption(p, kStealthStrip, QStringLiteral("STEALTH")); });
    // V-EEPROM is drawn straight on the face, so it never dims.
    switchCaption(painter, kVeepromStrip, QStringLiteral("V-EEPROM"));
    element(painter, lit, kDefSetDark.adjusted(1, 1, -1, -1), [](QPainter& p, bool) {
        switchCaption(p, kDefSetStrip, QStringLiteral("DEFAULT SET"));
    });
    sunkenWell(painter, QRectF(kDefSetLetter).adjusted(0.5, -0.5, -0.5, 0.5), 3);

    // The exit button is drawn last, after all other parts of the right-hand panel.
    element(painter, lit, kExitDark.adjusted(1, 1, -1, -1), exitButton);
    return face;
}

// The face as the window shows it, with the unlit drawing's change laid over it.
QImage darkenedCopy(const QImage& shown, const QImage& litDrawing, const QImage& unlitDrawing) {
    // RGB32 drops alpha, matching the 24-bit bitmaps and JPEGs the overlays are written as.
    QImage dark = shown.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < dark.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(dark.scanLine(y));
        const auto* on = reinterpret_cast<const QRgb*>(litDrawing.constScanLine(y));
        const auto* off = reinterpret_cast<const QRgb*>(unlitDrawing.constScanLine(y));
        for (int x = 0; x < dark.width(); ++x) {
            // Where the two drawings agree the JPEG pixel is kept unchanged, which is what makes
            // an overlay match the shown face outside its button.
            if (on[x] == off[x]) continue;
            auto channel = [](int base, int lit, int unlit) {
                // The unlit drawing's change is added to the shown pixel: shown 200, lit 210,
                // unlit 90 give 200 + 90 - 210 = 80; results are clamped to 0..255.
                return std::clamp(base + unlit - lit, 0, 255);
            };
            out[x] = qRgb(channel(qRed(out[x]), qRed(on[x]), qRed(off[x])),
                          channel(qGreen(out[x]), qGreen(on[x]), qGreen(off[x])),
                          channel(qBlue(out[x]), qBlue(on[x]), qBlue(off[x])));
        }
    }
    return dark;
}

// The logo's lamp lit: the joystick ball glowing green.
QImage blinkLamp(const QImage& shown) {
    // Starting from the shown face means the area around the ball matches the window exactly.
    QImage lamp = cut(shown, kBlinkLamp).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&lamp);
    painter.setRenderHint(QPainter::Antialiasing);
    // The painter is shifted by the lamp's corner so the ball is drawn at its face coordinates.
    painter.translate(-kBlinkLamp.topLeft());
    // The halo reaches 7 pixels past the ball and stays strong to 55% of its radius before fading
    // to nothing at 21 pixels.
    QRadialGradient halo(kBallCentre, kBallRadius + 7);
    halo.setColorAt(0.55, QColor(120, 255, 120, 200));
    halo.setColorAt(1, QColor(60, 255, 60, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(kBallCentre, kBallRadius + 7, kBallRadius + 7);
    // The green ball is painted over the red one at the same centre and radius; a white core on
    // top makes it look lit from inside.
    joystickBall(painter, kBallCentre, kBallRadius, kBlinkGreen);
    QRadialGradient core(kBallCentre, kBallRadius);
    core.setColorAt(0, QColor(255, 255, 255, 150));
    core.setColorAt(1, QColor(255, 255, 255, 0));
    painter.setBrush(core);
    painter.drawEllipse(kBallCentre, kBallRadius, kBallRadius);
    return lamp;
}

// The speech balloon over the logo, in which the byte being sent is shown.
QImage balloon(const QImage& shown) {
    // Starting from a crop of the shown face means the corners outside the balloon's outline match
    // the face under it.
    QImage picture = cut(shown, kBalloon).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(3.5, 2.5, 76, 42), 10, 10);
    QPolygonF tail;
    tail << QPointF(14, 40) << QPointF(3, 56) << QPointF(28, 43);
    QPainterPath tailPath;
    tailPath.addPolygon(tail);
    // Uniting the tail with the rounded box gives one outline, so the border is stroked around the
    // whole balloon without a seam where the tail joins.
    shape = shape.united(tailPath);
    // The shadow is the same shape moved 1.5 right and 2 down, drawn before the balloon.
    painter.fillPath(shape.translated(1.5, 2), QColor(0, 0, 0, 120));
    QLinearGradient paper(0, 2, 0, 56);
    paper.setColorAt(0, QColor(255, 255, 252));
    paper.setColorAt(1, QColor(222, 228, 236));
    painter.setPen(QPen(QColor(24, 30, 44), 1.5));
    painter.setBrush(paper);
    painter.drawPath(shape);
    text(painter, QRectF(3.5, 5, 76, 12), QStringLiteral("SENDING"),
         artFont(kSans, 9, QFont::Bold, 1.5), QColor(60, 90, 150));
    // The bits appear in black at (13, 19) to (72, 37).
    painter.setPen(QPen(QColor(60, 90, 150, 80), 1));
    // The faint rule sits just below the area where the bits appear, under their bottom edge at
    // 37.
    painter.drawLine(QPointF(12, 38.5), QPointF(72, 38.5));
    return picture;
}

// The input test display's background: a deep blue stage with a grid floor.
QImage testBackground(int ratio) {
    QImage image = canvas(kClient, ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A radial gradient from the upper middle, 420 pixels wide, dims towards the corners.
    QRadialGradient stage(QPointF(320, 200), 420);
    stage.setColorAt(0, QColor(34, 66, 130));
    stage.setColorAt(0.55, QColor(16, 30, 70));
    stage.setColorAt(1, QColor(5, 8, 22));
    painter.fillRect(image.rect(), stage);
    // Horizon glow and perspective floor.
    const double horizon = 318;
    QLinearGradient glowLine(0, horizon - 30, 0, horizon + 6);
    glowLine.setColorAt(0, QColor(40, 200, 255, 0));
    glowLine.setColorAt(0.85, QColor(40, 200, 255, 70));
    glowLine.setColorAt(1, QColor(40, 200, 255, 0));
    painter.fillRect(QRectF(0, horizon - 30, 640, 36), glowLine);
    painter.setPen(QPen(QColor(60, 200, 255, 60), 1));
    for (int i = -12; i <= 12; ++i) {
        // Twenty-five lines from i = -12 to 12 leave the horizon 18 pixels apart and reach y 450
        // 120 pixels apart, so they fan out like a floor seen in perspective.
        painter.drawLine(QPointF(320 + i * 18, horizon), QPointF(320 + i * 120, 450));
    }
    // Each line is 1.45 times further below the horizon than the last: t = 0.06, 0.087, 0.126 and
    // so on up to about 1.173, nine lines in all, closer together near the horizon.
    for (double t = 0.06; t < 1.2; t *= 1.45) {
        const double y = horizon + (450 - horizon) * t;
        painter.drawLine(QPointF(0, y), QPointF(640, y));
    }
    painter.setPen(QPen(QColor(120, 220, 255, 150), 1.5));
    painter.drawLine(QPointF(0, horizon), QPointF(640, horizon));
    // Title.
    const QFont title = artFont(kSans, 20, QFont::Bold, 6);
    const QRectF titleBox(0, 22, 640, 30);
    // The glow is taken from a white copy of the title, and the title is then drawn over it in
    // pale blue.
    glow(painter, titleBox.toRect(), QColor(40, 200, 255, 160), 4,
         [&](QPainter& p) { text(p, titleBox, QStringLiteral("INPUT TEST"), title, Qt::white); });
    text(painter, titleBox, QStringLiteral("INPUT TEST"), title, QColor(200, 240, 255));
    painter.setPen(QPen(QColor(120, 220, 255, 120), 1.5));
    // Short rules on either side of the title, at the height of its middle.
    painter.drawLine(QPointF(150, 37.5), QPointF(220, 37.5));
    painter.drawLine(QPointF(420, 37.5), QPointF(490, 37.5));
    embossedText(painter, QRectF(0, 412, 640, 20),
                 QStringLiteral("The key that each panel input sends shows here while it is held"),
                 artFont(kSans, 12, QFont::Bold, 0.5), QColor(170, 200, 235));
    return image;
}

// The window icon: the logo's emblem, small, drawn on a 32-pixel grid scaled to `size`.
QImage windowIcon(int size = 32) {
    // The canvas ratio is 1 because the icon is already drawn at its full pixel size; the scale
    // maps the 32-unit drawing onto it, so size 64 gives a scale of 2.
    QImage icon = canvas({size, size}, 1);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 32.0, size / 32.0);
    QLinearGradient tile(0, 0, 0, 32);
    tile.setColorAt(0, QColor(40, 60, 110));
    tile.setColorAt(1, QColor(8, 12, 28));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    // Inset by half a pixel so the rounded tile's edge falls on pixel boundaries.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 6, 6);
    painter.setPen(QPen(kAmber, 2.6));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(16, 16), 12, 12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 20, 24));
    painter.drawEllipse(QPointF(16, 23.5), 7, 2.5);
    painter.setBrush(QColor(220, 226, 234));
    // The shaft runs from just below the ball, at y 12, down to the washer at 23.5, and the ball
    // drawn last covers its top.
    painter.drawRect(QRectF(14.8, 12, 2.4, 11));
    joystickBall(painter, {16, 11.5}, 5, kBallRed);
    return icon;
}

// The hotspot cursor: a pointing hand, its finger tip at the cursor's hot spot.
QImage cursorImage(int size) {
    QImage image = canvas({size, size}, 1);
    QPainter painter(&image);
    // The hand is laid out on a 32-unit grid; at size 16 the scale is 0.5.
    const double scale = size / 32.0;
    painter.scale(scale, scale);
    const QPointF tip = kCursorHotSpot;
    QPainterPath hand;
    // The index finger's rounded top starts at the hot spot, so the pointing tip is where clicks
    // land.
    hand.addRoundedRect(QRectF(tip.x() - 2.5, tip.y(), 5.5, 17), 2.7, 2.7);  // index finger
    hand.addRoundedRect(QRectF(tip.x() + 2.5, tip.y() + 10, 5, 10), 2.5, 2.5);
    hand.addRoundedRect(QRectF(tip.x() + 7, tip.y() + 11.5, 5, 9), 2.5, 2.5);
    hand.addRoundedRect(QRectF(tip.x() + 11.5, tip.y() + 13, 4.5, 8), 2.2, 2.2);
    hand.addRoundedRect(QRectF(tip.x() - 2.5, tip.y() + 15, 18.5, 11), 4, 4);  // palm
    QPainterPath thumb;
    thumb.addRoundedRect(QRectF(-3, -2.5, 10, 5), 2.5, 2.5);
    thumb = QTransform().translate(tip.x() - 4, tip.y() + 17).rotate(50).map(thumb);
    // simplified() merges the overlapping fingers, palm and rotated thumb into one outline, so the
    // stroke follows only the hand's outer edge and not the seams inside it.
    hand = hand.united(thumb).simplified();
    // Antialiasing is off so the cursor has hard black and white edges without half-tone pixels.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The pen is 2 units at small sizes because the scale halves it: at size 16, 2 × 0.5 gives a
    // 1-pixel outline, like 1.0 at size 32.
    painter.setPen(QPen(Qt::black, size >= 32 ? 1.0 : 2.0));
    painter.setBrush(Qt::white);
    painter.drawPath(hand);
    painter.setBrush(QColor(255, 255, 0));
    // The yellow cuff is drawn after the hand, across the bottom of the palm.
    painter.drawRect(QRectF(tip.x() - 1, tip.y() + 26, 14.5, 4.5));  // the cuff
    return image;
}

}  // namespace

void drawFaceArt(ArtWriter& out) {
    const int ratio = out.ratio();
    // Both faces are drawn at the same ratio and size so darkenedCopy can compare them pixel by
    // pixel.
    const QImage lit = renderFace(true, ratio);
    const QImage unlit = renderFace(false, ratio);
    out.jpeg(QStringLiteral("face.jpg"), lit);
    // The overlays are built from the face as it is after JPEG encoding and decoding, not from the
    // lit drawing, so their pixels match what the window actually shows.
    const QImage shown = jpegRoundTrip(lit);
    const QImage dark = darkenedCopy(shown, lit, unlit);

    // Every overlay is cut from the same darkened face at its own layout rectangle; the logo's
    // overlay is stored as a JPEG at quality 95 and the rest as 24-bit bitmaps.
    out.jpeg(QStringLiteral("img_LixDark.jpg"), cut(dark, kLixDark), 95);
    out.bmp24(QStringLiteral("img_ExitDark.bmp"), cut(dark, kExitDark));
    out.bmp24(QStringLiteral("img_DefSetDark.bmp"), cut(dark, kDefSetDark));
    out.bmp24(QStringLiteral("img_LaunchDark.bmp"), cut(dark, kLaunchDark));
    out.bmp24(QStringLiteral("img_UploadDark.bmp"), cut(dark, kUploadDark));
    out.bmp24(QStringLiteral("img_EditDark.bmp"), cut(dark, kEditDark));
    out.bmp24(QStringLiteral("img_ProfSelDark.bmp"), cut(dark, kProfSelDark));
    out.bmp24(QStringLiteral("img_StealthDark.bmp"), cut(dark, kStealthDark));
    // Letter overlays are numbered from 0, so the button showing A is written as img_PSDark0.bmp.
    for (int i = 0; i < kLetters; ++i) {
        out.bmp24(QStringLiteral("img_PSDark%1.bmp").arg(i),
                  cut(dark, kLetterPlaces[static_cast<size_t>(i)].overlay));
    }
    // The blink lamp and the balloon are built on the shown face, not the darkened one, since they
    // lay over the lit window.
    out.jpeg(QStringLiteral("Image18.jpg"), blinkLamp(shown), 95);
    out.bmp24(QStringLiteral("img_balloon.bmp"), balloon(shown));
    out.jpeg(QStringLiteral("img_TestBG.jpg"), testBackground(ratio));
    // The window icon is drawn at 32 pixels times the screen ratio, 64 at ratio 2.
    out.icon(QStringLiteral("icon.ico"), {windowIcon(32 * ratio)}, 24);
    // The hand cursor keeps its one size: a cursor is not a picture that Qt looks up by the
    // screen's ratio.
    if (ratio == 1) out.icon(QStringLiteral("cursor.ico"), {cursorImage(32), cursorImage(16)}, 4);
}

void drawDesktopIcons(ArtWriter& out) {
    // Icon themes hold a file per size in pixels, whatever the screen's ratio.
    for (const int size : kDesktopIconSizes) out.png(desktopIconFile(size), windowIcon(size));
}

}  // namespace pallix::art
