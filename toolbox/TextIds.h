// The numbers of the window's texts: entry N of the chosen language block of the string table
// (TfrmMainForm::Text(N) reads LoadStr(block base + N)). Every text the toolbox window uses is
// named here once.
#pragma once

namespace text {

// Hints of the tab buttons and the DRIVE STATUS group labels.
constexpr int kTabDriveStatus = 1;
constexpr int kTabSecureFormat = 2;
constexpr int kTabFwUpdate = 3;
constexpr int kTabInfo = 4;
constexpr int kTabSignIn = 5;
constexpr int kCapacity = 6;
constexpr int kSataSpeed = 7;
constexpr int kPowerOnHours = 8;
constexpr int kFreeSpace = 9;
constexpr int kHealth = 10;
constexpr int kTemperature = 11;
// DRIVE STATUS: the low-health warning.
constexpr int kLowHealth = 12;
// SECURE FORMAT.
constexpr int kFormatInfo = 13;
constexpr int kContinue = 14;  // also the SECURE FORMAT link's caption
constexpr int kConfirmFormat = 15;
constexpr int kFormatDone = 16;
constexpr int kFormatFailed = 17;
// FW UPDATE.
constexpr int kUpdateInfo = 18;
constexpr int kGo = 19;
// INFO: its six paragraphs, the first.
constexpr int kInfoFirst = 20;
// SIGN IN.
constexpr int kRegisterTitle = 26;
constexpr int kRegisterBenefits = 27;
constexpr int kRegisterInfo = 28;
constexpr int kRegister = 29;
constexpr int kRegisterAdvice = 30;
// Start-up and rescans: no disk at all.
constexpr int kNoDisk = 33;
// The message dialogs: the title of each kind, its content line the text after it.
constexpr int kQuestionTitle = 35;
constexpr int kInformationTitle = 37;
constexpr int kErrorTitle = 39;
// SECURE FORMAT: the frozen drive's question.
constexpr int kFrozen = 42;
// FW UPDATE: the offer and its ends.
constexpr int kNewVersion = 43;
constexpr int kNoUpdate = 44;
constexpr int kNoServer = 45;
// The tray's menu.
constexpr int kStayOnCorner = 46;
constexpr int kFirmwareUpdate = 47;
constexpr int kCloseQuillbox = 48;
// DIAGNOSTIC SCAN.
constexpr int kScan = 49;
constexpr int kScanInfo = 50;
constexpr int kCancel = 51;  // also "cancelled" after a download the user stopped
constexpr int kReadScan = 52;
constexpr int kWriteScan = 53;
// SMART DETAILS: the tab's text, and the grid's five column headers, the first.
constexpr int kSmartInfo = 55;
constexpr int kSmartColumnFirst = 56;

}  // namespace text
