// Fuzz entry of the settings file reader (Pxul3.ini). Besides memory and undefined-behaviour
// errors, it checks that whatever the reader takes is written as four lines that read back as
// the same values, and are written again byte for byte the same.
#include <cstdint>

#include "Check.h"
#include "state/Settings.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pallix;
    const QByteArray file =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Settings read;
    if (!settingsfile::decode(file, read)) return 0;
    check(read.PallixSetActive >= 0 && read.PallixSetActive <= 9, "PALLIX_SET_ACTIVE is a digit");
    check(read.VEeprom >= 0 && read.VEeprom <= 9, "V_EEPROM is a digit");
    check(read.StealthMode >= 0 && read.StealthMode <= 9, "STEALTH is a digit");
    read.MakeProfileVar();

    const QByteArray written = settingsfile::encode(read);
    check(written.count("\r\n") == 4 && written.endsWith("\r\n"), "four lines, CR LF");
    Settings again;
    check(settingsfile::decode(written, again), "what was written reads back");
    check(settingsfile::encode(again) == written, "writing again gives the same bytes");
    return 0;
}
