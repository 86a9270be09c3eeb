// DRIVE STATUS on the simulated drives: one fixture table over the values a drive can give
// (another maker's drive, a good brand drive, health 19, 20, 150 and a failing read, free space
// of 999 and 1000 GiB, IDENTIFY failing, every SATA speed code and a failing read, the
// temperatures, the hours and a failing read), the low health warning never open twice, the
// needles' animation on the virtual clock, figures that could not be read hidden rather than
// left from the drive shown before, and the free share of a drive of 4096-byte sectors.
#include <cmath>
#include <functional>

#include "unittests/toolbox/ToolboxFixture.h"

namespace toolboxtest {
namespace {

constexpr uint64_t GiB = 1ull << 30;

// The digit a picture shows: the template of `prefix` whose pixels it carries, -1 when none.
int DigitOf(TfrmMainForm& form, TImage* image, const char* prefix) {
    for (int d = 0; d <= 9; ++d) {
        auto* t = dynamic_cast<TImage*>(form.FindComponent(AnsiString(prefix) + AnsiString(d)));
        if (t != nullptr && t->Picture->Bitmap->Pixels() == image->Picture->Bitmap->Pixels()) return d;
    }
    return -1;
}

// The number a group shows ("-" when hidden), e.g. "0256"; red digits are marked with "r".
std::string Shown(TfrmMainForm& form, std::vector<TImage*> group, const char* prefix = "imgS") {
    std::string text;
    for (TImage* image : group) {
        if (!image->Visible) return "-";
        const int d = DigitOf(form, image, prefix);
        if (d < 0) {
            const int red = DigitOf(form, image, "imgR");
            if (red < 0) return "?";
            text += "r" + std::to_string(red);
        } else {
            text += std::to_string(d);
        }
    }
    return text;
}

struct Status {
    std::string capacity, freeSpace, hours, health, sata;
    bool freeNeedle, healthNeedle, tempNormal, tempHot;
    int warnings;  // text 12 dialogs
};

Status Read(TfrmMainForm& form, int warnings) {
    Status s;
    s.capacity = Shown(form, {form.imgCap1, form.imgCap2, form.imgCap3, form.imgCap4});
    s.freeSpace = Shown(form, {form.imgFree1, form.imgFree2, form.imgFree3}, "imgN");
    s.hours = Shown(form, {form.imgHours1, form.imgHours2, form.imgHours3, form.imgHours4, form.imgHours5});
    s.health = Shown(form, {form.imgLife1, form.imgLife2, form.imgLife3}, "imgN");
    s.sata = form.imgDot->Visible ? Shown(form, {form.imgSata1}) + "." + Shown(form, {form.imgSata2}) : "-";
    s.freeNeedle = form.imgFree->Visible;
    s.healthNeedle = form.imgARS->Visible;
    s.tempNormal = form.imgTemp1->Visible;
    s.tempHot = form.imgTemp2->Visible;
    s.warnings = warnings;
    return s;
}

sim::Fault VuFault(brand::VuRequest request) {
    sim::Fault f;
    f.kind = "ata-error";
    f.opcode = 0xFF;
    f.vuRequest = request.Id();
    return f;
}

class DriveStatusTest : public ToolboxTest {};

TEST_F(DriveStatusTest, FixtureTable) {
    const auto brand = [](auto change) {
        sim::DriveConfig d = BrandDrive();
        change(d);
        return d;
    };
    const auto same = [](sim::DriveConfig&) {};
    sim::Fault identifyFails;
    identifyFails.kind = "ata-error";
    identifyFails.opcode = 0xEC;
    sim::Fault smartFails;
    smartFails.kind = "ata-error";
    smartFails.opcode = 0xB0;

    const struct {
        const char* what;
        sim::DriveConfig drive;
        uint64_t freeBytes;
        std::vector<sim::Fault> faults;
        Status expected;
        double freeTarget;  // < 0: not checked
    } rows[] = {
        {"another maker's drive", OtherDrive(), 100 * GiB, {},
         {"0001", "100", "-", "-", "-", true, false, false, false, 0}, -1},
        {"brand drive, all good", brand(same), 100 * GiB, {},
         {"0256", "100", "04213", "100", "6.0", true, true, true, false, 0}, 100.0 * 100 * GiB / (500118192.0 * 512)},
        {"health 19", brand([](sim::DriveConfig& d) { d.vendor.reservedSpace = 19; }), 1 * GiB, {},
         {"0256", "001", "04213", "r0r1r9", "6.0", true, true, true, false, 1}, -1},
        {"health 20", brand([](sim::DriveConfig& d) { d.vendor.reservedSpace = 20; }), 1 * GiB, {},
         {"0256", "001", "04213", "020", "6.0", true, true, true, false, 0}, -1},
        {"health 150: no figure", brand([](sim::DriveConfig& d) { d.vendor.reservedSpace = 150; }), 1 * GiB, {},
         {"0256", "001", "04213", "-", "6.0", true, false, true, false, 0}, -1},
        {"health read failing: no figure, no warning", brand(same), 1 * GiB, {VuFault(brand::kReservedSpaceRequest)},
         {"0256", "001", "04213", "-", "6.0", true, false, true, false, 0}, -1},
        {"free space of 1000 GiB", brand(same), 1000 * GiB, {},
         {"0256", "-", "04213", "100", "6.0", false, true, true, false, 0}, -1},
        {"IDENTIFY failing", brand(same), 10 * GiB, {identifyFails},
         {"-", "010", "04213", "100", "6.0", true, true, true, false, 0}, 0.0},
        {"SATA code 0", brand([](sim::DriveConfig& d) { d.vendor.sataSpeed = 0; }), GiB, {},
         {"0256", "001", "04213", "100", "0.0", true, true, true, false, 0}, -1},
        {"SATA code 1", brand([](sim::DriveConfig& d) { d.vendor.sataSpeed = 1; }), GiB, {},
         {"0256", "001", "04213", "100", "1.5", true, true, true, false, 0}, -1},
        {"SATA code 2", brand([](sim::DriveConfig& d) { d.vendor.sataSpeed = 2; }), GiB, {},
         {"0256", "001", "04213", "100", "3.0", true, true, true, false, 0}, -1},
        {"SATA code 4", brand([](sim::DriveConfig& d) { d.vendor.sataSpeed = 4; }), GiB, {},
         {"0256", "001", "04213", "100", "0.0", true, true, true, false, 0}, -1},
        {"SATA read failing: no speed", brand(same), GiB, {VuFault(brand::kSataSpeedRequest)},
         {"0256", "001", "04213", "100", "-", true, true, true, false, 0}, -1},
        {"S.M.A.R.T. read failing: no hours", brand(same), GiB, {smartFails},
         {"0256", "001", "-", "100", "6.0", true, true, true, false, 0}, -1},
        {"free space of 999 GiB and a little", brand(same), 1000 * GiB - 1, {},
         {"0256", "999", "04213", "100", "6.0", true, true, true, false, 0}, 100.0},
        {"temperature 255", brand([](sim::DriveConfig& d) { d.vendor.temperature = 255; }), GiB, {},
         {"0256", "001", "04213", "100", "6.0", true, true, false, true, 0}, -1},
        {"temperature 7", brand([](sim::DriveConfig& d) { d.vendor.temperature = 7; }), GiB, {},
         {"0256", "001", "04213", "100", "6.0", true, true, false, false, 0}, -1},
        {"hours 100000", brand([](sim::DriveConfig& d) { d.smart[0].raw = 100000; }), GiB, {},
         {"0256", "001", "-", "100", "6.0", true, true, true, false, 0}, -1},
        {"hours 99999", brand([](sim::DriveConfig& d) { d.smart[0].raw = 99999; }), GiB, {},
         {"0256", "001", "99999", "100", "6.0", true, true, true, false, 0}, -1},
        {"no attribute 09: no hours", brand([](sim::DriveConfig& d) { d.smart[0].id = 12; }), GiB,
         {}, {"0256", "001", "-", "100", "6.0", true, true, true, false, 0}, -1},
    };
    for (const auto& row : rows) {
        sim::MachineBuilder builder;
        builder.Disk(0, sim::BusType::Sata, row.drive).Volume('C', 0).VolumeSpace('C', row.freeBytes, 2000 * GiB);
        for (const sim::Fault& f : row.faults) builder.DiskFault(0, f);
        UseMachine(builder);
        Answer({100});
        TfrmMainForm& form = MakeForm();
        const auto dialogs = TakeDialogs();
        const Status s = Read(form, static_cast<int>(dialogs.size()));
        const Status& e = row.expected;
        EXPECT_EQ(s.capacity, e.capacity) << row.what;
        EXPECT_EQ(s.freeSpace, e.freeSpace) << row.what;
        EXPECT_EQ(s.hours, e.hours) << row.what;
        EXPECT_EQ(s.health, e.health) << row.what;
        EXPECT_EQ(s.sata, e.sata) << row.what;
        EXPECT_EQ(s.freeNeedle || form.tmrFree->Enabled, e.freeNeedle) << row.what;
        EXPECT_EQ(s.healthNeedle || form.tmrARS->Enabled, e.healthNeedle) << row.what;
        EXPECT_EQ(s.tempNormal, e.tempNormal) << row.what;
        EXPECT_EQ(s.tempHot, e.tempHot) << row.what;
        EXPECT_EQ(s.warnings, e.warnings) << row.what;
        if (!dialogs.empty()) {
            EXPECT_EQ(dialogs[0].instruction, LoadStr(30012).str()) << row.what;
            EXPECT_EQ(dialogs[0].title, LoadStr(30037).str()) << row.what;
        }
        if (row.freeTarget >= 0) {
            EXPECT_NEAR(form.FreeGauge().target, row.freeTarget, 1e-9) << row.what;
        }
        if (e.healthNeedle) {
            EXPECT_EQ(form.HealthGauge().target, 100.0 - row.drive.vendor.reservedSpace) << row.what;
        }
    }
}

// The hours text of attribute 09: a number, trimmed; anything else 0; no such row: no value.
TEST(PowerOnHours, FromTheRawTextOfAttribute09) {
    const auto row = [](const char* id, const char* raw) {
        _SMART_ATTRIBUTE_DATA r;
        r.Id = id;
        r.RawText = raw;
        return r;
    };
    const struct {
        std::vector<_SMART_ATTRIBUTE_DATA> rows;
        bool found;
        int hours;
    } cases[] = {
        {{row("05", "7"), row("09", "4213        ")}, true, 4213},
        {{row("09", "abc")}, true, 0},
        {{row("09", "100000")}, true, 100000},
        {{row("09", "99999999999")}, true, 0},
        {{row("0C", "873")}, false, -1},
        {{}, false, -1},
    };
    for (const auto& c : cases) {
        int hours = -1;
        EXPECT_EQ(PowerOnHoursOf(c.rows, hours), c.found);
        EXPECT_EQ(hours, c.hours);
    }
}

// Health 19: the warning at every refresh (the drive change and the 600 000 ms timer), but a
// timer that fires while the warning is open does not open a second one.
TEST_F(DriveStatusTest, LowHealthWarningIsNeverOpenTwice) {
    sim::DriveConfig drive = BrandDrive();
    drive.vendor.reservedSpace = 19;
    UseMachine(sim::MachineBuilder().Disk(0, sim::BusType::Sata, drive).Volume('C', 0));
    // While the first warning is open, twenty minutes pass with the loop running.
    WhileNextDialogOpen([this] { Pump(1200000, 60000); });
    TfrmMainForm& form = MakeForm();
    EXPECT_EQ(TakeDialogs().size(), 1u);
    EXPECT_EQ(MostOpenAtOnce(), 1);
    // Each later refresh warns again.
    Pump(600000, 60000);
    EXPECT_EQ(TakeDialogs().size(), 1u);
    form.cboDrivesChange(form.cboDrives);
    EXPECT_EQ(TakeDialogs().size(), 1u);
    EXPECT_EQ(MostOpenAtOnce(), 1);
}

// The needles move one unit per 10 ms tick from where they stand and stop exactly on their
// target; a new target below runs them backward.
TEST_F(DriveStatusTest, NeedlesStopExactlyOnTheirTargets) {
    sim::DriveConfig drive = BrandDrive();
    drive.vendor.reservedSpace = 63;
    sim::DriveConfig healthier = BrandDrive("KV3A26190009999");
    healthier.vendor.reservedSpace = 90;
    UseMachine(sim::MachineBuilder()
                   .Disk(0, sim::BusType::Sata, drive)
                   .Volume('C', 0)
                   .VolumeSpace('C', 100 * GiB, 256 * GiB)
                   .Disk(1, sim::BusType::Sata, healthier)
                   .Volume('D', 1));
    TfrmMainForm& form = MakeForm();
    const double freeTarget = form.FreeGauge().target;
    EXPECT_GT(freeTarget, 40.0);
    EXPECT_EQ(form.HealthGauge().target, 37.0);
    EXPECT_TRUE(form.tmrARS->Enabled);
    Pump(200);  // 20 ticks
    EXPECT_EQ(form.HealthGauge().current, 20.0);
    Pump(1000);
    EXPECT_EQ(form.HealthGauge().current, 37.0);
    EXPECT_FALSE(form.tmrARS->Enabled);
    EXPECT_EQ(form.FreeGauge().current, freeTarget);
    EXPECT_FALSE(form.tmrFree->Enabled);
    // The needle is drawn at trunc(37): its tip pixel is the needle's colour.
    const gauges::Needle n = gauges::NeedleFor(172, 172, 37);
    EXPECT_EQ(form.imgARS->Picture->Bitmap->Pixel(n.tipX, n.tipY) & 0xFFFFFF, 0xF0F0F0);

    // The other drive, health 90: the needle runs backward to 10 and stops there.
    ASSERT_EQ(form.cboDrives->Items->Count, 2);
    form.cboDrives->ItemIndex = 1;
    form.cboDrivesChange(form.cboDrives);
    EXPECT_EQ(form.HealthGauge().step, -1.0);
    Pump(1000);
    EXPECT_EQ(form.HealthGauge().current, 10.0);
    EXPECT_FALSE(form.tmrARS->Enabled);
}

// A drive whose figures cannot be read, chosen after a drive that showed them all: every one of
// them is hidden, none is the first drive's; the free-space needle stays hidden and still while
// the clock runs. A later refresh whose speed read fails hides the speed shown before.
TEST_F(DriveStatusTest, FiguresThatCouldNotBeReadAreHiddenNeverAnotherDrives) {
    sim::DriveConfig unread = BrandDrive("KV3A26190009999");
    unread.smart[0].id = 12;  // no attribute 09
    sim::DriveConfig huge = BrandDrive("KV3A26190008888");
    UseMachine(sim::MachineBuilder()
                   .Disk(0, sim::BusType::Sata, BrandDrive())
                   .Volume('C', 0)
                   .VolumeSpace('C', 200 * GiB, 256 * GiB)
                   .Disk(1, sim::BusType::Sata, unread)  // no volume: no free space
                   .Disk(2, sim::BusType::Sata, huge)
                   .Volume('F', 2)
                   .VolumeSpace('F', 1000 * GiB, 2000 * GiB)
                   .DiskFault(1, VuFault(brand::kSataSpeedRequest)));
    TfrmMainForm& form = MakeForm();
    ASSERT_EQ(form.cboDrives->Items->Count, 3);
    Pump(50);  // the free-space needle on its way to the first drive's share
    EXPECT_TRUE(form.tmrFree->Enabled);
    Status s = Read(form, 0);
    EXPECT_EQ(s.hours, "04213");
    EXPECT_EQ(s.sata, "6.0");
    EXPECT_EQ(s.freeSpace, "200");

    for (int index : {1, 2}) {
        form.cboDrives->ItemIndex = index;
        form.cboDrivesChange(form.cboDrives);
        Pump(2000);  // longer than any sweep
        s = Read(form, 0);
        EXPECT_EQ(s.freeSpace, "-") << index;
        EXPECT_FALSE(s.freeNeedle) << index;
        EXPECT_FALSE(form.tmrFree->Enabled) << index;
        EXPECT_EQ(s.hours, index == 1 ? "-" : "04213") << index;
        EXPECT_EQ(s.sata, index == 1 ? "-" : "6.0") << index;
    }

    // Back on the first drive, whose speed read fails from now on: the next refresh hides it.
    form.cboDrives->ItemIndex = 0;
    form.cboDrivesChange(form.cboDrives);
    EXPECT_EQ(Read(form, 0).sata, "6.0");
    Machine().FindDisk(0)->Drive().Faults().Add(VuFault(brand::kSataSpeedRequest));
    Pump(600000, 60000);
    s = Read(form, 0);
    EXPECT_EQ(s.sata, "-");
    EXPECT_EQ(s.hours, "04213");
}

// A brand drive one of whose figures cannot be read, chosen after a brand drive that showed them
// all (its drive too hot): that figure is hidden, for the temperature both thermometers, and
// every other figure is the drive's own.
TEST_F(DriveStatusTest, AFigureWhoseReadFailsIsHiddenAfterADriveThatShowedIt) {
    sim::Fault smartFails;
    smartFails.kind = "ata-error";
    smartFails.opcode = 0xB0;
    const Status all = {"0256", "050", "04213", "100", "6.0", true, true, true, false, 0};
    const struct {
        const char* what;
        sim::Fault fault;
        std::function<void(Status&)> hidden;
    } rows[] = {
        {"temperature", VuFault(brand::kTemperatureRequest), [](Status& e) { e.tempNormal = false; }},
        {"health", VuFault(brand::kReservedSpaceRequest),
         [](Status& e) {
             e.health = "-";
             e.healthNeedle = false;
         }},
        {"SATA speed", VuFault(brand::kSataSpeedRequest), [](Status& e) { e.sata = "-"; }},
        {"S.M.A.R.T.", smartFails, [](Status& e) { e.hours = "-"; }},
        {"hardware page: every brand figure", VuFault(brand::kHardwarePageRequest),
         [](Status& e) {
             e.hours = e.health = e.sata = "-";
             e.healthNeedle = e.tempNormal = false;
         }},
    };
    sim::DriveConfig hot = BrandDrive("KV3A26190007777");
    hot.vendor.temperature = 255;
    hot.vendor.sataSpeed = 1;
    hot.vendor.reservedSpace = 90;
    hot.smart[0].raw = 777;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        UseMachine(sim::MachineBuilder()
                       .Disk(0, sim::BusType::Sata, hot)
                       .Volume('C', 0)
                       .VolumeSpace('C', 200 * GiB, 256 * GiB)
                       .Disk(1, sim::BusType::Sata, BrandDrive())
                       .Volume('D', 1)
                       .VolumeSpace('D', 50 * GiB, 256 * GiB)
                       .DiskFault(1, row.fault));
        TfrmMainForm& form = MakeForm();
        const Status first = Read(form, 0);
        ASSERT_EQ(first.hours, "00777");
        ASSERT_EQ(first.health, "090");
        ASSERT_EQ(first.sata, "1.5");
        ASSERT_TRUE(first.tempHot);
        form.cboDrives->ChooseItem(1);
        const Status s = Read(form, static_cast<int>(TakeDialogs().size()));
        Status e = all;
        row.hidden(e);
        EXPECT_EQ(s.capacity, e.capacity);
        EXPECT_EQ(s.freeSpace, e.freeSpace);
        EXPECT_EQ(s.hours, e.hours);
        EXPECT_EQ(s.health, e.health);
        EXPECT_EQ(s.sata, e.sata);
        EXPECT_EQ(s.healthNeedle || form.tmrARS->Enabled, e.healthNeedle);
        EXPECT_EQ(s.tempNormal, e.tempNormal);
        EXPECT_EQ(s.tempHot, e.tempHot);
        EXPECT_EQ(s.warnings, 0);
    }
}

// The free share divides by the capacity in bytes that IDENTIFY announces, sectors of 4096
// bytes included.
TEST_F(DriveStatusTest, FreeShareOfADriveOf4096ByteSectors) {
    sim::DriveConfig drive = BrandDrive();
    drive.logicalSectorSize = 4096;
    drive.sectors = 62514774;  // 256 GB in sectors of 4096 bytes
    UseMachine(sim::MachineBuilder().Disk(0, sim::BusType::Sata, drive).Volume('C', 0).VolumeSpace(
        'C', 64 * GiB, 256 * GiB));
    TfrmMainForm& form = MakeForm();
    EXPECT_NEAR(form.FreeGauge().target, 100.0 * 64 * GiB / (62514774.0 * 4096), 1e-9);
}

}  // namespace
}  // namespace toolboxtest
