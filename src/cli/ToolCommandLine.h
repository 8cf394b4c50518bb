#pragma once

#include <QString>
#include <QStringList>

#include "UploadCommand.h"

class QTextStream;

// The command line for codesets: a first argument that begins with "--" selects it, apart from
// the window's "/" switches, and no window is ever opened.
//
//   pallix-uploader --legend LETTER FILE   the codeset's legend as a PDF or PNG file
//   pallix-uploader --check LETTER         the keys on two inputs live at the same time
//   pallix-uploader --list                 the fifteen codesets with their names and applications
//   pallix-uploader --upload LETTER        the codeset uploaded into the encoder, as the upload
//                                          image does (see UploadCommand.h)
//   pallix-uploader --export-mame LETTER FILE
//                                          the codeset as a MAME controller file, by the roles
//                                          of the panel's inputs (roles file beside Pxul3.ini)
//   pallix-uploader --export-retroarch LETTER FILE
//                                          the codeset as the binds of a RetroArch configuration
//   pallix-uploader --help | --version
//
// Exit codes: 0 done (--check: no shared key; --upload: the encoder confirmed the upload), 1
// --check found shared keys, or --upload failed, 2 a wrong command line, a codeset file that
// cannot be read or a file that cannot be written, each said on standard error. The exports: 0
// written, 1 not written (the codeset cannot be read, the file cannot be written), 2 a wrong
// command line; what the file leaves out and the keys the emulator keeps for itself are said on
// standard error, and --check lists the latter under a heading of their own, whatever its exit
// code.
namespace pallix::cli {

inline constexpr int kDone = 0;
inline constexpr int kSharedKeys = 1;
inline constexpr int kNotWritten = 1;
inline constexpr int kFailed = 2;

// Whether the program's arguments (argv[1] on) are for the command line for codesets.
bool selectsTool(int argc, char* argv[]);

// The command line's own main: an application that needs no display (drawing and the upload's
// window parts always off screen), the codeset files of the program's folder, standard output
// and error, and the port access that `ports` makes for --upload.
int main(int argc, char* argv[], const PortsFactory& ports);

// The work: `arguments` with the program's name first; the codeset files lie in the config
// folder of `programDir`; results go to `out`, problems to `err`. --upload reaches the encoder
// through what `ports` makes (none: it cannot), and shows its progress on `err` when
// `errIsTerminal`.
int run(const QStringList& arguments, const QString& programDir, QTextStream& out, QTextStream& err,
        const PortsFactory& ports = {}, bool errIsTerminal = false);

}  // namespace pallix::cli
