// A program of the class library for the display test and screenshots of the toolbox window's
// controls: a dark form ("TControlsProbe", caption "Quillbox controls") with the S.M.A.R.T. grid as
// the window draws it (18 attributes, the fourth below its threshold in red), two progress rings
// (one half full and animating, one passed: full and green), and a download from a loopback server
// held at 40 % so that the progress dialog stands still. Closing the form ends the program.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>

#include "platform/sim/Machine.h"
#include "platform/vcl/CircularProgress.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WebCopy.h"
#include "unittests/support/HttpServer.h"
#include "unittests/support/TempFolder.h"

namespace {

constexpr int kFileBytes = 5 << 20;

}  // namespace

class TControlsProbe : public TForm {
public:
    explicit TControlsProbe(TComponent* AOwner) : TForm(AOwner) {
        Caption = "Quillbox controls";
        BorderStyle = bsSingle;
        Position = poDesigned;
        Left = 20;
        Top = 20;
        ClientWidth = 860;
        ClientHeight = 420;
        Color = static_cast<TColor>(0x2B2B2B);

        StringGrid1 = new TStringGrid(this);
        StringGrid1->Name = "StringGrid1";
        StringGrid1->Parent = this;
        StringGrid1->SetBounds(16, 16, 520, 388);
        StringGrid1->FixedCols = 0;
        StringGrid1->Font->Name = "Segoe UI";
        StringGrid1->Font->Height = -12;
        const int widths[] = {42, 232, 78, 70, 69};
        for (int c = 0; c < 5; ++c) StringGrid1->ColWidths[c] = widths[c];
        const char* header[] = {"ID", "Description", "Raw", "Normalized", "Threshold"};
        const char* names[] = {"Raw Read Error Rate", "Reallocated Sector Count", "Power-On Hours Count",
                               "Spin-Up Time", "Power Cycle Count", "Reserved Block Count"};
        StringGrid1->RowCount = 19;
        for (int c = 0; c < 5; ++c) StringGrid1->Cells[c][0] = header[c];
        for (int r = 1; r < 19; ++r) {
            char id[8];
            std::snprintf(id, sizeof id, "%02X", r == 4 ? 3 : r * 7);
            StringGrid1->Cells[0][r] = id;
            StringGrid1->Cells[1][r] = names[(r - 1) % 6];
            StringGrid1->Cells[2][r] = r == 18 ? "1 MB" : AnsiString(r * 13);
            StringGrid1->Cells[3][r] = r == 4 ? "20" : "100";
            StringGrid1->Cells[4][r] = r == 4 ? "40" : "10";
        }
        StringGrid1->Options = StringGrid1->Options >> goColSizing;
        StringGrid1->OnDrawCell = [this](TObject*, int col, int row, const TRect& r, TGridDrawState) {
            TCanvas& cv = *StringGrid1->Canvas;
            cv.Pen->Color = static_cast<TColor>(0xC0C0C0);
            cv.MoveTo(r.Left - 1, r.Top);
            cv.LineTo(r.Left - 1, r.Bottom);
            cv.Brush->Color = static_cast<TColor>(row == 0 ? 0x111111 : row % 2 ? 0xF1F1F1 : 0xFFFFFF);
            cv.Font->Color = static_cast<TColor>(row == 0 ? 0xAAAAAA : 0x666666);
            if (row == 4) cv.Font->Color = clRed;
            cv.Brush->Style = bsSolid;
            cv.FillRect(r);
            cv.TextOut(r.Left + 6, r.Top + 3, StringGrid1->Cells[col][row]);
        };

        pgRead = Ring("pgRead", 560, 40, 50, true);
        pgWrite = Ring("pgWrite", 710, 40, 100, false);
        for (auto* ring : {pgWrite}) {
            ring->Appearance->ActiveSegmentColor = clLime;
            ring->Appearance->InActiveSegmentColor = clLime;
            ring->Appearance->TransitionSegmentColor = clLime;
        }

        server.ServeFile("/files/1.0.9.rar", testsupport::HttpServer::Pattern(kFileBytes));
        server.HoldFilesAfter(kFileBytes * 2 / 5);
        sim::TheMachine().MapHost("www.korvane.example", server.Address());
        WebCopy1 = new TWebCopy(this);
        WebCopy1->ShowServer = false;
        TWebCopyItem* item = WebCopy1->Items->Add();
        item->URL = "http://www.korvane.example/files/1.0.9.rar";
        item->TargetDir = AnsiString(folder) + "\\download";
        item->TargetFilename = "1.0.9.rar";
        // The download starts once the form is up, so that its dialog stands above it.
        tmrStart = new TTimer(this);
        tmrStart->Interval = 500;
        tmrStart->OnTimer = [this](TObject*) {
            tmrStart->Enabled = false;
            WebCopy1->ThreadExecute();
        };
        // The held transfer goes on so that the copy can end with the program.
        OnClose = [this](TObject*, TCloseAction&) { server.Release(); };
    }

    TAdvCircularProgress* Ring(const char* name, int left, int top, int position, bool animating) {
        auto* ring = new TAdvCircularProgress(this);
        ring->Name = name;
        ring->Parent = this;
        ring->SetBounds(left, top, 120, 120);
        ring->Appearance->ActiveSegmentColor = static_cast<TColor>(0xFFFF00);
        ring->Appearance->InActiveSegmentColor = static_cast<TColor>(0x363636);
        ring->Appearance->ProgressSegmentColor = static_cast<TColor>(0x00FF00);
        ring->Appearance->TransitionSegmentColor = static_cast<TColor>(0x800000);
        ring->Interval = 100;
        ring->Position = position;
        ring->Enabled = animating;
        return ring;
    }

    testsupport::HttpServer server;
    // A folder of this run alone, removed at the end (after the copy into it has gone).
    test_support::TempFolder scratch{"qbx-controls"};
    std::string folder = [this] {
        std::filesystem::create_directories(scratch / "download");
        return scratch.String();
    }();
    ~TControlsProbe() override { delete WebCopy1; }
    TStringGrid* StringGrid1;
    TAdvCircularProgress *pgRead, *pgWrite;
    TWebCopy* WebCopy1;
    TTimer* tmrStart;
};

int main() {
    try {
        TControlsProbe* form = nullptr;
        Application->Initialize();
        Application->CreateForm(form);
        Application->Run();
    } catch (Exception& e) {
        Application->ShowException(&e);
    }
    return 0;
}
