/*
 * Encodes painted QImages as JPEG, 24-bit BMP, PNG and Windows icon files, and writes them into
 * one folder for one pixel ratio. Each public writer method first checks the image's device pixel
 * ratio in drawnAtRatio. It then encodes the image to bytes, through Qt's image writers or, for
 * icons, by hand in iconImage. Finally it passes the bytes to save, which adds the "@<ratio>x"
 * suffix, writes the file atomically and records either the name in written_ or a line in errors_.
 * A failure only skips that one file, so callers read errors() once at the end. The free helpers
 * canvas, cut, ratioOf and jpegRoundTrip let drawings work in design pixels at any ratio.
 */
#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QSaveFile>
#include <array>
#include <limits>

#include "Artwork.h"

namespace pallix::art {

namespace {

// The 16 colours of the standard Windows palette, in palette order.
constexpr std::array<QRgb, 16> kStandardPalette{
    0xff000000, 0xff800000, 0xff008000, 0xff808000, 0xff000080, 0xff800080, 0xff008080, 0xffc0c0c0,
    0xff808080, 0xffff0000, 0xff00ff00, 0xffffff00, 0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff,
};

// Picks the palette index with the smallest weighted squared RGB distance (red 3, green 4, blue
// 2), ignoring alpha. Only a strictly smaller distance replaces best, so ties keep the lower
// index. For example, (200,0,0) scores 15552 against (128,0,0) and 9075 against (255,0,0), giving
// index 9. The largest possible distance is 9·255² = 585225, well inside int.
int nearestStandardColour(QRgb colour) {
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < static_cast<int>(kStandardPalette.size()); ++i) {
        const QRgb candidate = kStandardPalette[static_cast<size_t>(i)];
        const int dr = qRed(colour) - qRed(candidate);
        const int dg = qGreen(colour) - qGreen(candidate);
        const int db = qBlue(colour) - qBlue(candidate);
        const int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// Bitmap rows are padded to a whole number of 32-bit words. Width 5 at 24 bits is 120 bits, so
// (151/32)·4 = 16 bytes, one of them padding. Width 16 at 1 bit is 4 bytes.
int rowBytes(int width, int bitsPerPixel) {
    return ((width * bitsPerPixel + 31) / 32) * 4;
}

// One icon image as stored in the file: the bitmap header, the palette when there is one, the
// colour rows and the transparency mask rows, both from the bottom row up.
QByteArray iconImage(const QImage& source, int bitsPerPixel) {
    // Converting to ARGB32 gives pixel() straight, unpremultiplied colours, so transparent pixels
    // are judged by their real alpha.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    const int colourRow = rowBytes(width, bitsPerPixel);
    const int maskRow = rowBytes(width, 1);
    // Only 4 and 24 reach here, because icon() rejects every other depth first.
    const bool paletted = bitsPerPixel == 4;

    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::LittleEndian);
    // A 40-byte bitmap info header. The height is doubled because an icon image stores the colour
    // rows and the mask rows one after the other. The image size counts both: (colourRow +
    // maskRow) · height.
    stream << quint32(40) << qint32(width) << qint32(height * 2) << quint16(1)
           << quint16(bitsPerPixel) << quint32(0) << quint32((colourRow + maskRow) * height)
           << qint32(0) << qint32(0) << quint32(paletted ? 16 : 0) << quint32(0);
    if (paletted) {
        // Palette entries are stored as blue, green, red and a zero byte.
        for (QRgb colour : kStandardPalette)
            stream << quint8(qBlue(colour)) << quint8(qGreen(colour)) << quint8(qRed(colour))
                   << quint8(0);
    }
    // Bitmaps store rows bottom-up, so y counts down from the last row.
    for (int y = height - 1; y >= 0; --y) {
        QByteArray row(colourRow, '\0');
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = image.pixel(x, y);
            // The threshold of 128 is the "alpha below one half is transparent" rule; the mask
            // pass below uses the same test.
            const bool opaque = qAlpha(pixel) >= 128;
            if (paletted) {
                // Transparent pixels take index 0 here; the mask marks them transparent.
                const int index = opaque ? nearestStandardColour(pixel) : 0;
                auto& cell = row[x / 2];
                // Two pixels per byte, the even x in the high nibble. For example, x = 3 with
                // index 9 ORs 0x09 into byte 1.
                cell = static_cast<char>(cell | (x % 2 == 0 ? index << 4 : index));
            } else if (opaque) {
                // Each pixel takes three bytes in blue, green, red order.
                row[x * 3] = static_cast<char>(qBlue(pixel));
                row[x * 3 + 1] = static_cast<char>(qGreen(pixel));
                row[x * 3 + 2] = static_cast<char>(qRed(pixel));
            }
        }
        stream.writeRawData(row.constData(), static_cast<int>(row.size()));
    }
    // One bit per pixel, leftmost pixel in the high bit, set where the pixel is transparent. For
    // example, x = 10 sets 0x20 in byte 1.
    for (int y = height - 1; y >= 0; --y) {
        QByteArray row(maskRow, '\0');
        for (int x = 0; x < width; ++x) {
            if (qAlpha(image.pixel(x, y)) < 128)
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        }
        stream.writeRawData(row.constData(), static_cast<int>(row.size()));
    }
    return bytes;
}

// Returns an empty array if Qt cannot write the format; save() reports that case as an encoding
// failure. A quality of -1 selects Qt's default.
QByteArray encoded(const QImage& image, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

}  // namespace

ArtWriter::ArtWriter(QString folder, int ratio) : folder_(std::move(folder)), ratio_(ratio) {
    // A folder that cannot be made is only recorded. The writer is still built, and each later
    // save then fails and records its own error.
    if (!QDir().mkpath(folder_)) errors_ << QStringLiteral("cannot create %1").arg(folder_);
}

bool ArtWriter::drawnAtRatio(const QString& name, const QImage& image) {
    // An exact comparison: a picture drawn at 1.5 matches neither writer ratio 1 nor ratio 2.
    if (image.devicePixelRatio() == ratio_) return true;
    errors_ << QStringLiteral("%1: drawn at a pixel ratio of %2 for pictures at %3")
                   .arg(name)
                   .arg(image.devicePixelRatio())
                   .arg(ratio_);
    return false;
}

void ArtWriter::save(const QString& name, const QByteArray& bytes) {
    // "face.jpg" at ratio 2 is "face@2x.jpg", the name under which Qt finds it.
    QString fileName = name;
    // The suffix goes before the last dot, or at the end when there is none, so "face" becomes
    // "face@2x".
    if (ratio_ != 1) {
        const qsizetype dot = name.lastIndexOf(u'.');
        fileName.insert(dot < 0 ? name.size() : dot, QStringLiteral("@%1x").arg(ratio_));
    }
    // Checked after naming so the error shows the file name that would have been written.
    if (bytes.isEmpty()) {
        errors_ << QStringLiteral("%1: the picture could not be encoded").arg(fileName);
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier file as it was.
    QSaveFile file(QDir(folder_).filePath(fileName));
    // A short write counts as failure. commit is then skipped and the temporary file is discarded.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        errors_ << QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
        return;
    }
    // The recorded name carries the ratio suffix, without the folder.
    written_ << fileName;
}

void ArtWriter::jpeg(const QString& name, const QImage& image, int quality) {
    if (!drawnAtRatio(name, image)) return;
    // JPEG has no alpha, so the image is flattened to RGB32 first.
    save(name, encoded(image.convertToFormat(QImage::Format_RGB32), "JPG", quality));
}

void ArtWriter::bmp24(const QString& name, const QImage& image) {
    if (!drawnAtRatio(name, image)) return;
    // Qt writes 32-bit images as 24-bit bitmaps.
    save(name, encoded(image.convertToFormat(QImage::Format_RGB32), "BMP", -1));
}

void ArtWriter::png(const QString& name, const QImage& image) {
    if (!drawnAtRatio(name, image)) return;
    // PNG keeps alpha, so the image is converted to straight ARGB32 for the encoder.
    save(name, encoded(image.convertToFormat(QImage::Format_ARGB32), "PNG", -1));
}

void ArtWriter::icon(const QString& name, const std::vector<QImage>& images, int bitsPerPixel) {
    // Rejected before any image is encoded, so nothing is written for a bad depth.
    if (bitsPerPixel != 24 && bitsPerPixel != 4) {
        errors_ << QStringLiteral("%1: %2 bits per pixel is not an icon kind written here")
                       .arg(name)
                       .arg(bitsPerPixel);
        return;
    }
    std::vector<QByteArray> parts;
    // Each image is encoded at its own size, in the order given.
    for (const QImage& image : images) parts.push_back(iconImage(image, bitsPerPixel));

    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::LittleEndian);
    // The icon directory header: a reserved zero, type 1 for an icon, then the image count.
    stream << quint16(0) << quint16(1) << quint16(images.size());
    // Image data starts after the 6-byte header and the 16-byte directory entries; with two images
    // the first offset is 38.
    quint32 offset = static_cast<quint32>(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const QImage& image = images[i];
        // Sizes of 256 and above are stored as 0, as the icon format requires. A colour count of
        // 16 is given only for paletted images.
        stream << quint8(image.width() >= 256 ? 0 : image.width())
               << quint8(image.height() >= 256 ? 0 : image.height())
               << quint8(bitsPerPixel == 4 ? 16 : 0) << quint8(0) << quint16(1)
               << quint16(bitsPerPixel) << quint32(parts[i].size()) << offset;
        // Each image follows the previous one, so offsets accumulate part sizes.
        offset += static_cast<quint32>(parts[i].size());
    }
    for (const QByteArray& part : parts)
        stream.writeRawData(part.constData(), static_cast<int>(part.size()));
    save(name, bytes);
}

QImage jpegRoundTrip(const QImage& image, int quality) {
    QImage decoded;
    // Encoding and then decoding bakes the JPEG's compression loss into the picture, so later
    // drawing sees what the window will load.
    decoded.loadFromData(encoded(image.convertToFormat(QImage::Format_RGB32), "JPG", quality),
                         "JPG");
    // A freshly decoded image has ratio 1, so the source's ratio is copied back.
    decoded.setDevicePixelRatio(image.devicePixelRatio());
    // Returned in the canvas format so it can be painted on and combined like any other layer.
    return decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage canvas(QSize size, qreal ratio) {
    // Device pixels are the design size times the ratio: 438×361 at ratio 2 is 876×722. The ratio
    // tag lets a painter address it in design pixels.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage's pixels are uninitialised, so the canvas is cleared first.
    image.fill(Qt::transparent);
    return image;
}

QImage cut(const QImage& picture, const QRect& design) {
    const qreal ratio = picture.devicePixelRatio();
    // The design rectangle is scaled to device pixels. For example, (10,20,30,40) at ratio 2
    // copies (20,40,60,80).
    QImage part = picture.copy(
        QRectF(QPointF(design.topLeft()) * ratio, QSizeF(design.size()) * ratio).toRect());
    // The part is tagged with the picture's ratio so it can be drawn back in design pixels.
    part.setDevicePixelRatio(ratio);
    return part;
}

qreal ratioOf(const QPainter& painter) {
    return painter.device()->devicePixelRatio();
}

}  // namespace pallix::art
