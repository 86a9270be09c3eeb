// TAdvTaskDialog: a modal message with a main instruction, a content line, an icon and buttons.
//
//   tdQuestion->CustomButtons->Clear();
//   tdQuestion->CustomButtons->Add("Yes");     // result 100
//   tdQuestion->CustomButtons->Add("No");      // result 101
//   tdQuestion->Instruction = text;
//   tdQuestion->Title = "Question";
//   tdQuestion->Content = "...";
//   tdQuestion->Icon = tiQuestion;
//   tdQuestion->DefaultButton = 100;
//   if (tdQuestion->Execute() == 100) ...
//
// Execute returns 100 + i for custom button i, the common buttons' results (mrOk, mrYes, ...),
// and mrCancel when the dialog is closed without a button. While it is open the message loop
// runs (timers, synchronized calls, posted messages such as device changes).
//
// With a display it is a form of the class library (class "TAdvTaskDialogForm", caption the
// Title), whose buttons are TButton windows with their captions: another process finds them with
// FindWindowA / EnumChildWindows and presses them with BM_CLICK. Enter presses the default
// button, Escape closes. Headless, or whenever a test installs a script, the script answers.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Classes.h"

namespace Advtaskdialog {

enum TTaskDialogIcon { tiBlank, tiWarning, tiQuestion, tiError, tiInformation, tiNotUsed, tiShield };
enum TCommonButton { cbOK, cbYes, cbNo, cbCancel, cbRetry, cbClose };
using TCommonButtons = unsigned;  // bits 1 << TCommonButton

class TAdvTaskDialog : public TComponent {
public:
    explicit TAdvTaskDialog(TComponent* AOwner);
    ~TAdvTaskDialog() override;

    AnsiString Title;
    AnsiString Instruction;
    AnsiString Content;
    AnsiString Footer;
    TTaskDialogIcon Icon = tiBlank;
    TStrings* const CustomButtons;
    TCommonButtons CommonButtons = 0;
    // The result value of the default button (100 for the first custom one); 0: the first button.
    int DefaultButton = 0;

    // Shows the dialog modally and returns the result.
    int Execute();
    // The dialog is open now.
    bool Showing() const { return showing_; }

    // The buttons in order: captions and results (custom ones first, then the common ones).
    struct Button {
        std::string caption;
        int result = 0;
    };
    std::vector<Button> Buttons() const;
    // The result that Enter gives.
    int DefaultResult() const;

private:
    std::unique_ptr<TStrings> customButtons_;
    bool showing_ = false;
};

// ---- tests ----
// What a dialog showed.
struct TaskDialogRecord {
    std::string title, instruction, content;
    TTaskDialogIcon icon = tiBlank;
    std::vector<std::string> buttons;
    int defaultResult = 0;
    int result = 0;
};
// Every dialog executed since the last take, in order; empties the record.
std::vector<TaskDialogRecord> TakeTaskDialogs();

// The answer of an open dialog: a button's result, or kKeepOpen to let the message loop run one
// round and be asked again (a test can plug a disk, move the clock, ... while the dialog is open).
constexpr int kKeepOpen = -1;
using TaskDialogScript = std::function<int(TAdvTaskDialog& dialog)>;
// Installs the script every dialog asks (an empty function removes it); returns the previous one.
TaskDialogScript SetTaskDialogScript(TaskDialogScript script);
// A script that answers the next dialogs with these results, one each, in order; after them (and
// headless without any script) a dialog answers as closed: mrCancel.
void ScriptTaskDialogAnswers(std::vector<int> answers);

}  // namespace Advtaskdialog

using namespace Advtaskdialog;
