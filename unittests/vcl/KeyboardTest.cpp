// Focus and keys: a click focuses, Tab walks the focusable controls in TabOrder, keys go to the
// focused control (the form first with KeyPreview), activation tells the focused control; hints
// show after the mouse rests and go when it moves on.
#include <gtest/gtest.h>

#include "platform/vcl/StdCtrls.h"
#include "unittests/vcl/ControlTestForm.h"

namespace {

class KeyboardTest : public vcltest::ControlTest {
protected:
    KeyboardTest() {
        a = Make<TComboBox>(10, 10, 100, 24);
        b = Make<TComboBox>(10, 50, 100, 24);
        a->TabOrder = 1;
        b->TabOrder = 0;
        for (TComboBox* c : {a, b}) {
            c->OnKeyDown = [this, c](TObject*, unsigned short& key, TShiftState shift) {
                log.push_back((c == a ? "a down " : "b down ") + std::to_string(key) + (shift & ssShift ? "+shift" : ""));
            };
            c->OnKeyPress = [this, c](TObject*, char& key) { log.push_back(std::string(c == a ? "a " : "b ") + key); };
            c->OnEnter = [this, c](TObject*) { log.push_back(c == a ? "a enter" : "b enter"); };
            c->OnExit = [this, c](TObject*) { log.push_back(c == a ? "a exit" : "b exit"); };
        }
        form->Show();
    }
    TComboBox *a, *b;
    std::vector<std::string> log;
};

TEST_F(KeyboardTest, AClickFocusesAndKeysGoToTheFocusedControl) {
    form->ClickAt(20, 20);
    EXPECT_EQ(form->ActiveControl, a);
    a->DroppedDown = false;
    form->KeyDownAt('X', ssShift);
    form->KeyPressAt('x');
    EXPECT_EQ(log, (std::vector<std::string>{"a enter", "a down 88+shift", "a x"}));
    log.clear();
    form->KeyPreview = true;
    form->OnKeyDown = [](TObject*, unsigned short& key, TShiftState) {
        if (key == 'Q') key = 0;  // the form swallows it
    };
    form->KeyDownAt('Q');
    EXPECT_TRUE(log.empty());
}

TEST_F(KeyboardTest, TabWalksInTabOrderAndActivationTellsTheFocusedControl) {
    form->KeyDownAt(VK_TAB);
    EXPECT_EQ(form->ActiveControl, b);  // TabOrder 0 first
    form->KeyDownAt(VK_TAB);
    EXPECT_EQ(form->ActiveControl, a);
    form->KeyDownAt(VK_TAB, ssShift);
    EXPECT_EQ(form->ActiveControl, b);
    EXPECT_EQ(log, (std::vector<std::string>{"b enter", "b exit", "a enter", "a exit", "b enter"}));
    log.clear();
    form->Deactivated();
    form->Activated();
    EXPECT_EQ(log, (std::vector<std::string>{"b exit", "b enter"}));
    // A hidden control loses the focus.
    b->Visible = false;
    EXPECT_EQ(form->ActiveControl, nullptr);
}

TEST_F(KeyboardTest, AHintShowsAfterTheMouseRestsAndGoesWhenItMovesOn) {
    a->Hint = "DRIVE STATUS|the drive's state";
    a->ShowHint = true;
    form->MouseMoveAt(20, 20);
    Pump(300);
    EXPECT_EQ(form->ActiveHint(), "");
    Pump(300);
    EXPECT_EQ(form->ActiveHint(), "DRIVE STATUS");
    EXPECT_EQ(form->HintControl(), a);
    form->MouseMoveAt(20, 60);  // onto b, which has no hint
    EXPECT_EQ(form->ActiveHint(), "");
    form->MouseMoveAt(20, 20);
    Pump(600);
    EXPECT_EQ(form->ActiveHint(), "DRIVE STATUS");
    Pump(Application->HintHidePause);
    EXPECT_EQ(form->ActiveHint(), "");
}

}  // namespace
