// TfrmMainForm: the controls as the form's resource lays them out. The window is 540 x 390:
// a header band with the title, the version and the minimize and close links; the row of
// seven tab buttons; the drive combo box; and below it one panel per tab, all at the same place.
#include "toolbox/MainForm.h"

namespace {

// Colours (0x00BBGGRR) of the skin: a deep blue window with light-blue group names.
constexpr TColor kPanelColor = 0x3A1E0E;
constexpr TColor kGroupColor = 0xF5D27A;
constexpr TColor kTextColor = 0xFFFFFF;
constexpr TColor kInfoColor = 0xF2E6D8;
constexpr const char* kFace = "Segoe UI";

constexpr int kTabTop = 40;
constexpr int kTabHeight = 40;
constexpr int kTabLeft = 11;
// Each tab button starts 74 px after the one before it and is 72 px wide, leaving a 2 px gap; the
// seventh starts at 11 + 6 * 74 = 455 and ends at 527, inside the 540 px window.
constexpr int kTabPitch = 74;
constexpr int kComboTop = 86;
// The combo box spans 86 to 124, so the panels start 6 px below it and end at 130 + 252 = 382,
// inside the 390 px client height.
constexpr int kPanelTop = 130;
constexpr int kPanelWidth = 524;
constexpr int kPanelHeight = 252;
// Action links are 160 x 36; CreateActionTabs centres them in the 524 px panel at (524 - 160) / 2
// = 182.
constexpr int kLinkWidth = 160;
constexpr int kLinkHeight = 36;

// A picture of the project by name; a missing picture leaves the control empty.
void LoadPicture(TImage* image, const char* name) {
    // Any Exception from the load is swallowed, not only a missing file, so a bad picture never
    // stops the construction of the window.
    try {
        image->Picture->LoadFromFile(name);
    } catch (const Exception&) {
    }
}

// A link of the window's frame (close, minimize): hidden, its pictures go with it, so that no
// face of a link that cannot be clicked stays drawn.
class TFrameLink final : public TLabel {
public:
    explicit TFrameLink(TComponent* owner) : TLabel(owner) {}
    // A label to everything that looks at the window's children.
    AnsiString ClassName() const override { return "TLabel"; }
    // Hiding hides both faces; showing restores only the unlit face, so the lit face stays hidden
    // until something else shows it.
    void SetVisible(bool visible) override {
        TLabel::SetVisible(visible);
        // Both pointers stay null until CreateControls assigns them after the link already has its
        // name and parent, so every call must allow for null.
        if (face != nullptr) face->Visible = visible;
        if (lit != nullptr && !visible) lit->Visible = false;
    }
    // The link only points at these images; they are created with the form as their owner.
    TImage* face = nullptr;
    TImage* lit = nullptr;
};

// A negative Font Height sets the character height in pixels without internal leading; bold only
// adds fsBold and never clears a style already set.
void SetFont(TControl* control, int pixels, TColor color, bool bold = false) {
    control->Font->Name = kFace;
    control->Font->Height = -pixels;
    control->Font->Color = color;
    if (bold) control->Font->Style = TFontStyles() << fsBold;
}

}  // namespace

// Builds every control in code, in an order that matters: the backdrop shape before the labels
// drawn over it, and the seven panels before CreateStatusTab and CreateActionTabs, which parent
// their controls to plTab1 to plTab7.
void TfrmMainForm::CreateControls() {
    Name = "frmMainForm";
    Caption = "QuillBox";
    BorderStyle = bsNone;
    Position = poScreenCenter;
    ClientWidth = 540;
    ClientHeight = 390;
    Color = kPanelColor;
    ShowHint = true;
    OnCreate = Closure(this, &TfrmMainForm::FormCreate);
    OnActivate = Closure(this, &TfrmMainForm::FormActivate);
    OnDestroy = Closure(this, &TfrmMainForm::FormDestroy);
    OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };

    // Generic, so the pointer comes back with its own concrete type; the Name given must be unique
    // among the form's components.
    auto make = [](auto* control, const char* name, TWinControl* parent) {
        control->Name = name;
        control->Parent = parent;
        return control;
    };

    // The digit templates: never seen, found by name.
    for (const auto& set : {std::make_pair("imgN", "digit-n"), std::make_pair("imgR", "digit-r"),
                            std::make_pair("imgS", "digit-s")}) {
        // Thirty hidden images with no parent, ten per set; for example set ("imgR", "digit-r")
        // with d = 7 gives the name imgR7 and the file digit-r7.png.
        for (int d = 0; d <= 9; ++d) {
            auto* image = new TImage(this);
            image->Name = AnsiString(set.first) + AnsiString(d);
            LoadPicture(image, (std::string(set.second) + std::to_string(d) + ".png").c_str());
            image->Visible = false;
        }
    }

    // Created first among the form's own children so the title, version and frame links are drawn
    // over the backdrop.
    RzFormShape1 = make(new TRzFormShape(this), "RzFormShape1", this);
    RzFormShape1->SetBounds(0, 0, 540, 390);
    LoadPicture(RzFormShape1, "toolbox-backdrop.png");
    SkinData1 = new TSkinData(this);
    SkinData1->Name = "SkinData1";
    SkinData1->Active = true;

    auto* title = make(new TLabel(this), "lbTitle", this);
    title->Transparent = true;
    SetFont(title, 17, kTextColor, true);
    title->SetBounds(16, 8, 0, 0);
    title->Caption = "QuillBox";
    lbVersion = make(new TLabel(this), "lbVersion", this);
    lbVersion->Transparent = true;
    SetFont(lbVersion, 11, kGroupColor);
    // Placed after the title's caption is set: the auto-sized title then has the width of its
    // text, and the version starts 8 px to the right of it.
    lbVersion->SetBounds(title->Left + title->Width + 8, 15, 0, 0);

    // Each entry writes the lit image and the link it creates into the form's fields through the
    // two pointers; minimize sits at x 486, close at 512, each 20 x 20, close ending at 532.
    const struct {
        TImage** lit;
        TLabel** link;
        const char* litName;
        const char* linkName;
        const char* unlit;
        const char* litPicture;
        int left;
    } frameLinks[] = {{&imgMini, &lbMini, "imgMini", "lbMini", "mini.png", "mini-hover.png", 486},
                      {&imgClose, &lbClose, "imgClose", "lbClose", "close.png", "close-hover.png", 512}};
    // Per link, the unlit face, then the lit face, then the transparent label are created, so the
    // label lies on top of both pictures and takes the mouse.
    for (const auto& l : frameLinks) {
        auto* unlit = make(new TImage(this), l.unlit, this);
        unlit->Name = AnsiString(l.linkName) + "Face";
        unlit->SetBounds(l.left, 8, 20, 20);
        LoadPicture(unlit, l.unlit);
        *l.lit = make(new TImage(this), l.litName, this);
        (*l.lit)->SetBounds(l.left, 8, 20, 20);
        LoadPicture(*l.lit, l.litPicture);
        (*l.lit)->Visible = false;
        auto* link = make(new TFrameLink(this), l.linkName, this);
        link->face = unlit;
        link->lit = *l.lit;
        *l.link = link;
        (*l.link)->AutoSize = false;
        (*l.link)->Transparent = true;
        (*l.link)->Cursor = crHandPoint;
        (*l.link)->SetBounds(l.left, 8, 20, 20);
        (*l.link)->OnMouseEnter = Closure(this, &TfrmMainForm::LinkMouseEnter);
        (*l.link)->OnMouseLeave = Closure(this, &TfrmMainForm::LinkMouseLeave);
    }
    // Only the two links get click handlers; the face images have none.
    lbClose->OnClick = Closure(this, &TfrmMainForm::lbCloseClick);
    lbMini->OnClick = Closure(this, &TfrmMainForm::lbMiniClick);

    // Tab buttons: one group; the captions are the form's own in every language.
    const char* const tabCaptions[] = {"DRIVE STATUS",      "SECURE FORMAT",   "FW     UPDATE", "Quillbox  INFO",
                                       "SIGN           IN", "DIAGNOSTIC SCAN", "SMART DETAILS"};
    TAdvGlowButton** const tabs[] = {&btnTab1, &btnTab2, &btnTab3, &btnTab4, &btnTab5, &btnTab6, &btnTab7};
    // All seven buttons share one OnClick handler, and Tag holds the index 0 to 6 of each;
    // GroupIndex 1 puts them all in the same group.
    for (int i = 0; i < 7; ++i) {
        auto* button = make(new TAdvGlowButton(this), ("btnTab" + std::to_string(i + 1)).c_str(), this);
        button->SetBounds(kTabLeft + i * kTabPitch, kTabTop, kTabPitch - 2, kTabHeight);
        button->Caption = tabCaptions[i];
        button->Tag = i;
        button->GroupIndex = 1;
        SetFont(button, 9, kTextColor, true);
        button->OnClick = Closure(this, &TfrmMainForm::btnTab1Click);
        *tabs[i] = button;
    }
    // The form starts on DRIVE STATUS, its button pressed.
    btnTab1->Down = true;

    // The drive combo box and the pictures of its skin (never seen).
    Image5 = make(new TImage(this), "Image5", this);
    LoadPicture(Image5, "combo-left.png");
    // The three combo pictures are loaded but never shown.
    Image5->Visible = false;
    Image6 = make(new TImage(this), "Image6", this);
    LoadPicture(Image6, "combo-strip.png");
    Image6->Visible = false;
    Image7 = make(new TImage(this), "Image7", this);
    LoadPicture(Image7, "combo-right.png");
    Image7->Visible = false;
    cboDrives = make(new TComboBox(this), "cboDrives", this);
    cboDrives->SetBounds(10, kComboTop, 520, 38);
    // Owner-drawn with a fixed height: every item is 32 px high and painted by the owner's drawing
    // event rather than by the combo box.
    cboDrives->Style = csOwnerDrawFixed;
    cboDrives->ItemHeight = 32;
    cboDrives->Color = clBlack;
    SetFont(cboDrives, 13, kTextColor);
    cboDrives->OnChange = Closure(this, &TfrmMainForm::cboDrivesChange);

    TAdvPanel** const panels[] = {&plTab1, &plTab2, &plTab3, &plTab4, &plTab5, &plTab6, &plTab7};
    for (int i = 0; i < 7; ++i) {
        auto* panel = make(new TAdvPanel(this), ("plTab" + std::to_string(i + 1)).c_str(), this);
        panel->SetBounds(8, kPanelTop, kPanelWidth, kPanelHeight);
        panel->Color = kPanelColor;
        // All seven panels share one rectangle, so only the visible one is seen; the first is
        // shown to match btnTab1 starting pressed.
        panel->Visible = i == 0;
        *panels[i] = panel;
    }

    // These must follow the panel loop, since both fill panels created there.
    CreateStatusTab();
    CreateActionTabs();

    // The hidden "Restore" button, outside the client area.
    Button1 = make(new TButton(this), "Button1", this);
    // Left 656 lies beyond the 540 px client width, so the button exists but is never seen in the
    // window.
    Button1->SetBounds(656, 344, 75, 25);
    Button1->Caption = "Restore";
    Button1->OnClick = Closure(this, &TfrmMainForm::Button1Click);

    // The three task dialogs differ only in their icon.
    tdQuestion = new TAdvTaskDialog(this);
    tdQuestion->Name = "tdQuestion";
    tdQuestion->Icon = tiQuestion;
    tdInfo = new TAdvTaskDialog(this);
    tdInfo->Name = "tdInfo";
    tdInfo->Icon = tiInformation;
    tdError = new TAdvTaskDialog(this);
    tdError->Name = "tdError";
    tdError->Icon = tiError;

    CreateTray();
    CreateUpdateComponents();
}

void TfrmMainForm::CreateStatusTab() {
    TAdvPanel* p = plTab1;
    auto image = [this, p](const char* name, int left, int top, int width, int height) {
        auto* i = new TImage(this);
        i->Name = name;
        i->Parent = p;
        i->SetBounds(left, top, width, height);
        i->Transparent = true;
        return i;
    };
    auto group = [this, p](const char* name, const char* caption, int centreX, int top, int pixels = 11) {
        auto* l = new TLabel(this);
        l->Name = name;
        l->Parent = p;
        l->Transparent = true;
        SetFont(l, pixels, kGroupColor, true);
        l->Caption = caption;
        // An auto-sized label has the width of its caption once the caption is set, so the left
        // edge is centreX minus half that width; "FREE SPACE" is centred on x 8 + 86 = 94.
        l->SetBounds(centreX - l->Width / 2, top, l->Width, l->Height);
        return l;
    };

    Image8 = image("Image8", 0, 0, kPanelWidth, kPanelHeight);
    // The only opaque picture on this tab, created first so every later image and label draws over
    // it.
    Image8->Transparent = false;
    LoadPicture(Image8, "toolbox-dials.png");

    // The two dials: free space on the left, health on the right; their digits below them.
    constexpr int dialTop = 24, leftDial = 8, rightDial = 344, dial = 172;
    Label7 = group("Label7", "FREE SPACE", leftDial + dial / 2, 4);
    Label2 = group("Label2", "SSD HEALTH", rightDial + dial / 2, 4);
    // Each needle image gets a 172 x 172 bitmap filled black, so its Canvas has a bitmap to draw
    // on; it stays hidden until a needle is drawn. The left dial spans 8 to 180 and the right 344
    // to 516.
    for (auto* needle : {&imgFree, &imgARS}) {
        *needle = image(needle == &imgFree ? "imgFree" : "imgARS", needle == &imgFree ? leftDial : rightDial, dialTop,
                        dial, dial);
        (*needle)->Picture->Bitmap->SetSize(dial, dial);
        (*needle)->Canvas->Brush->Color = clBlack;
        (*needle)->Canvas->FillRect(TRect(0, 0, dial, dial));
        (*needle)->Visible = false;
    }
    // bigTop = 24 + 172 + 6 = 202; the 39 px digits end at 241, inside the 252 px panel.
    constexpr int bigTop = dialTop + dial + 6;
    TImage** const freeDigits[] = {&imgFree1, &imgFree2, &imgFree3};
    TImage** const lifeDigits[] = {&imgLife1, &imgLife2, &imgLife3};
    // Three 28 px digits starting 44 px into each dial: 52, 80 and 108 on the left, the last
    // ending at 136.
    for (int i = 0; i < 3; ++i) {
        *freeDigits[i] = image(("imgFree" + std::to_string(i + 1)).c_str(), leftDial + 44 + i * 28, bigTop, 28, 39);
        *lifeDigits[i] = image(("imgLife" + std::to_string(i + 1)).c_str(), rightDial + 44 + i * 28, bigTop, 28, 39);
    }
    // Centred at 8 + 44 + 84 + 14 = 150, just past the third free-space digit; the percent sign is
    // centred at 344 + 44 + 84 + 10 = 482.
    Label1 = group("Label1", "GB", leftDial + 44 + 84 + 14, bigTop + 20);
    Label5 = group("Label5", "%", rightDial + 44 + 84 + 10, bigTop + 20);

    // The middle column: capacity, SATA speed, power-on hours, temperature.
    constexpr int middle = 262;
    Label3 = group("Label3", "CAPACITY (GB)", middle, 14);
    TImage** const cap[] = {&imgCap1, &imgCap2, &imgCap3, &imgCap4};
    // Four 16 px digits from 230 to 294, centred on the middle column at 262; the five hour digits
    // below run from 222 to 302.
    for (int i = 0; i < 4; ++i) *cap[i] = image(("imgCap" + std::to_string(i + 1)).c_str(), middle - 32 + i * 16, 34, 16, 24);
    Label4 = group("Label4", "SATA SPEED", middle, 70);
    // Digit, dot, digit: 242 to 258, 258 to 266 and 266 to 282, forming a speed such as 1.5, 3.0
    // or 6.0.
    imgSata1 = image("imgSata1", middle - 20, 90, 16, 24);
    imgDot = image("imgDot", middle - 4, 90, 8, 24);
    LoadPicture(imgDot, "digit-dot.png");
    imgSata2 = image("imgSata2", middle + 4, 90, 16, 24);
    Label8 = group("Label8", "Gb/s", middle + 40, 98, 10);
    Label6 = group("Label6", "POWER ON HR.", middle, 126);
    TImage** const hours[] = {&imgHours1, &imgHours2, &imgHours3, &imgHours4, &imgHours5};
    for (int i = 0; i < 5; ++i)
        *hours[i] = image(("imgHours" + std::to_string(i + 1)).c_str(), middle - 40 + i * 16, 146, 16, 24);
    Label11 = group("Label11", "DRIVE TEMPERATURE", middle, 182);
    // Both thermometers take the same rectangle; the drive status refresh shows the normal one
    // only for a reading of 0 and the hot one only for 255, so at most one is visible.
    imgTemp1 = image("imgTemp1", middle - 12, 200, 24, 48);
    LoadPicture(imgTemp1, "thermo-normal.png");
    imgTemp2 = image("imgTemp2", middle - 12, 200, 24, 48);
    LoadPicture(imgTemp2, "thermo-hot.png");
    // Every digit, the dot and both thermometers start hidden, so nothing shows until a refresh
    // displays a value.
    for (TImage* hidden : {imgTemp1, imgTemp2, imgSata1, imgDot, imgSata2, imgFree1, imgFree2, imgFree3, imgLife1,
                           imgLife2, imgLife3, imgCap1, imgCap2, imgCap3, imgCap4, imgHours1, imgHours2, imgHours3,
                           imgHours4, imgHours5})
        hidden->Visible = false;

    tmrLife = new TTimer(this);
    tmrLife->Name = "tmrLife";
    // 600000 ms is ten minutes; this timer is left enabled, and each tick refreshes the drive
    // status only when the gate allows it.
    tmrLife->Interval = 600000;
    tmrLife->OnTimer = Closure(this, &TfrmMainForm::tmrLifeTimer);
    tmrFree = new TTimer(this);
    tmrFree->Name = "tmrFree";
    tmrFree->Enabled = false;
    // The two needle animations tick every 10 ms and start off; the refresh enables them after
    // setting a gauge target, and the hide paths disable them again.
    tmrFree->Interval = 10;
    tmrFree->OnTimer = Closure(this, &TfrmMainForm::tmrFreeTimer);
    tmrARS = new TTimer(this);
    tmrARS->Name = "tmrARS";
    tmrARS->Enabled = false;
    tmrARS->Interval = 10;
    tmrARS->OnTimer = Closure(this, &TfrmMainForm::tmrARSTimer);
}

void TfrmMainForm::CreateActionTabs() {
    auto label = [this](TWinControl* parent, const char* name, int left, int top, int width, int height,
                        int pixels, TColor color, bool bold = false) {
        auto* l = new TLabel(this);
        l->Name = name;
        l->Parent = parent;
        l->Transparent = true;
        SetFont(l, pixels, color, bold);
        // A positive width gives a fixed-size, word-wrapped label; a width of 0 leaves it
        // auto-sized, so its size follows its caption.
        if (width > 0) {
            l->AutoSize = false;
            l->WordWrap = true;
        }
        l->SetBounds(left, top, width, height);
        return l;
    };
    // An action link: the unlit face, the lit face under the mouse, the caption and the
    // transparent click area on top.
    auto link = [this, &label](TWinControl* parent, const char* base, TImage*& unlit, TImage*& lit, TLabel*& caption,
                               TLabel*& area, int left, int top, void (TfrmMainForm::*onClick)(TObject*)) {
        const std::string b(base);
        unlit = new TImage(this);
        unlit->Name = ("img" + b).c_str();
        unlit->Parent = parent;
        unlit->SetBounds(left, top, kLinkWidth, kLinkHeight);
        unlit->Transparent = true;
        LoadPicture(unlit, "link.png");
        lit = new TImage(this);
        lit->Name = ("img" + b + "h").c_str();
        lit->Parent = parent;
        lit->SetBounds(left, top, kLinkWidth, kLinkHeight);
        lit->Transparent = true;
        LoadPicture(lit, "link-hover.png");
        lit->Visible = false;
        caption = label(parent, "", left, top + 8, 0, 0, 14, kTextColor, true);
        area = label(parent, "", left, top, kLinkWidth, kLinkHeight, 11, kTextColor);
        // The area's positive width turned word wrap on; it is turned off again because the area
        // has no text of its own.
        area->WordWrap = false;
        area->Cursor = crHandPoint;
        area->OnClick = Closure(this, onClick);
        area->OnMouseEnter = Closure(this, &TfrmMainForm::LinkMouseEnter);
        area->OnMouseLeave = Closure(this, &TfrmMainForm::LinkMouseLeave);
    };

    // Each action panel gets its backdrop first, so the controls added after it draw on top.
    for (TAdvPanel* p : {plTab2, plTab3, plTab4, plTab5, plTab6, plTab7}) {
        auto* back = new TImage(this);
        back->Name = AnsiString("img") + p->Name + "Back";
        back->Parent = p;
        back->SetBounds(0, 0, kPanelWidth, kPanelHeight);
        LoadPicture(back, "toolbox-panel.png");
    }
    const int linkLeft = (kPanelWidth - kLinkWidth) / 2;

    // SECURE FORMAT.
    lbFormatInfo = label(plTab2, "lbFormatInfo", 24, 36, 476, 110, 14, kInfoColor);
    link(plTab2, "T2", imgT2, imgT2h, lbFormatW, lbFormat, linkLeft, 176, &TfrmMainForm::lbFormatClick);
    lbFormatW->Name = "lbFormatW";
    lbFormat->Name = "lbFormat";

    // FW UPDATE.
    lbUpdateInfo = label(plTab3, "lbUpdateInfo", 24, 36, 476, 110, 14, kInfoColor);
    link(plTab3, "T3", imgT3, imgT3h, lbUpdateW, lbUpdate, linkLeft, 176, &TfrmMainForm::lbUpdateClick);
    lbUpdateW->Name = "lbUpdateW";
    lbUpdate->Name = "lbUpdate";

    // INFO: the six texts stacked in a scroll box over a background label.
    AdvScrollBox1 = new TAdvScrollBox(this);
    AdvScrollBox1->Name = "AdvScrollBox1";
    AdvScrollBox1->Parent = plTab4;
    AdvScrollBox1->SetBounds(6, 6, kPanelWidth - 12, kPanelHeight - 12);
    AdvScrollBox1->Color = kPanelColor;
    // A fixed-height, opaque label filling the scroll box's width under the info texts.
    lbBackground = label(AdvScrollBox1, "lbBackground", 0, 0, kPanelWidth - 32, 10, 11, kInfoColor);
    lbBackground->Transparent = false;
    lbBackground->Color = kPanelColor;
    TLabel** const info[] = {&lbInfo1, &lbInfo2, &lbInfo3, &lbInfo4, &lbInfo5, &lbInfo6};
    // All six texts start at 10, 10, 472 px wide and wrapped; this code does not place them apart.
    for (int i = 0; i < 6; ++i) {
        *info[i] = label(AdvScrollBox1, ("lbInfo" + std::to_string(i + 1)).c_str(), 10, 10, kPanelWidth - 52, 20, 13,
                         kInfoColor);
        (*info[i])->AutoSize = true;  // as high as its wrapped text
    }

    // SIGN IN.
    lbRegister1 = label(plTab5, "lbRegister1", 24, 12, 0, 0, 17, kGroupColor, true);
    lbRegister2 = label(plTab5, "lbRegister2", 24, 38, 0, 0, 13, kTextColor, true);
    lbRegisterInfo = label(plTab5, "lbRegisterInfo", 24, 62, 476, 96, 13, kInfoColor);
    link(plTab5, "T5", imgT5, imgT5h, lbRegisterW, lbRegister, linkLeft, 204, &TfrmMainForm::lbRegisterClick);
    lbRegisterW->Name = "lbRegisterW";
    lbRegister->Name = "lbRegister";
    // A note centred over the link, wrapped in the panel's width when it is longer.
    lbRegister3 = label(plTab5, "lbRegister3", 24, 162, 476, 36, 12, kGroupColor);
    // With the fixed 476 px width starting at 24, centring puts the note's middle at 262, the
    // middle of the panel.
    lbRegister3->Alignment = taCenter;

    // DIAGNOSTIC SCAN: the rings' places, their captions and results, the link.
    lbDiagnosticInfo = label(plTab6, "lbDiagnosticInfo", 24, 10, 476, 56, 13, kInfoColor);
    TAdvCircularProgress** const rings[] = {&pgRead, &pgWrite};
    // Rings at x 96 and 328, 100 px square from top 70; the captions sit at 172, just below the
    // rings' bottom at 170, and the result labels at 112, inside the rings.
    for (int i = 0; i < 2; ++i) {
        auto* ring = new TAdvCircularProgress(this);
        ring->Name = i == 0 ? "pgRead" : "pgWrite";
        ring->Parent = plTab6;
        ring->SetBounds(i == 0 ? 96 : 328, 70, 100, 100);
        *rings[i] = ring;
    }
    lbRScanW = label(plTab6, "lbRScanW", 96, 172, 0, 0, 13, kGroupColor, true);
    lbWScanW = label(plTab6, "lbWScanW", 328, 172, 0, 0, 13, kGroupColor, true);
    lbRRet = label(plTab6, "lbRRet", 96, 112, 0, 0, 12, kTextColor, true);
    lbWRet = label(plTab6, "lbWRet", 328, 112, 0, 0, 12, kTextColor, true);
    // Called only after the four ring labels exist.
    ShowScanNotRun();
    link(plTab6, "T6", imgT6, imgT6h, lbScanW, lbScan, linkLeft, 204, &TfrmMainForm::lbScanClick);
    lbScanW->Name = "lbScanW";
    lbScan->Name = "lbScan";
    tmrScan = new TTimer(this);
    tmrScan->Name = "tmrScan";
    tmrScan->Enabled = false;
    // The scan timer starts off, with ticks every 450 ms.
    tmrScan->Interval = 450;
    tmrScan->OnTimer = Closure(this, &TfrmMainForm::tmrScanTimer);

    // SMART DETAILS.
    Image12 = new TImage(this);
    Image12->Name = "Image12";
    Image12->Parent = plTab7;
    Image12->SetBounds(0, 0, kPanelWidth, 30);
    LoadPicture(Image12, "smart-band.png");
    lbSmartInfo = label(plTab7, "lbSmartInfo", 0, 6, 0, 0, 14, kGroupColor, true);
    StringGrid1 = new TStringGrid(this);
    StringGrid1->Name = "StringGrid1";
    StringGrid1->Parent = plTab7;
    StringGrid1->SetBounds(4, 34, kPanelWidth - 8, kPanelHeight - 38);
    // Five columns under one fixed header row; the column widths add up to 491 px inside the 516
    // px grid.
    StringGrid1->ColCount = 5;
    StringGrid1->RowCount = 2;
    StringGrid1->FixedRows = 1;
    StringGrid1->FixedCols = 0;
    SetFont(StringGrid1, 11, kTextColor);
    StringGrid1->Color = kPanelColor;
    StringGrid1->FixedColor = 0x5A3A1E;
    const int widths[] = {42, 232, 78, 70, 69};
    for (int c = 0; c < 5; ++c) StringGrid1->ColWidths[c] = widths[c];
}

// Builds the tray icon, its two-picture image list and its three-item popup menu.
void TfrmMainForm::CreateTray() {
    ImageList2 = new TImageList(this);
    ImageList2->Name = "ImageList2";
    for (const char* name : {"tray-16.png", "tray-check.png"}) {
        // A temporary image with no owner, gone at the end of each pass; the image list keeps its
        // own copy of the bitmap, at index 0 for the tray picture and 1 for the check mark.
        TImage picture(nullptr);
        LoadPicture(&picture, name);
        ImageList2->Add(picture.Picture->Bitmap, nullptr);
    }
    PopupMenu1 = new TPopupMenu(this);
    PopupMenu1->Name = "PopupMenu1";
    PopupMenu1->Images = ImageList2;
    const struct {
        TMenuItem** item;
        const char* name;
        const char* caption;
        void (TfrmMainForm::*onClick)(TObject*);
    } items[] = {{&pmCancel, "pmCancel", "Stay on Corner", &TfrmMainForm::pmCancelClick},
                 {&FWUpdate1, "FWUpdate1", "FW Update", &TfrmMainForm::FWUpdate1Click},
                 {&CloseQuillbox1, "CloseQuillbox1", "Close Quillbox", &TfrmMainForm::CloseQuillbox1Click}};
    // The menu items are owned by the popup menu and appear in the order of the table; each one is
    // also stored in its form field.
    for (const auto& i : items) {
        auto* item = new TMenuItem(PopupMenu1);
        item->Name = i.name;
        item->Caption = i.caption;
        item->OnClick = Closure(this, i.onClick);
        PopupMenu1->Items->Add(item);
        *i.item = item;
    }
    RzTrayIcon1 = new TRzTrayIcon(this);
    RzTrayIcon1->Name = "RzTrayIcon1";
    RzTrayIcon1->Hint = "Quillbox";
    RzTrayIcon1->Icons = ImageList2;
    RzTrayIcon1->PopupMenu = PopupMenu1;
    // The tray icon starts disabled.
    RzTrayIcon1->Enabled = false;
}
