#include "rw_test_engine/DiskAccess.h"

#include <pthread.h>

#include "rw_test_engine/CommandRunner.h"

TestDrive TestDriveOf(_HARD_DRIVE& drive, const BusFlags& flags) {
    TestDrive values;
    values.devicePath = drive.DevicePath;
    values.diskInstanceId = drive.DiskInstanceId;
    values.route = RouteTailOf(drive);
    SetBusFlags(values.route, flags);
    return values;
}

DiskAccess::DiskAccess(_HARD_DRIVE* drive, DiskDevice* device, PARAM_LIST* params, REPLY_LIST* reply)
    : TThread(true), FDrive(drive), FDevice(device), FParams(params), FReply(reply) {
    FreeOnTerminate = true;
    OnTerminate = [this](TObject* sender) { NotifyDone(sender); };
    try {
        if (FDevice) FDevice->BindSyncHook(this);
    } catch (...) {
    }
    if (FDevice) {
        // A cancel left over from before this test goes now, on the thread that cancels; each
        // one from here on is for this test and ends it at its first check, even when it comes
        // while the target opens or the test file is made, before the body begins.
        FDevice->AbortFlag = 0;
        FDevice->CancelsKept = true;
    }
    Resume();
}

DiskAccess::~DiskAccess() = default;

void DiskAccess::Cancel() {
    try {
        if (FDevice) FDevice->Abort();
    } catch (...) {
    }
}

void DiskAccess::Execute() {
    SetThreadName();
    if (!FDrive || !FDevice || !FParams || !FReply) return;
    switch (FParams->testKind) {
    case TestKind::SeqRead: RunSeqRead(); break;
    case TestKind::SeqWrite: RunSeqWrite(); break;
    case TestKind::RandomRead: RunRandomRead(); break;
    case TestKind::RandomWrite: RunRandomWrite(); break;
    default: break;  // no test: the result stays as the window set it
    }
}

// Names the thread for debuggers and process listings.
void DiskAccess::SetThreadName() { pthread_setname_np(pthread_self(), "DiskAccess"); }

void DiskAccess::GetBusFlags(uint8_t& isScsi, uint8_t& isUsbOrSas, uint8_t& isRaid) {
    const BusFlags flags = BusFlagsOf(FDrive->BusType);
    isScsi = flags.isScsi;
    isUsbOrSas = flags.isUsbOrSas;
    isRaid = flags.isRaid;
}

// The four runs pass the whole PARAM_LIST by value (each entry point and body reads the fields
// its test receives) and the reply's fields by address.
void DiskAccess::RunEntry(EntryFunction entry) {
    BusFlags flags;
    GetBusFlags(flags.isScsi, flags.isUsbOrSas, flags.isRaid);
    const TestDrive drive = TestDriveOf(*FDrive, flags);
    FReply->result = entry(*FDevice, drive, *FParams, *FReply);
}

void DiskAccess::RunSeqRead() { RunEntry(CommandRunner::SeqRead); }
void DiskAccess::RunSeqWrite() { RunEntry(CommandRunner::SeqWrite); }
void DiskAccess::RunRandomRead() { RunEntry(CommandRunner::RadnomRead); }
void DiskAccess::RunRandomWrite() { RunEntry(CommandRunner::RandomWrite); }

void DiskAccess::NotifyDone(TObject*) {
    try {
        if (FDevice) FDevice->ClearSyncHook();
    } catch (...) {
    }
    // Before the closure, which may start the next test thread on the device.
    if (FDevice) FDevice->CancelsKept = false;
    try {
        if (FReply && FReply->onDone) FReply->onDone();
    } catch (...) {
    }
}
