// Checks GetWinVersion against the family that the system (or Wine's version setting) reports:
// the expected number is the first argument, "none" for no value.
#include <cstdio>
#include <string>

#include "platform/WinVersion.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::printf("usage: win_version_test <98|2000|none>\n");
        return 2;
    }
    const std::optional<short> version = pallix::GetWinVersion();
    const std::string actual = version ? std::to_string(*version) : "none";
    const bool ok = actual == argv[1];
    std::printf("[%s] GetWinVersion gives %s, expected %s\n", ok ? "  OK  " : "FAILED",
                actual.c_str(), argv[1]);
    return ok ? 0 : 1;
}
