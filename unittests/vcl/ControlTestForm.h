// A headless form for the control tests: shown, on the virtual clock, controls made on it.
#pragma once

#include <gtest/gtest.h>

#include "platform/sim/Clock.h"
#include "platform/vcl/Forms.h"

namespace vcltest {

// Unit tests never open a display, whatever the environment has.
inline const bool kHeadless = (vcl::ForceHeadless(), true);

class ControlTest : public ::testing::Test {
protected:
    ControlTest() {
        form = new TForm(nullptr);
        form->BorderStyle = bsNone;
        form->ClientWidth = 540;
        form->ClientHeight = 390;
    }
    ~ControlTest() override { delete form; }

    template <class C>
    C* Make(int left, int top, int width, int height, TWinControl* parent = nullptr) {
        C* c = new C(form);
        c->Parent = parent != nullptr ? parent : form;
        c->SetBounds(left, top, width, height);
        return c;
    }

    // Moves the virtual clock on by `ms` milliseconds and runs one round of the loop.
    void Pump(unsigned ms) {
        clock->Advance(int64_t{ms} * (sim::kCounterFrequency / 1000));
        Application->ProcessMessages();
    }

    sim::ScopedVirtualClock clock;
    TForm* form;
};

}  // namespace vcltest
