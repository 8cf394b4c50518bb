// The drawing helpers that the windows' pictures share, so that a well, a panel or a caption looks
// the same in every window.

#include <QLinearGradient>
#include <QPainter>

#include "Artwork.h"

namespace pallix::art {

// A letterSpacing of 0 leaves the family's own spacing untouched. No hinting keeps glyph outlines
// from being snapped to the device pixel grid.
QFont artFont(const QString& family, int pixelSize, QFont::Weight weight, double letterSpacing) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    if (letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

void text(QPainter& painter, const QRectF& box, const QString& caption, const QFont& font,
          QColor colour, Qt::Alignment alignment) {
    painter.setFont(font);
    painter.setPen(colour);
    // The alignment flags are passed as drawText's int flags.
    painter.drawText(box, static_cast<int>(alignment), caption);
}

void shadowedText(QPainter& painter, const QRectF& box, const QString& caption, const QFont& font,
                  QColor colour, QColor shadow, double drop, Qt::Alignment alignment) {
    // The shadow is drawn first so the caption covers it where they overlap.
    text(painter, box.translated(0, drop), caption, font, shadow, alignment);
    text(painter, box, caption, font, colour, alignment);
}

void embossedText(QPainter& painter, const QRectF& box, const QString& caption, const QFont& font,
                  QColor colour, Qt::Alignment alignment) {
    // The drop is one design pixel, in black at alpha 190.
    shadowedText(painter, box, caption, font, colour, QColor(0, 0, 0, 190), 1, alignment);
}

void sectionTitle(QPainter& painter, const QRectF& box, const QString& caption,
                  Qt::Alignment alignment) {
    // Every section title uses the same 10-pixel bold sans with 1.5 letter spacing, in
    // kSectionTitle.
    embossedText(painter, box, caption, artFont(kSans, 10, QFont::Bold, 1.5), kSectionTitle,
                 alignment);
}

// Three passes. The first is the flat fill. The second darkens the top, fading to clear a quarter
// of the way down. The third is a rim, dark at the top and faintly lit at the bottom.
void sunkenWell(QPainter& painter, const QRectF& box, double radius, QColor fill) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
    QLinearGradient inner(box.topLeft(), box.bottomLeft());
    inner.setColorAt(0, QColor(0, 0, 0, 150));
    inner.setColorAt(0.25, QColor(0, 0, 0, 0));
    painter.setBrush(inner);
    painter.drawRoundedRect(box, radius, radius);
    QLinearGradient rim(box.topLeft(), box.bottomLeft());
    rim.setColorAt(0, QColor(0, 0, 0, 170));
    rim.setColorAt(1, QColor(255, 255, 255, 60));
    painter.setPen(QPen(QBrush(rim), 1));
    painter.setBrush(Qt::NoBrush);
    // Growing the box and radius by half a pixel puts the 1-pixel rim just outside the fill, with
    // corners that stay concentric with it.
    painter.drawRoundedRect(box.adjusted(-0.5, -0.5, 0.5, 0.5), radius + 0.5, radius + 0.5);
}

void panelBevel(QPainter& painter, const QRectF& box, double radius) {
    QLinearGradient edge(box.topLeft(), box.bottomRight());
    edge.setColorAt(0, QColor(255, 255, 255, 70));
    edge.setColorAt(0.5, QColor(255, 255, 255, 12));
    edge.setColorAt(1, QColor(0, 0, 0, 120));
    painter.setPen(QPen(QBrush(edge), 1.5));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the 1.5 pen width so the stroke stays inside the box.
    painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
}

void glossyButton(QPainter& painter, const QRectF& box, QColor colour, double radius,
                  double glossInset) {
    // Painted back to front: shadow, bezel, body, then gloss, each over the one before.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 130));
    // The shadow is the bezel's outline moved 1.5 down, so it shows mainly under the bottom edge.
    painter.drawRoundedRect(box.translated(0, 1.5).adjusted(-1.5, -1.5, 1.5, 1.5), radius + 1.5,
                            radius + 1.5);
    QLinearGradient bezel(box.topLeft(), box.bottomLeft());
    bezel.setColorAt(0, QColor(200, 208, 220));
    bezel.setColorAt(1, QColor(36, 40, 48));
    painter.setBrush(bezel);
    // Grown 1.5 on every side so a 1.5-wide metal ring shows around the body.
    painter.drawRoundedRect(box.adjusted(-1.5, -1.5, 1.5, 1.5), radius + 1.5, radius + 1.5);
    QLinearGradient body(box.topLeft(), box.bottomLeft());
    body.setColorAt(0, colour.lighter(150));
    body.setColorAt(0.5, colour);
    body.setColorAt(1, colour.darker(220));
    painter.setBrush(body);
    painter.drawRoundedRect(box, radius, radius);
    QLinearGradient gloss(box.topLeft(), QPointF(box.left(), box.center().y()));
    gloss.setColorAt(0, QColor(255, 255, 255, 150));
    gloss.setColorAt(1, QColor(255, 255, 255, 20));
    painter.setBrush(gloss);
    // The gloss covers from 1.5 below the top down to the middle. For a 30-high box it is 13.5
    // tall, ending at top + 15.
    painter.drawRoundedRect(QRectF(box.left() + glossInset, box.top() + 1.5,
                                   box.width() - 2 * glossInset, box.height() / 2 - 1.5),
                            radius / 2, radius / 2);
}

void dimLayer(QImage& layer) {
    // The values are premultiplied. Each result is at most 0.4 times the largest channel, which
    // does not exceed alpha, so the output stays valid premultiplied.
    Q_ASSERT(layer.format() == QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < layer.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            const QRgb pixel = line[x];
            // Fully transparent pixels are left as they are.
            if (qAlpha(pixel) == 0) continue;
            const double grey = 0.30 * qRed(pixel) + 0.59 * qGreen(pixel) + 0.11 * qBlue(pixel);
            auto dim = [&](int channel) {
                // Each channel is mostly grey, then scaled to 40%. For example, (200,100,0) has
                // grey 119 and becomes (56,46,36).
                return static_cast<int>((0.75 * grey + 0.25 * channel) * 0.40 + 0.5);
            };
            line[x] = qRgba(dim(qRed(pixel)), dim(qGreen(pixel)), dim(qBlue(pixel)), qAlpha(pixel));
        }
    }
}

}  // namespace pallix::art
