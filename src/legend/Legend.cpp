/*
 * Draws a codeset's legend on one landscape page whose units are points, and writes it out as a
 * picture or a document. drawLegend scales and centres that page into a target rectangle on any
 * painter. Page then draws the header, the upper and lower terminal rows with their joysticks, and
 * a footer that lists the keys DuplicateKeys reports. Along the way it records each input's box in
 * the painter's world coordinates, so a window can map clicks back to inputs. legendImage renders
 * the page at 150 dots per inch. writeLegendFile renders a PNG or PDF into memory and only then
 * hands the bytes to writeWholeFile.
 */
#include "Legend.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <vector>

#include "keys/BoardTerminals.h"
#include "keys/KeyPositions.h"
#include "platform/Desktop.h"
#include "platform/RegularFile.h"
#include "state/Codeset.h"
#include "state/DuplicateKeys.h"

namespace pallix::legend {
namespace {

// The page is laid out in points (1/72 inch) and scaled to the device.
constexpr double kMargin = 28;
constexpr double kHeaderHeight = 78;
// The least height the footer gets; draw raises it to fit the list of shared keys, up to a third
// of the page.
constexpr double kFooterHeight = 40;
constexpr int kFooterSize = 10;
constexpr int kFooterFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
constexpr double kRowGap = 14;
constexpr double kBandHeight = 22;
// With kPointsPerInch this gives the picture's scale: an A4 landscape page of 842 by 595 points
// becomes 1754 by 1240 pixels.
constexpr double kPictureDpi = 150;
constexpr double kPointsPerInch = 72;

const QString kFamily = QStringLiteral("Arial");
const QColor kInk(0, 0, 0);
const QColor kFaint(96, 96, 96);
const QColor kBand(56, 56, 56);
const QColor kNormalTint(255, 226, 226);
const QColor kNormalEdge(192, 0, 0);  // the editor's normal layer
const QColor kShiftedTint(226, 230, 255);
const QColor kShiftedEdge(0, 0, 192);  // the editor's shifted layer
const QColor kSharedMark(230, 120, 0);
const QColor kRoleInk(0, 100, 0);
const QColor kMarkTint(255, 240, 120);  // an input marked in the roles window
const QColor kChosenFrame(0, 0, 0);
const QColor kHeldFrame(0, 128, 0);   // an input held down in the wiring check
const QColor kFaultFrame(210, 0, 0);  // an input lit together with another

// The size is set in pixels, not points, so it is measured in the painter's units, which are the
// page's points once drawLegend has scaled the painter.
QFont fontOf(int size, bool bold) {
    QFont font(kFamily);
    font.setPixelSize(size);
    font.setBold(bold);
    return font;
}

// Draws a text on one line in `box`, smaller down to `smallest` when it does not fit, and cut
// off with an ellipsis when even that is too wide.
void drawFitted(QPainter& painter, const QRectF& box, const QString& text, int size, bool bold,
                Qt::Alignment align = Qt::AlignCenter, int smallest = 5) {
    QFont font = fontOf(size, bold);
    // Shrinks one pixel at a time until the text fits or `smallest` is reached; a size that starts
    // at or below `smallest` is never shrunk.
    while (size > smallest && QFontMetricsF(font).horizontalAdvance(text) > box.width()) {
        --size;
        font.setPixelSize(size);
    }
    painter.setFont(font);
    // Whatever is still too wide at the final size is cut with an ellipsis rather than drawn past
    // the box.
    const QString shown =
        QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width(), Qt::TextSingleLine);
    painter.drawText(box, static_cast<int>(align | Qt::TextSingleLine), shown);
}

// Draws a text only when it fits on one line in `box` at `size`.
void drawIfFits(QPainter& painter, const QRectF& box, const QString& text, int size) {
    const QFont font = fontOf(size, false);
    // Unlike drawFitted this neither shrinks nor elides; a full name that does not fit is left
    // out.
    if (QFontMetricsF(font).horizontalAdvance(text) > box.width()) return;
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
}

// A role as the legend prints it under a key, on two lines where it has two parts:
// "Player 1" over "Button 1", "Save" over "State"; nothing for no role.
QStringList roleLines(roles::Role role) {
    if (!roles::isRole(role)) return {};
    const QString name = roles::displayName(role);
    // A player role keeps two words on its first line: "Player 1 Button 1" splits into "Player 1"
    // and "Button 1", while "Save State" splits into "Save" and "State"; a one-word name leaves
    // `rest` empty and gives one line.
    const int split = roles::playerOf(role) ? 2 : 1;
    const QString first = name.section(u' ', 0, split - 1);
    const QString rest = name.section(u' ', split);
    return rest.isEmpty() ? QStringList{first} : QStringList{first, rest};
}

// The key of one input as the legend shows it.
struct KeyText {
    QString label;     // the editor's short label; empty for an input without a key
    QString fullName;  // the key's caption when it says more than the label
    bool shared = false;
};

QString fullNameOf(short keyPos) {
    // Empty when the position is unknown or its key is not marked as shown.
    const std::optional<keys::KeyPosition> key = keys::find(keyPos);
    return key && key->shown ? key->caption : QString();
}

class Page {
public:
    // The shared keys and each input's sharers are worked out once per page, because keyBox and
    // the footer consult them for every input.
    Page(QPainter& painter, const Codeset& codeset, const roles::InputRoles& roles,
         const BoardMarks& marks, QSizeF size)
        : p_(painter),
          codeset_(codeset),
          roles_(roles),
          marks_(marks),
          size_(size),
          shared_(DuplicateKeys(codeset)),
          sharing_(InputsSharingKey(codeset)) {}

    // The footer's height is measured before the rows are drawn, because the two rows share
    // whatever height the header, the footer and the margins leave.
    void draw() {
        p_.fillRect(QRectF(QPointF(0, 0), size_), Qt::white);
        header();
        const double width = size_.width() - 2 * kMargin;
        const double column = width / board::kPerRow;
        const double top = kMargin + kHeaderHeight;
        // A long list of shared keys takes room from the rows, up to a third of the page.
        const QString text = footerText();
        const double needed =
            QFontMetricsF(fontOf(kFooterSize, true))
                .boundingRect(QRectF(0, 0, width, size_.height()), kFooterFlags, text)
                .height();
        // On A4 landscape, a footer whose text needs 20 points gets 28, which is raised to 40. The
        // bounds need a page at least 120 points high so that the upper bound is not below the
        // lower one.
        const double footer = std::clamp(needed + 8, kFooterHeight, size_.height() / 3);
        // On A4 landscape, (595 − 106 − 40 − 28 − 14) / 2 gives rows 203.5 points high.
        const double rowHeight = (size_.height() - top - footer - kMargin - kRowGap) / 2;
        row(board::kTopRow, top, column, rowHeight, 1);
        row(board::kBottomRow, top + rowHeight + kRowGap, column, rowHeight, 2);
        // The footer box starts 8 points below the rows and is 8 shorter, which uses up the 8
        // added to its measured height.
        footerLine(QRectF(kMargin, top + 2 * rowHeight + kRowGap + 8, width, footer - 8), text);
    }

    const InputBoxes& boxes() const { return boxes_; }

private:
    KeyText keyOf(int input) const {
        const auto i = static_cast<std::size_t>(input);
        const short keyPos = codeset_.KeyPos[i];
        // A key position of 0 means the input has no key, so the label stays empty and nothing is
        // drawn for it.
        if (keyPos == 0) return {};
        const QString fullName = fullNameOf(keyPos);
        // The full name is dropped when it only repeats the label; an input counts as shared when
        // any other input is live on its key.
        return {codeset_.KeyLabel[i], fullName == codeset_.KeyLabel[i] ? QString() : fullName,
                !sharing_[i].empty()};
    }

    void header() {
        const double width = size_.width() - 2 * kMargin;
        // "-" stands in the title when no codeset letter is set.
        const QString letter =
            codeset_.CurrentSet.isEmpty() ? QStringLiteral("-") : codeset_.CurrentSet;
        p_.setPen(kInk);
        drawFitted(p_, QRectF(kMargin, kMargin, width * 0.62, 32),
                   QStringLiteral("Codeset %1: %2").arg(letter, codeset_.CodesetName), 24, true,
                   Qt::AlignLeft | Qt::AlignVCenter);
        // An empty target and kNoLaunchTarget both mean no application is started.
        const bool launches =
            !codeset_.LaunchTarget.isEmpty() && codeset_.LaunchTarget != kNoLaunchTarget;
        drawFitted(p_, QRectF(kMargin, kMargin + 34, width * 0.62, 18),
                   launches ? QStringLiteral("Starts after its upload: ") + codeset_.LaunchTarget
                            : QStringLiteral("Starts no application after its upload"),
                   11, false, Qt::AlignLeft | Qt::AlignVCenter);

        // The key to the colours, at the right.
        const double left = kMargin + width * 0.66;
        // The title and launch lines take the left 62% of the width, and the colour key the right
        // 34% from 66%, which leaves a gap of 4%.
        const double keyWidth = width * 0.34;
        const struct {
            QColor fill, edge;
            QString text;
        } entries[] = {
            {kNormalTint, kNormalEdge, QStringLiteral("Normal layer and joysticks")},
            {kShiftedTint, kShiftedEdge, QStringLiteral("Shifted layer")},
            {Qt::white, kSharedMark, QStringLiteral("Key on two inputs live at once")},
        };
        double y = kMargin + 2;
        for (const auto& entry : entries) {
            const QRectF swatch(left, y + 2, 20, 12);
            p_.fillRect(swatch, entry.fill);
            p_.setPen(QPen(entry.edge, 2));
            p_.drawRect(swatch);
            p_.setPen(kInk);
            drawFitted(p_, QRectF(left + 26, y, keyWidth - 26, 16), entry.text, 10, false,
                       Qt::AlignLeft | Qt::AlignVCenter);
            // The three entries are stacked 18 points apart, so the application title lands 56
            // points below the margin.
            y += 18;
        }
        p_.setPen(kFaint);
        drawFitted(p_, QRectF(left, y, keyWidth, 14), kAppTitle, 8, false,
                   Qt::AlignLeft | Qt::AlignVCenter);
    }

    // One input's key in a tinted box, its role under it; a shared key is framed.
    void keyBox(const QRectF& box, int input, const QColor& tint, const QColor& edge) {
        const auto i = static_cast<std::size_t>(input);
        // The box is stored through the painter's world transform, which includes drawLegend's
        // translate and scale, so the boxes returned are in the painter's coordinates rather than
        // in page points.
        boxes_[i] = p_.transform().mapRect(box);
        // An input marked in the roles window takes the mark colour instead of its layer's tint;
        // the 3-point stripe at the left still shows the layer.
        p_.fillRect(box, marks_.marked[i] ? kMarkTint : tint);
        p_.fillRect(QRectF(box.left(), box.top(), 3, box.height()), edge);
        const KeyText key = keyOf(input);
        p_.setBrush(Qt::NoBrush);
        // The frames sit at different insets (1.5, 4, 2.5 and 5 points), so a shared, chosen,
        // faulty and held input can show all four at once.
        if (key.shared) {
            p_.setPen(QPen(kSharedMark, 2.5));
            p_.drawRect(box.adjusted(1.5, 1.5, -1.5, -1.5));
        }
        if (marks_.chosen == input) {
            p_.setPen(QPen(kChosenFrame, 2, Qt::DashLine));
            p_.drawRect(box.adjusted(4, 4, -4, -4));
        }
        if (marks_.faulty[i]) {
            p_.setPen(QPen(kFaultFrame, 3));
            p_.drawRect(box.adjusted(2.5, 2.5, -2.5, -2.5));
        }
        if (marks_.held[i]) {
            p_.setPen(QPen(kHeldFrame, 4));
            p_.drawRect(box.adjusted(5, 5, -5, -5));
        }
        const QStringList role = roleLines(roles_[i]);
        const QRectF inner = box.adjusted(4, 2, -3, -2);
        constexpr double kRoleLine = 8;
        const double roleHeight = kRoleLine * double(role.size());
        const double room = inner.height() - roleHeight;
        // The key's full name goes first when room is short.
        const bool fullName = !key.fullName.isEmpty() && room >= 24;
        // For example, an inner height of 60 with two role lines leaves a room of 44. The label
        // then gets min((44 − 10) × 0.8, 24) = 24, and the block of 24 + 10 + 16 = 50 is centred
        // vertically.
        const double labelHeight =
            key.label.isEmpty() ? 0 : std::min((room - (fullName ? 10 : 0)) * 0.8, 24.0);
        const double block = labelHeight + (fullName ? 10 : 0) + roleHeight;
        double y = inner.center().y() - block / 2;
        if (!key.label.isEmpty()) {
            p_.setPen(kInk);
            drawFitted(p_, QRectF(inner.left(), y, inner.width(), labelHeight), key.label,
                       std::clamp(int(labelHeight), 6, 13), true);
            y += labelHeight;
        }
        if (fullName) {
            p_.setPen(kFaint);
            drawIfFits(p_, QRectF(inner.left(), y, inner.width(), 10), key.fullName, 7);
            y += 10;
        }
        p_.setPen(kRoleInk);
        for (const QString& line : role) {
            // Role lines may shrink to 4 rather than the usual 5 before they are elided.
            drawFitted(p_, QRectF(inner.left(), y, inner.width(), kRoleLine), line, 7, false,
                       Qt::AlignCenter, 4);
            y += kRoleLine;
        }
    }

    // A terminal's name on a dark band.
    void band(const QRectF& box, const QString& name, int size) {
        p_.fillRect(box, kBand);
        p_.setPen(Qt::white);
        drawFitted(p_, box.adjusted(1, 0, -1, 0), name, size, true);
    }

    void row(const std::array<board::Terminal, board::kPerRow>& terminals, double top,
             double column, double height, int joystick) {
        int firstDirection = -1;
        for (int k = 0; k < board::kPerRow; ++k) {
            const board::Terminal& t = terminals[static_cast<std::size_t>(k)];
            // A terminal with no shifted input is a joystick direction; it takes no column of its
            // own, and the first one's column marks where the joystick is drawn.
            if (t.shifted < 0) {
                if (firstDirection < 0) firstDirection = k;
                continue;
            }
            const QRectF box(kMargin + column * k + 1, top, column - 2, height);
            band(QRectF(box.left(), box.top(), box.width(), kBandHeight),
                 QString::fromLatin1(t.name), 14);
            // Below the 22-point band, a button's height is split evenly between its normal and
            // shifted inputs: on A4 landscape that is (203.5 − 22) / 2 = 90.75 each.
            const double half = (height - kBandHeight) / 2;
            keyBox(QRectF(box.left(), box.top() + kBandHeight, box.width(), half), t.normal,
                   kNormalTint, kNormalEdge);
            keyBox(QRectF(box.left(), box.top() + kBandHeight + half, box.width(), half), t.shifted,
                   kShiftedTint, kShiftedEdge);
        }
        // The joystick spans four columns from the column of the first direction found in the row.
        if (firstDirection >= 0)
            stick(QRectF(kMargin + column * firstDirection, top, column * 4, height), terminals,
                  joystick);
    }

    // A joystick: its four directions around its centre, each with its terminal and key.
    void stick(const QRectF& area, const std::array<board::Terminal, board::kPerRow>& terminals,
               int number) {
        // The cell is a third of the smaller side, so the 3-by-3 cross of centre and directions
        // fits inside the area.
        const double cell = std::min(area.width() / 3, area.height() / 3);
        const QPointF centre = area.center();
        const QRectF middle(centre.x() - cell / 2, centre.y() - cell / 2, cell, cell);
        p_.setPen(kFaint);
        drawFitted(p_, middle, QStringLiteral("Joystick %1").arg(number), 9, true);
        for (const board::Terminal& t : terminals) {
            if (t.shifted >= 0) continue;
            const QString name = QString::fromLatin1(t.name);
            QPointF offset;
            // The direction is told by the first letter of the terminal's name: U is up, D is
            // down, L is left, and any other letter is right.
            switch (name.front().unicode()) {
                case u'U':
                    offset = {0, -cell};
                    break;
                case u'D':
                    offset = {0, cell};
                    break;
                case u'L':
                    offset = {-cell, 0};
                    break;
                default:
                    offset = {cell, 0};
                    break;
            }
            // Each direction's box is the centre cell moved by one cell and inset by 2, with a
            // 16-point band above its key box; only its normal input is drawn.
            const QRectF box = middle.translated(offset).adjusted(2, 2, -2, -2);
            band(QRectF(box.left(), box.top(), box.width(), 16), name, 11);
            keyBox(QRectF(box.left(), box.top() + 16, box.width(), box.height() - 16), t.normal,
                   kNormalTint, kNormalEdge);
        }
    }

    QString footerText() const {
        if (shared_.empty()) return QStringLiteral("No key stands on two inputs live at once.");
        QStringList lines;
        // One describeSharedKey sentence per shared key, joined with "; ".
        for (const SharedKey& key : shared_) lines << describeSharedKey(key);
        return QStringLiteral("Keys on two inputs live at once: ") +
               lines.join(QStringLiteral("; ")) + u'.';
    }

    // The text is drawn in bold black when there are shared keys and in grey otherwise.
    void footerLine(const QRectF& box, const QString& text) {
        p_.setPen(shared_.empty() ? kFaint : kInk);
        int size = kFooterSize;
        QFont font = fontOf(size, !shared_.empty());
        // When the footer's height was capped at a third of the page, the wrapped text is shrunk
        // here, down to 4, until it fits the box.
        while (size > 4 &&
               QFontMetricsF(font).boundingRect(box, kFooterFlags, text).height() > box.height()) {
            --size;
            font.setPixelSize(size);
        }
        p_.setFont(font);
        p_.drawText(box, kFooterFlags, text);
    }

    QPainter& p_;
    const Codeset& codeset_;
    const roles::InputRoles& roles_;
    const BoardMarks& marks_;
    QSizeF size_;
    InputBoxes boxes_{};
    std::vector<SharedKey> shared_;
    std::vector<std::vector<int>> sharing_;
};

QSizeF landscapePoints(const QPageSize& page) {
    const QSizeF size = page.size(QPageSize::Point);
    // The longer side becomes the width whatever orientation the page size reports: A4's 595 by
    // 842 points gives 842 by 595.
    return {std::max(size.width(), size.height()), std::min(size.width(), size.height())};
}

}  // namespace

QString describeSharedKey(const SharedKey& key) {
    QStringList inputs;
    for (int input : key.inputs) inputs << board::inputName(input);
    const QString fullName = fullNameOf(key.keyPos);
    // Falls back to the key's number when it has no shown full name, or when the full name only
    // repeats the label.
    const QString what =
        fullName.isEmpty() || fullName == key.label
            ? QStringLiteral("%1 (key %2)").arg(key.label, QString::number(key.keyPos))
            : QStringLiteral("%1 (%2)").arg(key.label, fullName);
    return what + QStringLiteral(": ") + inputs.join(QStringLiteral(", "));
}

QPageSize pageSizeFor(const QLocale& locale) {
    // Only the territories listed get Letter; every other territory, including an unknown one,
    // gets A4.
    switch (locale.territory()) {
        case QLocale::UnitedStates:
        case QLocale::Canada:
        case QLocale::Mexico:
        case QLocale::Belize:
        case QLocale::Chile:
        case QLocale::Colombia:
        case QLocale::CostaRica:
        case QLocale::DominicanRepublic:
        case QLocale::ElSalvador:
        case QLocale::Guatemala:
        case QLocale::Nicaragua:
        case QLocale::Panama:
        case QLocale::Philippines:
        case QLocale::PuertoRico:
        case QLocale::Venezuela:
            return QPageSize(QPageSize::Letter);
        default:
            return QPageSize(QPageSize::A4);
    }
}

InputBoxes drawLegend(QPainter& painter, const QRectF& target, const Codeset& codeset,
                      const roles::InputRoles& roles, const QPageSize& page,
                      const BoardMarks& marks) {
    const QSizeF size = landscapePoints(page);
    // The smaller ratio keeps the page's proportions. For a 1000 by 500 target and A4 landscape,
    // the scale is min(1.188, 0.840) = 0.840, giving 707.6 by 500, shifted 146.2 right to be
    // centred.
    const double scale = std::min(target.width() / size.width(), target.height() / size.height());
    // The painter's state is saved and restored, so the caller's transform, hints, pen and font
    // are as before; the boxes were already mapped while drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(target.center().x() - size.width() * scale / 2,
                      target.center().y() - size.height() * scale / 2);
    painter.scale(scale, scale);
    Page drawn(painter, codeset, roles, marks, size);
    drawn.draw();
    painter.restore();
    return drawn.boxes();
}

QImage legendImage(const Codeset& codeset, const roles::InputRoles& roles, const QPageSize& page) {
    // The page's points are converted to pixels at 150 per inch before being rounded to whole
    // pixels.
    const QSizeF size = landscapePoints(page) * (kPictureDpi / kPointsPerInch);
    QImage image(size.toSize(), QImage::Format_RGB32);
    // 150 dots per inch is stored as about 5906 dots per metre, so viewers can show the picture at
    // its printed size.
    const int dotsPerMetre = qRound(kPictureDpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    // The image is filled first, because a new RGB32 image's pixels are not set.
    image.fill(Qt::white);
    QPainter painter(&image);
    drawLegend(painter, QRectF(image.rect()), codeset, roles, page);
    return image;
}

std::optional<FileKind> fileKindOf(const QString& path) {
    // The extension is lowered first, so "Legend.PDF" counts as a PDF; a name without .pdf or .png
    // gives no kind.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QStringLiteral("pdf")) return FileKind::Pdf;
    if (suffix == QStringLiteral("png")) return FileKind::Png;
    return std::nullopt;
}

std::optional<QString> writeLegendFile(const Codeset& codeset, const roles::InputRoles& roles,
                                       const QString& path, const QPageSize& page) {
    const std::optional<FileKind> kind = fileKindOf(path);
    // An unknown extension is refused before anything is drawn or written.
    if (!kind)
        return QStringLiteral(
                   "%1 ends neither in .pdf nor in .png, so it is neither a PDF "
                   "document nor a PNG picture")
            .arg(path);
    return writeLegendFile(codeset, roles, path, page, *kind);
}

std::optional<QString> writeLegendFile(const Codeset& codeset, const roles::InputRoles& roles,
                                       const QString& path, const QPageSize& page, FileKind kind) {
    const auto failed = [&path](const QString& reason) {
        return QStringLiteral("the legend could not be written to %1: %2").arg(path, reason);
    };
    // Drawn in memory first, so that the file is written whole or not at all.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bool drawn = true;
    if (kind == FileKind::Png) {
        // The PNG's success is whatever QImage::save reports for the buffer.
        drawn = legendImage(codeset, roles, page).save(&buffer, "PNG");
    } else {
        QPdfWriter pdf(&buffer);
        pdf.setPageSize(page);
        // The writer's page is landscape with no margins, so the target given to drawLegend below
        // covers the whole sheet in the writer's device units.
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setTitle(QStringLiteral("Codeset %1: %2").arg(codeset.CurrentSet, codeset.CodesetName));
        pdf.setCreator(kAppTitle);
        QPainter painter;
        drawn = painter.begin(&pdf);
        if (drawn) {
            drawLegend(painter, QRectF(0, 0, pdf.width(), pdf.height()), codeset, roles, page);
            // The document is complete only once the painter ends, so the result of end() decides
            // whether drawing succeeded.
            drawn = painter.end();
        }
    }
    if (!drawn) return failed(QStringLiteral("the legend could not be drawn"));
    // An empty reason from writeWholeFile means the file was written.
    if (const QString reason = writeWholeFile(path, bytes); !reason.isEmpty())
        return failed(reason);
    return std::nullopt;
}

}  // namespace pallix::legend
