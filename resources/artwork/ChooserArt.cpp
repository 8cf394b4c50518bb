// The launch-target chooser's background: a plain bevelled blue panel.

#include <QLinearGradient>
#include <QPainter>

#include "Artwork.h"

namespace pallix::art {

namespace {

// Design pixels; at ratio 2 the canvas is 876×722.
constexpr QSize kChooser{438, 361};

QImage renderChooser(int ratio) {
    QImage image = canvas(kChooser, ratio);
    QPainter painter(&image);
    const QRectF box(QPointF(0, 0), QSizeF(kChooser));
    // A diagonal gradient from lighter blue at the top left to darker blue at the bottom right.
    QLinearGradient blue(box.topLeft(), box.bottomRight());
    blue.setColorAt(0, QColor(44, 92, 178));
    blue.setColorAt(1, QColor(16, 42, 104));
    painter.fillRect(box, blue);
    // The bevel: lit along the top and left, shaded along the bottom and right.
    constexpr int kBevel = 4;
    // Four nested one-pixel rings. The lit pen runs from (130,170,255) outermost to (55,95,255);
    // the shaded pen runs from (10,20,60) to (25,50,150).
    for (int i = 0; i < kBevel; ++i) {
        const int light = 170 - i * 25;
        const int dark = 20 + i * 10;
        painter.setPen(QColor(light - 40, light, 255));
        painter.drawLine(i, i, kChooser.width() - 1 - i, i);
        painter.drawLine(i, i, i, kChooser.height() - 1 - i);
        painter.setPen(QColor(dark / 2, dark, dark * 3));
        // The shaded lines start one pixel in, so the corners they share with the lit lines stay
        // lit.
        painter.drawLine(i + 1, kChooser.height() - 1 - i, kChooser.width() - 1 - i,
                         kChooser.height() - 1 - i);
        painter.drawLine(kChooser.width() - 1 - i, i + 1, kChooser.width() - 1 - i,
                         kChooser.height() - 1 - i);
    }
    return image;
}

}  // namespace

void drawChooserArt(ArtWriter& out) {
    // Written at the default JPEG quality of 92.
    out.jpeg(QStringLiteral("frmDialog.jpg"), renderChooser(out.ratio()));
}

}  // namespace pallix::art
