// A showcase of the toolbox window's controls for the screenshot check: the shaped window with
// its tabs, the drive list drawn from its picture strip through GetDC and BitBlt, the dials with
// digits and thermometers, links, a scroll box, and on request the open drive list, the tray menu
// or a task dialog. QUILLBOX_PROBE_LANG (en, de, ja) picks the texts, QUILLBOX_PROBE_SCENE
// (window, list, menu, dialog) what is open.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/vcl/AdvGlowButton.h"
#include "platform/vcl/AdvPanel.h"
#include "platform/vcl/AdvScrollBox.h"
#include "platform/vcl/AdvTaskDialog.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/RzForm.h"
#include "platform/vcl/RzTray.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/win32.h"

namespace {

// The texts that vary by language: seven tab captions, six dial and gauge captions, three tray
// menu items, and the task dialog's instruction, content and two buttons. info is not read by the
// window.
struct Texts {
    const char* tabs[7];
    const char* labels[6];
    const char* menu[3];
    const char* instruction;
    const char* content;
    const char* buttons[2];
    const char* info;
};

const Texts kEnglish = {{"DRIVE STATUS", "SECURE FORMAT", "FW     UPDATE", "Quillbox  INFO", "SIGN           IN",
                         "DIAGNOSTIC SCAN", "SMART DETAILS"},
                        {"FREE SPACE", "SSD HEALTH", "CAPACITY (GB)", "POWER ON HR.", "SATA SPEED", "DRIVE TEMPERATURE"},
                        {"Stay on Corner", "Firmware Update", "Close Quillbox"},
                        "Your SSD is frozen. Please re-plug the drive and press Continue.",
                        "Do you want to continue?",
                        {"Continue", "Cancel"},
                        "The toolbox keeps an eye on your drives."};
const Texts kGerman = {{"DRIVE STATUS", "SECURE FORMAT", "FW     UPDATE", "Quillbox  INFO", "SIGN           IN",
                        "DIAGNOSTIC SCAN", "SMART DETAILS"},
                       {"FREIER SPEICHER", "SSD-ZUSTAND", "KAPAZITÄT (GB)", "BETRIEBSSTUNDEN", "SATA-GESCHWINDIGKEIT",
                        "LAUFWERKSTEMPERATUR"},
                       {"In der Ecke bleiben", "Firmware-Aktualisierung", "Quillbox schließen"},
                       "Ihre SSD ist gesperrt. Bitte schließen Sie das Laufwerk erneut an und klicken Sie auf Fortfahren.",
                       "Möchten Sie fortfahren?",
                       {"Fortfahren", "Abbrechen"},
                       "Die Werkzeugsammlung behält Ihre Laufwerke im Blick."};
const Texts kJapanese = {{"DRIVE STATUS", "SECURE FORMAT", "FW     UPDATE", "Quillbox  INFO", "SIGN           IN",
                          "DIAGNOSTIC SCAN", "SMART DETAILS"},
                         {"空き容量", "SSDの状態", "容量 (GB)", "使用時間", "SATA速度", "ドライブ温度"},
                         {"隅に常駐", "ファームウェア更新", "Quillboxを閉じる"},
                         "SSDがフリーズしています。ドライブを接続し直して「続行」を押してください。",
                         "続行しますか?",
                         {"続行", "キャンセル"},
                         "ツールボックスがドライブを見守ります。"};

// Any language other than "de" or "ja", including an unknown one, gets English.
const Texts& TextsOf(const std::string& language) {
    if (language == "de") return kGerman;
    if (language == "ja") return kJapanese;
    return kEnglish;
}

// An empty variable counts as unset, so QUILLBOX_PROBE_LANG= still gives "en".
std::string Env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? v : fallback;
}

}  // namespace

class TProbeWindow : public TForm {
public:
    // texts_ binds to one of the static tables above, so the reference stays valid for the form's
    // whole life.
    explicit TProbeWindow(TComponent* AOwner) : TForm(AOwner), texts_(TextsOf(Env("QUILLBOX_PROBE_LANG", "en"))) {
        Caption = "QuillBox";
        BorderStyle = bsNone;
        Position = poScreenCenter;
        ClientWidth = 540;
        ClientHeight = 390;
        Font->Name = "Segoe UI";
        Font->Height = -11;

        auto* shape = new TRzFormShape(this);
        shape->Parent = this;
        shape->SetBounds(0, 0, 540, 390);
        shape->Picture->LoadFromFile("toolbox-backdrop.png");

        auto* title = Label(this, 14, 9, "QuillBox", 0xF5EEE8, -14, true);
        title->Transparent = true;
        auto* version = Label(this, 100, 13, "v1.0.8", 0xC8A88C, -11, false);
        version->Transparent = true;
        Picture(this, 490, 7, "mini.png");
        Picture(this, 512, 7, "close.png");

        // Seven tabs 75 pixels apart, each 74 wide: the last spans 458 to 532, inside the 540-wide
        // window. Sharing GroupIndex 1 makes them one group, and only the first starts down.
        for (int i = 0; i < 7; ++i) {
            auto* tab = new TAdvGlowButton(this);
            tab->Parent = this;
            tab->SetBounds(8 + 75 * i, 40, 74, 40);
            tab->Caption = texts_.tabs[i];
            tab->Font->Name = "Segoe UI";
            tab->Font->Height = -10;
            tab->Font->Style = TFontStyles() << fsBold;
            tab->GroupIndex = 1;
            tab->FacePicture->LoadFromFile("tab.png");
            tab->HotPicture->LoadFromFile("tab-hover.png");
            tab->DownPicture->LoadFromFile("tab-down.png");
            tab->Hint = texts_.tabs[i];
            tab->ShowHint = true;
            if (i == 0) tab->Down = true;
        }

        combo = new TComboBox(this);
        combo->Parent = this;
        combo->Style = csOwnerDrawFixed;
        combo->ItemHeight = 32;
        combo->SetBounds(10, 86, 520, 38);
        combo->Font->Name = "Segoe UI";
        combo->Font->Height = -13;
        for (const char* item : {"KORVANE KS3 256GB  SATA  KS3A0256 [C:]", "KORVANE KS2 120GB  USB  KS2B0120 [E:]",
                                 "ARDENT HDX 1TB  SATA  AH10C3 [D:]"})
            combo->Items->Add(item);
        combo->ItemIndex = 0;
        // The strip holds three frames side by side (normal, hover, pressed), which Paint and
        // ComboProc cut apart by a third of its width.
        strip_.LoadFromFile("combo-strip.png");
        left_.LoadFromFile("combo-left.png");
        right_.LoadFromFile("combo-right.png");
        left_.Bitmap->Transparent = true;
        right_.Bitmap->Transparent = true;
        // The previous handler must be saved before WindowProc is replaced; saving it afterwards
        // would make ComboProc forward messages to itself.
        saved_ = combo->WindowProc;
        combo->WindowProc = [this](TMessage& m) { ComboProc(m); };

        auto* panel = new TAdvPanel(this);
        panel->Parent = this;
        panel->SetBounds(8, 128, 524, 258);
        panel->Color = clNone;
        panel->Background->LoadFromFile("toolbox-dials.png");
        Dial(panel, 10, texts_.labels[0], {"digit-n0.png", "digit-n6.png", "digit-n8.png"});
        Dial(panel, 342, texts_.labels[1], {"digit-n0.png", "digit-n9.png", "digit-n7.png"});
        // The middle column: capacity, hours, SATA speed, temperature.
        int top = 40;
        // Each row lists its digit pictures in order, with nullptr ending a shorter row.
        const char* small[3][5] = {{"digit-s0.png", "digit-s2.png", "digit-s5.png", "digit-s6.png", nullptr},
                                   {"digit-s0.png", "digit-s1.png", "digit-s2.png", "digit-s3.png", "digit-s4.png"},
                                   {"digit-s6.png", "digit-dot.png", "digit-s0.png", nullptr, nullptr}};
        for (int row = 0; row < 3; ++row) {
            auto* label = Label(panel, 190, top, texts_.labels[2 + row], 0xE0C8B0, -11, true);
            label->Transparent = true;
            label->AutoSize = false;
            label->Width = 144;
            label->Alignment = taCenter;
            // The caption is centred on x 262 (190 plus half of 144). Rows 0 and 1 start 40 to the
            // left; row 2 ("6.0", 16+8+16 wide) starts at 242.
            int x = 262 - (row == 2 ? 20 : 40);
            for (const char* digit : small[row]) {
                if (digit == nullptr) break;
                Picture(panel, x, top + 18, digit);
                x += std::string(digit) == "digit-dot.png" ? 8 : 16;
            }
            // The rows sit at 40, 90 and 140, leaving top at 190 for the temperature label. Its
            // thermometer goes at 206.
            top += 50;
        }
        auto* temp = Label(panel, 190, top, texts_.labels[5], 0xE0C8B0, -11, true);
        temp->Transparent = true;
        temp->AutoSize = false;
        temp->Width = 144;
        temp->Alignment = taCenter;
        Picture(panel, 250, top + 16, "thermo-normal.png");

        menu = new TPopupMenu(this);
        images = new TImageList(this);
        images->AddImageFile("tray-16.png");
        images->AddImageFile("tray-check-16.png");
        menu->Images = images;
        // Image 0 is the tray picture and image 1 the check; only the first item, "stay on
        // corner", shows the check.
        for (int i = 0; i < 3; ++i) {
            auto* item = new TMenuItem(this);
            item->Caption = texts_.menu[i];
            if (i == 0) item->ImageIndex = 1;
            menu->Items->Add(item);
        }
        tray = new TRzTrayIcon(this);
        tray->Icons = images;
        tray->Hint = "Quillbox";
        tray->PopupMenu = menu;
        // The scenes open lists, menus and dialogs relative to a window that must already be
        // shown, hence OnShow rather than the constructor.
        OnShow = [this](TObject*) { OpenScene(); };
    }

private:
    TLabel* Label(TWinControl* parent, int x, int y, const char* text, TColor color, int height, bool bold) {
        auto* l = new TLabel(this);
        l->Parent = parent;
        l->SetBounds(x, y, 10, 10);
        l->Font->Name = "Segoe UI";
        l->Font->Height = height;
        l->Font->Color = color;
        if (bold) l->Font->Style = TFontStyles() << fsBold;
        l->Caption = text;
        return l;
    }
    TImage* Picture(TWinControl* parent, int x, int y, const char* name) {
        auto* image = new TImage(this);
        image->Parent = parent;
        image->AutoSize = true;
        image->SetBounds(x, y, 10, 10);
        image->Picture->LoadFromFile(name);
        return image;
    }
    // The caption is 172 wide from `left`, centred at left+86. The digits, 28 apart, start 42 to
    // the left so three of them (84 wide) are centred. For left 10 they land at x 54, 82 and 110,
    // all at y 192.
    void Dial(TWinControl* panel, int left, const char* caption, std::vector<const char*> digits) {
        auto* label = Label(panel, left, 8, caption, 0xE0C8B0, -11, true);
        label->Transparent = true;
        label->AutoSize = false;
        label->Width = 172;
        label->Alignment = taCenter;
        int x = left + 86 - 42;
        for (const char* d : digits) {
            Picture(panel, x, 28 + 172 - 8, d);
            x += 28;
        }
    }

    // The drive list's look, as the window's skin paints it: a frame of the strip, the icons, the
    // text, a border; items of the list on the light frame when highlighted.
    void ComboProc(TMessage& m) {
        // List items are drawn entirely here and the message is not forwarded, so the default item
        // drawing never runs.
        if (m.Msg == WM_DRAWITEM) {
            const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
            const int w = d->rcItem.right - d->rcItem.left, h = d->rcItem.bottom - d->rcItem.top;
            TBitmap item;
            item.SetSize(w, h);
            // A highlighted item is painted with the strip's middle (hover) frame, stretched to
            // the item; the others get a flat light grey.
            if (d->itemState & ODS_SELECTED) {
                TBitmap frame;
                frame.SetSize(strip_.Width / 3, strip_.Height);
                frame.Canvas->CopyRect(TRect(0, 0, frame.Width, frame.Height), strip_.Bitmap->Canvas,
                                       TRect(frame.Width, 0, 2 * frame.Width, frame.Height));
                item.Canvas->StretchDraw(TRect(0, 0, w, h), &frame);
            } else {
                item.Canvas->Brush->Color = TColor(0xF0F0F0);
                item.Canvas->FillRect(TRect(0, 0, w, h));
            }
            BitBlt(d->hDC, d->rcItem.left, d->rcItem.top, w, h, item.Canvas->Handle, 0, 0, SRCCOPY);
            char text[128];
            const LRESULT n = SendMessageA(d->hwndItem, LB_GETTEXT, d->itemID, reinterpret_cast<LPARAM>(text));
            SetBkMode(d->hDC, TRANSPARENT);
            SetTextColor(d->hDC, RGB(0, 0, 0));
            // This canvas wraps the item's DC only so the combo's font can be measured, which
            // centres the text vertically.
            TCanvas canvas;
            canvas.Handle = d->hDC;
            canvas.Font->Assign(*combo->Font);
            const int th = canvas.TextHeight(text);
            // A result of 0 or less means no text came back, so nothing is drawn beyond the
            // background.
            if (n > 0) TextOutA(d->hDC, left_.Width + d->rcItem.left + 10, d->rcItem.top + (h - th) / 2, text, static_cast<int>(n));
            return;
        }
        // All other messages run the saved handler first, so the skin below paints over whatever
        // it drew.
        saved_(m);
        switch (m.Msg) {
            // hover_ lets a later WM_PAINT redraw the hover look while the mouse is still over the
            // combo.
            case CM_MOUSEENTER: hover_ = true; Paint(1, true); break;
            case CM_MOUSELEAVE: hover_ = false; Paint(0, false); break;
            case WM_LBUTTONDOWN: Paint(2, false); break;
            case WM_LBUTTONUP: Paint(1, false); break;
            case WM_PAINT: Paint(hover_ ? 1 : 0, hover_); break;
            case WM_COMMAND: Paint(0, false); break;
            default: break;
        }
    }

    // state picks the strip frame: 0 normal, 1 hover, 2 pressed. With a strip 300 wide, state 2
    // copies x 200 to 300 and stretches it over the combo. border draws the blue outline instead
    // of black.
    void Paint(int state, bool border) {
        const int w = combo->Width, h = combo->Height;
        TBitmap work;
        work.SetSize(w, h);
        TBitmap frame;
        frame.SetSize(strip_.Width / 3, strip_.Height);
        frame.Canvas->CopyRect(TRect(0, 0, frame.Width, frame.Height), strip_.Bitmap->Canvas,
                               TRect(state * frame.Width, 0, (state + 1) * frame.Width, frame.Height));
        work.Canvas->StretchDraw(TRect(0, 0, w, h), &frame);
        // The composed background is blitted first, then the icons, text and outline go over it;
        // GetDC here is paired with ReleaseDC at the end.
        HDC dc = GetDC(combo->Handle);
        BitBlt(dc, 0, 0, w, h, work.Canvas->Handle, 0, 0, SRCCOPY);
        TCanvas* c = combo->Canvas;
        c->Draw(10, (h - left_.Height) / 2, left_.Bitmap);
        c->Draw(w - 20, (h - right_.Height) / 2, right_.Bitmap);
        c->Brush->Style = bsClear;
        // Black text goes on the hover frame, white on the normal and pressed frames.
        c->Font->Color = state == 1 ? clBlack : clWhite;
        const int th = c->TextHeight(combo->Text);
        c->TextOut(left_.Width + 20, (h - th) / 2, combo->Text);
        c->Pen->Width = 2;
        c->Pen->Color = border ? TColor(0x3A90C8) : TColor(0x000000);
        c->Rectangle(0, 0, w, h);
        ReleaseDC(combo->Handle, dc);
    }

    void OpenScene() {
        const std::string scene = Env("QUILLBOX_PROBE_SCENE", "window");
        if (scene == "list") {
            combo->DroppedDown = true;
            combo->SetListHotItem(1);
        } else if (scene == "menu") {
            const TPoint at = ClientToScreen(TPoint(300, 200));
            menu->Popup(at.X, at.Y);
            menu->SetHotItem(menu->Items->Items[1]);
        } else if (scene == "dialog") {
            // Posted instead of run here, so the modal Execute starts after the OnShow handler has
            // returned.
            vcl::PostToMainThread([this] {
                TAdvTaskDialog dialog(nullptr);
                dialog.Title = "Quillbox";
                dialog.Instruction = texts_.instruction;
                dialog.Content = texts_.content;
                dialog.Icon = tiQuestion;
                dialog.CustomButtons->Add(texts_.buttons[0]);
                dialog.CustomButtons->Add(texts_.buttons[1]);
                dialog.DefaultButton = 100;
                dialog.Execute();
            });
        }
    }

    const Texts& texts_;
    TComboBox* combo;
    TPopupMenu* menu;
    TImageList* images;
    TRzTrayIcon* tray;
    TPicture strip_, left_, right_;
    TWndMethod saved_;
    // Whether the mouse is over the combo, set by the enter and leave messages.
    bool hover_ = false;
};

int main() {
    Application->Initialize();
    TProbeWindow* window = nullptr;
    // CreateForm constructs the window and stores it in `window`; Run then shows it, which
    // triggers OnShow and the chosen scene.
    Application->CreateForm(window);
    Application->Run();
    return 0;
}
