// Modal runs headless: while a dialog runs modally (a form's ShowModal, a task dialog answered by
// a script, a form modal while shown) every other form takes no mouse, key or close input, a
// click on it brings the dialog forward instead, a restore or an activation of the form brings
// the dialog forward, and the loop keeps serving timers. The session's end closes open dialogs
// without an answer and then asks the forms to close.
#include <gtest/gtest.h>

#include <functional>

#include "platform/vcl/AdvTaskDialog.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/MessageLoop.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/win32.h"
#include "unittests/vcl/ControlTestForm.h"

namespace {

class ModalRunTest : public vcltest::ControlTest {
protected:
    ModalRunTest() {
        form->Show();
        button = Make<TButton>(20, 20, 80, 24);
        button->OnClick = [this](TObject*) { ++clicks; };
        form->OnKeyDown = [this](TObject*, unsigned short&, TShiftState) { ++keys; };
        form->KeyPreview = true;
        form->OnCloseQuery = [this](TObject*, bool& canClose) {
            ++closeRequests;
            canClose = false;
        };
        dialog = new TForm(nullptr);
        dialog->ClientWidth = 200;
        dialog->ClientHeight = 100;
        dialog->OnActivate = [this](TObject*) { ++dialogActivations; };
    }
    ~ModalRunTest() override {
        SetTaskDialogScript(nullptr);
        TakeTaskDialogs();
        delete dialog;
        Application->ResetTerminated();
    }

    // Every input the user can give the other form: a click on the button, a key, the wheel, the
    // close of its system menu.
    void TryEveryInput() {
        form->ClickAt(30, 30);
        form->KeyDownAt('A');
        form->KeyPressAt('a');
        form->MouseWheelAt(30, 30, 120);
        form->Perform(WM_SYSCOMMAND, SC_CLOSE);
    }

    // Runs `whileOpen` once inside the loop of `dialog`'s ShowModal, then closes it.
    int ShowDialogModal(std::function<void()> whileOpen) {
        TTimer* timer = new TTimer(form);
        timer->Interval = 10;
        timer->OnTimer = [this, timer, whileOpen](TObject*) {
            timer->Enabled = false;
            whileOpen();
            dialog->ModalResult = mrOk;
        };
        timer->Enabled = true;
        return dialog->ShowModal();
    }

    TButton* button;
    TForm* dialog;
    int clicks = 0, keys = 0, closeRequests = 0, dialogActivations = 0;
};

TEST_F(ModalRunTest, AFormShownModallyDisablesTheOthers) {
    EXPECT_TRUE(TakesInput(form));
    bool ran = false;
    EXPECT_EQ(ShowDialogModal([&] {
                  ran = true;
                  EXPECT_EQ(ModalRunCount(), 1);
                  EXPECT_FALSE(TakesInput(form));
                  EXPECT_TRUE(TakesInput(dialog));
                  dialog->Deactivated();
                  dialogActivations = 0;
                  TryEveryInput();
                  EXPECT_EQ(clicks, 0);
                  EXPECT_EQ(keys, 0);
                  EXPECT_EQ(closeRequests, 0);
                  EXPECT_GE(dialogActivations, 1) << "a click on the disabled form brings the dialog forward";
              }),
              mrOk);
    ASSERT_TRUE(ran);
    EXPECT_EQ(ModalRunCount(), 0);
    TryEveryInput();
    EXPECT_EQ(clicks, 1);
    EXPECT_GE(keys, 1);
    EXPECT_EQ(closeRequests, 1);
}

// A restore of the application and an activation of the disabled form (a second start) bring
// the dialog forward.
TEST_F(ModalRunTest, ARestoreOrAnActivationBringsTheDialogForward) {
    ShowDialogModal([&] {
        dialog->Deactivated();
        dialogActivations = 0;
        Application->Restore();
        EXPECT_EQ(dialogActivations, 1);
        dialog->Deactivated();
        form->Perform(QB_FOREGROUND);
        EXPECT_EQ(dialogActivations, 2);
    });
    // Without a modal run the form's activation is its own.
    dialogActivations = 0;
    form->Perform(QB_FOREGROUND);
    EXPECT_EQ(dialogActivations, 0);
}

// A task dialog answered by a script is modal as the shown one is; its loop serves timers.
TEST_F(ModalRunTest, AScriptedTaskDialogIsModalToo) {
    TAdvTaskDialog* task = new TAdvTaskDialog(form);
    TTimer* timer = new TTimer(form);
    timer->Interval = 100;
    int ticks = 0;
    timer->OnTimer = [&](TObject*) { ++ticks; };
    timer->Enabled = true;
    int rounds = 0;
    SetTaskDialogScript([&](TAdvTaskDialog&) {
        if (rounds++ == 0) {
            TryEveryInput();
            return kKeepOpen;
        }
        Pump(100);
        return ticks > 0 ? 100 : kKeepOpen;
    });
    EXPECT_EQ(task->Execute(), 100);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(keys, 0);
    EXPECT_EQ(closeRequests, 0);
    EXPECT_GT(ticks, 0);
}

// A form modal while shown (a progress dialog whose work runs on a thread) disables the others
// until it is hidden.
TEST_F(ModalRunTest, AFormModalWhileShown) {
    dialog->ModalWhileShown = true;
    dialog->Show();
    TryEveryInput();
    EXPECT_EQ(clicks, 0);
    dialog->Hide();
    form->ClickAt(30, 30);
    EXPECT_EQ(clicks, 1);
}

// The session's end: the open dialog returns without an answer, a dialog opened afterwards too,
// and the shown forms are asked to close.
TEST_F(ModalRunTest, TheSessionsEndClosesTheDialogsThenAsksTheFormsToClose) {
    TAdvTaskDialog* task = new TAdvTaskDialog(form);
    int asked = 0;
    SetTaskDialogScript([&](TAdvTaskDialog&) {
        if (asked++ == 0) Application->EndSession();
        return kKeepOpen;
    });
    EXPECT_EQ(task->Execute(), mrCancel);
    EXPECT_EQ(closeRequests, 1);
    EXPECT_EQ(task->Execute(), mrCancel) << "a dialog opened while the session ends";
    EXPECT_EQ(asked, 2);
}

}  // namespace
