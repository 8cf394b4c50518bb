#pragma once

#include <QImage>
#include <QLocale>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <array>
#include <optional>

#include "keys/Roles.h"
#include "state/Codeset.h"

class QPainter;

namespace pallix {

struct SharedKey;

// The legend of a codeset for the cabinet's control panel: one landscape page with the codeset's
// letter, name and application, the two joysticks, the 32 button terminals as the board lays
// them out with the keys of both layers and each input's role under its key, and the keys on two
// inputs live at the same time. Drawn once, by drawLegend, for the PDF document, the PNG picture,
// the printer and the roles window.
namespace legend {

// The paper of the locale's territory: Letter where it is the usual paper, A4 elsewhere.
QPageSize pageSizeFor(const QLocale& locale);

// What a window adds to the board: inputs marked (in the mark colour), the input chosen
// (framed), inputs held down now (framed boldly) and inputs at fault (framed in red).
struct BoardMarks {
    std::array<bool, Codeset::kInputs> marked{};
    int chosen = -1;
    std::array<bool, Codeset::kInputs> held{};
    std::array<bool, Codeset::kInputs> faulty{};
};

// Where each input's box lies, in the coordinates of the target it was drawn into.
using InputBoxes = std::array<QRectF, Codeset::kInputs>;

// Draws the legend of `codeset` with the roles of its inputs for a landscape page of `page`'s
// size into `target`, in the painter's coordinates, keeping the page's proportions and centring
// it there.
InputBoxes drawLegend(QPainter& painter, const QRectF& target, const Codeset& codeset,
                      const roles::InputRoles& roles, const QPageSize& page,
                      const BoardMarks& marks = {});

// The legend as a picture: 150 dots per inch, white paper (at least 1600 pixels wide on A4
// and Letter).
QImage legendImage(const Codeset& codeset, const roles::InputRoles& roles, const QPageSize& page);

// A shared key, for people: its label, its key's name, and the inputs sharing it by terminal and
// layer: "LSh (L Shift): U1, 1 (normal), C (shifted)".
QString describeSharedKey(const SharedKey& key);

// The kinds of legend file, told by the file name's extension in any letter case.
enum class FileKind { Pdf, Png };
std::optional<FileKind> fileKindOf(const QString& path);

// Writes the legend to `path`, a PDF document or a PNG picture by its extension. The file is
// replaced only once the new one is complete, so a failed write leaves what was there. Returns
// nothing, or why it was not written, as a sentence fragment ("... could not be written: ...").
std::optional<QString> writeLegendFile(const Codeset& codeset, const roles::InputRoles& roles,
                                       const QString& path, const QPageSize& page);
// The same, as a file of the given kind whatever its name (a printer's output file).
std::optional<QString> writeLegendFile(const Codeset& codeset, const roles::InputRoles& roles,
                                       const QString& path, const QPageSize& page, FileKind kind);

}  // namespace legend
}  // namespace pallix
