#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <set>

#include "QtPrinters.h"
#include "ShippedRoles.h"
#include "keys/Emulators.h"
#include "keys/KeyPositions.h"

// The exports judged by the real emulators, as Debian packages them: MAME loads the controller
// file and reports, through its Lua engine, the sequence it took for each port type; RetroArch
// appends the binds and, on leaving, writes back what it understood.
namespace pallix::test {
namespace {

using emulators::Emulator;
using namespace std::chrono_literals;

// Prints every port type's token and standard sequence, then leaves at once (a normal exit of
// MAME 0.251 crashes in about half the runs).
constexpr char kDumpScript[] = R"(
local out = io.open(os.getenv("PALLIX_DUMP"), "w")
local ioport = manager.machine.ioport
for _, entry in pairs(ioport.types) do
  local seq = ioport:type_seq(entry.type, entry.player, "standard")
  out:write(ioport:input_type_to_token(entry.type, entry.player), "\t",
            manager.machine.input:seq_to_tokens(seq), "\n")
end
out:close()
os.exit(0)
)";

// Private folders for one run of an emulator: its home, caches and every folder it writes to.
class Sandbox {
public:
    Sandbox() {
        for (const char* name :
             {"home", "cache", "config", "runtime", "ini", "cfg", "nvram", "input", "state", "snap",
              "diff", "comment", "share", "roms", "ctrlr"})
            QDir().mkpath(path(name));
        QFile::setPermissions(path("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString path(const char* name) const { return dir_.path() + u'/' + QLatin1String(name); }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path("home"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

    // Runs a program to its end; its standard output and error together.
    QString run(const QString& program, const QStringList& arguments,
                QProcessEnvironment env) const {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir_.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForStarted(30000)) << program.toStdString();
        EXPECT_TRUE(process.waitForFinished(120000)) << program.toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << program.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << program.toStdString();
        return QString::fromLocal8Bit(process.readAll());
    }

private:
    QTemporaryDir dir_;
};

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// MAME's sequence of every port type, with the controller file `ctrlr` when one is given; and
// what MAME said.
struct MameRun {
    std::map<QString, QString> sequences;
    QString output;
};
MameRun runMame(const QByteArray& ctrlr = {}) {
    Sandbox box;
    write(box.path("dump.lua"), kDumpScript);
    QStringList arguments{QStringLiteral("pong"),        QStringLiteral("-noreadconfig"),
                          QStringLiteral("-video"),      QStringLiteral("none"),
                          QStringLiteral("-sound"),      QStringLiteral("none"),
                          QStringLiteral("-nothrottle"), QStringLiteral("-seconds_to_run"),
                          QStringLiteral("1"),           QStringLiteral("-autoboot_delay"),
                          QStringLiteral("0"),           QStringLiteral("-autoboot_script"),
                          box.path("dump.lua")};
    const std::pair<const char*, const char*> folders[] = {
        {"-inipath", "ini"},
        {"-homepath", "home"},
        {"-cfg_directory", "cfg"},
        {"-nvram_directory", "nvram"},
        {"-input_directory", "input"},
        {"-state_directory", "state"},
        {"-snapshot_directory", "snap"},
        {"-diff_directory", "diff"},
        {"-comment_directory", "comment"},
        {"-share_directory", "share"},
        {"-rompath", "roms"},
        {"-ctrlrpath", "ctrlr"},
    };
    for (const auto& [option, folder] : folders)
        arguments << QLatin1String(option) << box.path(folder);
    if (!ctrlr.isEmpty()) {
        write(box.path("ctrlr") + QStringLiteral("/pallix.cfg"), ctrlr);
        arguments << QStringLiteral("-ctrlr") << QStringLiteral("pallix");
    }
    QProcessEnvironment env = box.environment();
    env.insert(QStringLiteral("PALLIX_DUMP"), box.path("dump.txt"));
    MameRun result;
    result.output = box.run(QStringLiteral(PALLIX_MAME), arguments, env);
    for (const QByteArray& line : contents(box.path("dump.txt")).split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() == 2)
            result.sequences[QString::fromLatin1(fields[0])] = QString::fromLatin1(fields[1]);
    }
    EXPECT_GT(result.sequences.size(), 100u) << result.output.toStdString();
    return result;
}

// The keyboard's part of a MAME sequence: its alternatives that name keys only.
QString keyboardPart(const QString& sequence) {
    QStringList keys;
    for (const QString& alternative : sequence.split(QStringLiteral(" OR "))) {
        const QStringList words = alternative.split(u' ', Qt::SkipEmptyParts);
        if (std::all_of(words.begin(), words.end(), [](const QString& w) {
                return w.startsWith(QLatin1String("KEYCODE_")) || w == QLatin1String("NOT");
            }))
            keys << alternative;
    }
    return keys.join(QStringLiteral(" OR "));
}

// RetroArch's whole configuration as it writes it on leaving, with `binds` appended when given.
std::map<QString, QString> runRetroArch(const QByteArray& binds = {}) {
    Sandbox box;
    const QString config = box.path("config") + QStringLiteral("/retroarch.cfg");
    write(config,
          "video_driver = \"null\"\naudio_driver = \"null\"\ninput_driver = \"null\"\n"
          "input_joypad_driver = \"null\"\nconfig_save_on_exit = \"true\"\n");
    QStringList arguments{QStringLiteral("--menu"), QStringLiteral("--config"), config};
    if (!binds.isEmpty()) {
        write(box.path("binds.cfg"), binds);
        arguments << QStringLiteral("--appendconfig") << box.path("binds.cfg");
    }
    arguments << QStringLiteral("--max-frames=10");
    box.run(QStringLiteral(PALLIX_RETROARCH), arguments, box.environment());
    std::map<QString, QString> values;
    static const QRegularExpression setting(QStringLiteral("^(\\w+) = \"(.*)\"$"));
    for (const QByteArray& line : contents(config).split('\n'))
        if (const QRegularExpressionMatch m = setting.match(QString::fromUtf8(line)); m.hasMatch())
            values[m.captured(1)] = m.captured(2);
    EXPECT_GT(values.size(), 100u);
    return values;
}

// The codesets to judge by: A to D with the default roles, and two made for the test that
// between them send every key the editor can assign, each from an input with a role of its own
// (61 roles, 99 keys), and a key no emulator knows.
struct Case {
    Codeset codeset;
    roles::InputRoles roles;
};
std::vector<Case> cases() {
    std::vector<Case> all;
    for (char letter : {'A', 'B', 'C', 'D'}) all.push_back({shipped(letter), roles::defaults()});
    std::vector<short> keys;
    for (const keys::KeyPosition& key : keys::table())
        if (key.shown) keys.push_back(static_cast<short>(key.number));
    for (std::size_t first = 0; first < keys.size(); first += roles::kRoles) {
        Case made;
        made.codeset.CodesetName = QStringLiteral("EVERY KEY");
        made.codeset.CurrentSet = QStringLiteral("Z");
        made.roles.fill(roles::kNone);
        for (int input = 0; input < roles::kRoles && first + std::size_t(input) < keys.size();
             ++input) {
            made.codeset.KeyPos[std::size_t(input)] = keys[first + std::size_t(input)];
            made.roles[std::size_t(input)] = input;
        }
        made.codeset.KeyPos[71] = 0;  // no key: reported, left out
        made.roles[71] = roles::playerRole(4, roles::Action::Coin);
        all.push_back(made);
    }
    return all;
}

// For each role, the emulator's names of the keys that the codeset sends from its inputs.
std::map<roles::Role, QStringList> expectedKeys(Emulator emulator, const Case& c) {
    std::map<roles::Role, QStringList> keys;
    for (int input = 0; input < Codeset::kInputs; ++input) {
        const roles::Role role = c.roles[std::size_t(input)];
        const QString name = emulators::keyName(emulator, c.codeset.KeyPos[std::size_t(input)]);
        if (roles::isRole(role) && !name.isEmpty() && !keys[role].contains(name))
            keys[role] << name;
    }
    return keys;
}

TEST(RealEmulators, MameTakesEachRoleAsTheKeysItsInputsSend) {
    for (const Case& c : cases()) {
        const emulators::Export exported = emulators::exportFor(Emulator::Mame, c.codeset, c.roles);
        const MameRun mame = runMame(exported.file);
        const std::string what = c.codeset.CodesetName.toStdString();
        EXPECT_FALSE(mame.output.contains(QStringLiteral("Dropping invalid input token")))
            << what << mame.output.toStdString();
        for (const auto& [role, names] : expectedKeys(Emulator::Mame, c)) {
            const QString type = emulators::bindName(Emulator::Mame, role);
            const QStringList taken = mame.sequences.at(type).split(QStringLiteral(" OR "));
            EXPECT_EQ(std::set<QString>(taken.begin(), taken.end()),
                      std::set<QString>(names.begin(), names.end()))
                << what << ' ' << type.toStdString();
        }
    }
}

TEST(RealEmulators, RetroArchTakesEachRoleAsTheKeyItsFirstInputSends) {
    for (const Case& c : cases()) {
        const emulators::Export exported =
            emulators::exportFor(Emulator::RetroArch, c.codeset, c.roles);
        const std::map<QString, QString> config = runRetroArch(exported.file);
        const std::string what = c.codeset.CodesetName.toStdString();
        for (const auto& [role, names] : expectedKeys(Emulator::RetroArch, c)) {
            const QString bind = emulators::bindName(Emulator::RetroArch, role);
            EXPECT_TRUE(config.count(bind)) << what << ' ' << bind.toStdString();
            EXPECT_EQ(config.count(bind) ? config.at(bind) : QString(), names.front())
                << what << ' ' << bind.toStdString();
        }
    }
}

// The tables of the emulators' own keys, and MAME's defaults that the default roles follow, are
// the programs' own.
TEST(RealEmulators, TheOwnKeysAndDefaultsAreTheEmulatorsOwn) {
    const MameRun mame = runMame();
    for (const emulators::OwnFunction& function : emulators::ownFunctions(Emulator::Mame))
        EXPECT_EQ(keyboardPart(mame.sequences.at(QLatin1String(function.bind))),
                  QLatin1String(function.sequence))
            << function.bind;
    std::map<QString, QStringList> defaults;
    for (const MameDefault& d : kMameDefaults)
        defaults[emulators::bindName(Emulator::Mame, d.role)]
            << emulators::keyName(Emulator::Mame, d.key);
    for (roles::Role role = 0; role < roles::kRoles; ++role) {
        const QString type = emulators::bindName(Emulator::Mame, role);
        // A command's default holds modifiers (Tab NOT L Alt ...); its first key is the one.
        QString keys = keyboardPart(mame.sequences.at(type));
        if (!roles::playerOf(role)) keys = keys.section(u' ', 0, 0);
        EXPECT_EQ(keys, defaults[type].join(QStringLiteral(" OR "))) << type.toStdString();
    }

    const std::map<QString, QString> config = runRetroArch();
    std::set<QString> names;
    for (const emulators::KeyNames& key : emulators::keyNames())
        names.insert(QLatin1String(key.retroarch));
    std::map<QString, QString> hotkeys;
    for (const auto& [setting, value] : config)
        if (!setting.startsWith(QLatin1String("input_player")) && names.count(value))
            hotkeys[setting] = value;
    std::map<QString, QString> ours;
    for (const emulators::OwnFunction& function : emulators::ownFunctions(Emulator::RetroArch))
        ours[QLatin1String(function.bind)] = QLatin1String(function.sequence);
    EXPECT_EQ(hotkeys, ours);
}

}  // namespace
}  // namespace pallix::test
