/*
 * Runs a TAdvTaskDialog either as a form built here or by asking an installed script. Each Execute
 * is logged in one process-wide record guarded by a mutex. Buttons lists the custom captions
 * (results 100 + i) and then the set common buttons. The form, the log entry and DefaultResult are
 * all built from that list. The test helpers take the log and swap the script under the same
 * mutex.
 */
#include "platform/vcl/AdvTaskDialog.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TextLayout.h"

namespace Advtaskdialog {

namespace {

struct Record {
    std::mutex mutex;
    std::vector<TaskDialogRecord> shown;
    TaskDialogScript script;
};

Record& TheRecord() {
    // The pointer is never deleted, so the record stays usable at any time the program runs,
    // including during static destruction.
    static auto* record = new Record;
    return *record;
}

constexpr TColor kInstructionColor = 0x993300;  // dark blue
constexpr TColor kFooterColor = 0xF0F0F0;
constexpr int kFooterHeight = 50;

// The dialog's icon: a round badge with its sign, drawn with the canvas's shapes.
class TTaskDialogIconView final : public TGraphicControl {
public:
    TTaskDialogIconView(TComponent* owner, TTaskDialogIcon icon) : TGraphicControl(owner), icon_(icon) {
        SetBounds(0, 0, 32, 32);
    }

protected:
    void Paint() override {
        TCanvas& c = *Canvas;
        TColor color = 0xC07828;  // information: blue
        const char* sign = "i";
        switch (icon_) {
            case tiQuestion: sign = "?"; break;
            case tiError:
                color = 0x2828D8;
                sign = "X";
                break;
            case tiWarning:
                color = 0x10B0F0;
                sign = "!";
                break;
            case tiShield:
                color = 0xB07020;
                sign = "!";
                break;
            case tiBlank:
            case tiNotUsed: return;
            default: break;
        }
        c.Pen->Style = psClear;
        c.Brush->Style = bsSolid;
        c.Brush->Color = color;
        if (icon_ == tiWarning) {
            c.Polygon(std::vector<TPoint>{TPoint(16, 1), TPoint(31, 30), TPoint(1, 30)});
        } else {
            c.Ellipse(0, 0, 32, 32);
        }
        c.Font->Name = "Segoe UI";
        c.Font->Height = -20;
        c.Font->Style = TFontStyles() << fsBold;
        c.Font->Color = icon_ == tiWarning ? TColor(0x202020) : clWhite;
        c.Brush->Style = bsClear;
        const int w = c.TextWidth(sign), h = c.TextHeight(sign);
        // Centres the sign in the 32-pixel box. For the warning triangle it sits 2 pixels lower,
        // in the triangle's wider part.
        c.TextOut((32 - w) / 2, (icon_ == tiWarning ? 34 : 32) - h - (32 - h) / 2, sign);
    }

private:
    TTaskDialogIcon icon_;
};

// The dialog on the display.
class TAdvTaskDialogForm final : public TForm {
public:
    TAdvTaskDialogForm(TComponent* owner, const TAdvTaskDialog& dialog) : TForm(owner) {
        Caption = dialog.Title.IsEmpty() ? Application->Title : dialog.Title;
        BorderStyle = bsDialog;
        Position = poScreenCenter;
        Color = clWhite;
        KeyPreview = true;
        Font->Name = "Segoe UI";
        Font->Height = -12;
        Font->Color = TColor(0x202020);

        const bool hasIcon = dialog.Icon != tiBlank && dialog.Icon != tiNotUsed;
        // The text column starts after the 32-pixel icon at x 20 plus a 12-pixel gap, or at the
        // left margin when there is no icon.
        const int left = hasIcon ? 64 : 20;
        TFont instructionFont;
        instructionFont.Name = "Segoe UI";
        instructionFont.Height = -16;
        const std::string instruction = dialog.Instruction.str();
        const std::string content = dialog.Content.str();
        // As wide as the longest line wants, within reason; long texts wrap.
        const int wanted = std::max(vcl::Metrics().Width(instructionFont, instruction), vcl::Metrics().Width(*Font, content));
        const std::vector<TAdvTaskDialog::Button> buttons = dialog.Buttons();
        int buttonsWidth = 0;
        std::vector<int> widths;
        for (const auto& b : buttons) {
            // Each button is its caption's width plus 28, but at least 88. Each is followed by an
            // 8-pixel gap in the total.
            widths.push_back(std::max(88, vcl::Metrics().Width(*Font, b.caption) + 28));
            buttonsWidth += widths.back() + 8;
        }
        // The text column is clamped to 260–460 pixels, and longer text wraps. For example, with
        // an icon and text wanting 300, the form is 64 + 308 + 20 = 392 wide unless the buttons
        // need more.
        const int textWidth = std::clamp(wanted + 8, 260, 460);
        const int width = std::max(left + textWidth + 20, buttonsWidth + 24);
        ClientWidth = width;

        int top = 18;
        if (hasIcon) {
            auto* icon = new TTaskDialogIconView(this, dialog.Icon);
            icon->Parent = this;
            icon->SetBounds(20, 18, 32, 32);
        }
        if (!instruction.empty()) {
            auto* label = new TLabel(this);
            label->Parent = this;
            label->Font->Assign(instructionFont);
            label->Font->Color = kInstructionColor;
            label->Transparent = true;
            label->WordWrap = true;
            label->SetBounds(left, top, width - left - 20, 20);
            label->Caption = instruction;
            // AdjustBounds grows the label to its wrapped height, which pushes the next part down.
            label->AdjustBounds();
            top += label->Height + 10;
        }
        if (!content.empty()) {
            auto* label = new TLabel(this);
            label->Parent = this;
            label->Transparent = true;
            label->WordWrap = true;
            label->SetBounds(left, top, width - left - 20, 16);
            label->Caption = content;
            label->AdjustBounds();
            top += label->Height + 10;
        }
        // The body is at least tall enough for the icon, or 50 without one. The button footer band
        // lies below it.
        const int body = std::max(top + 8, hasIcon ? 66 : 50);
        ClientHeight = body + kFooterHeight;
        footerTop_ = body;

        int x = width - 12;
        // Buttons are placed right to left from 12 pixels inside the right edge, so the last
        // button in Buttons ends up rightmost. TabOrder still follows list order.
        for (size_t i = buttons.size(); i-- > 0;) {
            x -= widths[i];
            auto* button = new TButton(this);
            button->Parent = this;
            button->Caption = buttons[i].caption;
            button->ModalResult = buttons[i].result;
            button->SetBounds(x, body + (kFooterHeight - 28) / 2, widths[i], 28);
            button->TabStop = true;
            button->TabOrder = static_cast<int>(i);
            // The button whose result equals DefaultResult gets the Default flag. It takes focus
            // on show and receives Enter when no button has focus.
            if (buttons[i].result == dialog.DefaultResult()) {
                button->Default = true;
                defaultButton_ = button;
            }
            x -= 8;
        }
        OnKeyDown = [this](TObject*, unsigned short& key, TShiftState) {
            if (key == VK_RETURN) {
                // Enter clicks the focused button, or the default one. Clearing the key stops
                // further handling of it.
                auto* focused = dynamic_cast<TButton*>(ActiveControl());
                TButton* target = focused != nullptr ? focused : defaultButton_;
                if (target != nullptr) target->Click();
                key = 0;
            } else if (key == VK_ESCAPE) {
                // Escape closes with mrCancel whatever buttons the dialog has.
                ModalResult = mrCancel;
                key = 0;
            }
        };
        OnShow = [this](TObject*) {
            if (defaultButton_ != nullptr) FocusControl(defaultButton_);
        };
    }

    void PaintControl(TCanvas& canvas) override {
        TForm::PaintControl(canvas);
        canvas.Brush->Style = bsSolid;
        canvas.Brush->Color = kFooterColor;
        // Paints the footer band under the body, with a one-pixel grey line along its top.
        canvas.FillRect(TRect(0, footerTop_, ClientWidth, ClientHeight));
        canvas.Brush->Color = TColor(0xDFDFDF);
        canvas.FillRect(TRect(0, footerTop_, ClientWidth, footerTop_ + 1));
    }

private:
    TButton* defaultButton_ = nullptr;
    int footerTop_ = 0;
};

}  // namespace

TAdvTaskDialog::TAdvTaskDialog(TComponent* AOwner)
    : TComponent(AOwner), CustomButtons(new TStringList), customButtons_(CustomButtons) {}

TAdvTaskDialog::~TAdvTaskDialog() = default;

std::vector<TAdvTaskDialog::Button> TAdvTaskDialog::Buttons() const {
    std::vector<Button> out;
    // Custom buttons are numbered by position: the first gives 100, the second 101.
    for (int i = 0; i < CustomButtons->Count; ++i) out.push_back(Button{CustomButtons->Get(i).str(), 100 + i});
    static const struct {
        TCommonButton bit;
        const char* caption;
        int result;
    } kCommon[] = {{cbOK, "OK", mrOk},         {cbYes, "Yes", mrYes},       {cbNo, "No", mrNo},
                   {cbCancel, "Cancel", mrCancel}, {cbRetry, "Retry", mrRetry}, {cbClose, "Close", mrClose}};
    // Common buttons follow in this table's fixed order, whatever order their bits were set in.
    for (const auto& c : kCommon)
        if (CommonButtons & (1u << c.bit)) out.push_back(Button{c.caption, c.result});
    // A dialog without any button still has a way out.
    if (out.empty()) out.push_back(Button{"OK", mrOk});
    return out;
}

int TAdvTaskDialog::DefaultResult() const {
    const std::vector<Button> buttons = Buttons();
    // Returns DefaultButton only if some button has that result. Otherwise it returns the first
    // button's result (so DefaultButton 0 means the first). Buttons always holds at least one, so
    // front exists.
    for (const Button& b : buttons)
        if (b.result == DefaultButton) return b.result;
    return buttons.front().result;
}

int TAdvTaskDialog::Execute() {
    // Executing an already open dialog returns mrCancel at once. Reset clears the flag on every
    // way out, including an exception.
    if (showing_) return mrCancel;
    showing_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{showing_};

    TaskDialogRecord record;
    record.title = Title.str();
    record.instruction = Instruction.str();
    record.content = Content.str();
    record.icon = Icon;
    for (const Button& b : Buttons()) record.buttons.push_back(b.caption);
    record.defaultResult = DefaultResult();

    // The script is copied under the lock and then called without it. This lets a script call
    // SetTaskDialogScript or TakeTaskDialogs without deadlocking on the non-recursive mutex.
    TaskDialogScript script;
    {
        std::lock_guard<std::mutex> lock(TheRecord().mutex);
        script = TheRecord().script;
    }
    int result = mrCancel;
    if (script) {
        // Modal as the shown dialog is: the program's forms take no input while the script answers.
        Forms::TModalRun run(nullptr);
        // Each kKeepOpen runs one message round and asks again. Termination or a cancelled modal
        // run stops the loop, and the dialog then counts as mrCancel.
        while ((result = script(*this)) == kKeepOpen && !Application->Terminated && !run.Cancelled())
            Application->HandleMessage();
        if (result == kKeepOpen) result = mrCancel;
    } else if (vcl::TheDisplay() != nullptr) {
        TAdvTaskDialogForm form(nullptr, *this);
        result = form.ShowModal();
        // A form closed without a button result reports mrCancel.
        if (result == mrNone) result = mrCancel;
    }
    record.result = result;
    {
        std::lock_guard<std::mutex> lock(TheRecord().mutex);
        TheRecord().shown.push_back(record);
    }
    return result;
}

std::vector<TaskDialogRecord> TakeTaskDialogs() {
    std::lock_guard<std::mutex> lock(TheRecord().mutex);
    std::vector<TaskDialogRecord> out;
    // Swapping hands over the log and leaves it empty in one step under the lock.
    out.swap(TheRecord().shown);
    return out;
}

TaskDialogScript SetTaskDialogScript(TaskDialogScript script) {
    std::lock_guard<std::mutex> lock(TheRecord().mutex);
    // Returns the previous script so that a test can put it back.
    TaskDialogScript previous = std::move(TheRecord().script);
    TheRecord().script = std::move(script);
    return previous;
}

void ScriptTaskDialogAnswers(std::vector<int> answers) {
    // The queue is shared by every copy of the function. Execute's copy therefore consumes the
    // same answers. For example, answers {100, mrOk} answer the next two dialogs with 100, then
    // mrOk, and later ones with mrCancel.
    auto queue = std::make_shared<std::deque<int>>(answers.begin(), answers.end());
    SetTaskDialogScript([queue](TAdvTaskDialog&) {
        if (queue->empty()) return static_cast<int>(mrCancel);
        const int answer = queue->front();
        queue->pop_front();
        return answer;
    });
}

}  // namespace Advtaskdialog
