#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "ExecLine.h"

// What the desktop does with a log-on entry, for tests: reading its Exec line, validating it,
// and starting what it names.
namespace pallix::test {

// The program and arguments of an entry file's Exec line (see execArgumentsOf); nothing, with
// `problem` set, when the file cannot be read either.
std::optional<QStringList> execArguments(const QString& entryFile, QString* problem = nullptr);

// desktop-file-validate's verdict on an entry.
struct Validation {
    bool ran = false;    // the validator was found and ran
    bool valid = false;  // it found no error
    QString output;
};
Validation validateEntry(const QString& entryFile);

// Starts argv[0] with the other elements as its arguments, without a shell, as the stand-in
// recorder; returns the arguments it recorded (argv[0] first), or nothing when it did not run.
std::optional<QStringList> runRecorded(const QStringList& argv, const QString& recordFile);

// Launches the entry as a GLib desktop does (gio launch); the stand-in's record, or nothing when
// gio is not installed (`ran` false: a failure of the test, as scripts/setup installs it) or the
// launch failed.
std::optional<QStringList> launchWithGio(const QString& entryFile, const QString& recordFile,
                                         bool* ran);

}  // namespace pallix::test
