/*
 * Builds the assignment editor on its own for each test, from a temporary config folder, a codeset
 * filled by hand, a virtual event pump and a recording desktop. Its helpers click an input label,
 * an on-screen key or the name field, and advance virtual time by one blink step. SetUp fills the
 * codeset before any test calls open(), so the form is built on those values. Every collaborator
 * is a member handed to the form by reference through EditorContext, so tests read the codeset,
 * state and desktop directly after acting. savedFile() reads back what Save wrote, and the two
 * answer helpers choose a button in the launch-target chooser.
 */
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "FakeDesktop.h"
#include "QtPrinters.h"
#include "VirtualEventPump.h"
#include "editor/EditorState.h"
#include "editor/ModalRunner.h"
#include "editor/frm_Assign.h"
#include "launcher/frmDialog.h"
#include "state/Codeset.h"
#include "state/LaunchState.h"

namespace pallix::test {

// The editor window on its own: a loaded codeset "C" in a temporary config folder, virtual time
// and a recording desktop.
class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        config = dir.path() + QStringLiteral("/config/");
        // mkpath creates the config folder, so a later Save has somewhere to write; a test that
        // points the store at another path gets no folder made for it.
        ASSERT_TRUE(QDir().mkpath(config));
        store.setConfigPath(config);
        codeset.CurrentSet = QStringLiteral("C");
        codeset.CodesetName = QStringLiteral("DRIVING");
        codeset.LaunchTarget = QStringLiteral("/games/racer");
        for (std::size_t i = 0; i < Codeset::kInputs; ++i) {
            // Keys repeat every 11 inputs: input 0 gets 31, input 3 gets 34, and input 14 gets 34
            // again.
            codeset.KeyPos[i] = static_cast<short>(31 + i % 11);
            // The label comes from the key table's caption for that number, so the form's labels
            // match the codeset when opened.
            codeset.KeyLabel[i] = keys::find(codeset.KeyPos[i])->caption;
        }
    }

    // Drops the form here, while the state, store, pump and desktop it was built on still exist.
    void TearDown() override { form.reset(); }

    void open() {
        form = std::make_unique<frm_Assign>(
            EditorContext{state, store, launch, winVersion, pump, desktop, modal});
        form->show();
    }

    void clickLabel(int input) {
        QTest::mouseClick(form->lbl_key[std::size_t(input)], Qt::LeftButton);
    }
    void clickKey(int number) {
        QTest::mouseClick(form->Command1[std::size_t(number)], Qt::LeftButton);
    }
    void clickName() { QTest::mouseClick(form->lblProfileName, Qt::LeftButton); }
    // One tick equals the blink timer's 200 ms interval, so each tick flips the blink phase once.
    void tick() { pump.advance(200ms); }

    QByteArray savedFile() const {
        QFile file(config + QStringLiteral("C.pxz"));
        // An empty array means the file is missing or unreadable, which tests read as "nothing
        // saved".
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString config;
    VirtualEventPump pump;
    FakeDesktop desktop;
    Codeset codeset;
    // Members are initialised in declaration order, so the pump and desktop must be declared
    // before the store and the modal runner that take them.
    CodesetStore store{codeset, desktop};
    LaunchState launch;
    short winVersion = 2000;
    EditorState state;
    ModalRunner modal{pump};
    std::unique_ptr<frm_Assign> form;
};

// Answers for the launch-target chooser.
inline ModalRunner::Answer keepCurrent() {
    // Clicks the chooser's Command1, which keeps the launch target as loaded.
    return
        [](QWidget& w) { QTest::mouseClick(static_cast<frmDialog&>(w).Command1, Qt::LeftButton); };
}
inline ModalRunner::Answer doNotLaunch() {
    return
        [](QWidget& w) { QTest::mouseClick(static_cast<frmDialog&>(w).cmdCancel, Qt::LeftButton); };
}

}  // namespace pallix::test
