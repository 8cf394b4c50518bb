// A stand-in for a port library: tessport.dll (Inp32, Out32) with PALLIX_NT_FAMILY, kestrel.DLL
// (PortIn, PortOut) with PALLIX_9X_FAMILY. It reaches no port: it records every call, and its
// reads of the status port give the values the test scripted. PALLIX_LEAVE_OUT_READ or
// PALLIX_LEAVE_OUT_WRITE leaves out the read or the write, as a library of the same name but
// from elsewhere might.
//
// Besides the library's own functions it exports, for the tests:
//   RecordedCalls()          every call so far, one per line, e.g. "Out32(96,243)", "PortIn(100)=1"
//   ScriptStatus(values, n)  the values that the next reads of port 100 give, in turn; the last
//                            one repeats; no script reads 0. Clears the record.
#include <windows.h>

#include <string>
#include <vector>

namespace {

struct Record {
    std::string calls;
    std::vector<unsigned char> status;
    std::size_t nextStatus = 0;
};

Record& record() {
    static Record instance;
    return instance;
}

[[maybe_unused]] unsigned char read(unsigned short port) {
    Record& r = record();
    if (port != 100 || r.status.empty()) return 0;
    const unsigned char value = r.status[r.nextStatus];
    if (r.nextStatus + 1 < r.status.size()) ++r.nextStatus;
    return value;
}

void note(const char* function, unsigned port, unsigned value, bool isRead) {
    record().calls += std::string(function) + "(" + std::to_string(port) + (isRead ? ")=" : ",") +
                      std::to_string(value) + (isRead ? "\n" : ")\n");
}

}  // namespace

extern "C" {

__declspec(dllexport) const char* RecordedCalls() {
    return record().calls.c_str();
}

__declspec(dllexport) void ScriptStatus(const unsigned char* values, int count) {
    Record& r = record();
    r.calls.clear();
    r.status.assign(values, values + count);
    r.nextStatus = 0;
}

#if defined(PALLIX_NT_FAMILY)
#if !defined(PALLIX_LEAVE_OUT_READ)
__declspec(dllexport) short __stdcall Inp32(short port) {
    const unsigned char value = read(static_cast<unsigned short>(port));
    note("Inp32", static_cast<unsigned short>(port), value, true);
    return value;
}
#endif
#if !defined(PALLIX_LEAVE_OUT_WRITE)
__declspec(dllexport) void __stdcall Out32(short port, short value) {
    note("Out32", static_cast<unsigned short>(port), static_cast<unsigned short>(value), false);
}
#endif
#endif

#if defined(PALLIX_9X_FAMILY)
#if !defined(PALLIX_LEAVE_OUT_READ)
__declspec(dllexport) unsigned char __stdcall PortIn(unsigned short port) {
    const unsigned char value = read(port);
    note("PortIn", port, value, true);
    return value;
}
#endif
#if !defined(PALLIX_LEAVE_OUT_WRITE)
__declspec(dllexport) void __stdcall PortOut(unsigned short port, unsigned char value) {
    note("PortOut", port, value, false);
}
#endif
#endif

}  // extern "C"
