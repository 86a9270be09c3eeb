// The core hands a text to a control it does not know through ITextShow (the drive library's
// progress values): every control of the GUI part takes it as its text and repaints.
#include <gtest/gtest.h>

#include "platform/vcl/Core.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "unittests/support/Headless.h"

namespace {

class TNotingLabel : public TLabel {
public:
    TNotingLabel() : TLabel(nullptr) {}
    int changes = 0;

protected:
    void TextChanged() override {
        TLabel::TextChanged();
        ++changes;
    }
};

TEST(TextShow, AControlSeenAsAnObjectShowsTheTextAsItsOwn) {
    ASSERT_TRUE(testsupport::kHeadless);
    TNotingLabel label;
    TButton button(nullptr);
    for (TObject* object : {static_cast<TObject*>(&label), static_cast<TObject*>(&button)}) {
        auto* shown = dynamic_cast<ITextShow*>(object);
        ASSERT_NE(shown, nullptr);
        shown->ShowText("1F2E");
    }
    EXPECT_EQ(label.Caption, AnsiString("1F2E"));
    EXPECT_EQ(button.Caption, AnsiString("1F2E"));
    EXPECT_EQ(label.changes, 1);
}

}  // namespace
