// The companion's dialog, headless, on machines built in code: the notice of each row of the
// notice table, every language block, the layout and the button, the registration address with
// the brand drives' serial numbers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "companion/MainForm.h"
#include "platform/sim/AtaDrive.h"
#include "platform/sim/Clock.h"
#include "platform/sim/HotPlug.h"
#include "platform/sim/Machine.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/sim/VendorChannel.h"
#include "platform/win32/win32_testing.h"

namespace {

// The comma operator runs ForceHeadless while this file's statics are initialised, so it runs
// before any test here builds a form; the bool itself is not read anywhere in this file.
const bool headless = (vcl::ForceHeadless(), true);

// Another maker's SSD or disk (no vendor-unique channel): customer code 255.
sim::DriveConfig OtherDrive(const std::string& serial = "AH1T9K40712") {
    // Unlike CodedDrive, this leaves drive.vendor at the DriveConfig default and sets only
    // identity and size, so the scan finds no vendor channel to decode a customer from.
    sim::DriveConfig drive;
    drive.model = "ARDENT HDX 1TB";
    drive.serial = serial;
    drive.firmware = "AH10C3";
    // 1 << 20 gives 1048576 sectors, the same size that CodedDrive uses, so size never tells the
    // two kinds of drive apart.
    drive.sectors = 1 << 20;
    return drive;
}

// A drive whose product identifier decodes to a customer: "KS3A0256" 13, "KS2B0120" 50 (the
// brand's), "KS3C1000" 33, "KS3X0000" 254.
sim::DriveConfig CodedDrive(const std::string& productIdentifier, const std::string& serial = "KV2B25330017862") {
    sim::DriveConfig drive;
    drive.model = "KORVANE KS2 120GB";
    drive.serial = serial;
    drive.firmware = "KV2R0731";
    drive.sectors = 1 << 20;
    // The product identifier is stored first and the vendor channel is then built from the same
    // string, so the identifier IDENTIFY reports and the channel's answer stay consistent.
    sim::SetProductIdentifier(drive, productIdentifier);
    drive.vendor = sim::BrambleVendor(productIdentifier);
    return drive;
}

// Identifier "KS2B0120" decodes to customer 50, the one code that counts as the brand; only the
// serial varies between callers.
sim::DriveConfig BrandDrive(const std::string& serial = "KV2B25330017862") { return CodedDrive("KS2B0120", serial); }

class CompanionTest : public ::testing::Test {
protected:
    // Record-only mode makes ShellExecute calls land in a list that tests read with
    // TakeShellExecutes instead of running; the earlier mode is kept for the destructor.
    CompanionTest() { previousRecordOnly_ = win32::testing::SetShellExecuteRecordOnly(true); }
    ~CompanionTest() override {
        // The form goes first and then the machine it scanned; draining the recorded ShellExecute
        // calls before restoring the mode keeps one test's calls out of the next test.
        form_.reset();
        machine_.reset();
        win32::testing::TakeShellExecutes();
        win32::testing::SetShellExecuteRecordOnly(previousRecordOnly_);
    }

    void UseMachine(const sim::MachineBuilder& builder) {
        // The form is dropped before the machine so that no form outlives the machine it scanned,
        // and the old ScopedMachine is released before Build so that two never coexist.
        form_.reset();
        machine_.reset();
        machine_ = std::make_unique<sim::ScopedMachine>(builder.Build());
    }

    // The dialog as the application makes it: the constructor, then OnCreate.
    TMainForm& MakeForm() {
        // The two steps are split so that a test can change the machine between the constructor's
        // drive scan and OnCreate, which picks the language, reads serials and sets the texts.
        ConstructForm();
        form_->AfterConstruction();
        return *form_;
    }
    TMainForm& ConstructForm() {
        form_.reset();
        // The form has no owner, so form_ alone decides its lifetime; the earlier form is
        // destroyed before the new one is constructed.
        form_ = std::make_unique<TMainForm>(nullptr);
        return *form_;
    }

    // This is valid only after UseMachine; it dereferences the unique_ptr and then the
    // ScopedMachine.
    sim::Machine& Machine() { return **machine_; }

    // Members are destroyed in reverse order, so the virtual clock outlives machine_ and form_
    // even when the destructor body has not reset them.
    sim::ScopedVirtualClock clock_;
    std::unique_ptr<sim::ScopedMachine> machine_;
    std::unique_ptr<TMainForm> form_;
    bool previousRecordOnly_ = false;
};

// ---- the notice table ----

TEST_F(CompanionTest, EachRowOfTheNoticeTable) {
    // The device tree is still generated, but connecting fails with 0x33, so the scan counts no
    // brand drive despite the code-50 disk and the row expects notice 32.
    sim::DeviceTreePlan refused;  // the generated tree, but the configuration manager refuses
    refused.connectError = 0x33;
    const struct {
        const char* what;
        sim::MachineBuilder machine;
        int brandDrives;
        int notice;
        const char* button;
    } rows[] = {
        {"no disk at all", sim::MachineBuilder(), 0, 32, "OK"},
        {"only other makers' drives (255, 254, 33)",
         sim::MachineBuilder()
             .Disk(0, sim::BusType::Sata, OtherDrive()).Volume('C', 0)
             .Disk(1, sim::BusType::Sata, CodedDrive("KS3X0000")).Volume('D', 1)
             .Disk(2, sim::BusType::Usb, CodedDrive("KS3C1000")).Volume('E', 2),
         0, 32, "OK"},
        {"a code-50 drive on line",
         sim::MachineBuilder().Disk(0, sim::BusType::Sata, BrandDrive()).Volume('C', 0).Disk(1, sim::BusType::Sata, OtherDrive()).Volume('D', 1),
         1, 28, "Register"},
        {"the same off line",
         sim::MachineBuilder()
             .Online(false)
             .Disk(0, sim::BusType::Sata, BrandDrive()).Volume('C', 0)
             .Disk(1, sim::BusType::Sata, OtherDrive()).Volume('D', 1),
         1, 31, "OK"},
        {"a code-13 and a code-50 drive on line",
         sim::MachineBuilder()
             .Disk(0, sim::BusType::Sata, CodedDrive("KS3A0256", "KV3A0001")).Volume('C', 0)
             .Disk(1, sim::BusType::Usb, BrandDrive()).Volume('D', 1),
         2, 28, "Register"},
        {"a failing scan on a machine with a brand drive",
         sim::MachineBuilder().Disk(0, sim::BusType::Sata, BrandDrive()).Volume('C', 0).Tree(refused), 0, 32, "OK"},
    };
    // Every row gets a fresh machine and form; none sets a user language, so all rows expect the
    // 30000 block. For "the same off line" that means 1 drive, LoadStr(30031), an "OK" button and
    // Tag 0.
    for (const auto& row : rows) {
        UseMachine(row.machine);
        TMainForm& form = MakeForm();
        EXPECT_EQ(form.BrandDriveCount(), row.brandDrives) << row.what;
        EXPECT_EQ(form.StringBase(), 30000) << row.what;
        EXPECT_EQ(form.lbMsg->Caption, LoadStr(30000 + row.notice)) << row.what;
        EXPECT_EQ(form.lbOK->Caption, row.button) << row.what;
        // Tag is 1 only with notice 28, the registration offer; it marks the button whose click
        // opens the page, while every other notice leaves Tag 0 and a plain close.
        EXPECT_EQ(form.lbOK->Tag, row.notice == 28 ? 1 : 0) << row.what;
    }
}

// These pin the literal English texts of notices 32 and 31 and of button 29, so the row test above
// cannot pass on two empty strings that match each other.
TEST_F(CompanionTest, NoticeTextsAreTheEnglishBlock) {
    EXPECT_EQ(LoadStr(30032),
              "No Korvane SSD detected! Quillbox is designed specifically for Korvane SSDs. Please use this tool for "
              "Korvane SSDs only. For details of Korvane SSDs, please refer to the following link: "
              "www.korvane.example");
    EXPECT_EQ(LoadStr(30031),
              "Please check your network connection. Then you can register your products at www.korvane.example.");
    EXPECT_EQ(LoadStr(30029), "Register");
}

// A user language of each block gets that block's notice and button; an unknown one English.
TEST_F(CompanionTest, EachLanguageBlockShowsItsOwnNotice) {
    const struct {
        uint16_t language;
        int base;
    } languages[] = {{0x0409, 30000}, {0x0404, 31000}, {0x0804, 32000}, {0x0411, 33000}, {0x0406, 34000},
                     {0x0413, 35000}, {0x040C, 37000}, {0x0407, 38000}, {0x0410, 39000}, {0x0415, 41000},
                     {0x0416, 42000}, {0x0419, 43000}, {0x0C0A, 44000}, {0x0405, 46000}, {0x0412, 49000},
                     {0x0408, 30000}, {0x041D, 30000}, {0x1004, 30000}};
    // Each language is tried on line and off line. For 0x0411, base 33000, on line expects caption
    // LoadStr(33028) and button LoadStr(33029); off line expects LoadStr(33031) and the literal
    // "OK".
    for (const bool online : {true, false}) {
        for (const auto& l : languages) {
            UseMachine(sim::MachineBuilder().UserLanguage(l.language).Online(online).Disk(
                0, sim::BusType::Sata, BrandDrive()).Volume('C', 0));
            TMainForm& form = MakeForm();
            EXPECT_EQ(form.StringBase(), l.base) << std::hex << l.language;
            const int notice = online ? 28 : 31;
            EXPECT_EQ(form.lbMsg->Caption, LoadStr(l.base + notice)) << std::hex << l.language;
            // Caption equality alone would pass if both sides were empty, so this also demands
            // that each block really holds a notice text.
            EXPECT_FALSE(form.lbMsg->GetText().IsEmpty());
            EXPECT_EQ(form.lbOK->Caption, online ? LoadStr(l.base + 29) : AnsiString("OK"))
                << std::hex << l.language;
        }
    }
    // Off every brand drive, notice 32 in the user's language.
    UseMachine(sim::MachineBuilder().UserLanguage(0x0411));
    // With no disk at all the notice is 32, taken from the Japanese block: 33000 + 32 = 33032.
    EXPECT_EQ(MakeForm().lbMsg->Caption, LoadStr(33032));
}

TEST_F(CompanionTest, NothingIsChosenBeforeOnCreate) {
    UseMachine(sim::MachineBuilder().Disk(0, sim::BusType::Sata, BrandDrive()).Volume('C', 0));
    TMainForm& form = ConstructForm();
    // The scan has already counted the drive, but StringBase, the address and the notice stay
    // empty until AfterConstruction.
    EXPECT_EQ(form.BrandDriveCount(), 1);  // the scan runs in the constructor
    EXPECT_EQ(form.StringBase(), 0);
    EXPECT_TRUE(form.RegisterUrl().IsEmpty());
    EXPECT_TRUE(form.lbMsg->GetText().IsEmpty());
}

TEST_F(CompanionTest, AnIdTheTableLacksShowsAnEmptyNotice) {
    UseMachine(sim::MachineBuilder());
    TMainForm& form = MakeForm();
    // Prompt 62 has no string in the block, so the notice comes out empty; the one-argument call
    // leaves the button as "OK".
    form.ShowPrompt(62);
    EXPECT_TRUE(form.lbMsg->GetText().IsEmpty());
    EXPECT_EQ(form.lbOK->Caption, "OK");
}

// ---- layout and button ----

TEST_F(CompanionTest, LayoutOfTheDialog) {
    UseMachine(sim::MachineBuilder());
    TMainForm& form = MakeForm();
    EXPECT_EQ(form.Caption, "Quillbox");
    EXPECT_EQ(form.BorderStyle, bsDialog);
    EXPECT_EQ(form.FormStyle, fsStayOnTop);
    EXPECT_EQ(form.Position, poScreenCenter);
    EXPECT_EQ(form.ClientWidth, 366);
    EXPECT_EQ(form.ClientHeight, 274);
    EXPECT_TRUE(form.DoubleBuffered);

    // Drawing order, bottom first, and the rectangles.
    const struct {
        TControl* control;
        int left, top, width, height;
        bool visible;
    } controls[] = {
        {form.Image1, 0, 0, 366, 274, true},          {form.lbMsg, 12, 16, 341, 209, true},
        {form.lbLink, 119, 136, 112, 14, false},      {form.Image2, 114, 232, 126, 30, true},
        {form.imgHighlight, 114, 232, 126, 30, false}, {form.lbGO, 114, 236, 129, 25, true},
    };
    // Seven controls but six rectangles: lbOK has no fixed left or width, because its position
    // follows its caption (see the next test).
    ASSERT_EQ(form.ControlCount, 7);
    for (const auto& c : controls) {
        EXPECT_EQ(c.control->Left, c.left) << c.control->Name.c_str();
        EXPECT_EQ(c.control->Top, c.top) << c.control->Name.c_str();
        EXPECT_EQ(c.control->Width, c.width) << c.control->Name.c_str();
        EXPECT_EQ(c.control->Height, c.height) << c.control->Name.c_str();
        EXPECT_EQ(c.control->Visible, c.visible) << c.control->Name.c_str();
    }
    const TControl* order[] = {form.Image1, form.lbMsg, form.lbLink, form.Image2, form.imgHighlight, form.lbOK,
                               form.lbGO};
    // Controls[] order is the z-order, so lbGO is drawn last and lies over the face and its
    // caption, where it receives the clicks.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(form.Controls[i], order[i]) << i;

    // The picture is 523 pixels wide against a 366-pixel client; with Stretch off only its left
    // part shows.
    EXPECT_EQ(form.Image1->Picture->Width, 523);  // drawn from the corner, clipped
    EXPECT_FALSE(form.Image1->Stretch);
    EXPECT_TRUE(form.lbMsg->WordWrap);
    EXPECT_FALSE(form.lbMsg->AutoSize);
    EXPECT_TRUE(form.lbMsg->Transparent);
    EXPECT_EQ(form.lbMsg->Font->Name, "Segoe UI");
    EXPECT_EQ(form.lbMsg->Font->Height, -13);
    EXPECT_EQ(form.lbMsg->Font->Color, clAqua);
    EXPECT_EQ(form.lbOK->Font->Color, clWhite);
    EXPECT_EQ(form.lbOK->Cursor, crHandPoint);
    EXPECT_EQ(form.lbGO->Cursor, crHandPoint);
    // lbGO carries no text: it acts only as the transparent 129 x 25 click area over the button
    // face.
    EXPECT_TRUE(form.lbGO->GetText().IsEmpty());
    EXPECT_EQ(form.lbLink->Caption, "www.korvane.example");
    EXPECT_EQ(form.lbLink->Font->Color, clLime);
}

// The caption sits centred over the 126-pixel face, at the top 236, whatever its width.
TEST_F(CompanionTest, ButtonCaptionIsCentredOverTheFace) {
    UseMachine(sim::MachineBuilder().Disk(0, sim::BusType::Sata, BrandDrive()).Volume('C', 0));
    TMainForm& form = MakeForm();
    // The second value of each pair becomes the prompt's Tag. Integer division rounds the left
    // edge down, so a 19-pixel caption gets 114 + 107 / 2 = 167.
    for (const auto& prompt : {std::make_pair(32, 0), std::make_pair(28, 1), std::make_pair(31, 0)}) {
        form.ShowPrompt(prompt.first, static_cast<uint8_t>(prompt.second));
        const int width = form.lbOK->Width;
        EXPECT_GT(width, 0);
        EXPECT_EQ(form.lbOK->Left, 114 + (126 - width) / 2) << width;
        EXPECT_EQ(form.lbOK->Top, 236);
    }
    // The Part's example: an 18-pixel caption starts at 168.
    EXPECT_EQ(114 + (126 - 18) / 2, 168);
}

TEST_F(CompanionTest, MouseOverTheClickAreaHighlightsTheFaceAndAClickCloses) {
    UseMachine(sim::MachineBuilder());
    TMainForm& form = MakeForm();
    form.Show();
    // The highlight follows the click area: points up to x 242 and y 260 light it and (243, 261)
    // does not; leaving the window clears it even though the last point was inside.
    form.MouseMoveAt(50, 50);
    EXPECT_FALSE(form.imgHighlight->Visible);
    form.MouseMoveAt(115, 237);  // the click area's top left corner
    EXPECT_TRUE(form.imgHighlight->Visible);
    form.MouseMoveAt(242, 260);  // its bottom right corner (129 x 25)
    EXPECT_TRUE(form.imgHighlight->Visible);
    form.MouseMoveAt(243, 261);
    EXPECT_FALSE(form.imgHighlight->Visible);
    form.MouseMoveAt(120, 250);
    EXPECT_TRUE(form.imgHighlight->Visible);
    form.MouseLeftWindow();
    EXPECT_FALSE(form.imgHighlight->Visible);

    // With no drive the button says "OK" and Tag is 0, so the click only hides the form and
    // records no ShellExecute.
    form.ClickAt(240, 258);
    EXPECT_FALSE(form.Visible);
    EXPECT_TRUE(win32::testing::TakeShellExecutes().empty());  // "OK" opens nothing
}

// ---- registration ----

TEST_F(CompanionTest, RegisterOpensThePageWithTheBrandDrivesSerials) {
    // Disks 0 and 2 are brand drives and disk 1 is not. The blank in "KV3A 0001" becomes %20 and
    // the "&" in "KV2B&0002" becomes %26, so neither can start a new parameter; the serials follow
    // disk order.
    UseMachine(sim::MachineBuilder()
                   .UserLanguage(0x0407)
                   .Disk(0, sim::BusType::Sata, CodedDrive("KS3A0256", "KV3A 0001")).Volume('C', 0)
                   .Disk(1, sim::BusType::Sata, OtherDrive("OTHER0001")).Volume('D', 1)
                   .Disk(2, sim::BusType::Usb, BrandDrive("KV2B&0002")).Volume('E', 2));
    TMainForm& form = MakeForm();
    ASSERT_EQ(form.BrandDriveCount(), 2);
    const std::string address = "http://www.korvane.example/de/registration.asp?sn=KV3A%200001&sn=KV2B%260002";
    EXPECT_EQ(form.RegisterUrl(), address.c_str());
    // Language 0x0407 picks base 38000 and path "de", so the button reads LoadStr(38029).
    EXPECT_EQ(form.lbOK->Caption, LoadStr(38029));

    form.Show();
    // (170, 245) lies in the click area; because Tag is 1 the click opens the address exactly once
    // and then hides the form.
    form.ClickAt(170, 245);
    EXPECT_FALSE(form.Visible);
    const auto calls = win32::testing::TakeShellExecutes();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].operation, "open");
    EXPECT_EQ(calls[0].file, address);
    EXPECT_EQ(calls[0].parameters, "");
    EXPECT_EQ(calls[0].directory, "");
    EXPECT_EQ(calls[0].show, SW_SHOWNORMAL);
}

// A brand drive that is gone by the time its serial is read (IDENTIFY cannot open it) is left
// out of the address; the notice stays the registration offer.
TEST_F(CompanionTest, ABrandDriveWithoutSerialIsLeftOut) {
    UseMachine(sim::MachineBuilder()
                   .Disk(0, sim::BusType::Sata, CodedDrive("KS3A0256", "KV3A0001")).Volume('C', 0)
                   .Disk(1, sim::BusType::Sata, BrandDrive("KV2B0002")).Volume('D', 1));
    TMainForm& form = ConstructForm();
    ASSERT_EQ(form.BrandDriveCount(), 2);
    // Disk 0 is unplugged after the constructor's scan but before OnCreate reads serials, so the
    // count stays 2 and the notice stays 28 while only KV2B0002 reaches the address.
    ASSERT_TRUE(sim::UnplugDisk(Machine(), 0));
    form.AfterConstruction();
    EXPECT_EQ(form.RegisterUrl(), "http://www.korvane.example/en/registration.asp?sn=KV2B0002");
    EXPECT_EQ(form.lbMsg->Caption, LoadStr(30028));

    // Neither answers: the page alone.
    ConstructForm();
    ASSERT_TRUE(sim::UnplugDisk(Machine(), 1));
    form_->AfterConstruction();
    EXPECT_EQ(form_->RegisterUrl(), "http://www.korvane.example/en/registration.asp?");
}

// The serial read takes the route of the drive's bus: a brand drive behind a USB bridge answers
// IDENTIFY only in a SAT command block, one behind a SCSI adapter only through the miniport.
TEST_F(CompanionTest, SerialsAreReadOverEachBusRoute) {
    const struct {
        sim::BusType bus;
        const char* serial;
    } buses[] = {{sim::BusType::Sata, "KVSATA01"},
                 {sim::BusType::Usb, "KVUSB01"},
                 {sim::BusType::Ide, "KVIDE01"},
                 {sim::BusType::Scsi, "KVSCSI01"}};   // behind a SCSI adapter: the CMD_IDE miniport request
    // Each bus routes IDENTIFY differently, but every serial here uses only unreserved characters,
    // so it appears in the address unchanged.
    for (const auto& b : buses) {
        UseMachine(sim::MachineBuilder().Disk(0, b.bus, BrandDrive(b.serial)).Volume('C', 0));
        TMainForm& form = MakeForm();
        ASSERT_EQ(form.BrandDriveCount(), 1) << b.serial;
        EXPECT_EQ(form.RegisterUrl(), AnsiString("http://www.korvane.example/en/registration.asp?sn=") + b.serial);
    }
}

// Off line the address is still built, but the button only closes.
TEST_F(CompanionTest, OffLineTheButtonOpensNothing) {
    // Off line the notice is 31 and Tag is 0, so the click hides the form without opening the
    // address that OnCreate still builds.
    UseMachine(sim::MachineBuilder().Online(false).Disk(0, sim::BusType::Sata, BrandDrive("KV2B0002")).Volume('C', 0));
    TMainForm& form = MakeForm();
    form.Show();
    form.ClickAt(170, 245);
    EXPECT_FALSE(form.Visible);
    EXPECT_TRUE(win32::testing::TakeShellExecutes().empty());
}

TEST_F(CompanionTest, TheHiddenLinkOpensTheWebSite) {
    UseMachine(sim::MachineBuilder());
    TMainForm& form = MakeForm();
    // lbLink is hidden, so its handler is called directly; it opens the bare site text with no
    // scheme added.
    form.lbLinkClick(form.lbLink);
    const auto calls = win32::testing::TakeShellExecutes();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].operation, "open");
    EXPECT_EQ(calls[0].file, "www.korvane.example");
}

}  // namespace
