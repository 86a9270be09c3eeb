// The task dialog headless: scripted answers and the record of what was shown, custom buttons
// numbered from 100, closing as mrCancel, and the message loop served while it is open.
#include <gtest/gtest.h>

#include "platform/vcl/AdvTaskDialog.h"
#include "platform/vcl/ExtCtrls.h"
#include "unittests/vcl/ControlTestForm.h"

namespace {

class AdvTaskDialogTest : public vcltest::ControlTest {
protected:
    AdvTaskDialogTest() {
        TakeTaskDialogs();
        dialog = new TAdvTaskDialog(form);
        dialog->Title = "Question";
        dialog->Instruction = "Erase every sector of this drive?";
        dialog->Content = "Continue?";
        dialog->Icon = tiQuestion;
        dialog->CustomButtons->Add("Continue");
        dialog->CustomButtons->Add("Cancel");
        dialog->DefaultButton = 100;
    }
    ~AdvTaskDialogTest() override { SetTaskDialogScript(nullptr); }
    TAdvTaskDialog* dialog;
};

TEST_F(AdvTaskDialogTest, CustomButtonsAnswerFromOneHundredAndClosingIsCancel) {
    ScriptTaskDialogAnswers({100, 101});
    EXPECT_EQ(dialog->Execute(), 100);
    EXPECT_EQ(dialog->Execute(), 101);
    EXPECT_EQ(dialog->Execute(), mrCancel);  // no answer left: closed
    const std::vector<TaskDialogRecord> shown = TakeTaskDialogs();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].title, "Question");
    EXPECT_EQ(shown[0].instruction, "Erase every sector of this drive?");
    EXPECT_EQ(shown[0].content, "Continue?");
    EXPECT_EQ(shown[0].icon, tiQuestion);
    EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"Continue", "Cancel"}));
    EXPECT_EQ(shown[0].defaultResult, 100);
    EXPECT_EQ(shown[1].result, 101);
    EXPECT_EQ(shown[2].result, mrCancel);
    EXPECT_TRUE(TakeTaskDialogs().empty());
}

TEST_F(AdvTaskDialogTest, WithoutButtonsItOffersOkAndTheDefaultFallsBackToTheFirst) {
    TAdvTaskDialog plain(nullptr);
    plain.DefaultButton = 105;
    ASSERT_EQ(plain.Buttons().size(), 1u);
    EXPECT_EQ(plain.Buttons()[0].caption, "OK");
    EXPECT_EQ(plain.DefaultResult(), mrOk);
    plain.CommonButtons = (1u << cbYes) | (1u << cbNo);
    EXPECT_EQ(plain.Buttons()[1].result, mrNo);
    // Headless without a script: closed.
    EXPECT_EQ(plain.Execute(), mrCancel);
}

TEST_F(AdvTaskDialogTest, TheLoopRunsWhileTheDialogIsOpenAndItIsNeverOpenTwice) {
    TTimer* timer = new TTimer(form);
    timer->Interval = 600000;
    int ticks = 0, nested = 0;
    timer->OnTimer = [&](TObject*) {
        ++ticks;
        nested = dialog->Execute();  // a timer inside the open dialog cannot open it again
    };
    int rounds = 0;
    SetTaskDialogScript([&](TAdvTaskDialog& d) {
        EXPECT_TRUE(d.Showing());
        if (++rounds < 3) {
            clock->Advance(int64_t{600000} * (sim::kCounterFrequency / 1000));
            return kKeepOpen;
        }
        return 100;
    });
    EXPECT_EQ(dialog->Execute(), 100);
    EXPECT_FALSE(dialog->Showing());
    EXPECT_GE(ticks, 1);
    EXPECT_EQ(nested, mrCancel);
    EXPECT_EQ(TakeTaskDialogs().size(), 1u);  // only the real one was shown
}

}  // namespace
