/*
 * Drives the program's edit button through AppFixture: each test starts and activates the program,
 * picks a codeset letter, then clicks Image2 to open the modal editor. The work done inside the
 * editor is queued on app->editor.modal.answers before the click, and the test inspects the
 * results once the click returns. The tests check when the button beeps instead of opening, what a
 * save through the chooser writes, that cancelled assignments still reach the upload and
 * default.pxz but not the letter's file, and that the editor's state carries over between
 * openings.
 */
#include <QApplication>
#include <QFile>
#include <QTest>

#include "AppFixture.h"
#include "QtPrinters.h"
#include "editor/frm_Assign.h"
#include "launcher/frmDialog.h"
#include "state/CodesetFile.h"

namespace pallix::test {
namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void press(QWidget* control) {
    QTest::mouseClick(control, Qt::LeftButton);
}

// The edit button of the whole program, and what the editor's work does to an upload.
class EditButton : public AppFixture {
protected:
    void ready(QChar letter) {
        ASSERT_FALSE(startAndActivate());
        ASSERT_EQ(app->window.status(), status::kReady);
        // The index is the letter's offset from 'A', so 'B' clicks imgPS[1]; the label must then
        // show that letter.
        click(app->window.imgPS[static_cast<std::size_t>(letter.unicode() - u'A')]);
        ASSERT_EQ(app->window.lbl_CSelect->text(), QString(letter));
    }
    // For example, 'B' gives configPath() + "B.pxz".
    QString fileOf(QChar letter) const { return folder.configPath() + letter + ".pxz"; }
    // Opens the editor; `work` runs in it while it is open.
    void edit(std::function<void(frm_Assign&)> work) {
        // Queued before the click because the click does not return until the editor has closed;
        // the cast takes the given window to be a frm_Assign.
        app->editor.modal.answers.push_back(
            [work = std::move(work)](QWidget& window) { work(static_cast<frm_Assign&>(window)); });
        click(app->window.Image2);
    }
    // Both numbers are indexes: input picks the lbl_key label to select, key picks the Command1
    // button then pressed.
    static void assign(frm_Assign& editor, int input, int key) {
        press(editor.lbl_key[static_cast<std::size_t>(input)]);
        press(editor.Command1[static_cast<std::size_t>(key)]);
    }
};

TEST_F(EditButton, OpensOnlyWithACodesetChosenWhileTheDeviceIsReady) {
    ASSERT_FALSE(startAndActivate());
    ASSERT_EQ(app->window.lbl_CSelect->text(), QStringLiteral("--"));
    app->editor.Image2_Click();
    EXPECT_EQ(desktop.beeps, 1);
    EXPECT_EQ(app->editor.modal.shown, 0);

    click(app->window.imgPS[2]);  // C
    // Four captions that are not exactly kReady, including kReady with a trailing space; each
    // beeps without opening, which with the earlier beep makes 5.
    for (const QString& caption : {status::kConnecting, status::kFailed, status::kUploading,
                                   status::kReady + QStringLiteral(" ")}) {
        app->window.setStatus(caption);
        app->editor.Image2_Click();
    }
    EXPECT_EQ(desktop.beeps, 5);
    EXPECT_EQ(app->editor.modal.shown, 0);

    app->window.setStatus(status::kReady);
    QString letter;
    bool modal = false;
    edit([&](frm_Assign& editor) {
        letter = editor.lbl_CurrSet->text();
        modal = editor.isModal();
        press(editor.Image1);
    });
    EXPECT_EQ(app->editor.modal.shown, 1);
    EXPECT_EQ(letter, QStringLiteral("C"));
    EXPECT_TRUE(modal);
    // Opening while ready adds no beep, so the count stays at 5.
    EXPECT_EQ(desktop.beeps, 5);
}

TEST_F(EditButton, SavedWithKeepCurrentTheFileKeepsItsTargetAndUploadsUnchanged) {
    ready(u'B');
    const QString loadedTarget = app->codeset.LaunchTarget;
    edit([&](frm_Assign& editor) {
        assign(editor, 30, 44);  // L Shift
        assign(editor, 5, 91);   // K7
        press(editor.lblProfileName);
        for (int key : {31, 50, 61, 2}) press(editor.Command1[static_cast<std::size_t>(key)]);
        // Pushed from inside the editor so that it answers the chooser that img_Save opens; the
        // saved LaunchTarget is then compared with the loaded one.
        app->editor.modal.answers.push_back(
            [](QWidget& chooser) { press(static_cast<frmDialog&>(chooser).Command1); });
        press(editor.img_Save);
    });
    EXPECT_EQ(app->editor.modal.shown, 2);  // the editor, and the chooser over it
    const QByteArray saved = contents(fileOf(u'B'));
    const auto parsed = codesetfile::parse(saved);
    ASSERT_TRUE(parsed.contents);
    EXPECT_EQ(parsed.contents->CodesetName, QStringLiteral("AB 1"));
    EXPECT_EQ(parsed.contents->LaunchTarget, loadedTarget);
    EXPECT_EQ(parsed.contents->KeyPos[30], 44);
    EXPECT_EQ(parsed.contents->KeyLabel[30], QStringLiteral("LSh"));
    EXPECT_EQ(parsed.contents->KeyPos[5], 91);
    EXPECT_EQ(parsed.contents->KeyLabel[5], QStringLiteral("K7"));

    click(app->window.Image1);  // upload
    ASSERT_EQ(app->window.status(), status::kReady);
    EXPECT_EQ(encoder->uploadsCompleted(), 1);
    EXPECT_EQ(encoder->codes()[30], 44);
    EXPECT_EQ(encoder->codes()[5], 91);
    // The upload leaves the letter's file as saved and writes the same bytes to default.pxz.
    EXPECT_EQ(contents(fileOf(u'B')), saved);
    EXPECT_EQ(contents(folder.configPath() + QStringLiteral("default.pxz")), saved);
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(EditButton, CancelledAssignmentsAreUploadedButNotWritten) {
    ready(u'A');
    const QByteArray before = contents(fileOf(u'A'));
    edit([&](frm_Assign& editor) {
        assign(editor, 30, 44);
        press(editor.Image1);
    });
    // Closing with Image1 leaves the file as it was, while the assignment is still in the
    // in-memory codeset.
    EXPECT_EQ(contents(fileOf(u'A')), before);
    EXPECT_EQ(app->codeset.KeyPos[30], 44);
    click(app->window.Image1);
    EXPECT_EQ(encoder->codes()[30], 44);
    const auto uploaded =
        codesetfile::parse(contents(folder.configPath() + QStringLiteral("default.pxz")));
    ASSERT_TRUE(uploaded.contents);
    EXPECT_EQ(uploaded.contents->KeyPos[30], 44);
}

TEST_F(EditButton, WithoutAnAnswerTheEditorWaitsForItsUserThroughTheEventPump) {
    ready(u'A');
    // The "user" acts from the event loop while the program waits for the editor to close.
    pump.schedule(500ms, [this] {
        auto* editor = qobject_cast<frm_Assign*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        assign(*editor, 30, 44);
        press(editor->Image1);
    });
    click(app->window.Image2);
    EXPECT_EQ(app->editor.modal.shown, 1);
    EXPECT_EQ(app->codeset.KeyPos[30], 44);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(EditButton, TheEditorsStateOutlivesItsWindow) {
    ready(u'A');
    edit([&](frm_Assign& editor) {
        press(editor.lbl_key[6]);
        press(editor.Image1);
    });
    // After closing, SelInput keeps 6 while InputSelected is -1; on the next opening InputSelected
    // reads 0.
    EXPECT_EQ(app->editor.state.SelInput, 6);
    EXPECT_EQ(app->editor.state.InputSelected, -1);
    short selectedOnOpening = 0;
    edit([&](frm_Assign& editor) {
        selectedOnOpening = app->editor.state.InputSelected;
        editor.close();
    });
    EXPECT_EQ(selectedOnOpening, 0);
    EXPECT_EQ(app->editor.state.SelInput, 6);
}

}  // namespace
}  // namespace pallix::test
