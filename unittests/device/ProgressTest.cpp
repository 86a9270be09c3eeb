// Progress publication and cancel: the Show operations and their out-pointers, publication
// without a hook, and a test thread that publishes on the main thread through SyncHook and ends
// at a cancel with row 2.
#include <atomic>
#include <memory>

#include "support/DeviceFixture.h"

namespace device_test {
namespace {

// A display control as the drive library sees one (an object that shows a text; the class
// library's controls are such objects): it keeps the text and notes on which thread it was shown.
class TThreadNotingControl : public TObject, public ITextShow {
public:
    AnsiString Text;
    std::atomic<int> shown{0}, shownOffMain{0};

    void ShowText(const AnsiString& text) override {
        Text = text;
        ++shown;
        if (!vcl::IsMainThread()) ++shownOffMain;
    }
};

// The fields of a test's reply record that the Show operations copy into.
struct Reply {
    uint64_t currentLba = 0;
    double percent = 0.0;
    int32_t pass = 0;
};

class ProgressTest : public DeviceTest {};

void Point(DiskDevice& d, Reply& r) {
    d.LbaOut = &r.currentLba;
    d.PercentOut = &r.percent;
    d.PassOut = &r.pass;
}

TEST_F(ProgressTest, WithoutAHookPublicationCopiesAtOnce) {
    std::unique_ptr<DiskDevice> d = NewDevice();
    Reply reply;
    Point(*d, reply);
    d->CurLba = 0x123456789ULL;   // above 32 bits: copied whole
    d->CurPercent = 42.5;
    d->CurPass = 3;
    d->Publish(&DiskDevice::ShowLba);
    d->Publish(&DiskDevice::ShowPercent);
    d->Publish(&DiskDevice::ShowPass);
    EXPECT_EQ(reply.currentLba, 0x123456789ULL);
    EXPECT_DOUBLE_EQ(reply.percent, 42.5);
    EXPECT_EQ(reply.pass, 3);

    // Null out-pointers: nothing outside the object changes; a control shows the text.
    d->LbaOut = nullptr;
    d->CurLba = 7;
    TThreadNotingControl control;
    d->LbaControl = &control;
    d->LbaText = "1F";
    d->ShowLba();
    EXPECT_EQ(reply.currentLba, 0x123456789ULL);
    EXPECT_EQ(control.Text, AnsiString("1F"));
}

TEST_F(ProgressTest, AbortSetsTheFlagAndReasonOnce) {
    std::unique_ptr<DiskDevice> d = NewDevice();
    EXPECT_EQ(d->AbortFlag, 0);
    d->AbortReason = 0;
    d->Abort();
    d->Abort();
    EXPECT_EQ(d->AbortFlag, 1);
    EXPECT_EQ(d->AbortReason, ResultRow::UserCancel);
}

// A read/write test body in miniature: before every command it checks the cancel; after it, it
// publishes the LBA, percent and pass.
class TMiniTest : public TThread {
public:
    explicit TMiniTest(DiskDevice& d) : TThread(true), d_(d) { d_.BindSyncHook(this); }
    std::atomic<int> commands{0};
    std::atomic<int> result{-1};
    // Publications that returned before the main thread had shown them.
    std::atomic<int> returnedEarly{0};
    // Where the published LBA lands (the reply record's field).
    const uint64_t* shownLba = nullptr;

protected:
    void Execute() override {
        d_.CurPass = 1;
        for (uint64_t lba = 0;; lba += 256) {
            if (d_.AbortFlag == 1) {
                d_.AbortFlag = 0;
                result = d_.AbortReason.load();
                break;
            }
            if (lba > (1ULL << 40)) {   // a bound: never reached while the main thread cancels
                result = ResultRow::ExecutionPass;
                break;
            }
            d_.CurLba = lba + (1ULL << 33);
            d_.LbaText = IntToHex(static_cast<unsigned long long>(d_.CurLba), 1);
            d_.Publish(&DiskDevice::ShowLba);
            // The hand-off: Publish returns only once the main thread has shown the value.
            if (shownLba != nullptr && *shownLba != d_.CurLba) ++returnedEarly;
            d_.CurPercent = static_cast<double>(commands % 100);
            d_.PercentText = FloatToStrF(d_.CurPercent, ffFixed, 15, 2);
            d_.Publish(&DiskDevice::ShowPercent);
            d_.PassText = IntToStr(d_.CurPass);
            d_.Publish(&DiskDevice::ShowPass);
            ++commands;
        }
        d_.ClearSyncHook();   // the hook never outlives its thread
    }

private:
    DiskDevice& d_;
};

TEST_F(ProgressTest, ATestThreadPublishesOnTheMainThreadAndStopsAtACancel) {
    std::unique_ptr<DiskDevice> d = NewDevice();
    Reply reply;
    Point(*d, reply);
    TThreadNotingControl lba, percent, pass;
    d->LbaControl = &lba;
    d->PercentControl = &percent;
    d->PassControl = &pass;

    TMiniTest test(*d);
    test.shownLba = &reply.currentLba;
    test.Start();
    // The main thread serves the publications; without it the test cannot go on. The bound is
    // virtual time, which only an idle turn of the loop moves.
    const DWORD limit = GetTickCount() + 600000;
    while (test.commands < 20 && GetTickCount() < limit) vcl::ProcessMessages();
    ASSERT_GE(test.commands, 20);
    EXPECT_GE(reply.currentLba, 1ULL << 33);
    EXPECT_EQ(reply.pass, 1);

    d->Abort();
    test.WaitFor();   // serves the main thread's queue meanwhile
    EXPECT_EQ(test.result, ResultRow::UserCancel);
    EXPECT_EQ(test.returnedEarly, 0);
    EXPECT_EQ(d->AbortFlag, 0);
    EXPECT_FALSE(static_cast<bool>(d->SyncHook));
    EXPECT_GT(lba.shown, 0);
    EXPECT_GT(percent.shown, 0);
    EXPECT_EQ(lba.shownOffMain + percent.shownOffMain + pass.shownOffMain, 0);
    EXPECT_EQ(reply.currentLba, d->CurLba);
}

}  // namespace
}  // namespace device_test
