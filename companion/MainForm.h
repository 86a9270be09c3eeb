// TMainForm: the companion's only window, a small stay-on-top dialog. While it is made it scans
// the machine's disks, counts the brand's drives (customer code 13 or 50), chooses the language
// block from the user's default language and asks Windows whether the machine is on line; it
// then shows one notice of the chosen block and a button that closes it:
//
//   no brand drive                         notice 32, button "OK"
//   brand drives, machine on line          notice 28, button "Register" (text 29): opens the
//                                          registration page with the drives' serial numbers
//   brand drives, machine off line         notice 31, button "OK"
//
// The button is four controls: the face picture, its brighter twin shown while the mouse is
// over the click area, the caption label centred over the face, and a transparent click area
// on top.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/DiskDevice.h"
#include "discovery/DiskEnumerator.h"
#include "discovery/HardDrive.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

class TMainForm : public TForm {
public:
    // Makes the controls, the drive enumerator and the drive command object, and scans.
    explicit TMainForm(TComponent* AOwner);
    // Frees the drive list, the texts, the enumerator and the drive command object.
    ~TMainForm() override;

    // ---- controls, bottom of the drawing order first ----
    TImage* Image1;         // backdrop, the whole client area, clipped
    TLabel* lbMsg;          // the notice
    TLabel* lbLink;         // the web site address; never made visible
    TImage* Image2;         // button face
    TImage* imgHighlight;   // button face under the mouse
    TLabel* lbOK;           // button caption; its Tag is the register flag
    TLabel* lbGO;           // button click area

    // ---- event handlers ----
    void FormCreate(TObject* Sender);
    void lbGOClick(TObject* Sender);
    void lbGOMouseEnter(TObject* Sender);
    void lbGOMouseLeave(TObject* Sender);
    void lbLinkClick(TObject* Sender);

    // ---- the work of FormCreate, in calling order ----
    // Chooses the string block and the registration page of a Windows language id.
    void SelectLanguage(uint16_t languageId);
    // Chooses the notice and shows it.
    void CheckDrives();
    // Shows text FStringBase + number; a set register flag makes the button "Register".
    void ShowPrompt(int number, uint8_t registerFlag = 0);

    // ---- what the dialog found and chose, for reading ----
    const std::vector<_HARD_DRIVE>& Drives() const { return FDrives; }
    int32_t BrandDriveCount() const { return FBrandDriveCount; }
    uint16_t StringBase() const { return FStringBase; }
    const AnsiString& RegisterUrl() const { return FRegisterUrl; }

private:
    // Lays the controls out as the dialog's resource gives them.
    void CreateControls();
    // Scans the disks into FDrives and counts the brand's drives.
    void ListDrives();
    // IDENTIFY of drive `index` of FDrives; its serial number text, or empty text when the
    // command failed or its data are not valid.
    AnsiString GetDriveSerial(int index);

    DiskEnumerator* FEnumerator = nullptr;
    DiskDevice* FDevice = nullptr;
    std::vector<_HARD_DRIVE> FDrives;
    _HARD_DRIVE* FCurrentDrive = nullptr;
    MessageList FReplies;
    AnsiString FRegisterUrl;
    int32_t FBrandDriveCount = 0;
    uint16_t FStringBase = 0;
};
