/*
 * Drives the assignment editor through its fixture with mouse clicks, key presses and 200 ms
 * ticks, then checks the editor state, the codeset, the labels and what Save writes. Clicking a
 * label selects an input: InputSelected becomes -1 and the blink timer starts. A key click then
 * writes that key's number and short label into the codeset and returns to idle, with
 * InputSelected 0 and LastInput 100. Clicking the name enters name mode, where keys type into the
 * name instead. Save runs the launch-target chooser through ModalRunner with a queued answer and
 * then writes C.pxz; Cancel writes nothing. Two parameterised suites tabulate single assignments
 * and typed key sequences.
 */
#include <QApplication>

#include "EditorFixture.h"
#include "face/Pallix.h"
#include "keys/BoardTerminals.h"
#include "state/CodesetFile.h"

namespace pallix::test {
namespace {

using Editor = EditorFixture;

TEST_F(Editor, OpensOnTheCurrentCodesetWithNothingSelected) {
    // Non-idle values everywhere, so the checks below show which fields opening resets to idle and
    // that SelInput keeps its 17.
    state = {17, -1, 17, 1};
    open();
    EXPECT_EQ(form->lbl_CurrSet->text(), QStringLiteral("C"));
    EXPECT_EQ(form->lblProfileName->text(), QStringLiteral("DRIVING"));
    for (std::size_t i = 0; i < Codeset::kInputs; ++i)
        EXPECT_EQ(form->lbl_key[i]->text(), codeset.KeyLabel[i]) << i;
    EXPECT_EQ(state.LastInput, 100);
    EXPECT_EQ(state.InputSelected, 0);
    EXPECT_EQ(state.NameMode, 0);
    EXPECT_EQ(state.SelInput, 17);  // kept, meaningless until the next selection
    EXPECT_FALSE(form->tmr_blink.isEnabled());
    EXPECT_EQ(form->tmr_blink.interval(), 200ms);
}

TEST_F(Editor, WindowAndControlsAreWhereTheyBelong) {
    open();
    EXPECT_EQ(form->size(), QSize(640, 450));
    // Inputs 30 and 62 share x 38 and lie 18 pixels apart, one label above the other; 33 and 65 do
    // the same further right.
    EXPECT_EQ(form->lbl_key[30]->geometry(), QRect(38, 56, 24, 15));
    EXPECT_EQ(form->lbl_key[62]->geometry(), QRect(38, 74, 24, 15));
    EXPECT_EQ(form->lbl_key[33]->geometry(), QRect(532, 164, 24, 15));
    EXPECT_EQ(form->lbl_key[65]->geometry(), QRect(532, 146, 24, 15));
    EXPECT_EQ(form->Command1[44]->geometry(), QRect(27, 395, 61, 21));
    EXPECT_EQ(form->Command1[108]->geometry(), QRect(595, 403, 25, 37));
    EXPECT_EQ(form->cmd_Dummy->geometry(), QRect(589, 298, 13, 10));
    EXPECT_EQ(form->cmd_Dummy->text(), QStringLiteral("Command2"));
    EXPECT_EQ(form->lblProfileName->geometry(), QRect(174, 251, 107, 13));
    EXPECT_EQ(form->lbl_CurrSet->geometry(), QRect(417, 246, 25, 25));
    EXPECT_EQ(form->img_Save->geometry(), QRect(460, 245, 74, 29));
    EXPECT_EQ(form->Image1->geometry(), QRect(541, 245, 84, 29));
    // Red for the normal layer and the joysticks, blue for the shifted layer.
    EXPECT_EQ(form->lbl_key[39]->palette().color(QPalette::Window), QColor(192, 0, 0));
    EXPECT_EQ(form->lbl_key[40]->palette().color(QPalette::Window), QColor(0, 0, 192));
    int visible = 0;
    for (const KeyButton* key : form->Command1) visible += key->isVisible() ? 1 : 0;
    // Command1 holds more buttons than the 99 shown, since it is indexed by key number; button 30
    // exists with a caption but is hidden.
    EXPECT_EQ(visible, 99);
    EXPECT_FALSE(form->Command1[30]->isVisible());
    EXPECT_EQ(form->Command1[30]->text(), QStringLiteral("cl"));
}

// The windows are of fixed size: no title bar offers maximise, whatever draws it; each can be
// closed, and the main window minimised.
TEST_F(Editor, NoFixedSizeWindowOffersMaximise) {
    open();
    Pallix main(pump);
    frmDialog chooser(codeset, launch, winVersion, desktop, dir.path());
    struct Case {
        const char* name;
        const QWidget& window;
        bool minimises;
    };
    for (const Case& c : {Case{"main window", main, true}, Case{"editor", *form, false},
                          Case{"chooser", chooser, false}}) {
        SCOPED_TRACE(c.name);
        const Qt::WindowFlags flags = c.window.windowFlags();
        EXPECT_TRUE(c.window.isWindow());
        // Equal minimum and maximum sizes are what fixes a window's size in Qt.
        EXPECT_EQ(c.window.minimumSize(), c.window.maximumSize());
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << "else Qt adds its default buttons";
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_EQ(bool(flags & Qt::WindowMinimizeButtonHint), c.minimises);
    }
}

TEST_F(Editor, TheBoardPictureComesWithTheProgram) {
    const QPixmap board(QStringLiteral(":/editor/frm_Assign.jpg"));
    // The pictures have exactly the window sizes, so they fill the editor and the chooser without
    // scaling.
    EXPECT_EQ(board.size(), QSize(640, 450));
    const QPixmap panel(QStringLiteral(":/chooser/frmDialog.jpg"));
    EXPECT_EQ(panel.size(), QSize(438, 361));
}

TEST_F(Editor, FifteenWideCharactersStayInsideTheNameField) {
    open();
    clickName();
    // Fifteen is the most the name takes (see the SixteenthCharacter case), so a string of W gives
    // the widest name the field must hold.
    for (int i = 0; i < 15; ++i) clickKey(18);  // W
    const QLabel* field = form->lblProfileName;
    EXPECT_EQ(field->text(), QString(15, u'W'));
    // The usable width excludes the label's indent on both sides.
    EXPECT_LE(QFontMetrics(field->font()).horizontalAdvance(field->text()),
              field->width() - 2 * field->indent());
}

TEST_F(Editor, EveryKeysLabelFitsAnInputLabel) {
    open();
    for (const keys::KeyPosition& key : keys::table()) {
        // Hidden keys cannot be clicked, so only shown ones are tried; input 40 is selected again
        // for each key because every assignment ends the selection.
        if (!key.shown) continue;
        clickLabel(40);
        clickKey(key.number);
        const QLabel* label = form->lbl_key[40];
        // ASSERT stops at the first wrong text, so the width check never measures a label that
        // holds the wrong caption.
        ASSERT_EQ(label->text(), keys::ShortLabel(key.caption));
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width())
            << key.caption.toStdString();
    }
}

// Assigning a key: the key's number and short label go into the current codeset at once.
struct Assignment {
    int input;
    int key;
    const char* label;
};

class Assigning : public EditorFixture, public ::testing::WithParamInterface<Assignment> {};

TEST_P(Assigning, StoresTheNumberAndTheShortLabel) {
    const Assignment& a = GetParam();
    open();
    clickLabel(a.input);
    // -1 marks an input that is selected and waiting for a key.
    ASSERT_EQ(state.InputSelected, -1);
    ASSERT_TRUE(form->tmr_blink.isEnabled());
    tick();  // the label is in its transparent phase
    clickKey(a.key);
    const auto i = static_cast<std::size_t>(a.input);
    EXPECT_EQ(codeset.KeyPos[i], a.key);
    EXPECT_EQ(codeset.KeyLabel[i], QString::fromLatin1(a.label));
    EXPECT_EQ(form->lbl_key[i]->text(), QString::fromLatin1(a.label));
    // The assignment ends the blinking with the label opaque, although the key was clicked in the
    // transparent phase.
    EXPECT_TRUE(form->labelOpaque(a.input));
    EXPECT_FALSE(form->tmr_blink.isEnabled());
    EXPECT_EQ(state.InputSelected, 0);
    EXPECT_EQ(state.LastInput, 100);
    EXPECT_EQ(desktop.beeps, 0);
    EXPECT_TRUE(savedFile().isEmpty());  // nothing is written before Save
}

// Inputs 12 and 13 take keys 12 and 105 and both show "-": two keys can share one short label.
INSTANTIATE_TEST_SUITE_P(Table, Assigning,
                         ::testing::Values(Assignment{30, 44, "LSh"},  // L Shift, terminal 1
                                           Assignment{5, 91, "K7"},    // keypad 7 unchanged
                                           Assignment{40, 61, "Spc"}, Assignment{71, 53, ","},
                                           Assignment{12, 12, "-"}, Assignment{13, 105, "-"},
                                           Assignment{0, 129, "APP"}, Assignment{1, 89, "Rgt"},
                                           Assignment{63, 29, "\\"}, Assignment{20, 42, "lb"},
                                           Assignment{21, 108, "KEnt"}));

TEST_F(Editor, AKeyWithNoInputSelectedBeepsAndChangesNothing) {
    open();
    // Copied so the comparisons below show that nothing in the codeset moved.
    const Codeset before = codeset;
    // With nothing selected each key click beeps once, so four clicks give four beeps.
    for (int key : {44, 91, 61, 31}) clickKey(key);
    EXPECT_EQ(desktop.beeps, 4);
    EXPECT_EQ(codeset.KeyPos, before.KeyPos);
    EXPECT_EQ(codeset.KeyLabel, before.KeyLabel);
    for (std::size_t i = 0; i < Codeset::kInputs; ++i)
        EXPECT_EQ(form->lbl_key[i]->text(), before.KeyLabel[i]);
}

TEST_F(Editor, TheSelectedLabelBlinksEvery200ms) {
    open();
    clickLabel(3);
    // Opaque right after the click; each tick then toggles the phase.
    EXPECT_TRUE(form->labelOpaque(3));
    tick();
    EXPECT_FALSE(form->labelOpaque(3));
    tick();
    EXPECT_TRUE(form->labelOpaque(3));
    tick();
    EXPECT_FALSE(form->labelOpaque(3));
}

TEST_F(Editor, ClickingTheSelectedLabelEndsTheSelection) {
    open();
    clickLabel(3);
    tick();
    // The second click comes in the transparent phase to show that ending the selection restores
    // the label.
    ASSERT_FALSE(form->labelOpaque(3));
    clickLabel(3);
    EXPECT_EQ(state.InputSelected, 0);
    EXPECT_EQ(state.LastInput, 100);
    EXPECT_TRUE(form->labelOpaque(3));
    EXPECT_FALSE(form->tmr_blink.isEnabled());
    // The key now only beeps, since no input is selected.
    clickKey(44);
    EXPECT_EQ(desktop.beeps, 1);
}

TEST_F(Editor, ClickingAnotherLabelMovesTheSelection) {
    open();
    clickLabel(3);
    tick();
    clickLabel(50);
    // The old label is restored opaque at once and stays so, while the new one takes over the
    // blinking.
    EXPECT_TRUE(form->labelOpaque(3));
    EXPECT_EQ(state.SelInput, 50);
    EXPECT_EQ(state.LastInput, 50);
    EXPECT_EQ(state.InputSelected, -1);
    tick();
    EXPECT_TRUE(form->labelOpaque(3));
    EXPECT_FALSE(form->labelOpaque(50));
    clickKey(112);
    EXPECT_EQ(codeset.KeyPos[50], 112);
    // Input 3 keeps its SetUp key, 31 + 3 % 11 = 34.
    EXPECT_EQ(codeset.KeyPos[3], 31 + 3);
}

TEST_F(Editor, OneClickSelectsAnInputAgainAfterItWasAssigned) {
    open();
    clickLabel(8);
    // Assigning ends the selection, so the next label click must select input 8 in one click
    // rather than deselect it.
    clickKey(2);
    clickLabel(8);
    EXPECT_EQ(state.InputSelected, -1);
    EXPECT_EQ(state.SelInput, 8);
    clickKey(3);
    EXPECT_EQ(codeset.KeyPos[8], 3);
    // Key 3 replaces key 2, and the label follows key 3's caption.
    EXPECT_EQ(codeset.KeyLabel[8], QStringLiteral("2"));
}

TEST_F(Editor, TheFocusLeavesAnOnScreenKeyWhenTheMouseIsLetGo) {
    open();
    // hasFocus() holds only in the active window, so the editor is made active before the focus is
    // checked.
    QApplication::setActiveWindow(form.get());
    tick();
    clickLabel(0);
    clickKey(44);
    EXPECT_TRUE(form->cmd_Dummy->hasFocus());
    EXPECT_EQ(codeset.KeyPos[0], 44);  // the click follows the move of the focus
    // The same key again, now with the focus on cmd_Dummy: the click still assigns.
    clickLabel(1);
    clickKey(44);
    EXPECT_EQ(codeset.KeyPos[1], 44);
}

// Name entry: a sequence of on-screen keys typed into an emptied name.
struct Typing {
    const char* name;
    std::vector<int> keys;
    const char* result;
    int beeps;
};

class NameEntry : public EditorFixture, public ::testing::WithParamInterface<Typing> {};

TEST_P(NameEntry, TypesIntoTheName) {
    open();
    clickName();
    // NameMode 1 means name entry, and entering it empties the field.
    ASSERT_EQ(state.NameMode, 1);
    ASSERT_EQ(form->lblProfileName->text(), QString());
    for (int key : GetParam().keys) clickKey(key);
    EXPECT_EQ(form->lblProfileName->text(), QString::fromLatin1(GetParam().result));
    EXPECT_EQ(desktop.beeps, GetParam().beeps);
    EXPECT_EQ(codeset.CodesetName, QStringLiteral("DRIVING"));  // only Save takes the name
}

// Fifteen keys that type fifteen characters, filling the name to its limit.
const std::vector<int> kFifteen{31, 32, 33, 34, 35, 36, 37, 38, 39, 2, 3, 4, 5, 6, 12};

// Takes the vector by value, so each call builds a new list and kFifteen stays unchanged.
std::vector<int> plus(std::vector<int> keys, std::initializer_list<int> more) {
    keys.insert(keys.end(), more);
    return keys;
}

// The lambda at the end turns each case's name into the test name's suffix. In BackAfterFifteen,
// Back removes the hyphen and so makes room for the Space.
INSTANTIATE_TEST_SUITE_P(
    Table, NameEntry,
    ::testing::Values(
        // A, B, Space, 1, hyphen, Back.
        Typing{"LettersSpaceDigitHyphenBack", {31, 50, 61, 2, 12, 15}, "AB 1", 0},
        Typing{"KeypadMinusTypesAHyphen", {105, 104}, "-", 1},
        // Comma, keypad 1, Tab.
        Typing{"RefusedKeys", {53, 93, 16}, "", 3},
        Typing{"OtherRefusedKeys", {1, 27, 54, 42, 112, 44, 99}, "", 7},
        Typing{"BackOnAnEmptyName", {15}, "", 1},
        Typing{"FifteenCharacters", kFifteen, "ASDFGHJKL12345-", 0},
        // After 15 characters every key but Back beeps, Space included.
        Typing{"SixteenthCharacter", plus(kFifteen, {61, 31, 2, 12, 53}), "ASDFGHJKL12345-", 5},
        Typing{"BackAfterFifteen", plus(kFifteen, {15, 61}), "ASDFGHJKL12345 ", 0}),
    [](const ::testing::TestParamInfo<Typing>& typing) { return std::string(typing.param.name); });

TEST_F(Editor, TheNameFieldFlashesWhileTheNameIsTyped) {
    open();
    clickName();
    // Black and (64, 0, 64) alternate on each tick while the name is typed.
    EXPECT_EQ(form->nameBackground(), QColor(Qt::black));
    tick();
    EXPECT_EQ(form->nameBackground(), QColor(64, 0, 64));
    tick();
    EXPECT_EQ(form->nameBackground(), QColor(Qt::black));
    tick();
    clickName();  // ends name entry
    EXPECT_EQ(state.NameMode, 0);
    EXPECT_EQ(form->nameBackground(), QColor(Qt::black));
    EXPECT_FALSE(form->tmr_blink.isEnabled());
    clickKey(31);
    EXPECT_EQ(desktop.beeps, 1);  // the keyboard assigns again, and nothing is selected
}

TEST_F(Editor, NameEntryLeavesTheSelectionAsItWas) {
    open();
    clickLabel(10);
    tick();
    ASSERT_FALSE(form->labelOpaque(10));
    // Name mode pauses the label's blink but keeps input 10 selected.
    clickName();
    tick();
    tick();
    EXPECT_FALSE(form->labelOpaque(10));  // stays in the phase the blinking left it
    clickName();
    EXPECT_FALSE(form->tmr_blink.isEnabled());
    EXPECT_EQ(state.InputSelected, -1);
    // After name entry the key still goes to input 10, whose selection outlived it.
    clickKey(46);
    EXPECT_EQ(codeset.KeyPos[10], 46);
    EXPECT_EQ(codeset.KeyLabel[10], QStringLiteral("Z"));
    EXPECT_TRUE(form->labelOpaque(10));
}

TEST_F(Editor, ClickingALabelEndsNameEntry) {
    open();
    clickName();
    tick();
    clickLabel(4);
    // A label click leaves name mode, sets the field back to black and selects the input, all at
    // once.
    EXPECT_EQ(state.NameMode, 0);
    EXPECT_EQ(form->nameBackground(), QColor(Qt::black));
    EXPECT_EQ(state.SelInput, 4);
    EXPECT_TRUE(form->tmr_blink.isEnabled());
    tick();
    EXPECT_FALSE(form->labelOpaque(4));
    // The field stays black on the ticks that now blink the label.
    EXPECT_EQ(form->nameBackground(), QColor(Qt::black));
}

TEST_F(Editor, CancelWritesNothingAndKeepsTheAssignments) {
    open();
    clickLabel(30);
    clickKey(44);
    clickName();
    clickKey(31);
    // Image1 acts as Cancel.
    QTest::mouseClick(form->Image1, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(savedFile().isEmpty());
    EXPECT_EQ(modal.shown, 0);
    // Assignments go into the codeset at once and Cancel does not undo them, while the typed name
    // and the target change only on Save.
    EXPECT_EQ(codeset.KeyPos[30], 44);
    EXPECT_EQ(codeset.CodesetName, QStringLiteral("DRIVING"));
    EXPECT_EQ(codeset.LaunchTarget, QStringLiteral("/games/racer"));
}

// From the keyboard alone: Tab goes from the name field through the inputs and the shown keys to
// Save and Cancel; Space on an input chooses it, Space or Enter on a key assigns that key; Escape
// cancels.
TEST_F(Editor, WorksFromTheKeyboard) {
    open();
    // Expected Tab order: the name field, every input label by index, the shown keys in key-table
    // order, then Save and Cancel.
    std::vector<QWidget*> expected{form->lblProfileName};
    expected.insert(expected.end(), form->lbl_key.begin(), form->lbl_key.end());
    for (const keys::KeyPosition& key : keys::table())
        if (key.shown) expected.push_back(form->Command1[static_cast<std::size_t>(key.number)]);
    expected.push_back(form->img_Save);
    expected.push_back(form->Image1);
    std::vector<QWidget*> order;
    // Follows nextInFocusChain from the name field, keeping visible widgets that take Tab focus;
    // the assert stops the walk if the chain wraps round before all are found, which would
    // otherwise loop forever.
    for (QWidget* w = form->lblProfileName; order.size() < expected.size();
         w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible()) order.push_back(w);
        ASSERT_TRUE(w->nextInFocusChain() != form->lblProfileName ||
                    order.size() == expected.size());
    }
    EXPECT_EQ(order, expected);

    QTest::keyClick(form->lbl_key[5], Qt::Key_Space);
    EXPECT_EQ(state.InputSelected, -1);
    EXPECT_EQ(state.SelInput, 5);
    QTest::keyClick(form->Command1[44], Qt::Key_Space);
    EXPECT_EQ(state.InputSelected, 0);
    EXPECT_EQ(codeset.KeyPos[5], 44);
    // Enter on an input selects it as Space does; the focus is put on key 31 before Enter is sent
    // to it.
    QTest::keyClick(form->lbl_key[6], Qt::Key_Return);
    form->Command1[31]->setFocus();
    QTest::keyClick(form->Command1[31], Qt::Key_Return);
    EXPECT_EQ(codeset.KeyPos[6], 31);
    // Escape on the window closes it like Cancel, writing nothing.
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(savedFile().isEmpty());
}

TEST_F(Editor, SaveWithKeepCurrentWritesTheLoadedTargetAndTheTypedName) {
    open();
    clickLabel(30);
    clickKey(44);
    clickName();
    for (int key : {31, 50, 61, 2}) clickKey(key);
    // Queued before the click, since the chooser opens inside the Save click and takes its answer
    // from the queue.
    modal.answers.push_back(keepCurrent());
    QTest::mouseClick(form->img_Save, Qt::LeftButton);
    EXPECT_EQ(modal.shown, 1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->saved());
    EXPECT_EQ(codeset.CodesetName, QStringLiteral("AB 1"));
    EXPECT_EQ(codeset.LaunchTarget, QStringLiteral("/games/racer"));
    // Parsing the written file checks what reached disk, not only the in-memory codeset.
    const auto parsed = codesetfile::parse(savedFile());
    ASSERT_TRUE(parsed.contents);
    EXPECT_EQ(parsed.contents->CodesetName, QStringLiteral("AB 1"));
    EXPECT_EQ(parsed.contents->LaunchTarget, QStringLiteral("/games/racer"));
    EXPECT_EQ(parsed.contents->KeyPos[30], 44);
    EXPECT_EQ(parsed.contents->KeyLabel[30], QStringLiteral("LSh"));
    // No message, so no write error was reported.
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(Editor, SavingAnEmptiedNameWritesNoName) {
    open();
    clickName();
    modal.answers.push_back(doNotLaunch());
    QTest::mouseClick(form->img_Save, Qt::LeftButton);
    const QByteArray bytes = savedFile();
    // An emptied name is saved as NO NAME, and declining to launch as None; each is quoted and
    // ends with CR LF, name line first.
    EXPECT_TRUE(bytes.startsWith("\"NO NAME\"\r\n\"None\"\r\n")) << bytes.left(40).constData();
    EXPECT_EQ(codeset.CodesetName, QStringLiteral("NO NAME"));
    EXPECT_EQ(codeset.LaunchTarget, QStringLiteral("None"));
}

TEST_F(Editor, ClosingTheChooserAnyOtherWayKeepsTheTarget) {
    open();
    modal.answers.push_back([](QWidget&) {});  // closed by its title bar
    QTest::mouseClick(form->img_Save, Qt::LeftButton);
    EXPECT_TRUE(form->saved());
    EXPECT_EQ(codesetfile::parse(savedFile()).contents->LaunchTarget,
              QStringLiteral("/games/racer"));
}

TEST_F(Editor, AFileThatCannotBeWrittenIsReportedAndTheEditorStaysOpen) {
    // This folder is never created, so the write fails.
    store.setConfigPath(dir.path() + QStringLiteral("/missing/config/"));
    open();
    modal.answers.push_back(keepCurrent());
    QTest::mouseClick(form->img_Save, Qt::LeftButton);
    // A failed write leaves the editor open and unsaved, shows one message, and Cancel still
    // closes the window.
    EXPECT_FALSE(form->saved());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(desktop.messages.size(), 1u);
    QTest::mouseClick(form->Image1, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(Editor, TheNextOpeningStartsIdle) {
    open();
    clickLabel(6);
    clickName();
    // Closed during a selection and name entry; the new form resets both modes but keeps SelInput
    // as it was.
    form->close();
    form.reset();
    open();
    EXPECT_EQ(state.InputSelected, 0);
    EXPECT_EQ(state.NameMode, 0);
    EXPECT_EQ(state.LastInput, 100);
    EXPECT_EQ(state.SelInput, 6);
    clickKey(31);
    EXPECT_EQ(desktop.beeps, 1);
}

TEST_F(Editor, KeysOnMoreThanOneInputAreMarkedAsTheyAreAssigned) {
    // A distinct value per input, so nothing is shared before the lines below.
    for (std::size_t i = 0; i < Codeset::kInputs; ++i) codeset.KeyPos[i] = short(130 + i);
    codeset.KeyPos[8] = codeset.KeyPos[9] = 50;  // already twice in the codeset
    codeset.KeyPos[3] = codeset.KeyPos[4] = 0;   // no key: never a duplicate
    open();
    const auto marked = [this] {
        std::vector<int> inputs;
        for (int i = 0; i < Codeset::kInputs; ++i)
            if (form->lbl_key[std::size_t(i)]->shared()) inputs.push_back(i);
        return inputs;
    };
    const auto tip = [this](int input) { return form->lbl_key[std::size_t(input)]->toolTip(); };
    EXPECT_EQ(marked(), (std::vector<int>{8, 9}));
    // The tooltip names each other input holding the key.
    EXPECT_EQ(tip(8), QStringLiteral("This key is also on P (normal)."));

    // L Shift on both layers of terminal 1, never live together, then on X's shifted layer,
    // then on joystick 1 up, live in both states.
    clickLabel(30);
    clickKey(44);
    clickLabel(62);
    clickKey(44);
    // Inputs 30 and 62 hold the same key but stay unmarked, being never live together.
    EXPECT_EQ(marked(), (std::vector<int>{8, 9}));
    EXPECT_EQ(tip(62), QString());
    clickLabel(65);
    clickKey(44);
    // Input 65 shares with 62, so both are marked now.
    EXPECT_EQ(marked(), (std::vector<int>{8, 9, 62, 65}));
    clickLabel(0);
    clickKey(44);
    EXPECT_EQ(marked(), (std::vector<int>{0, 8, 9, 30, 62, 65}));
    EXPECT_EQ(tip(0), QStringLiteral("This key is also on 1 (normal), 1 (shifted), X (shifted)."));
    EXPECT_EQ(tip(30), QStringLiteral("This key is also on U1."));
    EXPECT_EQ(tip(65), QStringLiteral("This key is also on U1, 1 (shifted)."));
    // Input 31 shares nothing, so it has no tooltip.
    EXPECT_EQ(tip(31), QString());

    // The mark is a frame in a colour that the editor uses for nothing else.
    const QColor mark = InputLabel::kSharedMark;
    for (const QColor& own :
         {frm_Assign::kNormalColour, frm_Assign::kShiftedColour, frm_Assign::kNameBlink,
          QColor(Qt::white), QColor(Qt::black), QColor(0xC0, 0xC0, 0xC0), QColor(255, 128, 255)})
        EXPECT_NE(mark, own);
    const auto edge = [this](int input) {
        const QImage picture = form->lbl_key[std::size_t(input)]->grab().toImage();
        // One pixel in from the left edge, halfway down, lies on the frame.
        return picture.pixelColor(1, picture.height() / 2);
    };
    EXPECT_EQ(edge(30), mark);
    EXPECT_EQ(edge(31), frm_Assign::kNormalColour);

    // Changing the keys back takes the marks away at once; saving was never blocked.
    clickLabel(65);
    clickKey(57);
    clickLabel(0);
    clickKey(83);
    // Keys 57 and 83 undo the sharing with 0 and 65, so only the original pair 8 and 9 stays
    // marked.
    EXPECT_EQ(marked(), (std::vector<int>{8, 9}));
    EXPECT_EQ(tip(62), QString());
    EXPECT_EQ(tip(30), QString());
    EXPECT_EQ(edge(30), frm_Assign::kNormalColour);
    modal.answers.push_back(keepCurrent());
    // Save is called directly; the marks do not stop it.
    form->img_Save_Click();
    EXPECT_TRUE(form->saved());
}

}  // namespace
}  // namespace pallix::test
