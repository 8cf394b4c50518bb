#pragma once

#include <memory>
#include <string>

namespace pallix {

// The outcome of a shell operation.
struct ShellResult {
    bool ok = true;
    int systemError = 0;  // the system's error number (errno, GetLastError); 0 when none is known
    std::string reason;   // on failure: what went wrong, in words (UTF-8), as a sentence fragment

    static ShellResult done() { return {}; }
    static ShellResult failed(int systemError, std::string reason) {
        return {false, systemError, std::move(reason)};
    }
};

// What the launcher takes from the operating system: opening documents and web addresses,
// starting programs, and the process's current folder. Texts are UTF-8; paths use the native
// separator.
class Shell {
public:
    virtual ~Shell() = default;

    // Opens a web address, document or shortcut with the desktop's "open" action (on Windows
    // ShellExecute's "open" verb, on Linux the desktop's opener).
    virtual ShellResult open(const std::string& target) = 0;

    // Opens a shortcut (a Windows ".lnk" file) with the "open" action, so that the program it
    // names starts as the shortcut says, in the shortcut's own working folder and window state.
    // Where the desktop makes no difference, as open().
    virtual ShellResult openShortcut(const std::string& shortcut) { return open(shortcut); }

    // Makes `folder` the process's current folder.
    virtual ShellResult setCurrentFolder(const std::string& folder) = 0;

    // Starts the program file `file` with no arguments, detached from this process, in
    // `workingFolder`. The file is started as it is: never through a command interpreter and
    // never split at spaces, so a path with spaces or shell characters starts that file and
    // nothing else. On Linux a script starts through its own interpreter line, and a file
    // without the execute right is not started; on Windows the program's window opens maximized
    // and receives the focus.
    virtual ShellResult startProgram(const std::string& file, const std::string& workingFolder) = 0;
};

// The shell of this platform.
std::unique_ptr<Shell> makeShell();

}  // namespace pallix
