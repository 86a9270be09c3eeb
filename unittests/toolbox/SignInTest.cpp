// SIGN IN: the registration page that the link opens, for a table of machines (languages, brand
// drives with their EEPROM serials, another maker's drive, a drive whose IDENTIFY fails, a serial
// holding "&" and "="), and nothing at all while a job runs. (The EEPROM's text fields end at
// the first blank, so a serial reaches the window without blanks around it.)
#include "unittests/toolbox/ToolboxFixture.h"

namespace toolboxtest {
namespace {

// A brand drive whose EEPROM holds `eepromSerial` (its IDENTIFY serial is another).
sim::DriveConfig BrandWithEeprom(const std::string& eepromSerial) {
    sim::DriveConfig d = BrandDrive("ID" + std::to_string(eepromSerial.size()) + "X");
    d.vendor.eepromSerial = eepromSerial;
    return d;
}

class SignInTest : public ToolboxTest {};

TEST_F(SignInTest, RegistrationPageTable) {
    sim::Fault identifyFails;
    identifyFails.kind = "ata-error";
    identifyFails.opcode = 0xEC;
    const struct {
        const char* name;
        uint16_t language;
        std::vector<sim::DriveConfig> drives;
        int identifyFailsOn;  // -1: none
        const char* address;
    } cases[] = {
        {"two brand drives, German", 0x0407, {BrandWithEeprom("KA0001"), OtherDrive(), BrandWithEeprom("KB0002")}, -1,
         "http://www.korvane.example/de/registration.asp?sn=KA0001&sn=KB0002"},
        {"no brand drive", 0x0409, {OtherDrive(), OtherDrive("AH2")}, -1,
         "http://www.korvane.example/en/registration.asp?"},
        {"Spanish has no page of its own", 0x0C0A, {BrandWithEeprom("KA0001")}, -1,
         "http://www.korvane.example/en/registration.asp?sn=KA0001"},
        {"IDENTIFY fails on the first", 0x0411, {BrandWithEeprom("KA0001"), BrandWithEeprom("KB0002")}, 0,
         "http://www.korvane.example/jp/registration.asp?sn=KB0002"},
        {"a serial cannot add a parameter", 0x0409, {BrandWithEeprom("KA&sn=1")}, -1,
         "http://www.korvane.example/en/registration.asp?sn=KA%26sn%3D1"},
    };
    for (const auto& c : cases) {
        sim::MachineBuilder builder;
        builder.UserLanguage(c.language);
        for (size_t i = 0; i < c.drives.size(); ++i) {
            builder.Disk(static_cast<int>(i), sim::BusType::Sata, c.drives[i]);
            builder.Volume(static_cast<char>('C' + i), static_cast<int>(i));
        }
        UseMachine(builder);
        TfrmMainForm& f = MakeForm();
        if (c.identifyFailsOn >= 0) Machine().FindDisk(c.identifyFailsOn)->Drive().Faults().Add(identifyFails);
        win32::testing::TakeShellExecutes();
        f.btnTab5->Click();
        f.lbRegister->Click();
        const auto opened = win32::testing::TakeShellExecutes();
        ASSERT_EQ(opened.size(), 1u) << c.name;
        EXPECT_EQ(opened[0].operation, "open") << c.name;
        EXPECT_EQ(opened[0].file, c.address) << c.name;
        EXPECT_EQ(opened[0].show, SW_SHOWNORMAL) << c.name;
    }
}

TEST_F(SignInTest, NothingWhileAJobRuns) {
    UseMachine(sim::MachineBuilder().Disk(0, sim::BusType::Sata, BrandDrive()).Volume('C', 0));
    TfrmMainForm& f = MakeForm();
    win32::testing::TakeShellExecutes();
    f.SetBusyMode(bmReadScan);
    f.lbRegister->Click();
    EXPECT_TRUE(win32::testing::TakeShellExecutes().empty());
    f.SetBusyMode(bmIdle);
    f.lbRegister->Click();
    ASSERT_EQ(win32::testing::TakeShellExecutes().size(), 1u);
}

}  // namespace
}  // namespace toolboxtest
