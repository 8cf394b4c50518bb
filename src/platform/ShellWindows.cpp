// The shell on Windows: ShellExecuteA for web addresses and shortcuts, CreateProcess for
// programs. Plain Win32, no Qt.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <optional>

#include "Shell.h"
#include "TextWindows.h"

namespace pallix {
namespace {

// The system's own words for an error, without the full stop and line break it ends with.
std::string systemWords(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring words = length > 0 && buffer ? std::wstring(buffer, length) : std::wstring{};
    if (buffer) LocalFree(buffer);
    while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' ||
                              words.back() == L'.' || words.back() == L' '))
        words.pop_back();
    if (words.empty()) return "Windows error " + std::to_string(error);
    return win::utf8FromWide(words);
}

// Words for the errors a start or an open can meet.
std::string describe(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
            return "there is no such file";
        case ERROR_PATH_NOT_FOUND:
            return "a folder on its path does not exist";
        case ERROR_ACCESS_DENIED:
            return "access to it is denied";
        case ERROR_BAD_EXE_FORMAT:
            return "it is not a program that this system can run";
        case ERROR_NO_ASSOCIATION:
            return "no program is set to open it";
        case ERROR_NO_UNICODE_TRANSLATION:
            return "its name holds characters that the system's code page cannot hold";
        default:
            return systemWords(error);
    }
}

// Words for the result codes of ShellExecute (32 or less), for when the system gives no error.
std::string describeShellResult(INT_PTR code) {
    switch (code) {
        case 0:
        case SE_ERR_OOM:
            return "the system is out of memory or resources";
        case SE_ERR_FNF:
            return describe(ERROR_FILE_NOT_FOUND);
        case SE_ERR_PNF:
            return describe(ERROR_PATH_NOT_FOUND);
        case SE_ERR_ACCESSDENIED:
            return describe(ERROR_ACCESS_DENIED);
        case ERROR_BAD_FORMAT:
            return describe(ERROR_BAD_EXE_FORMAT);
        case SE_ERR_NOASSOC:
        case SE_ERR_ASSOCINCOMPLETE:
            return describe(ERROR_NO_ASSOCIATION);
        case SE_ERR_DDETIMEOUT:
        case SE_ERR_DDEFAIL:
        case SE_ERR_DDEBUSY:
            return "the program that opens it did not answer";
        case SE_ERR_SHARE:
            return "another program is using it";
        case SE_ERR_DLLNOTFOUND:
            return "a library the shell needs is missing";
        default:
            return "the shell could not open it (result " + std::to_string(code) + ")";
    }
}

// The shell's "open" verb on `file`. The shell wants its thread in a single-threaded COM
// apartment; where the thread has none yet, it gets one for the call.
ShellResult shellOpen(const std::string& file, const char* workingFolder, int showMode) {
    const std::optional<std::string> ansi = win::ansiFromUtf8(file);
    if (!ansi)
        return ShellResult::failed(ERROR_NO_UNICODE_TRANSLATION,
                                   describe(ERROR_NO_UNICODE_TRANSLATION));
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const HINSTANCE result =
        ShellExecuteA(nullptr, "open", ansi->c_str(), "", workingFolder, showMode);
    const DWORD error = GetLastError();
    if (SUCCEEDED(com)) CoUninitialize();
    const INT_PTR code = reinterpret_cast<INT_PTR>(result);
    if (code > 32) return ShellResult::done();
    // The shell's documented failure: a result of 32 or less. The system's error number, taken
    // right after the call, is the one reported.
    return ShellResult::failed(static_cast<int>(error), error != ERROR_SUCCESS
                                                            ? describe(error)
                                                            : describeShellResult(code));
}

bool isRelative(const std::wstring& path) {
    const bool rooted = !path.empty() && (path[0] == L'\\' || path[0] == L'/');
    const bool drive = path.size() >= 2 && path[1] == L':';
    return !rooted && !drive;
}

class WindowsShell : public Shell {
public:
    // No owner window, no parameters, working folder "1", the hidden show mode (0): a web page
    // opens in the browser's own window.
    ShellResult open(const std::string& target) override { return shellOpen(target, "1", 0); }

    // No working folder and no parameters: the shortcut's own working folder and window state
    // apply.
    ShellResult openShortcut(const std::string& shortcut) override {
        return shellOpen(shortcut, "", SW_SHOWNORMAL);
    }

    ShellResult setCurrentFolder(const std::string& folder) override {
        const std::optional<std::wstring> wide = win::wideFromUtf8(folder);
        if (!wide)
            return ShellResult::failed(ERROR_NO_UNICODE_TRANSLATION,
                                       "its name is not a valid text");
        if (SetCurrentDirectoryW(wide->c_str())) return ShellResult::done();
        const DWORD error = GetLastError();
        switch (error) {
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
                return ShellResult::failed(static_cast<int>(error), "the folder does not exist");
            case ERROR_DIRECTORY:
                return ShellResult::failed(static_cast<int>(error), "it is not a folder");
            case ERROR_ACCESS_DENIED:
                return ShellResult::failed(static_cast<int>(error),
                                           "the folder may not be entered");
            default:
                return ShellResult::failed(static_cast<int>(error), describe(error));
        }
    }

    // The file itself is the program (never looked for on the PATH, never split at spaces); the
    // command line holds only its quoted path. Its first window opens maximized.
    ShellResult startProgram(const std::string& file, const std::string& workingFolder) override {
        const std::optional<std::wstring> program = win::wideFromUtf8(file);
        const std::optional<std::wstring> folder = win::wideFromUtf8(workingFolder);
        if (!program || !folder)
            return ShellResult::failed(ERROR_NO_UNICODE_TRANSLATION,
                                       "its name is not a valid text");
        std::wstring path = *program;
        // A relative path names a file in the working folder.
        if (isRelative(path) && !folder->empty()) {
            const wchar_t last = folder->back();
            path = *folder + (last == L'\\' || last == L'/' ? L"" : L"\\") + path;
        }
        if (!folder->empty()) {
            const DWORD attributes = GetFileAttributesW(folder->c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                return ShellResult::failed(ERROR_PATH_NOT_FOUND, "its folder does not exist");
        }
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return ShellResult::failed(ERROR_ACCESS_DENIED, "it is a folder, not a program");

        std::wstring commandLine = L"\"" + path + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOWMAXIMIZED;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            folder->empty() ? nullptr : folder->c_str(), &startup, &process)) {
            const DWORD error = GetLastError();
            return ShellResult::failed(static_cast<int>(error), describe(error));
        }
        // This program ends right after the start: the new one may take the foreground.
        AllowSetForegroundWindow(process.dwProcessId);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return ShellResult::done();
    }
};

}  // namespace

std::unique_ptr<Shell> makeShell() {
    return std::make_unique<WindowsShell>();
}

}  // namespace pallix
