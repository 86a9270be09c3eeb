// Languages, captions and layout of every language block, and the message dialogs.
#include "platform/vcl/Grids.h"
#include "unittests/toolbox/ToolboxFixture.h"

namespace toolboxtest {
namespace {

class TextsTest : public ToolboxTest {
protected:
    // Builds a machine with one SATA brand drive at disk 0 holding volume C, under the given user
    // language, then makes the form. Each call drops the previous form and machine.
    TfrmMainForm& FormIn(uint16_t language) {
        UseMachine(sim::MachineBuilder().UserLanguage(language).Disk(0, sim::BusType::Sata, BrandDrive()).Volume('C', 0));
        return MakeForm();
    }
};

// Every row of the language table, and ids it does not name.
TEST_F(TextsTest, LanguageChoice) {
    UseMachine(sim::MachineBuilder().Disk(0, sim::BusType::Sata, BrandDrive()).Volume('C', 0));
    TfrmMainForm& form = MakeForm();
    const struct {
        LANGID id;
        uint16_t base;
        const char* code;
    } rows[] = {
        {0x0004, 32000, "cn"}, {0x0804, 32000, "cn"}, {0x7804, 32000, "cn"}, {0x0404, 31000, "tw"},
        {0x0C04, 31000, "tw"}, {0x7C04, 31000, "tw"}, {0x1004, 30000, "en"}, {0x1404, 30000, "en"},
        {0x0405, 46000, "en"}, {0x0406, 34000, "da"}, {0x0407, 38000, "de"}, {0x0807, 38000, "de"},
        {0x040A, 44000, "en"}, {0x0C0A, 44000, "en"}, {0x040C, 37000, "fr"}, {0x0410, 39000, "en"},
        {0x0411, 33000, "jp"}, {0x0412, 49000, "en"}, {0x0413, 35000, "nl"}, {0x0415, 41000, "pl"},
        {0x0416, 42000, "en"}, {0x0816, 42000, "en"}, {0x0419, 43000, "ru"}, {0x0409, 30000, "en"},
        {0x0809, 30000, "en"}, {0x0401, 30000, "en"}, {0x0408, 30000, "en"}, {0x041D, 30000, "en"},
        {0x040D, 30000, "en"}, {0x0000, 30000, "en"}, {0xFFFF, 30000, "en"},
    };
    // All rows run in order on one form, so each selection must fully replace the previous base
    // and URL. Ids 0x0000 and 0xFFFF, which the table does not name, fall back to base 30000 and
    // code en.
    for (const auto& row : rows) {
        form.SelectLanguage(row.id);
        EXPECT_EQ(form.StringBase(), row.base) << std::hex << row.id;
        // For example, the row {0x0411, 33000, "jp"} expects base 33000 and a URL path of
        // /jp/registration.asp?.
        EXPECT_EQ(form.RegisterUrl(), std::string("http://www.korvane.example/") + row.code + "/registration.asp?")
            << std::hex << row.id;
    }
}

// Each block: the captions, hints, menu and grid headers from the block; captions centred over
// their pictures, the INFO texts stacked, the grid columns by the block's rule.
TEST_F(TextsTest, CaptionsAndLayoutOfEveryBlock) {
    // One language per text block, listed by base; each block gets a fresh machine and form
    // through FormIn.
    const struct {
        LANGID id;
        uint16_t base;
    } blocks[] = {{0x0409, 30000}, {0x0404, 31000}, {0x0804, 32000}, {0x0411, 33000}, {0x0406, 34000},
                  {0x0413, 35000}, {0x040C, 37000}, {0x0407, 38000}, {0x0410, 39000}, {0x0415, 41000},
                  {0x0416, 42000}, {0x0419, 43000}, {0x0C0A, 44000}, {0x0405, 46000}, {0x0412, 49000}};
    for (const auto& b : blocks) {
        TfrmMainForm& f = FormIn(b.id);
        // Text n of a block is string resource base + n, so t(14) under 38000 loads 38014.
        const auto t = [&](int n) { return LoadStr(b.base + n); };
        // ASSERT ends the whole test at the first block whose base differs, since every check
        // below reads that block's strings.
        ASSERT_EQ(f.StringBase(), b.base);
        const struct {
            TControl* control;
            int text;
        } captions[] = {
            {f.lbFormatW, 14},    {f.lbUpdateW, 19},    {f.lbRegisterW, 29},    {f.lbScanW, 49},
            {f.lbRScanW, 52},     {f.lbWScanW, 53},     {f.lbFormatInfo, 13},   {f.lbUpdateInfo, 18},
            {f.lbInfo1, 20},      {f.lbInfo2, 21},      {f.lbInfo3, 22},        {f.lbInfo4, 23},
            {f.lbInfo5, 24},      {f.lbInfo6, 25},      {f.lbRegisterInfo, 28}, {f.lbDiagnosticInfo, 50},
            {f.lbSmartInfo, 55},  {f.lbRegister1, 26},  {f.lbRegister2, 27},    {f.lbRegister3, 30},
        };
        for (const auto& c : captions) {
            // The non-empty check keeps a missing resource from passing when the caption is also
            // empty.
            EXPECT_FALSE(t(c.text).IsEmpty()) << b.base << " " << c.text;
            EXPECT_EQ(c.control->Caption, t(c.text)) << b.base << " " << c.control->Name.c_str();
        }
        const struct {
            TControl* control;
            int text;
            const char* caption;
        } hints[] = {
            {f.btnTab1, 1, "DRIVE STATUS"},  {f.btnTab2, 2, "SECURE FORMAT"},       {f.btnTab3, 3, "FW     UPDATE"},
            {f.btnTab4, 4, "Quillbox  INFO"}, {f.btnTab5, 5, "SIGN           IN"}, {f.btnTab6, 49, "DIAGNOSTIC SCAN"},
            {f.btnTab7, 55, "SMART DETAILS"}, {f.Label3, 6, "CAPACITY (GB)"},      {f.Label4, 7, "SATA SPEED"},
            {f.Label6, 8, "POWER ON HR."},    {f.Label7, 9, "FREE SPACE"},          {f.Label2, 10, "SSD HEALTH"},
            {f.Label11, 11, "DRIVE TEMPERATURE"},
        };
        for (const auto& h : hints) {
            EXPECT_EQ(h.control->Hint, t(h.text)) << b.base << " " << h.control->Name.c_str();
            EXPECT_EQ(h.control->Caption, h.caption) << b.base;  // the form's own caption stays
        }
        EXPECT_EQ(f.pmCancel->Caption, t(46)) << b.base;
        EXPECT_EQ(f.FWUpdate1->Caption, t(47)) << b.base;
        EXPECT_EQ(f.CloseQuillbox1->Caption, t(48)) << b.base;
        // Row 0 of the five grid columns holds texts 56 to 60.
        for (int c = 0; c < 5; ++c) EXPECT_EQ(f.StringGrid1->Cells[c][0], t(56 + c)) << b.base << " column " << c;

        // Centred captions (halves truncated toward zero).
        const struct {
            TControl* caption;
            TControl* anchor;
        } centred[] = {{f.lbFormatW, f.imgT2h},  {f.lbUpdateW, f.imgT3h}, {f.lbRegisterW, f.imgT5h},
                       {f.lbScanW, f.imgT6h},    {f.lbRScanW, f.pgRead},  {f.lbWScanW, f.pgWrite},
                       {f.lbRegister3, f.lbRegister}};
        // The expected Left uses integer division. An anchor 101 wide at Left 20 with a caption 40
        // wide gives 20 + 61/2 = 50. A caption wider than its anchor gives a negative half, which
        // truncates toward zero (-5/2 = -2).
        for (const auto& c : centred)
            EXPECT_EQ(c.caption->Left, c.anchor->Left + (c.anchor->Width - c.caption->Width) / 2)
                << b.base << " " << c.caption->Name.c_str();
        // INFO: each text 10 pixels below the one before; the background 10 below the last.
        TLabel* const info[] = {f.lbInfo1, f.lbInfo2, f.lbInfo3, f.lbInfo4, f.lbInfo5, f.lbInfo6};
        // For example, lbInfo1 at Top 8 with Height 30 puts lbInfo2 at Top 48.
        for (int k = 1; k < 6; ++k) EXPECT_EQ(info[k]->Top, info[k - 1]->Top + info[k - 1]->Height + 10) << b.base;
        EXPECT_EQ(f.lbBackground->Height, f.lbInfo6->Top + f.lbInfo6->Height + 10) << b.base;
        for (TLabel* l : info) EXPECT_GT(l->Height, 0) << b.base;
        // SMART details: as wide as its text, centred over the band.
        EXPECT_FALSE(f.lbSmartInfo->AutoSize);
        EXPECT_EQ(f.lbSmartInfo->Width, f.lbSmartInfo->Canvas->TextWidth(t(55))) << b.base;
        // Centred from x 0, not from Image12's Left: a band 600 wide and a label 250 wide give
        // Left 175.
        EXPECT_EQ(f.lbSmartInfo->Left, (f.Image12->Width - f.lbSmartInfo->Width) / 2) << b.base;

        // Raw, Normalized, Threshold: header width + 70 under Spanish, Portuguese and Danish
        // always; otherwise only where the form's width was narrower than the header.
        const bool always = b.base == 44000 || b.base == 42000 || b.base == 34000;
        // The grid's starting widths by column. Only entries 2 to 4 are read here.
        const int formWidths[] = {42, 232, 78, 70, 69};
        for (int c = 2; c <= 4; ++c) {
            const int w = f.StringGrid1->Canvas->TextWidth(t(56 + c));
            // For example, outside the three blocks, a Raw header 50 wide leaves column 2 at 78,
            // since 78 is not below 50, while a header 90 wide gives 160. Under base 44000, a
            // header 50 wide gives 120.
            const int expected = always || formWidths[c] < w ? w + 70 : formWidths[c];
            EXPECT_EQ(f.StringGrid1->ColWidths[c], expected) << b.base << " column " << c;
        }
    }
}

// The rule narrows a column too: a form width above header + 70 under Spanish.
TEST_F(TextsTest, ColumnRuleNarrowsUnderSpanish) {
    for (const LANGID id : {LANGID{0x0C0A}, LANGID{0x0409}}) {
        TfrmMainForm& f = FormIn(id);
        // The width is set far above any header + 70 and the texts are applied again. Under 0x0409
        // the column keeps 400; under 0x0C0A the rule sets it back to header + 70.
        f.StringGrid1->ColWidths[3] = 400;
        f.ApplyLanguageTexts();
        // The header is read back from the grid itself, so the check holds for whatever text the
        // block put there.
        const int w = f.StringGrid1->Canvas->TextWidth(f.StringGrid1->Cells[3][0]);
        EXPECT_EQ(f.StringGrid1->ColWidths[3], id == 0x0C0A ? w + 70 : 400) << std::hex << id;
    }
}

// Kind x answer: only a question answered with its first button is true; closing is no.
TEST_F(TextsTest, DialogTable) {
    TfrmMainForm& form = FormIn(0x0407);
    // Clears the dialogs shown while the form was made, so each row sees only its own.
    TakeDialogs();
    const auto t = [](int n) { return LoadStr(38000 + n).str(); };
    const struct {
        int kind;
        const char* first;
        const char* second;
        int answer;  // 100 first button, 101 second, mrCancel closed
        bool result;
        std::vector<std::string> buttons;
        int title;
    } rows[] = {
        {amQuestion, "", "", 100, true, {"Yes", "No"}, 35},
        {amQuestion, "", "", 101, false, {"Yes", "No"}, 35},
        {amQuestion, "", "", mrCancel, false, {"Yes", "No"}, 35},
        {amQuestion, "Weiter", "Abbrechen", 100, true, {"Weiter", "Abbrechen"}, 35},
        {amQuestion, "Weiter", "Abbrechen", 101, false, {"Weiter", "Abbrechen"}, 35},
        {amQuestion, "Weiter", "Abbrechen", mrCancel, false, {"Weiter", "Abbrechen"}, 35},
        {amInformation, "", "", 100, false, {"OK"}, 37},
        {amInformation, "", "", mrCancel, false, {"OK"}, 37},
        {amError, "", "", 100, false, {"OK"}, 39},
        {amError, "", "", mrCancel, false, {"OK"}, 39},
    };
    for (const auto& row : rows) {
        // Each row queues a single answer for the fixture's script to consume; a dialog with none
        // left answers mrCancel.
        Answer({row.answer});
        // With empty first and second texts, a question shows Yes and No. Information and error
        // show only OK, and return false whatever the answer.
        EXPECT_EQ(form.ShowAppMessage("Message", row.kind, row.first, row.second), row.result)
            << row.kind << " " << row.first << " " << row.answer;
        const auto shown = TakeDialogs();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].instruction, "Message");
        EXPECT_EQ(shown[0].buttons, row.buttons);
        // Title and content come from consecutive texts of block 38000: 35 and 36 for a question,
        // 37 and 38 for information, 39 and 40 for an error.
        EXPECT_EQ(shown[0].title, t(row.title));
        EXPECT_EQ(shown[0].content, t(row.title + 1));
    }
    // Kinds outside the three show no dialog and return false.
    for (const int kind : {0, 4, -1}) {
        EXPECT_FALSE(form.ShowAppMessage("Message", kind));
        EXPECT_TRUE(TakeDialogs().empty()) << kind;
    }
    // The first button, the only answer that makes a question true, is the question dialog's
    // default.
    EXPECT_EQ(form.tdQuestion->DefaultButton, 100);
}

}  // namespace
}  // namespace toolboxtest
