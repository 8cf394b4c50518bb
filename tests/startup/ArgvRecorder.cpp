// A stand-in for the uploader in tests of log-on entries: records the arguments it was started
// with (argv[0] included, each followed by a zero byte) in the file named by PALLIX_ARGV_RECORD,
// written under a temporary name and then renamed, so that a reader never sees half a record.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    const char* record = std::getenv("PALLIX_ARGV_RECORD");
    if (record == nullptr || *record == '\0') return 2;
    const std::string partial = std::string(record) + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr) return 3;
    for (int i = 0; i < argc; ++i) std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, file);
    if (std::fclose(file) != 0) return 4;
    return std::rename(partial.c_str(), record) == 0 ? 0 : 5;
}
