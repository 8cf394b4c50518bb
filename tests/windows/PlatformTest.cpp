// Tests of the Windows platform code under Wine: the current user's registry, the port libraries
// loaded at run time (through recording stand-ins), and the shell.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Check.h"
#include "platform/PortAccessWindows.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/TextWindows.h"
#include "platform/WinVersion.h"

using pallix::kHKeyCurrentUser;
using pallix::RegKey;
namespace reg = pallix::reg;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Test inputs are UTF-8 literals or text that utf8 produced from system strings, so the helper's
// result is taken with value() without a check first.
std::wstring wide(const std::string& utf8) {
    return pallix::win::wideFromUtf8(utf8).value();
}

std::string utf8(const std::wstring& text) {
    return pallix::win::utf8FromWide(text);
}

// The folder of this test program, with a trailing backslash (UTF-8).
std::string programFolder() {
    // 32768 wide characters hold the longest extended-length path; GetModuleFileNameW returns the
    // count it copied, not counting the terminator, so the resize cuts the buffer to exactly the
    // path.
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    // Keeps everything up to and including the last backslash, so "C:\tests\platform_test.exe"
    // gives "C:\tests\"; with no backslash, npos + 1 wraps to 0 and the result is empty.
    return utf8(path.substr(0, path.find_last_of(L'\\') + 1));
}

// Any attributes at all count, so a folder exists here just as a file does.
bool exists(const std::string& path) {
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A new, empty folder of the test's own, removed with all it holds at the end.
class TemporaryFolder {
public:
    // Tries numbered names until CreateDirectoryW makes a new folder; a name already taken, for
    // example by an earlier run that had the same process id, moves on to the next attempt, and
    // any other error throws, which runAll reports as the test's exception.
    TemporaryFolder() {
        std::wstring base(MAX_PATH + 1, L'\0');
        // GetTempPathW returns the length of a path that already ends in a backslash, so the names
        // below are appended to it directly.
        base.resize(GetTempPathW(static_cast<DWORD>(base.size()), base.data()));
        for (unsigned attempt = 0;; ++attempt) {
            // For process 4120 the first attempt is "<temp>pallix-windows-test-4120-0\".
            path_ = utf8(base) + "pallix-windows-test-" + std::to_string(GetCurrentProcessId()) +
                    "-" + std::to_string(attempt) + "\\";
            if (CreateDirectoryW(wide(path_).c_str(), nullptr)) break;
            if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("no temp folder");
        }
    }
    ~TemporaryFolder() {
        // SHFileOperationW is given the folder itself, without its trailing backslash, and pFrom
        // is a list that ends in two zero characters: c_str() supplies one and the pushed L'\0'
        // comes before it.
        std::wstring from = wide(path_.substr(0, path_.size() - 1));
        from.push_back(L'\0');  // the list of paths ends with an empty one
        SHFILEOPSTRUCTW operation{};
        operation.wFunc = FO_DELETE;
        operation.pFrom = from.c_str();
        // No confirmation, no error dialog and no progress window, so tearing down never waits on
        // a user.
        operation.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
        // A program started from here may still be ending, its file still in use.
        for (int i = 0; i < 100 && exists(path_); ++i) {
            // At most 100 tries with 100 ms pauses, about ten seconds, after which the folder is
            // left where it is.
            SHFileOperationW(&operation);
            if (exists(path_)) Sleep(100);
        }
    }
    // A copy would delete the same folder a second time when destroyed.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // The folder, with a trailing backslash (UTF-8).
    const std::string& path() const { return path_; }

private:
    // Keeps its trailing backslash, so callers append file and folder names directly.
    std::string path_;
};

// Fails when the folder already exists or its parent does not.
bool makeFolder(const std::string& path) {
    return CreateDirectoryW(wide(path).c_str(), nullptr) != 0;
}

// CREATE_ALWAYS replaces an existing file; the result counts as success only when WriteFile
// succeeded and every byte was written.
bool writeFile(const std::string& path, const std::string& content) {
    const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok =
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == content.size();
}

// GetCurrentDirectoryW gives no trailing backslash except at a drive root, which is why
// comparisons pass expected folders through withoutTrailingBackslash.
std::string currentFolder() {
    std::wstring folder(32768, L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    return utf8(folder);
}

// Roots such as "C:\" (size 3) are kept as they are; "C:\Games\" becomes "C:\Games", the form
// GetCurrentDirectoryW and the launch target report.
std::string withoutTrailingBackslash(std::string path) {
    if (path.size() > 3 && path.back() == '\\') path.pop_back();
    return path;
}

// ---- The current user's registry ----

const std::string kRunSubkey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// No test creates this key; AMissingSubkeyIsNeitherOpenedNorCreated deletes it first and then
// checks that opening never brings it into being.
const std::string kTestRoot = "Software\\Pallix Uploader Tests";

// Registry text data as the "A" calls store it: the string's bytes followed by one zero byte, so
// "x" becomes {120, 0} and the empty text becomes {0}.
Bytes text(const std::string& windows1252) {
    Bytes bytes(windows1252.begin(), windows1252.end());
    bytes.push_back(0);
    return bytes;
}

// A value as the system reads it back: its type and data, or the error.
struct Stored {
    // The status of the first call that failed; type and data mean something only while this is
    // ERROR_SUCCESS.
    LSTATUS result = ERROR_SUCCESS;
    DWORD type = REG_NONE;
    Bytes data;
};

// Reads with the raw Win32 calls rather than pallix::Registry, so the tests see what the system
// actually stored: one query for the size, then one into a buffer of that size.
Stored readRunValue(const std::string& name) {
    Stored stored;
    HKEY key = nullptr;
    stored.result = RegOpenKeyExA(HKEY_CURRENT_USER, kRunSubkey.c_str(), 0, KEY_QUERY_VALUE, &key);
    if (stored.result != ERROR_SUCCESS) return stored;
    DWORD size = 0;
    stored.result = RegQueryValueExA(key, name.c_str(), nullptr, &stored.type, nullptr, &size);
    if (stored.result == ERROR_SUCCESS) {
        stored.data.resize(size);
        stored.result =
            RegQueryValueExA(key, name.c_str(), nullptr, &stored.type, stored.data.data(), &size);
        // Trimmed again to the size the second query reports having written.
        stored.data.resize(size);
    }
    RegCloseKey(key);
    return stored;
}

// Opens the Run key for writing, does one thing with it and closes it again, as log-on
// registration does; the result of the thing done.
template <typename Action>
std::int32_t withRunKey(pallix::Registry& registry, Action action) {
    // If the open fails, its status is returned and the action never runs; a failed close is a
    // test failure, but the action's own result is still returned.
    RegKey key = 0;
    const std::int32_t opened = registry.openKey(kHKeyCurrentUser, kRunSubkey, reg::kKeyWrite, key);
    if (opened != reg::kSuccess) return opened;
    const std::int32_t result = action(key);
    CHECK_EQ(registry.closeKey(key), reg::kSuccess);
    return result;
}

std::int32_t setRunValue(pallix::Registry& registry, const std::string& name, std::uint32_t type,
                         const Bytes& data) {
    // The lambda captures by reference, which holds because withRunKey calls it before returning.
    return withRunKey(registry,
                      [&](RegKey key) { return registry.setValue(key, name, type, data); });
}

std::int32_t deleteRunValue(pallix::Registry& registry, const std::string& name) {
    return withRunKey(registry, [&](RegKey key) { return registry.deleteValue(key, name); });
}

// Each row is written through the registry object, read back raw, deleted, confirmed gone, and
// then deleted once more.
TEST(RunKeyValuesOfEachKindAreWrittenReadBackAndDeleted) {
    struct Row {
        const char* label;
        std::string name;
        std::uint32_t type;
        Bytes data;
    };
    const std::vector<Row> rows = {
        {"the uploader's start command", "Pallix Uploader 3.0", reg::kTypeString,
         text("\"C:\\Program Files\\Pallix\\Pallix Uploader.exe\" /P A /A /L")},
        {"a text with a Windows-1252 letter", "Pallix test caf\xE9", reg::kTypeString,
         text("C:\\Spiele\\Caf\xE9\\run.exe /S  ")},
        {"an empty text", "Pallix test empty", reg::kTypeString, text("")},
        {"a 32-bit integer", "Pallix test dword", reg::kTypeDword, {0x78, 0x56, 0x34, 0x12}},
        {"the integer -1", "Pallix test minus one", reg::kTypeDword, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"bytes", "Pallix test binary", reg::kTypeBinary, {0x00, 0x01, 0xFE, 0xFF, 0x00}},
        {"no bytes", "Pallix test no bytes", reg::kTypeBinary, {}},
    };
    // Texts pass through the system's ANSI code page; Western systems, and Wine here, use
    // Windows-1252, which is what the rows are written in.
    REQUIRE(GetACP() == 1252);
    const auto registry = pallix::makeRegistry();
    for (const Row& row : rows) {
        const check::Case label(row.label);
        // On a clean run this returns the not-found status, which is ignored here.
        deleteRunValue(*registry, row.name);  // left over from an interrupted run

        CHECK_EQ(setRunValue(*registry, row.name, row.type, row.data), reg::kSuccess);
        const Stored stored = readRunValue(row.name);
        CHECK_EQ(stored.result, ERROR_SUCCESS);
        // Compares the system's REG_ type with the reg:: constant, so it also checks that the two
        // sets of numbers agree.
        CHECK_EQ(stored.type, row.type);
        // On a mismatch, show prints both vectors as decimal lists such as {120, 0}, because
        // one-byte integers go through static_cast<int>.
        CHECK_EQ(stored.data, row.data);
        // A text's stored size counts its zero byte.
        CHECK_EQ(stored.data.size(), row.data.size());

        CHECK_EQ(deleteRunValue(*registry, row.name), reg::kSuccess);
        CHECK_EQ(readRunValue(row.name).result, ERROR_FILE_NOT_FOUND);
        // A value that is not there cannot be deleted: log-on registration reports false.
        CHECK_EQ(deleteRunValue(*registry, row.name), reg::kErrorFileNotFound);
    }
}

// The second write of the same name must overwrite the first, not be refused or left beside it.
TEST(WritingARunValueAgainReplacesIt) {
    const auto registry = pallix::makeRegistry();
    const std::string name = "Pallix test replaced";
    CHECK_EQ(setRunValue(*registry, name, reg::kTypeString, text("C:\\first.exe /S")),
             reg::kSuccess);
    CHECK_EQ(setRunValue(*registry, name, reg::kTypeString, text("C:\\second.exe")), reg::kSuccess);
    CHECK_EQ(readRunValue(name).data, text("C:\\second.exe"));
    CHECK_EQ(deleteRunValue(*registry, name), reg::kSuccess);
}

TEST(AMissingSubkeyIsNeitherOpenedNorCreated) {
    // Deletes the key with everything under it; failing because the key is absent is the normal
    // case, so the result is not checked.
    RegDeleteTreeA(HKEY_CURRENT_USER, kTestRoot.c_str());  // left over from an interrupted run
    const auto registry = pallix::makeRegistry();
    // The root and two keys below it; none exists, and opening must fail with not-found rather
    // than create any of them on the way.
    for (const std::string& subkey : {kTestRoot, kTestRoot + "\\Run", kTestRoot + "\\RunOnce"}) {
        const check::Case label(subkey);
        RegKey key = 0;
        CHECK_EQ(registry->openKey(kHKeyCurrentUser, subkey, reg::kKeyWrite, key),
                 reg::kErrorFileNotFound);
    }
    // Checks with the raw API that the failed opens left the root absent.
    HKEY key = nullptr;
    CHECK_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kTestRoot.c_str(), 0, KEY_READ, &key),
             ERROR_FILE_NOT_FOUND);
}

TEST(AKeyOpenedOnlyForReadingTakesNoValue) {
    const auto registry = pallix::makeRegistry();
    RegKey key = 0;
    // Passes the Win32 KEY_READ mask straight through; REQUIRE, because without an open key the
    // refusal below would test nothing.
    REQUIRE(registry->openKey(kHKeyCurrentUser, kRunSubkey, KEY_READ, key) == reg::kSuccess);
    CHECK_EQ(registry->setValue(key, "Pallix test refused", reg::kTypeString, text("x")),
             reg::kErrorAccessDenied);
    CHECK_EQ(registry->closeKey(key), reg::kSuccess);
    // The refused write must also have left no value behind.
    CHECK_EQ(readRunValue("Pallix test refused").result, ERROR_FILE_NOT_FOUND);
}

// ---- The port libraries ----

// The record of a loaded stand-in library, found through its full path.
class Recording {
public:
    explicit Recording(const std::string& path)
        : library_(LoadLibraryW(wide(path).c_str())),
          calls_(reinterpret_cast<CallsFn>(
              reinterpret_cast<void (*)()>(GetProcAddress(library_, "RecordedCalls")))),
          script_(reinterpret_cast<ScriptFn>(
              reinterpret_cast<void (*)()>(GetProcAddress(library_, "ScriptStatus")))) {
        // Both exports are required; the exception ends the test and runAll reports it.
        if (!calls_ || !script_) throw std::runtime_error("no recording library at " + path);
    }
    // Releases only this load of the module; in each test the Recording is declared after the port
    // object, so it is destroyed first, while the port object still holds the library.
    ~Recording() { FreeLibrary(library_); }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // The returned text is copied into a std::string at once.
    std::string calls() const { return calls_(); }
    // The status port's next values; clears the record.
    void script(const Bytes& status) { script_(status.data(), static_cast<int>(status.size())); }

private:
    using CallsFn = const char* (*)();
    using ScriptFn = void (*)(const unsigned char*, int);
    HMODULE library_;
    CallsFn calls_;
    ScriptFn script_;
};

// Has no trailing backslash, so callers put "\\" before each library name.
std::string portsFolder() {
    return programFolder() + "ports";
}

TEST(TheNtFamilyReachesThePortsThroughTessport) {
    // kWinNT selects the Out32/Inp32 family, loaded from tessport.dll in the folder given.
    pallix::PortAccessWindows ports(pallix::kWinNT, portsFolder());
    CHECK_EQ(ports.problem(), "");
    Recording tessport(portsFolder() + "\\tessport.dll");
    // Successive Inp32 calls return these values in order: 1, then 2, then 255.
    tessport.script({0x01, 0x02, 0xFF});
    ports.Out32(96, 243);
    // 0x1FE is recorded as 510 in the call record below.
    ports.Out32(96, 0x1FE);  // the library writes the low byte; the whole value reaches it
    CHECK_EQ(ports.Inp32(100), 0x01);
    CHECK_EQ(ports.Inp32(100), 0x02);
    CHECK_EQ(ports.Inp32(100), 0xFF);
    // The other family's functions reach nothing.
    ports.PortOut(96, 1);
    // Returns 0 and leaves no trace: the expected record lists only Out32 and Inp32 calls.
    CHECK_EQ(ports.PortIn(100), 0);
    CHECK_EQ(tessport.calls(),
             "Out32(96,243)\nOut32(96,510)\nInp32(100)=1\nInp32(100)=2\nInp32(100)=255\n");
}

TEST(The9xFamilyReachesThePortsThroughKestrel) {
    // A version of 0 takes the same kestrel path as kWin9x.
    for (const short winVersion : {pallix::kWin9x, short{0}}) {
        const check::Case label("WinVersion " + std::to_string(winVersion));
        pallix::PortAccessWindows ports(winVersion, portsFolder());
        CHECK_EQ(ports.problem(), "");
        Recording kestrel(portsFolder() + "\\kestrel.DLL");
        // Each case loads its own Recording, and scripting clears the record, so each case's
        // record starts empty.
        kestrel.script({0x01, 0x00});
        ports.PortOut(96, 255);
        CHECK_EQ(ports.PortIn(100), 0x01);
        CHECK_EQ(ports.PortIn(100), 0x00);
        ports.Out32(96, 1);
        CHECK_EQ(ports.Inp32(100), 0);
        CHECK_EQ(kestrel.calls(), "PortOut(96,255)\nPortIn(100)=1\nPortIn(100)=0\n");
    }
}

// The order of the port calls for one byte on each family's path, as the byte-send primitive
// makes them: the NT path writes and then polls until status bit 0 clears, after each of the two
// bytes; the 9x path polls before each write and not after the last one. (The primitive itself
// runs inside the Qt program; these replays show the libraries taking that traffic in order.)
void sendNt(pallix::PortAccess& ports, std::uint16_t value) {
    // Writes the fixed first byte, waits for status bit 0 to clear, then writes the value and
    // waits again.
    ports.Out32(pallix::kDataPort, 243);
    // These empty loops spin on the scripted status, so every script has to end with bit 0 clear
    // or the send never returns.
    while (ports.Inp32(pallix::kStatusPort) & 1) {
    }
    ports.Out32(pallix::kDataPort, value);
    while (ports.Inp32(pallix::kStatusPort) & 1) {
    }
}

// Waits before each write and not after the last one; the script {1, 2, 1, 0} gives busy, clear,
// write 243, busy, clear, write 255, leaving nothing unread.
void send9x(pallix::PortAccess& ports, std::uint8_t value) {
    while (ports.PortIn(pallix::kStatusPort) & 1) {
    }
    ports.PortOut(pallix::kDataPort, 243);
    while (ports.PortIn(pallix::kStatusPort) & 1) {
    }
    ports.PortOut(pallix::kDataPort, value);
}

// Each family gets its own block, so its port object and Recording are gone before the next family
// loads.
TEST(OneByteOnEachFamilysPathReachesTheLibraryInOrder) {
    {
        pallix::PortAccessWindows ports(pallix::kWinNT, portsFolder());
        Recording tessport(portsFolder() + "\\tessport.dll");
        // For sendNt, the reads 1 and 0 follow the first write, and 1, 3 (bit 0 still set) and 2
        // follow the second: exactly five reads, matching the record.
        tessport.script({0x01, 0x00, 0x01, 0x03, 0x02});
        sendNt(ports, 254);
        CHECK_EQ(tessport.calls(),
                 "Out32(96,243)\nInp32(100)=1\nInp32(100)=0\n"
                 "Out32(96,254)\nInp32(100)=1\nInp32(100)=3\nInp32(100)=2\n");
    }
    {
        pallix::PortAccessWindows ports(pallix::kWin9x, portsFolder());
        Recording kestrel(portsFolder() + "\\kestrel.DLL");
        kestrel.script({0x01, 0x02, 0x01, 0x00});
        send9x(ports, 255);
        CHECK_EQ(kestrel.calls(),
                 "PortIn(100)=1\nPortIn(100)=2\nPortOut(96,243)\n"
                 "PortIn(100)=1\nPortIn(100)=0\nPortOut(96,255)\n");
    }
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The empty folder holds no libraries, which gives Windows error 126 (module not found); the
// garbage folder holds files that are not loadable images, which gives error 193 (bad image
// format).
TEST(AMissingOrUnusableLibraryIsReported) {
    TemporaryFolder folder;
    const std::string empty = folder.path() + "empty";
    const std::string garbage = folder.path() + "garbage";
    REQUIRE(makeFolder(empty) && makeFolder(garbage));
    REQUIRE(writeFile(garbage + "\\tessport.dll", "not a library"));
    // Two different invalid files, one for each library, so each family's loader meets its own
    // unloadable file.
    REQUIRE(writeFile(garbage + "\\kestrel.DLL", "MZ"));
    struct Row {
        short winVersion;
        std::string folder;
        std::string library;
        std::string error;  // the system's error number in the report
        std::string remedy;
    };
    const std::vector<Row> rows = {
        {pallix::kWinNT, empty, "tessport.dll", "Windows error 126",
         "Put tessport.dll beside the uploader's program file"},
        {pallix::kWin9x, empty, "kestrel.DLL", "Windows error 126",
         "Put kestrel.DLL beside the uploader's program file"},
        {pallix::kWinNT, garbage, "tessport.dll", "Windows error 193",
         "Put the 64-bit tessport.dll beside the uploader's program file"},
        {pallix::kWin9x, garbage, "kestrel.DLL", "Windows error 193",
         "Put the 64-bit kestrel.DLL beside the uploader's program file"},
    };
    // The report is checked piece by piece, so wording around the pieces may change without
    // breaking the test.
    for (const Row& row : rows) {
        const check::Case label(row.library + " in " + row.folder);
        pallix::PortAccessWindows ports(row.winVersion, row.folder);
        const std::string problem = ports.problem();
        CHECK(contains(problem, "The port library " + row.library + " could not be loaded"));
        CHECK(contains(problem, row.error));
        CHECK(contains(problem, "cannot reach the Pallix"));
        CHECK(contains(problem, row.remedy));
        // Without its library every operation does nothing.
        ports.Out32(96, 243);
        ports.PortOut(96, 243);
        CHECK_EQ(ports.Inp32(100), 0);
        CHECK_EQ(ports.PortIn(100), 0);
    }
}

TEST(ALibraryWithoutOneOfItsFunctionsIsReported) {
    const std::string broken = programFolder() + "broken";
    struct Row {
        short winVersion;
        std::string library;
        std::string missing;
    };
    for (const Row& row : {Row{pallix::kWinNT, "tessport.dll", "Out32"},
                           Row{pallix::kWin9x, "kestrel.DLL", "PortIn"}}) {
        const check::Case label(row.library);
        // The report names the function that could not be found.
        pallix::PortAccessWindows ports(row.winVersion, broken);
        CHECK(contains(ports.problem(),
                       "The port library " + row.library + " has no function " + row.missing));
        Recording recording(broken + "\\" + row.library);
        recording.script({0x01});
        // The function it has is not used either: no half of a send reaches a port.
        ports.Out32(96, 243);
        ports.PortOut(96, 243);
        CHECK_EQ(ports.Inp32(100), 0);
        CHECK_EQ(ports.PortIn(100), 0);
        // An empty record shows that even the function the library does have was never called.
        CHECK_EQ(recording.calls(), "");
    }
}

TEST(TheLibraryIsLoadedFromTheProgramsFolderNeverFromTheCurrentFolder) {
    // Beside this program lies a tessport.dll; Wine reports the NT family.
    CHECK_EQ(pallix::GetWinVersion().value_or(0), pallix::kWinNT);
    // Given no folder, the library is looked for beside this program, where tessport.dll lies.
    CHECK_EQ(pallix::makeDirectPortAccess()->problem(), "");
    // kestrel.DLL lies only in ports/, which is no place to look for it even as current folder.
    const std::string before = currentFolder();
    // REQUIRE, because if the folder cannot be entered the check below proves nothing.
    REQUIRE(SetCurrentDirectoryW(wide(portsFolder()).c_str()));
    // Given no folder, it must look beside the program, where kestrel.DLL is absent; a successful
    // load would mean the current folder was searched.
    const pallix::PortAccessWindows kestrel(pallix::kWin9x);
    CHECK(contains(kestrel.problem(), "The port library kestrel.DLL could not be loaded"));
    // Put back so that later tests start from the same current folder.
    SetCurrentDirectoryW(wide(before).c_str());
}

// ---- The shell ----

TEST(OpeningAMissingFileFailsWithTheSystemsErrorNumber) {
    // The folder stays empty, so every target below is surely missing.
    TemporaryFolder folder;
    const auto shell = pallix::makeShell();
    struct Row {
        std::string target;
        DWORD error;
        std::string reason;
    };
    const std::vector<Row> rows = {
        {folder.path() + "no such file.txt", ERROR_FILE_NOT_FOUND, "there is no such file"},
        {folder.path() + "no such folder\\readme.txt", ERROR_PATH_NOT_FOUND,
         "a folder on its path does not exist"},
        // The shell's "A" call takes the ANSI code page, which has no omega.
        {folder.path() + "\xCE\xA9.txt", ERROR_NO_UNICODE_TRANSLATION,
         "its name holds characters that the system's code page cannot hold"},
    };
    for (const Row& row : rows) {
        const check::Case label(row.target);
        const pallix::ShellResult result = shell->open(row.target);
        CHECK(!result.ok);
        CHECK_EQ(result.systemError, static_cast<int>(row.error));
        CHECK_EQ(result.reason, row.reason);
    }
    // A shortcut that does not exist fails just as a plain file does.
    const pallix::ShellResult shortcut = shell->openShortcut(folder.path() + "Pinball.lnk");
    CHECK(!shortcut.ok);
    CHECK_EQ(shortcut.systemError, static_cast<int>(ERROR_FILE_NOT_FOUND));
}

TEST(TheCurrentFolderIsSetOrTheReasonGiven) {
    TemporaryFolder folder;
    // Passed with its trailing backslash; the current folder is reported without one.
    const std::string games = folder.path() + "Arcade Games\\";
    REQUIRE(makeFolder(games));
    // An existing file, for the row that is not a folder.
    REQUIRE(writeFile(folder.path() + "notes.txt", "x"));
    const std::string before = currentFolder();
    const auto shell = pallix::makeShell();

    CHECK(shell->setCurrentFolder(games).ok);
    CHECK_EQ(currentFolder(), withoutTrailingBackslash(games));

    struct Row {
        std::string folder;
        std::string reason;
    };
    for (const Row& row : {Row{folder.path() + "missing\\", "the folder does not exist"},
                           Row{folder.path() + "notes.txt", "it is not a folder"}}) {
        const check::Case label(row.folder);
        const pallix::ShellResult result = shell->setCurrentFolder(row.folder);
        CHECK(!result.ok);
        CHECK(result.systemError != 0);
        CHECK_EQ(result.reason, row.reason);
        // A failed change leaves the folder that the last successful call set.
        CHECK_EQ(currentFolder(), withoutTrailingBackslash(games));
    }
    // Restores the folder that was current before the test.
    SetCurrentDirectoryW(wide(before).c_str());
}

// How the launch target was started, as it wrote it down beside itself.
struct Started {
    // Set only once the report file could be opened.
    bool seen = false;
    unsigned long flags = 0;
    unsigned show = 0;
    std::string folder;
};

// Waits for the target's report in `folder`; gives up early when one appears in `wrongFolder`.
Started waitForStart(const std::string& folder, const std::string& wrongFolder = {}) {
    const std::string report = folder + "started.txt";
    // With no wrong folder given, both names are the same file, so the loop waits for that one
    // alone.
    const std::string wrongReport = wrongFolder.empty() ? report : wrongFolder + "started.txt";
    // The target runs on its own: give it ample time, polling.
    for (int i = 0; i < 1200 && !exists(report) && !exists(wrongReport); ++i) Sleep(50);
    Started started;
    // Opened whether or not the wait saw it: a report that is late, missing or only in the wrong
    // folder leaves seen false; the target renames a finished temporary file, so a report that is
    // found is whole.
    const HANDLE file = CreateFileW(wide(report).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return started;
    std::string content(4096, '\0');
    DWORD read = 0;
    ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &read, nullptr);
    CloseHandle(file);
    content.resize(read);
    started.seen = true;
    std::size_t at = 0;
    // Splits at each '\n' and then at the first '=', so "show=3" gives key "show" and value "3",
    // and a folder holding '=' keeps it; a line with no '=' wraps npos + 1 to 0 and matches no
    // key.
    while (at < content.size()) {
        const std::size_t end = content.find('\n', at);
        const std::string line = content.substr(at, end - at);
        at = end == std::string::npos ? content.size() : end + 1;
        const std::size_t equals = line.find('=');
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        // stoul throws on a value that is not a number, and runAll then reports the exception.
        if (key == "flags") started.flags = std::stoul(value);
        if (key == "show") started.show = static_cast<unsigned>(std::stoul(value));
        if (key == "folder") started.folder = value;
    }
    return started;
}

bool copyTarget(const std::string& to) {
    // Overwrites an earlier copy; the target writes started.txt beside its own copy, so where the
    // report appears shows which copy ran.
    return CopyFileW(wide(programFolder() + "launch_target.exe").c_str(), wide(to).c_str(), FALSE);
}

TEST(ALaunchTargetStartsMaximizedInItsOwnFolder) {
    TemporaryFolder folder;
    const auto shell = pallix::makeShell();
    // Folders with blanks, and one whose name the ANSI code page cannot hold.
    for (const std::string& name :
         {std::string("Launch Here"), std::string("\xCE\xA9mega Games")}) {
        const check::Case label(name);
        const std::string games = folder.path() + name + "\\";
        REQUIRE(makeFolder(games));
        const std::string target = games + "Pinball Game.exe";
        REQUIRE(copyTarget(target));
        // What the unquoted command line of the first would start instead.
        REQUIRE(copyTarget(folder.path() + "Launch.exe"));

        const pallix::ShellResult result = shell->startProgram(target, games);
        CHECK(result.ok);
        CHECK_EQ(result.reason, "");
        const Started started = waitForStart(games, folder.path());
        // No report in the parent shows the decoy never ran.
        CHECK(!exists(folder.path() + "started.txt"));
        REQUIRE(started.seen);
        // The flag says that the show value was supplied at all; SW_SHOWMAXIMIZED is 3.
        CHECK((started.flags & STARTF_USESHOWWINDOW) != 0);
        CHECK_EQ(started.show, static_cast<unsigned>(SW_SHOWMAXIMIZED));
        CHECK_EQ(started.folder, withoutTrailingBackslash(games));
    }
}

TEST(ALaunchTargetThatCannotStartIsReported) {
    TemporaryFolder folder;
    const std::string games = folder.path() + "games\\";
    REQUIRE(makeFolder(games));
    // Both names end in .exe: one is a folder and one is a text file.
    REQUIRE(makeFolder(games + "Folder.exe"));
    REQUIRE(writeFile(games + "notes.exe", "not a program"));
    const auto shell = pallix::makeShell();
    struct Row {
        std::string file;
        std::string folder;
        std::string reason;
    };
    const std::vector<Row> rows = {
        {games + "missing.exe", games, "there is no such file"},
        {folder.path() + "gone\\game.exe", folder.path() + "gone\\", "its folder does not exist"},
        {games + "Folder.exe", games, "it is a folder, not a program"},
        {games + "notes.exe", games, "it is not a program that this system can run"},
    };
    for (const Row& row : rows) {
        const check::Case label(row.file);
        const pallix::ShellResult result = shell->startProgram(row.file, row.folder);
        CHECK(!result.ok);
        CHECK(result.systemError != 0);
        CHECK_EQ(result.reason, row.reason);
    }
}

// A shortcut to the launch target, made as the desktop makes them.
bool makeShortcut(const std::string& path, const std::string& target, const std::string& folder) {
    // Needs COM initialised on the thread first; the setters' results go unchecked, and only the
    // Save decides the result.
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return false;
    link->SetPath(wide(target).c_str());
    link->SetWorkingDirectory(wide(folder).c_str());
    link->SetShowCmd(SW_SHOWMAXIMIZED);
    IPersistFile* file = nullptr;
    bool saved = false;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        saved = SUCCEEDED(file->Save(wide(path).c_str(), TRUE));
        // Each interface obtained is released once, the file interface before the link.
        file->Release();
    }
    link->Release();
    return saved;
}

TEST(AShortcutStartsItsProgramThroughTheShell) {
    // The shell link object is created in an apartment-threaded COM setup, which CoUninitialize at
    // the end closes.
    REQUIRE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    TemporaryFolder folder;
    const std::string games = folder.path() + "Arcade Games\\";
    REQUIRE(makeFolder(games));
    REQUIRE(copyTarget(games + "Pinball.exe"));
    const std::string shortcut = folder.path() + "Pinball.lnk";
    REQUIRE(makeShortcut(shortcut, games + "Pinball.exe", games));

    const auto shell = pallix::makeShell();
    // The shortcut goes through the shell, and the reported folder shows that the shortcut's
    // working directory was used.
    CHECK(shell->openShortcut(shortcut).ok);
    const Started started = waitForStart(games);
    CHECK(started.seen);
    CHECK_EQ(started.folder, withoutTrailingBackslash(games));
    CoUninitialize();
}

}  // namespace

// An optional first argument runs only the tests whose names contain it; "Shortcut", for example,
// runs AShortcutStartsItsProgramThroughTheShell alone.
int main(int argc, char** argv) {
    return check::runAll(argc, argv);
}
