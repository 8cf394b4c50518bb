/*
 * Shared fixture for the mode tests: the settings file sits in the program folder and the log-on
 * entries in an autostart folder under a temporary XDG_CONFIG_HOME. Face takes a snapshot of the
 * lamps, labels and CustomMode, so a whole window state compares in one expectation, and gtest
 * prints it through PrintTo. The helpers build settings and entry bytes, put and read them, start
 * the program connected and then click through scripted actions. startConnected must run before
 * act and face, which use app.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "ScopedEnv.h"

namespace pallix::test {

// What the window shows of the modes.
struct Face {
    // Every field takes part in the defaulted operator==, so a difference in any lamp, flag, label
    // or mode fails the comparison.
    QColor cust, px, defSet, vEeprom, stealth;  // lamp fill colours
    bool stealthLampShown = false;
    bool stealthUsable = false;  // img_StealthDark hidden
    QString defSetLabel;         // lbl_DefSet's text, or empty while hidden
    short customMode = 1;
    friend bool operator==(const Face&, const Face&) = default;
    friend void PrintTo(const Face& f, std::ostream* os) {
        // Prints only red, green and blue; the comparison itself uses the whole QColor.
        const auto c = [](QColor q) {
            return "(" + std::to_string(q.red()) + "," + std::to_string(q.green()) + "," +
                   std::to_string(q.blue()) + ")";
        };
        *os << "{cust " << c(f.cust) << " px " << c(f.px) << " defSet " << c(f.defSet)
            << " vEeprom " << c(f.vEeprom) << " stealth " << c(f.stealth) << " shown "
            << f.stealthLampShown << " usable " << f.stealthUsable << " label '"
            << f.defSetLabel.toStdString() << "' CustomMode " << f.customMode << '}';
    }
};

inline const QColor kOff = colours::kLampOff;
inline const QColor kOn = colours::kLampOn;
inline const QColor kOn30 = colours::kLampOnBlue30;
// Custom mode and nothing else: the face after a start without a settings file.
inline const Face kCustomOnly{kOn, kOff, kOff, kOff, kOff, true, false, {}, 1};

// The whole program with its settings file in the program folder and its log-on entries in an
// autostart folder of its own.
class ModeFixture : public AppFixture {
protected:
    // The entry the program writes, and below it the older entry that the failure path of start-up
    // removes.
    static inline const QString kEntryFile = QStringLiteral("Pallix Uploader 3.0.desktop");
    static inline const QString kOldEntryFile = QStringLiteral("Pallix 3.0.desktop");
    // The same bytes as ini(0, 0, '0', 0).
    static inline const QByteArray kAllOff =
        "PALLIX_SET_ACTIVE=0\r\nV_EEPROM=0\r\nDEFAULT_SET=0\r\nSTEALTH=0\r\n";

    // The settings file's four lines.
    static QByteArray ini(int pallixSetActive, int vEeprom, char defaultSet, int stealth) {
        // Lines end in CRLF and DEFAULT_SET takes one character: ini(0, 0, 'C', 0) gives
        // "PALLIX_SET_ACTIVE=0\r\nV_EEPROM=0\r\nDEFAULT_SET=C\r\nSTEALTH=0\r\n".
        return "PALLIX_SET_ACTIVE=" + QByteArray::number(pallixSetActive) +
               "\r\nV_EEPROM=" + QByteArray::number(vEeprom) +
               "\r\nDEFAULT_SET=" + QByteArray(1, defaultSet) +
               "\r\nSTEALTH=" + QByteArray::number(stealth) + "\r\n";
    }
    // The program's log-on entry running `exec`.
    static QByteArray entryFor(const QByteArray& exec) {
        // Entries use LF line endings, unlike the settings file.
        return "[Desktop Entry]\nType=Application\nName=Pallix Uploader 3.0\nExec=" + exec + "\n";
    }

    QString autostart() const { return xdgHome.path() + QStringLiteral("/autostart"); }
    QString settingsPath() const { return folder.path() + QStringLiteral("/Pxul3.ini"); }

    void putEntry(const QString& fileName, const QByteArray& bytes) {
        // The autostart folder may not exist yet, so it is created first; an ASSERT here ends only
        // this helper, not the calling test.
        QDir().mkpath(autostart());
        QFile file(autostart() + u'/' + fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    std::optional<QByteArray> entry(const QString& fileName = kEntryFile) const {
        QFile file(autostart() + u'/' + fileName);
        // No value when the file cannot be opened, so tests check an entry's presence with
        // has_value.
        if (!file.open(QIODevice::ReadOnly)) return {};
        return file.readAll();
    }
    void writeSettings(const QByteArray& bytes) {
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray settingsBytes() const {
        QFile file(settingsPath());
        // An unreadable file gives "(missing)", so a comparison with the expected settings fails
        // and shows why.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    // Starts the program through its whole start-up, connected to the simulated device, as
    // installed in /opt/pallix.
    void startConnected() {
        ASSERT_FALSE(startAndActivate());
        ASSERT_EQ(app->window.status(), status::kReady);
        // Set after start-up, so only entries written afterwards name /opt/pallix/pallix-uploader.
        app->startUp.program = {QStringLiteral("/opt/pallix"), QStringLiteral("pallix-uploader")};
    }

    // Clicks the switches, chooses letters ("select C") or fails the connection ("fail").
    void act(const std::vector<std::string>& actions) {
        Pallix& w = app->window;
        for (const std::string& action : actions) {
            // "select X" clicks the selector button at the last character's offset from 'A'.
            if (action.rfind("select ", 0) == 0) {
                QWidget* letter = w.imgPS[static_cast<std::size_t>(action.back() - 'A')];
                click(letter);
            } else if (action == "fail") {
                w.setStatus(status::kFailed);
            } else if (action == "CustMode") {
                click(w.img_CustMode);
            } else if (action == "PXMode") {
                click(w.img_PXMode);
            } else if (action == "DefSet") {
                click(w.img_DefSet_SEL);
            } else if (action == "VEEPROM") {
                click(w.img_VEEPROM_SEL);
            } else if (action == "Stealth") {
                click(w.img_Stealth);
            } else {
                // An unknown action fails the test and ends act without running the actions after
                // it.
                FAIL() << "unknown action " << action;
            }
        }
    }

    Face face() const {
        const Pallix& w = app->window;
        // The stealth lamp counts as usable when its dark image is hidden; the label is read as
        // empty while hidden.
        return {w.shp_Cust->fillColor(),
                w.shp_PX->fillColor(),
                w.shp_DefSet->fillColor(),
                w.shp_VEEPROM->fillColor(),
                w.shp_Stealth->fillColor(),
                !w.shp_Stealth->isHidden(),
                w.img_StealthDark->isHidden(),
                w.lbl_DefSet->isHidden() ? QString() : w.lbl_DefSet->text(),
                app->CustomMode};
    }

    QTemporaryDir xdgHome;
    // Declared after xdgHome so the folder exists before its path is exported. The variable stays
    // set for the fixture's lifetime.
    ScopedEnv xdg{"XDG_CONFIG_HOME", xdgHome.path().toUtf8()};
};

}  // namespace pallix::test
