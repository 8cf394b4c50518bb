// The key-assignment editor's picture: the encoder board with its two rows of terminals and
// their names, the strip with the label legend, the name box, the letter box and the painted
// Save and Cancel buttons, and the tray that the on-screen keyboard lies in.
//
// The input labels lie between each row's terminal names and the middle of the board: a top-row
// terminal's name is printed above its labels, a bottom-row terminal's name below them.

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <algorithm>

#include "Artwork.h"
#include "editor/EditorLayout.h"
#include "keys/BoardTerminals.h"

namespace pallix::art {

namespace {

using namespace pallix::editorlayout;

const QColor kMaskTop{22, 104, 62};
const QColor kMaskBottom{12, 70, 40};
const QColor kCopper{34, 128, 78};
const QColor kSilk{238, 240, 228};
const QColor kSilkDim{170, 190, 176};
const QColor kBlockBody{36, 92, 176};
const QColor kNormalRed{192, 0, 0};
const QColor kShiftedBlue{0, 0, 192};
const QColor kSaveGreen{28, 178, 88};
const QColor kCancelRed{214, 38, 38};

// The board and its rows, in pixels.
const QRectF kBoard{6, 6, 628, 216};
constexpr int kColumns = board::kPerRow + 2;  // with the two terminals of each row's end
constexpr double kTopBlockTop = 10;
constexpr double kBottomBlockTop = 198;
constexpr double kBlockHeight = 26;
// Only the vertical extent of the name bands is used: rows 38 to 55 at the top and 180 to 197 at
// the bottom. Their x and width stay zero.
const QRectF kTopNames{0, 38, 0, 17};
const QRectF kBottomNames{0, 180, 0, 17};
const QRectF kStrip{6, 228, 628, 54};
const QRectF kTray{16, 288, 608, 157};

double columnLeft(int column) {
    // One pixel left of the terminal, where the terminal's cell begins.
    return terminalLeft(column) - 1;
}
double columnCentre(int column) {
    // The middle of the column's input label, where its trace runs.
    return terminalLeft(column) + kInputLabel.width() / 2.0;
}

// ---- the board ----------------------------------------------------------------------------

void solderMask(QPainter& painter) {
    QPainterPath outline;
    outline.addRoundedRect(kBoard, 7, 7);
    // The outline is filled in shadow colour 2 pixels lower before the mask covers it, so only a
    // sliver shows below the board.
    painter.fillPath(outline.translated(0, 2), QColor(0, 0, 0, 120));
    QLinearGradient mask(kBoard.topLeft(), kBoard.bottomLeft());
    mask.setColorAt(0, kMaskTop);
    mask.setColorAt(1, kMaskBottom);
    painter.fillPath(outline, mask);
    // A faint weave of the glass fibre under the mask.
    QRandomGenerator random(0x5eed);
    painter.save();
    painter.setClipPath(outline);
    for (int i = 0; i < 900; ++i) {
        const QPointF at(kBoard.left() + random.bounded(kBoard.width()),
                         kBoard.top() + random.bounded(kBoard.height()));
        // Each speck is white at an alpha of 6 to 11.
        painter.setPen(QColor(255, 255, 255, 6 + random.bounded(6)));
        painter.drawPoint(at);
    }
    painter.restore();
    painter.setPen(QPen(QColor(120, 200, 150, 90), 1));
    painter.setBrush(Qt::NoBrush);
    // Inset half a pixel so the 1-pixel edge line lies inside the board's outline.
    painter.drawRoundedRect(kBoard.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
}

void mountingHole(QPainter& painter, QPointF centre) {
    QRadialGradient ring(centre, 7);
    ring.setColorAt(0.55, QColor(150, 130, 70));
    ring.setColorAt(0.8, QColor(230, 205, 130));
    ring.setColorAt(1, QColor(120, 100, 50));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ring);
    // The outer ring is 6.5 wide against a gradient of radius 7. The inner 3.5 circle in the
    // gutter colour is the hole itself.
    painter.drawEllipse(centre, 6.5, 6.5);
    painter.setBrush(kGutter);
    painter.drawEllipse(centre, 3.5, 3.5);
}

// A copper trace from every terminal past its labels, ending in a via. It passes under the
// terminal's name without crossing the letters.
void traces(QPainter& painter) {
    for (int row = 0; row < 2; ++row) {
        const bool top = row == 0;
        const QRectF names = top ? kTopNames : kBottomNames;
        for (int column = 0; column < kColumns; ++column) {
            const double x = columnCentre(column);
            // Top traces start at the block's lower edge (36) and end at the via at 93. Bottom
            // traces run from the via at 143 to the block's top at 198.
            const double from = top ? kTopBlockTop + kBlockHeight : kBottomBlockTop;
            const double via = top ? 93 : 143;
            // Flat caps end each segment exactly at the name band's edge, leaving the band free
            // for the letters.
            painter.setPen(QPen(kCopper, 2, Qt::SolidLine, Qt::FlatCap));
            if (top) {
                painter.drawLine(QPointF(x, from), QPointF(x, names.top()));
                painter.drawLine(QPointF(x, names.bottom()), QPointF(x, via));
            } else {
                painter.drawLine(QPointF(x, via), QPointF(x, names.top()));
                painter.drawLine(QPointF(x, names.bottom()), QPointF(x, from));
            }
            painter.setPen(QPen(QColor(200, 176, 100), 1.2));
            painter.setBrush(QColor(20, 60, 36));
            painter.drawEllipse(QPointF(x, via), 2.2, 2.2);
        }
    }
}

void chip(QPainter& painter, const QRectF& box) {
    // Pins.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(196, 200, 206));
    const int pins = board::kPerRow;
    for (int i = 0; i < pins; ++i) {
        // Pins are spread evenly from 6 pixels inside each end of the body; each pin is 3×5 and
        // sits just outside the top and bottom edges.
        const double x = box.left() + 6 + (box.width() - 12) * i / (pins - 1) - 1.5;
        painter.drawRect(QRectF(x, box.top() - 5, 3, 5));
        painter.drawRect(QRectF(x, box.bottom(), 3, 5));
    }
    QLinearGradient body(box.topLeft(), box.bottomLeft());
    body.setColorAt(0, QColor(46, 48, 52));
    body.setColorAt(1, QColor(18, 19, 22));
    painter.setBrush(body);
    painter.drawRoundedRect(box, 2, 2);
    painter.setBrush(QColor(8, 8, 10));
    painter.drawEllipse(QPointF(box.left() + 7, box.center().y()), 3, 3);  // pin 1 notch
    // Two lines of print: rows 3 to 13 and rows 17 to 24 of the body for a 26-high chip.
    text(painter, box.adjusted(0, 3, 0, -13), QStringLiteral("PALLIX"),
         artFont(kSans, 12, QFont::Bold, 2), QColor(150, 154, 160));
    text(painter, box.adjusted(0, 17, 0, -2), QStringLiteral("PX-72  ENCODER"),
         artFont(kDejaVuCondensed, 8, QFont::Normal, 0.5), QColor(120, 124, 130));
}

// One screw terminal of a block: the body's cell, the wire entry and the screw head.
void screwTerminal(QPainter& painter, double left, double top, bool entryOnTop) {
    const QRectF cell(left, top, kTerminalPitch, kBlockHeight);
    QLinearGradient body(cell.topLeft(), cell.bottomLeft());
    body.setColorAt(0, kBlockBody.lighter(130));
    body.setColorAt(1, kBlockBody.darker(150));
    painter.setPen(Qt::NoPen);
    painter.setBrush(body);
    painter.drawRect(cell);
    painter.setPen(QPen(QColor(10, 30, 70), 1));
    // The dark line at each cell's right edge separates neighbouring terminals.
    painter.drawLine(QPointF(cell.right() - 0.5, cell.top()),
                     QPointF(cell.right() - 0.5, cell.bottom()));
    // Wire entry on the board's edge.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(8, 12, 24));
    // The wire entry sits on the board's outer edge: at the top for the top row and at the bottom
    // for the bottom row.
    const double entryY = entryOnTop ? cell.top() + 1 : cell.bottom() - 6;
    painter.drawRoundedRect(QRectF(cell.left() + 6, entryY, cell.width() - 12, 5), 1.5, 1.5);
    // Screw head.
    const QPointF centre(cell.center().x(), entryOnTop ? cell.top() + 15.5 : cell.bottom() - 15.5);
    // The gradient's centre is shifted up and left to light the screw from the top left.
    QRadialGradient metal(centre - QPointF(2, 2), 8);
    metal.setColorAt(0, QColor(246, 248, 250));
    metal.setColorAt(0.6, QColor(170, 176, 184));
    metal.setColorAt(1, QColor(90, 96, 104));
    painter.setBrush(metal);
    painter.setPen(QPen(QColor(40, 44, 50), 0.8));
    painter.drawEllipse(centre, 6.5, 6.5);
    painter.setPen(QPen(QColor(50, 54, 60), 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre + QPointF(-4, 4), centre + QPointF(4, -4));
}

void terminalBlock(QPainter& painter, bool top) {
    const double blockTop = top ? kTopBlockTop : kBottomBlockTop;
    // The block starts 3 pixels left of the first terminal, reaches past the last one and extends
    // one pixel above and below the cells. Its darker colour shows around them.
    const QRectF block(columnLeft(0) - 2, blockTop - 1, kColumns * kTerminalPitch + 3,
                       kBlockHeight + 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 110));
    painter.drawRoundedRect(block.translated(0, 2), 2, 2);
    painter.setBrush(kBlockBody.darker(200));
    painter.drawRoundedRect(block, 2, 2);
    for (int column = 0; column < kColumns; ++column)
        screwTerminal(painter, columnLeft(column), blockTop, top);
}

void terminalNames(QPainter& painter, bool top) {
    const auto& row = top ? board::kTopRow : board::kBottomRow;
    const auto& end = top ? board::kTopRowEnd : board::kBottomRowEnd;
    const QRectF band = top ? kTopNames : kBottomNames;
    const QFont name = artFont(kDejaVuCondensed, 12, QFont::Bold);
    const QFont small = artFont(kDejaVuCondensed, 9, QFont::Bold);
    for (int column = 0; column < kColumns; ++column) {
        // Each name box is 4 pixels wider than the cell, so names a little wider than one pitch
        // still fit.
        const QRectF box(columnLeft(column) - 2, band.top(), kTerminalPitch + 4, band.height());
        if (column < board::kPerRow) {
            text(painter, box, QString::fromLatin1(row[static_cast<size_t>(column)].name), name,
                 kSilk);
        } else {
            // The terminals at the row's end own no input: printed smaller and dimmer.
            text(painter, box, QString::fromLatin1(end[static_cast<size_t>(column - 20)]), small,
                 kSilkDim);
        }
    }
    // A silk-screen rule between the names and the labels.
    painter.setPen(QPen(QColor(238, 240, 228, 90), 1));
    // The rule lies on the side of the band facing the labels: 55.5 at the top, 179.5 at the
    // bottom.
    const double y = top ? band.bottom() + 0.5 : band.top() - 0.5;
    // The rule ends at the first end terminal, so it runs under the input terminals only.
    painter.drawLine(QPointF(columnLeft(0), y), QPointF(columnLeft(board::kPerRow), y));
}

// Brackets that group the joystick terminals: "JOYSTICK 1" under the top row, "JOYSTICK 2" over
// the bottom row.
void joystickBrackets(QPainter& painter) {
    // The brackets span terminals 12 through 15, up to the right edge of terminal 15's label.
    const double left = terminalLeft(12);
    const double right = terminalLeft(15) + kInputLabel.width();
    const QFont font = artFont(kDejaVuCondensed, 9, QFont::Bold, 1);
    painter.setPen(QPen(kSilk, 1));
    painter.setBrush(Qt::NoBrush);
    // Top row: the labels and vias end at 95.
    painter.drawPolyline(QPolygonF{{left, 97.5}, {left, 100.5}, {right, 100.5}, {right, 97.5}});
    text(painter, QRectF(left, 101, right - left, 11), QStringLiteral("JOYSTICK 1"), font, kSilk);
    // Bottom row: the vias and labels begin at 141.
    painter.drawPolyline(QPolygonF{{left, 138.5}, {left, 135.5}, {right, 135.5}, {right, 138.5}});
    // The bottom caption sits above its bracket, at 124 to 135, mirroring the top one.
    text(painter, QRectF(left, 124, right - left, 11), QStringLiteral("JOYSTICK 2"), font, kSilk);
}

// Small marks at the left of the label rows: red for the normal layer, blue for the shifted.
void rowMarks(QPainter& painter) {
    const QFont font = artFont(kDejaVuCondensed, 9, QFont::Bold);
    struct Mark {
        int top;
        QColor colour;
        const char* caption;
    };
    // Integer division of the board's row constants by 15 gives each mark's top.
    const Mark marks[] = {{board::kTopNormalTop / 15, kNormalRed, "N"},
                          {board::kTopShiftedTop / 15, kShiftedBlue, "S"},
                          {board::kBottomShiftedTop / 15, kShiftedBlue, "S"},
                          {board::kBottomNormalTop / 15, kNormalRed, "N"}};
    for (const Mark& mark : marks) {
        // Each tag is 17 wide at x 14 and as tall as an input label.
        const QRectF tag(14, mark.top, 17, kInputLabel.height());
        painter.setPen(QPen(mark.colour.lighter(170), 1));
        painter.setBrush(mark.colour);
        painter.drawRoundedRect(tag.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        text(painter, tag, QString::fromLatin1(mark.caption), font, Qt::white);
    }
}

void wordmark(QPainter& painter) {
    const QRectF box(28, 102, 190, 34);
    // The name fills the top 21 pixels of the box and the subtitle the bottom 12.
    text(painter, box.adjusted(0, 0, 0, -13), QStringLiteral("PALLIX"),
         artFont(kSans, 20, QFont::Black, 3), kSilk, Qt::AlignLeft | Qt::AlignVCenter);
    text(painter, box.adjusted(0, 22, 0, 0), QStringLiteral("KEYBOARD ENCODER  \u00b7  72 INPUTS"),
         artFont(kDejaVuCondensed, 9, QFont::Bold, 1), kSilkDim, Qt::AlignLeft | Qt::AlignVCenter);
}

// The keyboard connectors at the right of the board.
void connectors(QPainter& painter) {
    const QFont font = artFont(kDejaVuCondensed, 9, QFont::Bold, 1);
    const char* captions[] = {"PC", "KBD"};
    for (int i = 0; i < 2; ++i) {
        // Two housings, 64 pixels apart at x 488 and 552, each 50×30 with the socket near its left
        // end and the caption in its right 22 pixels.
        const QRectF housing(488 + i * 64, 103, 50, 30);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 120));
        painter.drawRoundedRect(housing.translated(0, 2), 3, 3);
        QLinearGradient metal(housing.topLeft(), housing.bottomLeft());
        metal.setColorAt(0, QColor(205, 210, 216));
        metal.setColorAt(1, QColor(110, 116, 124));
        painter.setBrush(metal);
        painter.drawRoundedRect(housing, 3, 3);
        const QPointF socket(housing.left() + 16, housing.center().y());
        painter.setBrush(QColor(20, 22, 26));
        painter.drawEllipse(socket, 10, 10);
        painter.setBrush(QColor(120, 60, 170));  // the keyboard port's colour
        painter.drawEllipse(socket, 8, 8);
        painter.setBrush(QColor(10, 10, 12));
        for (const QPointF pin : {QPointF(-4, -1), QPointF(4, -1), QPointF(-3, 3.5),
                                  QPointF(3, 3.5), QPointF(-1.5, -4.5), QPointF(1.5, -4.5)})
            painter.drawEllipse(socket + pin, 1, 1);
        text(painter, QRectF(housing.left() + 28, housing.top(), 22, housing.height()),
             QString::fromLatin1(captions[i]), font, QColor(30, 34, 40));
    }
}

void crystal(QPainter& painter) {
    const QRectF can(206, 110, 22, 10);
    QLinearGradient metal(can.topLeft(), can.bottomLeft());
    metal.setColorAt(0, QColor(236, 238, 240));
    metal.setColorAt(1, QColor(130, 136, 144));
    painter.setPen(QPen(QColor(70, 74, 80), 0.8));
    painter.setBrush(metal);
    // A corner radius of half the 10-pixel height gives fully rounded ends.
    painter.drawRoundedRect(can, 5, 5);
}

// ---- the strip under the board --------------------------------------------------------------

void raisedStrip(QPainter& painter, const QRectF& box) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 90));
    painter.drawRoundedRect(box.translated(0, 2), 6, 6);
    QLinearGradient metal(box.topLeft(), box.bottomLeft());
    metal.setColorAt(0, kPanelTop);
    metal.setColorAt(1, kPanelBottom);
    painter.setBrush(metal);
    painter.drawRoundedRect(box, 6, 6);
    // The bevel uses the strip's radius of 6 so it follows the rounded outline.
    panelBevel(painter, box, 6);
}

void legend(QPainter& painter) {
    const QFont font = artFont(kSans, 11, QFont::Bold, 0.5);
    struct Entry {
        double top;
        QColor colour;
        const char* caption;
    };
    for (const Entry& entry :
         {Entry{236, kNormalRed, "NORMAL LAYER"}, Entry{257, kShiftedBlue, "SHIFTED LAYER"}}) {
        // Swatches sit at x 16; the captions start at 46, in a 112-wide box raised one pixel.
        const QRectF swatch(16, entry.top, 24, 15);
        painter.setPen(QPen(entry.colour.lighter(170), 1));
        painter.setBrush(entry.colour);
        painter.drawRoundedRect(swatch.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        text(painter, swatch, QStringLiteral("A"), artFont(kSans, 10, QFont::Bold), Qt::white);
        embossedText(painter, QRectF(46, entry.top - 1, 112, 17),
                     QString::fromLatin1(entry.caption), font, QColor(226, 230, 236),
                     Qt::AlignLeft | Qt::AlignVCenter);
    }
}

void nameBox(QPainter& painter) {
    sectionTitle(painter, QRectF(kNameField.left() - 2, 232, 140, 14),
                 QStringLiteral("CODESET NAME"));
    // The well extends 5 pixels sideways and 4 vertically around the name field. The field itself
    // is then painted flat black over it.
    sunkenWell(painter, QRectF(kNameField).adjusted(-5, -4, 5, 4), 4);
    painter.fillRect(kNameField, Qt::black);
}

void letterBox(QPainter& painter) {
    // Right-aligned in 72 pixels that end 8 pixels left of the letter box.
    sectionTitle(painter, QRectF(kLetter.left() - 80, kLetter.top(), 72, kLetter.height()),
                 QStringLiteral("CODESET"), Qt::AlignRight | Qt::AlignVCenter);
    const QRectF well = QRectF(kLetter).adjusted(-4, -4, 4, 4);
    sunkenWell(painter, well, 5, QColor(24, 6, 24));
    // A purple glow of radius 0.6 times the well's width, fading to clear, painted in the well's
    // rounded shape.
    QRadialGradient glow(well.center(), well.width() * 0.6);
    glow.setColorAt(0, QColor(110, 30, 110, 120));
    glow.setColorAt(1, QColor(110, 30, 110, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawRoundedRect(well, 5, 5);
}

// A painted push button with its caption.
void pushButton(QPainter& painter, const QRectF& box, QColor colour, const QString& caption) {
    const double radius = 6;
    // Gloss inset of 4 on either side.
    glossyButton(painter, box, colour, radius, 4);
    const QFont font = artFont(kSans, 14, QFont::Bold, 1.5);
    shadowedText(painter, box, caption, font, Qt::white, QColor(0, 0, 0, 120), 1);
}

// ---- the keyboard's tray --------------------------------------------------------------------

void tray(QPainter& painter) {
    sunkenWell(painter, kTray, 8, QColor(20, 23, 29));
    // The key clusters sit on slightly raised plates.
    const QRectF clusters[] = {
        {21, 291, 478, 152},   // the main keys, the function keys and the editing keys
        {512, 291, 110, 152},  // the GUI keys and the keypad
    };
    for (const QRectF& plate : clusters) {
        QLinearGradient shade(plate.topLeft(), plate.bottomLeft());
        shade.setColorAt(0, QColor(44, 49, 58));
        shade.setColorAt(1, QColor(30, 34, 41));
        painter.setPen(QPen(QColor(255, 255, 255, 22), 1));
        painter.setBrush(shade);
        painter.drawRoundedRect(plate.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }
}

QImage renderEditor(int ratio) {
    QImage image = canvas(kClient, ratio);
    // Filled with the gutter colour so the whole picture is opaque before it becomes a JPEG.
    image.fill(kGutter);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // Order matters: each step paints over the ones before it. The mask goes under the traces, the
    // traces under the blocks and names, and the board under the strip and tray.
    solderMask(painter);
    // The chip body; its pins reach 5 pixels beyond it, from 101 to 137.
    const QRectF controller(236, 106, 100, 26);
    traces(painter);
    mountingHole(painter, QPointF(20, 118));
    mountingHole(painter, QPointF(620, 118));
    terminalBlock(painter, true);
    terminalBlock(painter, false);
    terminalNames(painter, true);
    terminalNames(painter, false);
    rowMarks(painter);
    joystickBrackets(painter);
    wordmark(painter);
    crystal(painter);
    chip(painter, controller);
    connectors(painter);

    raisedStrip(painter, kStrip);
    legend(painter);
    nameBox(painter);
    letterBox(painter);
    pushButton(painter, kSaveButton, kSaveGreen, QStringLiteral("SAVE"));
    pushButton(painter, kCancelButton, kCancelRed, QStringLiteral("CANCEL"));

    tray(painter);
    return image;
}

}  // namespace

void drawEditorArt(ArtWriter& out) {
    // Written at the default JPEG quality of 92.
    out.jpeg(QStringLiteral("frm_Assign.jpg"), renderEditor(out.ratio()));
}

}  // namespace pallix::art
