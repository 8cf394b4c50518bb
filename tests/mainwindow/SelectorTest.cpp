/*
 * Tests the letter buttons that choose a codeset. A click while the status reads exactly "Pallix
 * Ready" loads the letter's .pxz file from the config folder into the shared Codeset, shows the
 * letter, uncovers the buttons that need a codeset, and stops the blinking banner. A click in any
 * other status only beeps. A damaged file raises a message box and leaves the earlier choice as it
 * was, while a missing file yields an empty codeset. The fixture writes codeset files and clicks
 * buttons the way a user would, and the tests then read the window's widgets and the codeset
 * directly.
 */
#include <QFile>
#include <vector>

#include "AppFixture.h"
#include "state/CodesetFile.h"

namespace pallix::test {
namespace {

class SelectorTest : public AppFixture {
protected:
    // The program started and connected: "Pallix Ready", nothing chosen yet.
    void connected() {
        // The start-up and activation must not report a true result, and the status must read
        // ready before any letter is clicked.
        ASSERT_FALSE(startAndActivate());
        ASSERT_EQ(app->window.status(), status::kReady);
    }

    Pallix& window() { return app->window; }
    Codeset& codeset() { return app->codeset; }

    // Presses and releases a letter button with a mouse button, as a user would.
    void choose(char letter, Qt::MouseButton button = Qt::LeftButton) {
        // The button index is the letter's offset from 'A': for example 'A' is 0 and 'H' is 7. The
        // click both presses and releases the button.
        click(window().imgPS[static_cast<std::size_t>(letter - 'A')], button);
    }

    // Serializes a full codeset and writes it to the letter's file, replacing whatever file was
    // there before.
    void writeCodeset(char letter, const QString& name, const QString& launchTarget,
                      short firstKey = 1) {
        Codeset c;
        c.CodesetName = name;
        c.LaunchTarget = launchTarget;
        for (std::size_t i = 0; i < Codeset::kInputs; ++i) {
            // Each key position is firstKey plus i modulo 100; with firstKey 7, KeyPos[4] is 11,
            // as the reload test expects.
            c.KeyPos[i] = static_cast<short>(firstKey + static_cast<short>(i % 100));
            c.KeyLabel[i] = QStringLiteral("K");
        }
        writeFile(letter, *codesetfile::serialize(c).bytes);
    }

    void writeFile(char letter, const QByteArray& bytes) {
        // The file name is the config path, then the letter, then ".pxz"; 'H' gives "H.pxz".
        QFile file(folder.configPath() + QLatin1Char(letter) + QStringLiteral(".pxz"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Reads the letter label's text colour, which these tests both check and set.
    QColor letterColour() { return window().lbl_CSelect->palette().color(QPalette::WindowText); }
};

TEST_F(SelectorTest, AnyMouseButtonSelects) {
    connected();
    const std::pair<char, Qt::MouseButton> presses[] = {
        {'B', Qt::LeftButton}, {'C', Qt::RightButton}, {'D', Qt::MiddleButton}};
    // All three letters are chosen in turn within one run, so each check reflects the most recent
    // choice.
    for (const auto& [letter, button] : presses) {
        SCOPED_TRACE(letter);
        choose(letter, button);
        EXPECT_EQ(window().lbl_CSelect->text(), QString(QLatin1Char(letter)));
        EXPECT_EQ(codeset().CurrentSet, QString(QLatin1Char(letter)));
        EXPECT_EQ(codeset().CodesetName,
                  window().imgPS[static_cast<std::size_t>(letter - 'A')]->toolTip());
        // The press and the release together leave the pressed cover hidden again.
        EXPECT_TRUE(window().img_PSDark[static_cast<std::size_t>(letter - 'A')]->isHidden());
    }
    // After the last press the codeset holds D's name.
    EXPECT_EQ(codeset().CodesetName, QStringLiteral("DESKTOP"));
    EXPECT_EQ(desktop.beeps, 0);
}

TEST_F(SelectorTest, ChoosingLoadsTheCodesetAndUncoversItsButtons) {
    connected();
    // Set before set A is chosen; the check below shows that loading A leaves this entry
    // untouched.
    codeset().KeyPos[72] = 1;
    EXPECT_FALSE(window().img_DefSetDark->isHidden());
    // Calls the press handler without a release, so the pressed look stays visible for the next
    // check.
    app->selector.imgPS_MouseDown(0);
    // Pressed look until the button is released.
    EXPECT_FALSE(window().img_PSDark[0]->isHidden());
    EXPECT_EQ(window().lbl_CSelect->text(), QStringLiteral("A"));
    // A newly chosen letter is shown in red.
    EXPECT_EQ(letterColour(), colours::kRed);
    EXPECT_EQ(codeset().CodesetName, QStringLiteral("ARCADE EMULATOR"));
    EXPECT_EQ(codeset().KeyPos[0], 83);  // joystick 1 up: the Up arrow
    EXPECT_EQ(codeset().KeyPos[72], 1);
    EXPECT_TRUE(window().img_DefSetDark->isHidden());
    EXPECT_TRUE(window().img_EditDark->isHidden());
    EXPECT_TRUE(window().img_UploadDark->isHidden());
    EXPECT_TRUE(window().img_ProfSelDark->isHidden());
    EXPECT_FALSE(window().img_LaunchDark->isHidden());  // set A launches nothing
    // Only the release takes the pressed cover away.
    app->selector.imgPS_MouseUp(0);
    EXPECT_TRUE(window().img_PSDark[0]->isHidden());
}

TEST_F(SelectorTest, TheSameLetterReloadsItsFile) {
    connected();
    choose('H');
    EXPECT_EQ(codeset().CodesetName, QStringLiteral("EMPTY SET H"));
    // An assignment made in the editor and not saved, an upload, and a changed file.
    codeset().KeyPos[4] = 61;
    codeset().KeyLabel[4] = QStringLiteral("Spc");
    QPalette palette = window().lbl_CSelect->palette();
    palette.setColor(QPalette::WindowText, colours::kPureGreen);
    window().lbl_CSelect->setPalette(palette);
    // Rewrites H's file with firstKey 7, so the reloaded KeyPos[4] should be 7 + 4 = 11.
    writeCodeset('H', QStringLiteral("CHANGED"), QStringLiteral("None"), 7);

    choose('H');
    EXPECT_EQ(codeset().CodesetName, QStringLiteral("CHANGED"));
    EXPECT_EQ(codeset().KeyPos[4], 11);
    EXPECT_EQ(codeset().KeyLabel[4], QStringLiteral("K"));
    // The letter is set again, its Change event runs: red until the next upload.
    EXPECT_EQ(letterColour(), colours::kRed);
    // Tool-tips are set at start-up only.
    EXPECT_EQ(window().imgPS[7]->toolTip(), QStringLiteral("EMPTY SET H"));
}

TEST_F(SelectorTest, PressWhileNotReadyOnlyBeeps) {
    connected();
    choose('A');
    // A snapshot of the loaded codeset, used to prove that no press while not ready changes it.
    const codesetfile::Contents before = codesetfile::contentsOf(codeset());
    // The lower-case caption counts as not ready too: only the exact ready text lets a press
    // through.
    for (const QString& caption : {status::kUploading, status::kFailed, status::kConnecting,
                                   QStringLiteral("pallix ready")}) {
        SCOPED_TRACE(caption.toStdString());
        window().setStatus(caption);
        const int beeps = desktop.beeps;
        choose('B', Qt::RightButton);
        // Exactly one beep for each refused press.
        EXPECT_EQ(desktop.beeps, beeps + 1);
        EXPECT_EQ(window().lbl_CSelect->text(), QStringLiteral("A"));
        EXPECT_EQ(codeset().CurrentSet, QStringLiteral("A"));
        EXPECT_EQ(codesetfile::contentsOf(codeset()), before);
        // A refused press does not leave B in its pressed look.
        EXPECT_TRUE(window().img_PSDark[1]->isHidden());
    }
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(SelectorTest, ReleaseWhileNotReadyKeepsThePressedLook) {
    connected();
    app->selector.imgPS_MouseDown(2);
    window().setStatus(status::kUploading);
    // A release while uploading is ignored, so the pressed cover stays.
    app->selector.imgPS_MouseUp(2);
    EXPECT_FALSE(window().img_PSDark[2]->isHidden());
    window().setStatus(status::kReady);
    // Once the status is ready again, a further release uncovers the button.
    app->selector.imgPS_MouseUp(2);
    EXPECT_TRUE(window().img_PSDark[2]->isHidden());
}

TEST_F(SelectorTest, LaunchOverlayFollowsTheLaunchTarget) {
    // Written before start-up, so G's file already has a launch target when G is first chosen.
    writeCodeset('G', QStringLiteral("WITH GAME"), QStringLiteral("/games/start.sh"));
    connected();
    // The tool-tip from before any choice, to show that a codeset without a target leaves it
    // alone.
    const QString designTip = window().imgLaunch->toolTip();
    choose('A');
    EXPECT_FALSE(window().img_LaunchDark->isHidden());
    EXPECT_EQ(window().imgLaunch->toolTip(), designTip);

    choose('G');
    EXPECT_TRUE(window().img_LaunchDark->isHidden());
    EXPECT_EQ(window().imgLaunch->toolTip(), QStringLiteral("/games/start.sh"));

    // Back to a codeset without a target: covered again, the tool-tip is left as it was.
    choose('B');
    EXPECT_FALSE(window().img_LaunchDark->isHidden());
    EXPECT_EQ(window().imgLaunch->toolTip(), QStringLiteral("/games/start.sh"));

    // A target set later (the editor's save) shows only at the next choice.
    codeset().LaunchTarget = QStringLiteral("/games/other.sh");
    EXPECT_FALSE(window().img_LaunchDark->isHidden());
    writeCodeset('B', QStringLiteral("PC GAMES"), QStringLiteral("/games/other.sh"));
    choose('B');
    EXPECT_TRUE(window().img_LaunchDark->isHidden());
    EXPECT_EQ(window().imgLaunch->toolTip(), QStringLiteral("/games/other.sh"));
}

TEST_F(SelectorTest, BannerBlinksEvery500msUntilTheFirstChoiceAndNeverAgain) {
    start();
    std::vector<Micros> ticks;
    auto& timer = window().tmr_ProfSelAni;
    // Keeps the original tick handler and wraps it, so every tick is timed and the overlay still
    // blinks.
    auto blink = timer.onTimer;
    timer.onTimer = [&] {
        ticks.push_back(pump.now());
        blink();
    };
    EXPECT_FALSE(timer.isEnabled());
    // Activation must not end the program; the lambda turns a thrown ProgramEnded into a failed
    // assertion.
    ASSERT_FALSE([&] {
        try {
            app->Form_Activate();
        } catch (const ProgramEnded&) {
            return true;
        }
        return false;
    }());
    ASSERT_TRUE(timer.isEnabled());
    EXPECT_EQ(timer.interval(), 500ms);

    ticks.clear();
    const bool shownAtFirst = !window().img_ProfSelDark->isHidden();
    // 2600 ms at a 500 ms interval allows at least five ticks, which is the minimum asserted next.
    pump.advance(2600ms);
    ASSERT_GE(ticks.size(), 5u);
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        const Micros gap = ticks[i] - ticks[i - 1];
        EXPECT_GE(gap, 500ms);
        // Each gap must be at least 500 ms and less than 501 ms.
        EXPECT_LT(gap, 501ms);
    }
    // Every tick turns the overlay over.
    EXPECT_EQ(!window().img_ProfSelDark->isHidden(), shownAtFirst == (ticks.size() % 2 == 0));

    // The first choice stops the timer and leaves the overlay hidden.
    choose('E');
    EXPECT_FALSE(timer.isEnabled());
    EXPECT_TRUE(window().img_ProfSelDark->isHidden());
    ticks.clear();
    pump.advance(3s);
    EXPECT_TRUE(ticks.empty());

    // A later connection does not start it again.
    app->connection.ConnectDevice();
    ASSERT_EQ(window().status(), status::kReady);
    pump.advance(3s);
    EXPECT_FALSE(timer.isEnabled());
    EXPECT_TRUE(ticks.empty());
    EXPECT_TRUE(window().img_ProfSelDark->isHidden());
}

TEST_F(SelectorTest, ToolTipsAreTheCodesetNames) {
    // An opening quote that never closes makes C's file unreadable.
    writeFile('C', "\"unclosed\r\n");
    QFile::remove(folder.configPath() + QStringLiteral("D.pxz"));
    connected();
    EXPECT_EQ(window().imgPS[0]->toolTip(), QStringLiteral("ARCADE EMULATOR"));
    EXPECT_EQ(window().imgPS[1]->toolTip(), QStringLiteral("PC GAMES"));
    EXPECT_EQ(window().imgPS[2]->toolTip(), QString());  // damaged: reported when chosen
    EXPECT_EQ(window().imgPS[3]->toolTip(), QStringLiteral("NO NAME"));  // not there yet
    EXPECT_EQ(window().imgPS[14]->toolTip(), QStringLiteral("EMPTY SET O"));
    // Start-up itself reports nothing, even when a file is damaged or missing.
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(SelectorTest, DamagedFileLeavesTheSelectorAsItWas) {
    QByteArray damaged = QByteArray("\"HALF\"\r\n\"None\"\r\n");
    for (int i = 0; i < 30; ++i) damaged += "1,\"A\"\r\n";
    writeFile('F', damaged);
    connected();

    // Nothing chosen yet: the prompt keeps blinking, everything stays covered.
    choose('F');
    // Exactly one message box, which names the full path of the file.
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_TRUE(desktop.messages[0].text.contains(folder.configPath() + QStringLiteral("F.pxz")));
    EXPECT_TRUE(desktop.messages[0].text.contains(QStringLiteral("line 33")));
    // "--" is what the label shows while no letter has been chosen.
    EXPECT_EQ(window().lbl_CSelect->text(), QStringLiteral("--"));
    EXPECT_TRUE(codeset().CurrentSet.isEmpty());
    EXPECT_TRUE(window().tmr_ProfSelAni.isEnabled());
    EXPECT_FALSE(window().img_EditDark->isHidden());
    EXPECT_FALSE(window().img_UploadDark->isHidden());
    EXPECT_FALSE(window().img_DefSetDark->isHidden());
    // F's pressed cover is gone after the failure.
    EXPECT_TRUE(window().img_PSDark[5]->isHidden());

    // After a choice and an upload: the uploaded letter stays, green, with its codeset.
    choose('A');
    QPalette palette = window().lbl_CSelect->palette();
    palette.setColor(QPalette::WindowText, colours::kPureGreen);
    window().lbl_CSelect->setPalette(palette);
    const codesetfile::Contents before = codesetfile::contentsOf(codeset());
    choose('F');
    // A second failure raises a second message and changes nothing else.
    EXPECT_EQ(desktop.messages.size(), 2u);
    EXPECT_EQ(window().lbl_CSelect->text(), QStringLiteral("A"));
    EXPECT_EQ(letterColour(), colours::kPureGreen);
    EXPECT_EQ(codeset().CurrentSet, QStringLiteral("A"));
    EXPECT_EQ(codesetfile::contentsOf(codeset()), before);
}

// The failure's message box is modal and takes the mouse button's release: the letter must not
// stay covered by its pressed look, which would swallow every later click on it.
TEST_F(SelectorTest, ALetterThatFailedToLoadLoadsOnceItsFileIsRepaired) {
    // An unclosed quote makes B's file fail to load.
    writeFile('B', "\"BROKEN\r\n");
    connected();
    choose('B');
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_TRUE(window().img_PSDark[1]->isHidden());
    EXPECT_EQ(window().lbl_CSelect->text(), QStringLiteral("--"));

    writeCodeset('B', QStringLiteral("REPAIRED"), QStringLiteral("None"));
    choose('B');
    // No new message, so the repaired file loaded cleanly.
    EXPECT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(window().lbl_CSelect->text(), QStringLiteral("B"));
    EXPECT_EQ(codeset().CodesetName, QStringLiteral("REPAIRED"));
    EXPECT_TRUE(window().img_PSDark[1]->isHidden());
    // Neither click beeped: both came while the status was ready.
    EXPECT_EQ(desktop.beeps, 0);
}

TEST_F(SelectorTest, MissingFileChoosesAnEmptyCodeset) {
    // K's file is removed before start-up, so K has no file when it is chosen.
    QFile::remove(folder.configPath() + QStringLiteral("K.pxz"));
    connected();
    choose('K');
    EXPECT_TRUE(desktop.messages.empty());
    EXPECT_EQ(window().lbl_CSelect->text(), QStringLiteral("K"));
    // A missing file produces defaults: the name "NO NAME", the target "None" and key positions of
    // 0.
    EXPECT_EQ(codeset().CodesetName, QStringLiteral("NO NAME"));
    EXPECT_EQ(codeset().LaunchTarget, QStringLiteral("None"));
    EXPECT_EQ(codeset().KeyPos[0], 0);
}

// The automatic upload sets the letter directly, with the same Change event.
TEST_F(SelectorTest, SettingTheLetterRunsItsChangeEvent) {
    connected();
    // Even an empty letter runs the Change event: the current set becomes empty, the label turns
    // red and the default-set cover is hidden.
    app->selector.setCSelectText(QString());
    EXPECT_TRUE(window().lbl_CSelect->text().isEmpty());
    EXPECT_TRUE(codeset().CurrentSet.isEmpty());
    EXPECT_EQ(letterColour(), colours::kRed);
    EXPECT_TRUE(window().img_DefSetDark->isHidden());
    // Setting the label's text directly also updates the codeset's current set.
    app->selector.setCSelectText(QStringLiteral("M"));
    EXPECT_EQ(codeset().CurrentSet, QStringLiteral("M"));
}

}  // namespace
}  // namespace pallix::test
