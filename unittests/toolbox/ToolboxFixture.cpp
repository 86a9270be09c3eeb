#include "unittests/toolbox/ToolboxFixture.h"

#include <algorithm>

#include "platform/vcl/MessageLoop.h"
#include "unittests/support/PumpUntil.h"
#include "unittests/support/Headless.h"

namespace toolboxtest {

ToolboxTest::ToolboxTest() {
    previousRecordOnly_ = win32::testing::SetShellExecuteRecordOnly(true);
    Application->ResetTerminated();
    TakeDialogs();
    // Every dialog asks this script: the action to run while it is open, then the answer.
    SetTaskDialogScript([this](TAdvTaskDialog&) {
        ++open_;
        mostOpen_ = std::max(mostOpen_, open_);
        if (whileOpen_) {
            const std::function<void()> action = std::move(whileOpen_);
            whileOpen_ = nullptr;
            action();
        }
        --open_;
        if (answers_.empty()) return static_cast<int>(mrCancel);
        const int answer = answers_.front();
        answers_.erase(answers_.begin());
        return answer;
    });
}

ToolboxTest::~ToolboxTest() {
    DropForm();
    machine_.reset();
    win32::testing::TakeShellExecutes();
    win32::testing::SetShellExecuteRecordOnly(previousRecordOnly_);
    SetTaskDialogScript(nullptr);
    TakeTaskDialogs();
    Application->ResetTerminated();
}

void ToolboxTest::UseMachine(const sim::MachineBuilder& builder) {
    DropForm();
    machine_.reset();
    machine_ = std::make_unique<sim::ScopedMachine>(builder.Build());
}

TfrmMainForm& ToolboxTest::MakeForm(bool activate) {
    DropForm();
    form_ = std::make_unique<TfrmMainForm>(nullptr);
    form_->AfterConstruction();
    if (activate) {
        form_->Show();
        form_->Activated();
    }
    return *form_;
}

void ToolboxTest::DropForm() {
    if (!form_) return;
    // A worker job that a test left running (one that failed half-way) ends before the form
    // goes, so that its thread never meets a freed window: a scan is cancelled, an erase or a
    // query runs to its end.
    if (form_->ScanRunning()) form_->CancelScan();
    test_support::PumpUntil([this] { return form_->BusyMode() == bmIdle && !form_->Erasing(); }, 60);
    form_->BeforeDestruction();
    form_.reset();
    // Messages posted for the form (device changes) go with it.
    vcl::ProcessPosted();
}

void ToolboxTest::Pump(int ms, int stepMs) {
    Application->ProcessMessages();
    for (int passed = 0; passed < ms; passed += stepMs) {
        sim::TheClock().Sleep(static_cast<uint32_t>(std::min(stepMs, ms - passed)));
        Application->ProcessMessages();
    }
}

std::vector<ShownDialog> ToolboxTest::TakeDialogs() {
    std::vector<ShownDialog> shown;
    for (const auto& d : TakeTaskDialogs()) {
        ShownDialog s;
        s.title = d.title;
        s.instruction = d.instruction;
        s.content = d.content;
        s.buttons = d.buttons;
        shown.push_back(s);
    }
    return shown;
}

void ToolboxTest::Answer(std::vector<int> answers) { answers_ = std::move(answers); }

void ToolboxTest::WhileNextDialogOpen(std::function<void()> action) { whileOpen_ = std::move(action); }

std::vector<std::string> ToolboxTest::Items() {
    std::vector<std::string> items;
    for (int i = 0; i < form_->cboDrives->Items->Count; ++i) items.push_back(form_->cboDrives->Items->Get(i).str());
    return items;
}

}  // namespace toolboxtest
