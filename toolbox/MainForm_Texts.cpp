// TfrmMainForm: the language block, the captions of every control in it, the layout that
// follows the captions, and the message dialogs.
#include "toolbox/MainForm.h"
#include "toolbox/TextIds.h"

#include "platform/vcl/TextLayout.h"
#include "shared/Language.h"
#include "shared/Registration.h"

namespace {

// The first custom button of a task dialog answers 100.
constexpr int kFirstCustomButton = 100;
// Grid columns widened by their header text: Raw, Normalized, Threshold.
constexpr int kWidenedColumns[] = {2, 3, 4};
constexpr int kColumnMargin = 70;
constexpr int kInfoGap = 10;
// A link's caption: its letters at most, at least, and the room it leaves on each side of its frame.
constexpr int kLinkCaptionPixels = 14;
constexpr int kLinkCaptionSmallest = 8;
constexpr int kLinkCaptionMargin = 6;
constexpr int kLinkCaptionTop = 8;

// Under these blocks the widened columns always take their header's width + 70, even when that
// narrows them (Spanish, Portuguese, Danish).
bool AlwaysFitsColumns(uint16_t base) { return base == 44000 || base == 42000 || base == 34000; }

}  // namespace

int CentredOver(const TControl* control, const TControl* anchor) {
    return anchor->Left + (anchor->Width - control->Width) / 2;
}

void TfrmMainForm::SelectLanguage(LANGID id) {
    FRegisterUrl = AnsiString(shared::RegistrationPage(shared::kEnglish.registrationPath));
    const shared::LanguageChoice choice = shared::ChooseLanguage(id);
    FStringBase = choice.stringBase;
    FRegisterUrl = AnsiString(shared::RegistrationPage(choice.registrationPath));
}

AnsiString TfrmMainForm::Text(int number) const { return LoadStr(FStringBase + number); }

void TfrmMainForm::ApplyLanguageTexts() {
    const struct {
        TLabel* label;
        int text;
    } captions[] = {
        {lbFormatW, text::kContinue},
        {lbUpdateW, text::kGo},
        {lbRegisterW, text::kRegister},
        {lbScanW, text::kScan},
        {lbRScanW, text::kReadScan},
        {lbWScanW, text::kWriteScan},
        {lbFormatInfo, text::kFormatInfo},
        {lbUpdateInfo, text::kUpdateInfo},
        {lbInfo1, text::kInfoFirst},
        {lbInfo2, text::kInfoFirst + 1},
        {lbInfo3, text::kInfoFirst + 2},
        {lbInfo4, text::kInfoFirst + 3},
        {lbInfo5, text::kInfoFirst + 4},
        {lbInfo6, text::kInfoFirst + 5},
        {lbRegisterInfo, text::kRegisterInfo},
        {lbDiagnosticInfo, text::kScanInfo},
        {lbSmartInfo, text::kSmartInfo},
        {lbRegister1, text::kRegisterTitle},
        {lbRegister2, text::kRegisterBenefits},
        {lbRegister3, text::kRegisterAdvice},
    };
    for (const auto& c : captions) c.label->Caption = Text(c.text);

    // Hints only: the captions of the tab buttons and the group labels are the form's own.
    const struct {
        TControl* control;
        int text;
    } hints[] = {
        {btnTab1, text::kTabDriveStatus},
        {btnTab2, text::kTabSecureFormat},
        {btnTab3, text::kTabFwUpdate},
        {btnTab4, text::kTabInfo},
        {btnTab5, text::kTabSignIn},
        {btnTab6, text::kScan},
        {btnTab7, text::kSmartInfo},
        {Label3, text::kCapacity},
        {Label4, text::kSataSpeed},
        {Label6, text::kPowerOnHours},
        {Label7, text::kFreeSpace},
        {Label2, text::kHealth},
        {Label11, text::kTemperature},
    };
    for (const auto& h : hints) {
        h.control->Hint = Text(h.text);
        h.control->ShowHint = true;
    }

    pmCancel->Caption = Text(text::kStayOnCorner);
    FWUpdate1->Caption = Text(text::kFirmwareUpdate);
    CloseQuillbox1->Caption = Text(text::kCloseQuillbox);

    SizeSmartColumns();
    LayoutLocalizedControls();
}

void TfrmMainForm::SizeSmartColumns() {
    for (int column = 0; column < 5; ++column) StringGrid1->Cells[column][0] = Text(text::kSmartColumnFirst + column);
    StringGrid1->Canvas->Font->Assign(*StringGrid1->Font);
    for (const int column : kWidenedColumns) {
        const int w = StringGrid1->Canvas->TextWidth(StringGrid1->Cells[column][0]);
        if (AlwaysFitsColumns(FStringBase) || StringGrid1->ColWidths[column] < w)
            StringGrid1->ColWidths[column] = w + kColumnMargin;
    }
}

void TfrmMainForm::LayoutLocalizedControls() {
    // The caption of each link fits its frame in every block: smaller letters for a long one
    // (the scan link also shows text 51 while a scan runs: both fit).
    const struct {
        TLabel* caption;
        TControl* frame;
        int texts[2];
    } links[] = {
        {lbFormatW, imgT2h, {text::kContinue, text::kContinue}},
        {lbUpdateW, imgT3h, {text::kGo, text::kGo}},
        {lbRegisterW, imgT5h, {text::kRegister, text::kRegister}},
        {lbScanW, imgT6h, {text::kScan, text::kCancel}},
    };
    for (const auto& l : links) {
        TFont font;
        font.Assign(*l.caption->Font);
        int pixels = kLinkCaptionPixels;
        const auto fits = [&] {
            font.Height = -pixels;
            for (const int number : l.texts)
                if (vcl::TextExtent(font, Text(number).str(), 0, false).cx > l.frame->Width - 2 * kLinkCaptionMargin)
                    return false;
            return true;
        };
        while (pixels > kLinkCaptionSmallest && !fits()) --pixels;
        // Smaller letters stay on the middle line of the full-sized ones.
        font.Height = -kLinkCaptionPixels;
        const int fullHeight = vcl::TextExtent(font, "A", 0, false).cy;
        font.Height = -pixels;
        const int height = vcl::TextExtent(font, "A", 0, false).cy;
        l.caption->Font->Height = -pixels;
        l.caption->Top = l.frame->Top + kLinkCaptionTop + (fullHeight - height) / 2;
    }

    const struct {
        TControl* caption;
        TControl* anchor;
    } centred[] = {
        {lbFormatW, imgT2h}, {lbUpdateW, imgT3h}, {lbRegisterW, imgT5h},
        {lbScanW, imgT6h},   {lbRScanW, pgRead},  {lbWScanW, pgWrite},
    };
    for (const auto& c : centred) c.caption->Left = CentredOver(c.caption, c.anchor);

    TLabel* const info[] = {lbInfo1, lbInfo2, lbInfo3, lbInfo4, lbInfo5, lbInfo6};
    for (int k = 1; k < 6; ++k) info[k]->Top = info[k - 1]->Top + info[k - 1]->Height + kInfoGap;
    lbBackground->Height = lbInfo6->Top + lbInfo6->Height + kInfoGap;

    lbRegister3->Left = CentredOver(lbRegister3, lbRegister);

    lbSmartInfo->AutoSize = false;
    lbSmartInfo->Canvas->Font->Assign(*lbSmartInfo->Font);
    lbSmartInfo->Width = lbSmartInfo->Canvas->TextWidth(Text(text::kSmartInfo));
    lbSmartInfo->Left = (Image12->Width - lbSmartInfo->Width) / 2;
}

bool TfrmMainForm::ShowAppMessage(const AnsiString& text, int kind, const AnsiString& firstButton,
                                  const AnsiString& secondButton) {
    TAdvTaskDialog* dialog = nullptr;
    int title = 0;
    switch (kind) {
        case amQuestion:
            dialog = tdQuestion;
            title = text::kQuestionTitle;
            break;
        case amInformation:
            dialog = tdInfo;
            title = text::kInformationTitle;
            break;
        case amError:
            dialog = tdError;
            title = text::kErrorTitle;
            break;
        default:
            return false;
    }

    if (dialog->Showing()) {
        // The same dialog is open (its loop brought this message): this one waits and shows
        // once that one has closed. A question cannot wait for its answer: it counts as not
        // answered with its first button.
        if (kind != amQuestion) FPendingMessages.push_back(PendingMessage{text, kind});
        return false;
    }

    dialog->CustomButtons->Clear();
    dialog->Instruction = text;
    if (kind == amQuestion) {
        const bool stock = firstButton.IsEmpty();
        dialog->CustomButtons->Add(stock ? AnsiString("Yes") : firstButton);
        dialog->CustomButtons->Add(stock ? AnsiString("No") : secondButton);
        dialog->DefaultButton = kFirstCustomButton;
    } else {
        dialog->CustomButtons->Add("OK");
    }
    dialog->Title = Text(title);
    dialog->Content = Text(title + 1);

    // The dialog's loop serves timers and device changes: the list must not change under the
    // caller, so a change is rescanned when the dialog has returned.
    int answer = 0;
    {
        HandlerScope scope(*this);
        // The dialog takes the mouse: the link it was asked from goes dark rather than stay lit
        // behind it (the next move over the window lights what lies under the mouse again).
        MouseLeftWindow();
        answer = dialog->Execute();
    }
    // The messages that waited for this dialog, in their order.
    for (auto it = FPendingMessages.begin(); it != FPendingMessages.end();) {
        if (it->kind != kind) {
            ++it;
            continue;
        }
        const PendingMessage waiting = *it;
        FPendingMessages.erase(it);
        ShowAppMessage(waiting.text, waiting.kind);
        it = FPendingMessages.begin();
    }
    return kind == amQuestion && answer == kFirstCustomButton;
}
