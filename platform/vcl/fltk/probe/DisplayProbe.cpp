// A small program of the class library for the display tests and the screenshot check: one
// form ("TProbeForm", caption "Quillbox probe") on the project's backdrop, a greeting label, one
// label per language block of the string table (its text 33) so that every script is drawn, and
// a "Close" button that ends the program (exit status 0).
#include <cstdio>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

class TProbeForm : public TForm {
public:
    explicit TProbeForm(TComponent* AOwner) : TForm(AOwner) {
        Caption = "Quillbox probe";
        BorderStyle = bsDialog;
        Position = poScreenCenter;
        FormStyle = fsStayOnTop;
        Color = clNavy;
        const auto bases = vcl::StringTableBases();
        ClientWidth = 520;
        ClientHeight = 90 + 20 * static_cast<int>(bases.size());

        backdrop = new TImage(this);
        backdrop->Name = "imgBackdrop";
        backdrop->Parent = this;
        backdrop->Align = alClient;
        backdrop->Picture->LoadFromFile("companion-backdrop.png");

        lbHello = new TLabel(this);
        lbHello->Name = "lbHello";
        lbHello->Parent = this;
        lbHello->SetBounds(12, 10, 0, 0);
        lbHello->Transparent = true;
        lbHello->Font->Name = "Segoe UI";
        lbHello->Font->Height = -20;
        lbHello->Font->Color = clAqua;
        lbHello->Caption = "Hello from Quillbox";

        int top = 44;
        for (int base : bases) {
            auto* label = new TLabel(this);
            label->Name = "lbBlock" + AnsiString(base);
            label->Parent = this;
            label->SetBounds(12, top, 0, 0);
            label->Transparent = true;
            label->Font->Name = "Segoe UI";
            label->Font->Height = -13;
            label->Font->Color = clWhite;
            label->Caption = AnsiString(base) + "  " + LoadStr(base + 33);
            top += 20;
        }

        btnClose = new TButton(this);
        btnClose->Name = "btnClose";
        btnClose->Parent = this;
        btnClose->Caption = "Close";
        btnClose->SetBounds(ClientWidth - 87, ClientHeight - 35, 75, 25);
        btnClose->OnClick = [this](TObject*) { Close(); };
        OnDestroy = [](TObject*) { std::printf("probe closed\n"); };
    }

    TImage* backdrop;
    TLabel* lbHello;
    TButton* btnClose;
};

int main() {
    try {
        TProbeForm* form = nullptr;
        Application->Initialize();
        Application->CreateForm(form);
        Application->Run();
    } catch (Exception& e) {
        Application->ShowException(&e);
    }
    return 0;
}
