#include <QAccessible>
#include <QCoreApplication>
#include <QFile>
#include <functional>
#include <string>
#include <vector>

#include "ModeFixture.h"
#include "QtPrinters.h"
#include "state/CodesetFile.h"

namespace pallix::test {
namespace {

// The stretches of an upload in which a click can arrive: the first handshake, a pass, the
// handshake after "Programming Finished" and the final release (when the caption reads
// "Pallix Ready" again).
enum class Stretch { Handshake, Pass, FinalHandshake, FinalRelease };

const char* nameOf(Stretch stretch) {
    switch (stretch) {
        case Stretch::Handshake:
            return "Handshake";
        case Stretch::Pass:
            return "Pass";
        case Stretch::FinalHandshake:
            return "FinalHandshake";
        case Stretch::FinalRelease:
            return "FinalRelease";
    }
    return "?";
}

void PrintTo(Stretch stretch, std::ostream* os) {
    *os << nameOf(stretch);
}

// Every button that changes the codeset, the mode or the launch.
std::vector<std::string> buttons() {
    std::vector<std::string> names;
    for (char letter = 'A'; letter <= 'O'; ++letter)
        names.push_back(std::string("letter ") + letter);
    for (const char* name :
         {"Edit", "Launch", "CustMode", "PXMode", "DefSet", "VEEPROM", "Stealth"})
        names.emplace_back(name);
    return names;
}

// How the button is used: a click of the mouse, or the press action of the accessibility bus
// (a screen reader's "activate").
enum class Way { Click, Press };

using Case = std::tuple<Stretch, std::string, Way>;

std::string caseName(const ::testing::TestParamInfo<Case>& param) {
    std::string name = std::string(nameOf(std::get<0>(param.param))) + "_" +
                       std::get<1>(param.param) +
                       (std::get<2>(param.param) == Way::Press ? "_Press" : "");
    for (char& c : name)
        if (c == ' ') c = '_';
    return name;
}

class ExchangeGuardTest : public ModeFixture, public ::testing::WithParamInterface<Case> {
protected:
    QWidget* button(const std::string& name) {
        Pallix& w = app->window;
        if (name.rfind("letter ", 0) == 0)
            return w.imgPS[static_cast<std::size_t>(name.back() - 'A')];
        if (name == "Edit") return w.Image2;
        if (name == "Launch") return w.imgLaunch;
        if (name == "CustMode") return w.img_CustMode;
        if (name == "PXMode") return w.img_PXMode;
        if (name == "DefSet") return w.img_DefSet_SEL;
        if (name == "VEEPROM") return w.img_VEEPROM_SEL;
        return w.img_Stealth;
    }
};

// One exchange with the device at a time: a click in the middle of an upload, or the bus's press
// action, beeps and changes nothing, also where the caption alone would let it through; the bus
// is told that the button is unavailable meanwhile. The program starts with codeset A
// (which has an application) as its default set, so that every one of these buttons would act
// outside an upload; the key-set switch that is not lit is the one clicked.
TEST_P(ExchangeGuardTest, AClickDuringAnUploadBeepsAndChangesNothing) {
    const auto& [stretch, name, way] = GetParam();
    Codeset withGame;
    withGame.CodesetName = QStringLiteral("WITH GAME");
    withGame.LaunchTarget = QStringLiteral("/games/start.sh");
    for (std::size_t i = 0; i < Codeset::kInputs; ++i) {
        withGame.KeyPos[i] = static_cast<short>(1 + i);
        withGame.KeyLabel[i] = QStringLiteral("K");
    }
    {
        QFile file(folder.configPath() + QStringLiteral("A.pxz"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*codesetfile::serialize(withGame).bytes);
    }
    writeSettings(ini(name == "PXMode" ? 0 : 1, 0, 'A', 0));
    startConnected();
    ASSERT_EQ(app->window.lbl_CSelect->text(), QStringLiteral("A"));
    ASSERT_TRUE(app->window.img_LaunchDark->isHidden());
    ASSERT_EQ(app->launch.LaunchAfterUpload, 0);

    const Face faceBefore = face();
    const QByteArray settingsBefore = settingsBytes();
    const short customMode = app->CustomMode;

    // Should the editor open all the same, it closes at once instead of waiting for a user.
    app->editor.modal.answers.push_back([](QWidget&) {});

    QStringList captions;
    bool clicked = false;
    QObject::connect(&app->window, &Pallix::statusChanged, [&](const QString& caption) {
        captions << caption;
        const bool finished = captions.contains(status::kFinished);
        const bool attempt = caption.startsWith(status::kAttempt);
        bool now = false;
        switch (stretch) {
            case Stretch::Handshake:
                now = attempt && !captions.contains(status::kUploading);
                break;
            case Stretch::Pass:
                now = caption == status::kUploading;
                break;
            case Stretch::FinalHandshake:
                now = attempt && finished;
                break;
            case Stretch::FinalRelease:
                now = caption == status::kReady && finished;
                break;
        }
        if (!now || clicked) return;
        clicked = true;
        pump.schedule(0us, [&, expected = caption] {
            // Still inside the stretch when the click arrives.
            EXPECT_EQ(app->window.status(), expected);
            EXPECT_TRUE(app->connection.exchangeRunning());
            // Assistive technology is told that the button is unavailable now.
            QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(button(name));
            ASSERT_NE(spoken, nullptr);
            EXPECT_TRUE(spoken->state().disabled);
            if (way == Way::Click) {
                click(button(name));
                return;
            }
            spoken->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            QCoreApplication::processEvents();
        });
    });
    ASSERT_NO_THROW(click(app->window.Image1));

    ASSERT_TRUE(clicked);
    EXPECT_EQ(desktop.beeps, 1);
    EXPECT_TRUE(desktop.messages.empty());
    EXPECT_EQ(encoder->uploadsCompleted(), 1);
    EXPECT_EQ(encoder->mode(), customMode);
    EXPECT_EQ(app->codeset.CurrentSet, QStringLiteral("A"));
    EXPECT_EQ(app->codeset.CodesetName, QStringLiteral("WITH GAME"));
    EXPECT_EQ(app->window.lbl_CSelect->text(), QStringLiteral("A"));
    EXPECT_EQ(textColour(*app->window.lbl_CSelect), colours::kPureGreen);
    EXPECT_EQ(app->launch.LaunchAfterUpload, 0);
    EXPECT_EQ(app->CustomMode, customMode);
    EXPECT_EQ(face(), faceBefore);
    EXPECT_EQ(settingsBytes(), settingsBefore);
    EXPECT_FALSE(entry().has_value());
    EXPECT_EQ(app->editor.modal.shown, 0);
    EXPECT_TRUE(shell.calls.empty());
    EXPECT_FALSE(app->connection.exchangeRunning());
    EXPECT_EQ(app->window.status(), status::kReady);
}

INSTANTIATE_TEST_SUITE_P(EveryStretchAndButton, ExchangeGuardTest,
                         ::testing::Combine(::testing::Values(Stretch::Handshake, Stretch::Pass,
                                                              Stretch::FinalHandshake,
                                                              Stretch::FinalRelease),
                                            ::testing::ValuesIn(buttons()),
                                            ::testing::Values(Way::Click, Way::Press)),
                         caseName);

}  // namespace
}  // namespace pallix::test
