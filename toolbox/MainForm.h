// TfrmMainForm: the toolbox's only visible window, "QuillBox". A borderless window shaped by
// its picture, with seven tab buttons, the drive combo box and one panel per tab:
//
//   1 DRIVE STATUS     capacity, free space, and for a brand drive hours, health, SATA speed and
//                      temperature, as digit pictures and two needle gauges
//   2 SECURE FORMAT    3 FW UPDATE    5 SIGN IN    6 DIAGNOSTIC SCAN    7 SMART DETAILS
//   4 INFO             the explanatory texts, stacked in a scroll box
//
// The form is split by concern: MainForm.cpp (construction, start-up, the drive list, rescans
// and the busy gate), MainForm_Layout.cpp (the controls), MainForm_Texts.cpp (language, captions,
// layout, message dialogs), MainForm_DriveStatus.cpp with Gauges.cpp (DRIVE STATUS),
// MainForm_Secure.cpp (SECURE FORMAT), MainForm_Update.cpp (FW UPDATE), MainForm_SignIn.cpp
// (SIGN IN), MainForm_Scan.cpp (DIAGNOSTIC SCAN), MainForm_Smart.cpp (SMART DETAILS),
// MainForm_Tray.cpp (tabs, links, tray, autorun, busy state) and NComboBox.cpp (the drive combo's
// skin).
//
// The busy gate (BusyGate.h): while a job runs (a secure format, a scan test, an update query or
// a download) or an action is under way (a click handler, a refresh, a rescan, a handler waiting
// in its question) no other action sends a drive command or starts a job, every close request is
// held until the job's end steps or the action's end, and a device change is rescanned only once
// nothing depends on the drive list. The jobs live apart from the form: ScanJob, SecureFormatJob
// and UpdateJob; only the scan job's files use the test engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/DiskDevice.h"
#include "discovery/DiskEnumerator.h"
#include "discovery/HardDrive.h"
#include "platform/vcl/AdvGlowButton.h"
#include "platform/vcl/AdvPanel.h"
#include "platform/vcl/AdvTaskDialog.h"
#include "platform/vcl/CircularProgress.h"
#include "platform/vcl/AdvScrollBox.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Registry.h"
#include "platform/vcl/RzForm.h"
#include "platform/vcl/RzTray.h"
#include "platform/vcl/WebCopy.h"
#include "platform/vcl/WebPost.h"
#include "platform/win32/win32.h"
#include "toolbox/BusyGate.h"
#include "toolbox/DriveIdentity.h"
#include "toolbox/Gauges.h"
#include "toolbox/ScanJob.h"
#include "toolbox/SecureFormatJob.h"
#include "toolbox/UpdateJob.h"
#include "toolbox/WindowRoute.h"

class TNComboBox;

// The combo item of a drive: its one-line label, then " [" + the first two characters of each
// drive-letter root + "]" when it has letters.
AnsiString ComboItemText(const _HARD_DRIVE& drive);

// The power-on hours of S.M.A.R.T. rows: the raw text of the row with id "09" (the last one
// when there are more), trimmed; a text that is no number gives 0. False when no row has it.
bool PowerOnHoursOf(const std::vector<_SMART_ATTRIBUTE_DATA>& rows, int& hours);

// Left edge that centres `control` over `anchor` (halves truncated toward zero).
int CentredOver(const TControl* control, const TControl* anchor);

// The kinds of ShowAppMessage.
enum TAppMessageKind { amInformation = 1, amQuestion = 2, amError = 3 };

class TfrmMainForm : public TForm {
public:
    explicit TfrmMainForm(TComponent* AOwner);
    ~TfrmMainForm() override;

    // ---- the window frame ----
    TRzFormShape* RzFormShape1;  // the window's picture, which also gives it its outline
    TSkinData* SkinData1;
    TLabel* lbVersion;       // "v1.0.8"
    TImage* imgClose;        // lit close link, under the mouse
    TLabel* lbClose;
    TImage* imgMini;         // lit minimize link, under the mouse
    TLabel* lbMini;
    TButton* Button1;        // the hidden "Restore" button, outside the client area

    // ---- tabs and the drive combo box ----
    TAdvGlowButton* btnTab1;
    TAdvGlowButton* btnTab2;
    TAdvGlowButton* btnTab3;
    TAdvGlowButton* btnTab4;
    TAdvGlowButton* btnTab5;
    TAdvGlowButton* btnTab6;
    TAdvGlowButton* btnTab7;
    TComboBox* cboDrives;
    TImage* Image5;          // combo: left icon
    TImage* Image6;          // combo: strip of three frames
    TImage* Image7;          // combo: right icon
    TAdvPanel* plTab1;
    TAdvPanel* plTab2;
    TAdvPanel* plTab3;
    TAdvPanel* plTab4;
    TAdvPanel* plTab5;
    TAdvPanel* plTab6;
    TAdvPanel* plTab7;

    // ---- DRIVE STATUS (plTab1) ----
    TImage* Image8;          // the tab's background with the two dials
    TImage* imgFree;         // free-space needle, over the left dial
    TImage* imgARS;          // health needle, over the right dial
    TImage* imgFree1;
    TImage* imgFree2;
    TImage* imgFree3;
    TImage* imgLife1;
    TImage* imgLife2;
    TImage* imgLife3;
    TImage* imgCap1;
    TImage* imgCap2;
    TImage* imgCap3;
    TImage* imgCap4;
    TImage* imgHours1;
    TImage* imgHours2;
    TImage* imgHours3;
    TImage* imgHours4;
    TImage* imgHours5;
    TImage* imgSata1;
    TImage* imgDot;
    TImage* imgSata2;
    TImage* imgTemp1;        // normal thermometer
    TImage* imgTemp2;        // red thermometer
    TLabel* Label1;          // "GB" under the free-space digits
    TLabel* Label2;          // SSD HEALTH
    TLabel* Label3;          // CAPACITY (GB)
    TLabel* Label4;          // SATA SPEED
    TLabel* Label5;          // "%" under the health digits
    TLabel* Label6;          // POWER ON HR.
    TLabel* Label7;          // FREE SPACE
    TLabel* Label8;          // "Gb/s" beside the SATA speed
    TLabel* Label11;         // DRIVE TEMPERATURE
    TTimer* tmrLife;         // refresh every 600 000 ms
    TTimer* tmrFree;         // free-space needle, 10 ms
    TTimer* tmrARS;          // health needle, 10 ms

    // ---- SECURE FORMAT (plTab2), FW UPDATE (plTab3) ----
    TLabel* lbFormatInfo;
    TImage* imgT2;           // unlit link face
    TImage* imgT2h;          // lit link face, under the mouse
    TLabel* lbFormatW;
    TLabel* lbFormat;
    TLabel* lbUpdateInfo;
    TImage* imgT3;
    TImage* imgT3h;
    TLabel* lbUpdateW;
    TLabel* lbUpdate;

    // ---- INFO (plTab4) ----
    TAdvScrollBox* AdvScrollBox1;
    TLabel* lbBackground;
    TLabel* lbInfo1;
    TLabel* lbInfo2;
    TLabel* lbInfo3;
    TLabel* lbInfo4;
    TLabel* lbInfo5;
    TLabel* lbInfo6;

    // ---- SIGN IN (plTab5) ----
    TLabel* lbRegister1;
    TLabel* lbRegister2;
    TLabel* lbRegisterInfo;
    TLabel* lbRegister3;
    TImage* imgT5;
    TImage* imgT5h;
    TLabel* lbRegisterW;
    TLabel* lbRegister;

    // ---- DIAGNOSTIC SCAN (plTab6) ----
    TLabel* lbDiagnosticInfo;
    TAdvCircularProgress* pgRead;   // read-scan ring
    TAdvCircularProgress* pgWrite;  // write-scan ring
    TLabel* lbRScanW;
    TLabel* lbWScanW;
    TLabel* lbRRet;
    TLabel* lbWRet;
    TImage* imgT6;
    TImage* imgT6h;
    TLabel* lbScanW;
    TLabel* lbScan;
    TTimer* tmrScan;

    // ---- SMART DETAILS (plTab7) ----
    TImage* Image12;         // the tab's heading band
    TLabel* lbSmartInfo;
    TStringGrid* StringGrid1;

    // ---- dialogs, tray ----
    TAdvTaskDialog* tdQuestion;
    TAdvTaskDialog* tdInfo;
    TAdvTaskDialog* tdError;
    TImageList* ImageList2;
    TPopupMenu* PopupMenu1;
    TMenuItem* pmCancel;       // "Stay on Corner"
    TMenuItem* FWUpdate1;      // "Firmware Update"
    TMenuItem* CloseQuillbox1; // "Close Quillbox"
    TRzTrayIcon* RzTrayIcon1;

    // ---- events of the window ----
    void FormCreate(TObject* Sender);
    void FormActivate(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);

    // ---- start-up, drive list, rescans (MainForm.cpp) ----
    // Rescans every disk into FDrives and the combo box; the number of drives, or 0 at once when
    // a scan is already running.
    int ScanDrives();
    // major.minor.release of the executable's file version; empty when it cannot be read.
    AnsiString GetProgramVersion();
    // The window procedure installed over the window's own: device changes.
    void DeviceChangeWndProc(TMessage& Message);
    void cboDrivesChange(TObject* Sender);

    // ---- languages, texts and dialogs (MainForm_Texts.cpp) ----
    void SelectLanguage(LANGID id);
    void ApplyLanguageTexts();
    void LayoutLocalizedControls();
    // Text `number` of the chosen block.
    AnsiString Text(int number) const;
    // A modal task dialog of `kind`; true only when a question was answered with its first
    // button. A device change that arrives while it is open is rescanned when it returns.
    bool ShowAppMessage(const AnsiString& text, int kind, const AnsiString& firstButton = "",
                        const AnsiString& secondButton = "");

    // ---- DRIVE STATUS (MainForm_DriveStatus.cpp, Gauges.cpp) ----
    void RefreshDriveStatus();
    void tmrLifeTimer(TObject* Sender);
    void ShowFreeSpaceDigits(int v);
    void ShowHealthDigits(int v);
    void ShowCapacityDigits(int v);
    void ShowPowerOnHoursDigits(int v);
    void ShowSataSpeedDigits(double x);
    void DrawGaugeNeedle(TImage* picture, int v);
    void tmrFreeTimer(TObject* Sender);
    void tmrARSTimer(TObject* Sender);

    // ---- tabs, links, tray, autorun, busy state (MainForm_Tray.cpp) ----
    void btnTab1Click(TObject* Sender);
    void ShowTab(int n);
    void lbCloseClick(TObject* Sender);
    void lbMiniClick(TObject* Sender);
    void Button1Click(TObject* Sender);
    void LinkMouseEnter(TObject* Sender);
    void LinkMouseLeave(TObject* Sender);
    void pmCancelClick(TObject* Sender);
    void FWUpdate1Click(TObject* Sender);
    void CloseQuillbox1Click(TObject* Sender);
    bool SetAutorunEntry(const AnsiString& path);
    bool RemoveAutorunEntry();
    AnsiString ReadAutorunEntry();
    void SetBusyState(bool busy);
    // The action links of FW UPDATE (MainForm_Update.cpp), SIGN IN (MainForm_SignIn.cpp) and
    // DIAGNOSTIC SCAN (MainForm_Scan.cpp); SECURE FORMAT's is lbFormatClick below.
    void lbUpdateClick(TObject* Sender);
    void lbRegisterClick(TObject* Sender);
    void lbScanClick(TObject* Sender);

    // ---- FW UPDATE, SIGN IN, SMART DETAILS (MainForm_Update.cpp, MainForm_SignIn.cpp, MainForm_Smart.cpp) ----
    TWebPost* WebPost1;        // the update query
    TWebCopy* WebCopy1;        // the download, on its own thread with its progress dialog
    // The eight-character firmware name of the selected drive (of drive `index` of the list),
    // empty when it is none of the brand's or the read fails.
    AnsiString GetDriveFirmwareName();
    AnsiString GetDriveFirmwareName(int index);
    // The update query for the selected drive (for drive `index`), the offer and the download.
    void CheckForUpdate();
    void CheckForUpdate(int index);
    // The text between the first `key` and the next `terminator` after it; empty when either
    // is missing.
    static AnsiString ExtractReplyValue(const AnsiString& text, const AnsiString& key, const AnsiString& terminator);
    void WebCopy1CopyCancel(TObject* Sender);
    void WebCopy1CopyDone(TObject* Sender);
    // A close request while a download runs cancels it; the window closes after its end steps.
    void CancelDownloadForClose();
    // The EEPROM serial of drive `index` once its IDENTIFY answers; empty otherwise.
    AnsiString GetRegistrationSerial(int index);
    void FillSmartGrid();
    void StringGrid1DrawCell(TObject* Sender, int ACol, int ARow, const TRect& Rect, TGridDrawState State);
    void StringGrid1Click(TObject* Sender);
    // Whether S.M.A.R.T. row `index` of the last fill is below its threshold.
    bool FlaggedRow(int index) const;
    // The state the selected drive calls for once no job runs: every control back, and the
    // three action links hidden again for a drive that is not the brand's.
    void RestoreSelectedDriveState();

    // ---- DIAGNOSTIC SCAN (MainForm_Scan.cpp) ----
    // The scan job on the selected drive: the read test, then the write test when it passed.
    void StartReadScan();
    void ReadScanDone();
    void WriteScanDone();
    void tmrScanTimer(TObject* Sender);
    // A read or write scan test is running.
    bool ScanRunning() const { return FGate.Mode() == bmReadScan || FGate.Mode() == bmWriteScan; }
    // Asks the running scan test to stop; it ends with "User Cancel" through its done handler.
    void CancelScan();
    const PARAM_LIST& ScanParams() const { return FScan.Params(); }
    const REPLY_LIST& ScanReply() const { return FScan.Reply(); }
    int ScanTicks() const { return FScan.Ticks(); }

    // ---- SECURE FORMAT (MainForm_Secure.cpp) ----
    // The link: the frozen-drive question (text 42) until IDENTIFY finds the drive unfrozen, the
    // confirmation (text 15), then the erase of the chosen drive on a SecureEraseThread.
    void lbFormatClick(TObject* Sender);
    // IDENTIFY again for the chosen drive, found in the drive list by the identity kept at the
    // click; false when it is gone, is not the brand's, or another drive answers on its path.
    bool RecheckIdentify();
    // The erase thread's termination event: the combo back, text 16 or 17, the links back.
    void SecureEraseDone(TObject* Sender);
    bool Erasing() const { return FGate.Erasing(); }
    int SavedIndex() const { return FSavedIndex; }

    // ---- the busy gate (MainForm.cpp) ----
    const BusyGate& Gate() const { return FGate; }
    // A secure format, a scan test, an update query or a download is running.
    bool JobRunning() const { return FGate.JobRunning(); }
    // The end steps every job runs after it has cleared its busy state: the rescan recorded
    // while it ran, then the close request it held.
    void FinishJob();

    // ---- what the window holds, for reading ----
    const std::vector<_HARD_DRIVE>& Drives() const { return FDrives; }
    int BrandDriveCount() const { return FBrandDriveCount; }
    uint16_t StringBase() const { return FStringBase; }
    const AnsiString& RegisterUrl() const { return FRegisterUrl; }
    int CurrentTab() const { return FCurrentTab; }
    int BusyMode() const { return FGate.Mode(); }
    void SetBusyMode(int mode) { FGate.SetMode(mode); }
    bool StartGuard() const { return FStartGuard != 0; }
    bool StartMinimized() const { return FStartMinimized != 0; }
    bool RescanPending() const { return FGate.RescanPending(); }
    bool ClosePending() const { return FGate.ClosePending(); }
    const gauges::GaugeState& FreeGauge() const { return FFreeGauge; }
    const gauges::GaugeState& HealthGauge() const { return FHealthGauge; }
    double SataSpeed() const { return FSataSpeed; }
    TNComboBox* ComboSkin() const { return FComboSkin; }
    const _HARD_DRIVE* CurrentDrive() const { return FCurrentDrive; }

private:
    // Builds the controls as the form's resource gives them.
    void CreateControls();
    // FW UPDATE and SMART DETAILS: the two web components, the grid's events.
    void CreateUpdateComponents();
    // The end steps of an update check: idle again, the held rescan and close.
    void UpdateEndSteps();
    // The window's own drive commands wait: a job runs, or an action, a scan, a rescan or a
    // refresh is under way (a click, a timer or a tray item that arrives in one of their waits).
    bool DriveCommandsHeld() const { return !FGate.MayStart(); }
    // After a handler's question or wait: the rescan recorded meanwhile runs now, and whether
    // the handler may go on (no job started, no close held, the program not ending).
    bool ResumeAfterWait();
    // Sets the SMART grid's header texts and widens columns 2 to 4 for them.
    void SizeSmartColumns();
    // The SMART fill that the gate held, once the gate is open and while the tab is shown.
    void FillHeldSmartGrid();

    void CreateStatusTab();
    void CreateActionTabs();
    void CreateTray();
    // Draws a text centred on the combo's face (while it is disabled and empty).
    void DrawComboNotice(const AnsiString& text);
    // The rescan of a device change: scan, then select and show item 0, or text 33 and the end.
    void RescanForDeviceChange();
    // Runs the rescan recorded while a handler, a dialog or a job was under way, once none is.
    void RunPendingRescan();
    // The drive record of the combo's item, or null.
    _HARD_DRIVE* SelectedDrive();
    // Hides the hours, health, SATA speed and temperature groups.
    void HideBrandGroups();
    // Hides the free-space digits and needle and stops the needle's animation.
    void HideFreeSpaceGroup();
    // Copies the template picture `prefix` + digit into `target`; false when there is none.
    bool CopyDigit(TImage* target, const char* prefix, int digit);
    // Shows `value` over a group of pictures from the template set `prefix`; hides it when the
    // value is negative or has too many digits.
    void ShowDigitGroup(TImage* const* group, int count, const char* prefix, int value);
    void AnimateGauge(TTimer* timer, TImage* picture, gauges::GaugeState& gauge);
    // The end of a handler: the last one to end runs the rescan recorded meanwhile.
    void LeaveHandler();
    // DIAGNOSTIC SCAN: a result label's text and colour, centred over its ring; the scan link
    // back to "start".
    void ShowScanResult(TLabel* label, TAdvCircularProgress* ring, const AnsiString& text, TColor colour);
    void ShowScanLinkIdle();
    // The tab's look before any scan: both rings empty, still and in their resting colours,
    // "STOP" in each.
    void ShowScanNotRun();
    // A scan's rings and results stay only while the chosen item is the drive they were
    // measured on; for any other drive the tab goes back to its look before any scan.
    void ForgetScanOfAnotherDrive();

    // SECURE FORMAT: selects the chosen drive again and makes it the current drive (false when
    // it is gone or not the brand's).
    bool FindChosenDrive();
    // A message asked for while the same dialog is open waits; shown after that one closes.
    struct PendingMessage {
        AnsiString text;
        int kind;
    };
    std::vector<PendingMessage> FPendingMessages;

    // A handler that must not see the drive list change under it (a refresh, a dialog): while
    // any is open a device change is only recorded.
    class HandlerScope {
    public:
        explicit HandlerScope(TfrmMainForm& form) : form_(form) { form_.FGate.Enter(); }
        ~HandlerScope() { form_.LeaveHandler(); }
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;

    private:
        TfrmMainForm& form_;
    };

    // Device objects.
    DiskEnumerator* FEnumerator = nullptr;
    DiskDevice* FDevice = nullptr;
    // Drive list.
    std::vector<_HARD_DRIVE> FDrives;
    _HARD_DRIVE* FCurrentDrive = nullptr;
    int FBrandDriveCount = 0;
    MessageList FReplies;
    std::vector<_SMART_ATTRIBUTE_DATA> FSmartData;
    _SSD_HARDWARE_INFO FHardwareInfo;
    // Window-procedure hook and the combo's skin (both live as long as the process).
    TWndMethod FSavedWndProc;
    TNComboBox* FComboSkin = nullptr;
    // Flags, and the busy gate.
    uint8_t FAutoSelect = 0;
    uint8_t FStartGuard = 1;
    uint8_t FStartMinimized = 0;
    bool FActivated = false;
    BusyGate FGate;
    int FSavedIndex = 0;
    int FCurrentTab = 1;
    AnsiString FRegisterUrl;
    uint16_t FStringBase = 30000;
    // Gauges.
    gauges::GaugeState FFreeGauge;
    gauges::GaugeState FHealthGauge;
    double FSataSpeed = 0.0;
    // SMART DETAILS.
    bool FSmartFillHeld = false;
    static constexpr int kFlaggedRows = 30;
    int FFlaggedRows[kFlaggedRows] = {};
    // SECURE FORMAT, DIAGNOSTIC SCAN and FW UPDATE: the jobs.
    SecureFormatJob FFormat;
    ScanJob FScan{FGate};
    UpdateJob FUpdate{FGate};
    // The drive of the scan the tab shows; none when the tab shows no scan.
    DriveIdentity FScannedDrive;
    bool FScanShown = false;
    CRITICAL_SECTION FRescanLock;
    bool FLocksMade = false;
};

extern TfrmMainForm* frmMainForm;
