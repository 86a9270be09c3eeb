// TfrmMainForm: SMART DETAILS. The S.M.A.R.T. attributes of the selected brand drive in a grid,
// one attribute per row under the header, the rows of attributes below their threshold in red.
// Filled when the tab is chosen and, while it is shown, when the selected drive changes; never
// while the busy gate is held: a fill asked for meanwhile runs once the gate opens, when the
// tab is still shown.
#include <algorithm>

#include "toolbox/MainForm.h"

namespace {

// The brand's attribute-name table, and the scale of attribute 241 on the scaled platform.
constexpr int kSmartTable = 13;
constexpr int kSmartScale = 256;

// Colours (0x00BBGGRR) of the grid's cells.
constexpr TColor kGridLine = 0xC0C0C0;
constexpr TColor kHeaderBrush = 0x111111;
constexpr TColor kHeaderFont = 0xAAAAAA;
constexpr TColor kOddBrush = 0xF1F1F1;
constexpr TColor kEvenBrush = 0xFFFFFF;
constexpr TColor kRowFont = 0x666666;
constexpr TColor kFailingFont = 0x0000FF;

}  // namespace

void TfrmMainForm::FillHeldSmartGrid() {
    if (!FSmartFillHeld || FCurrentTab != 7 || FGate.ClosePending() || Application->Terminated) return;
    if (DriveCommandsHeld()) return;
    FillSmartGrid();
}

bool TfrmMainForm::FlaggedRow(int index) const {
    return index >= 0 && index < kFlaggedRows && FFlaggedRows[index] == 1;
}

void TfrmMainForm::FillSmartGrid() {
    if (FDevice == nullptr) return;
    // Held (an erase empties the combo meanwhile): filled once the gate opens.
    if (DriveCommandsHeld()) {
        FSmartFillHeld = true;
        return;
    }
    FSmartFillHeld = false;
    _HARD_DRIVE* drive = SelectedDrive();
    if (drive == nullptr) return;
    // The record stays valid while the drive is read: a device change meanwhile is scanned when
    // the fill has returned.
    HandlerScope scope(*this);
    FCurrentDrive = drive;
    const auto headerOnly = [this] {
        StringGrid1->RowCount = 1;
        StringGrid1->Options = StringGrid1->Options >> goColSizing;
    };
    if (!IsBrandDrive(*drive)) {
        headerOnly();
        return;
    }

    const RouteTail route = WindowRoute(*drive);
    const AnsiString path(drive->DevicePath);
    SizeSmartColumns();
    _SSD_HARDWARE_INFO info;
    if (FDevice->GetHardwareModel(path, nullptr, FReplies, route, info) != 1) {
        headerOnly();
        return;
    }
    std::fill(std::begin(FFlaggedRows), std::end(FFlaggedRows), 0);
    if (FDevice->GetSmartAttributeData(path, FReplies, route, FSmartData, kSmartTable, kSmartScale,
                                       info.PlatformCode) != 1) {
        headerOnly();
        return;
    }

    const int n = static_cast<int>(FSmartData.size());
    StringGrid1->RowCount = n + 1;
    // The header stays on top while the rows scroll.
    if (n > 0) StringGrid1->FixedRows = 1;
    for (int i = 0; i < n; ++i) {
        const _SMART_ATTRIBUTE_DATA& row = FSmartData[static_cast<size_t>(i)];
        if (row.Status == 2 && i < kFlaggedRows) FFlaggedRows[i] = 1;
        StringGrid1->Cells[0][i + 1] = row.Id;
        StringGrid1->Cells[1][i + 1] = row.Description;
        StringGrid1->Cells[2][i + 1] = row.RawText;
        StringGrid1->Cells[3][i + 1] = row.NormalizedText;
        StringGrid1->Cells[4][i + 1] = row.ThresholdText;
    }
    StringGrid1->Repaint();
    StringGrid1->Options = StringGrid1->Options >> goColSizing;
}

void TfrmMainForm::StringGrid1DrawCell(TObject*, int ACol, int ARow, const TRect& Rect, TGridDrawState) {
    TCanvas* canvas = StringGrid1->Canvas;
    canvas->Pen->Color = kGridLine;
    canvas->MoveTo(Rect.Left - 1, Rect.Top);
    canvas->LineTo(Rect.Left - 1, Rect.Bottom);
    if (ARow == 0) {
        canvas->Brush->Color = kHeaderBrush;
        canvas->Font->Color = kHeaderFont;
    } else {
        canvas->Brush->Color = ARow % 2 == 1 ? kOddBrush : kEvenBrush;
        canvas->Font->Color = FlaggedRow(ARow - 1) ? kFailingFont : kRowFont;
    }
    canvas->Brush->Style = bsSolid;
    canvas->FillRect(Rect);
    canvas->TextOut(Rect.Left + 6, Rect.Top + 3, StringGrid1->Cells[ACol][ARow]);
}

void TfrmMainForm::StringGrid1Click(TObject*) { StringGrid1->Repaint(); }
