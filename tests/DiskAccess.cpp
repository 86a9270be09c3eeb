/*
 * Runs one disk test on a worker thread and hands its result back through the reply. The
 * constructor creates the thread suspended, sets it to free itself, binds the device's sync hook
 * and then resumes it. Execute picks a run by the parameters' test kind. RunEntry turns the drive
 * record into a TestDrive and stores the entry point's result in the reply. NotifyDone, called on
 * termination, releases the hook and calls the reply's onDone. Cancel touches only the device's
 * abort.
 */
#include "tests/DiskAccess.h"

#include <pthread.h>

#include "tests/CommandRunner.h"

// The bus type must match exactly, including case. Any other string leaves the flags as BusFlags
// starts them.
BusFlags BusFlagsOf(const std::string& busType) {
    BusFlags flags;
    if (busType == "SCSI")
        flags.isScsi = 1;
    else if (busType == "USB" || busType == "SAS")
        flags.isUsbOrSas = 1;
    else if (busType == "RAID")
        flags.isRaid = 1;
    return flags;
}

// The task-file outputs and the SCSI address are pointers into `drive`, so the drive record must
// stay alive while the returned route is used. The route's timeout is left for the entry point to
// fill.
TestDrive TestDriveOf(_HARD_DRIVE& drive, const BusFlags& flags) {
    TestDrive values;
    values.devicePath = drive.DevicePath;
    values.diskInstanceId = drive.DiskInstanceId;
    RouteTail& route = values.route;
    route.previousTaskFileOut = reinterpret_cast<uint8_t*>(&drive.PreviousTaskFile);
    route.currentTaskFileOut = reinterpret_cast<uint8_t*>(&drive.CurrentTaskFile);
    route.ideCommandBase = static_cast<uint32_t>(drive.IdeCommandBase);
    route.ideControlBase = static_cast<uint32_t>(drive.IdeControlBase);
    route.isMaster = drive.IsMaster;
    route.isScsi = flags.isScsi;
    route.scsiAddress = &drive.ScsiAddress;
    route.osVersion = static_cast<uint32_t>(drive.OsVersion);
    route.isUsbOrSas = flags.isUsbOrSas;
    route.isRaid = flags.isRaid;
    return values;
}

// Creating the thread suspended lets FreeOnTerminate, OnTerminate and the hook be set before
// Execute can run. Because FreeOnTerminate is set, the object deletes itself after termination, so
// the creator must not use it once the thread has ended.
DiskAccess::DiskAccess(_HARD_DRIVE* drive, DiskDevice* device, PARAM_LIST* params, REPLY_LIST* reply)
    : TThread(true), FDrive(drive), FDevice(device), FParams(params), FReply(reply) {
    FreeOnTerminate = true;
    OnTerminate = [this](TObject* sender) { NotifyDone(sender); };
    // A failing hook bind is swallowed so that the thread still starts.
    try {
        if (FDevice) FDevice->BindSyncHook(this);
    } catch (...) {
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
    // With any pointer null the thread ends without touching the reply's result, but NotifyDone
    // still runs on termination.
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
    // The drive values are built afresh from the current drive record for each run.
    const TestDrive drive = TestDriveOf(*FDrive, flags);
    // The entry point also receives the reply, so it can fill in fields other than the result.
    FReply->result = entry(*FDevice, drive, *FParams, *FReply);
}

void DiskAccess::RunSeqRead() { RunEntry(CommandRunner::SeqRead); }
void DiskAccess::RunSeqWrite() { RunEntry(CommandRunner::SeqWrite); }
void DiskAccess::RunRandomRead() { RunEntry(CommandRunner::RadnomRead); }
void DiskAccess::RunRandomWrite() { RunEntry(CommandRunner::RandomWrite); }

void DiskAccess::NotifyDone(TObject*) {
    // The hook is cleared before onDone, and each call has its own try block, so a throwing hook
    // never stops onDone from being called.
    try {
        if (FDevice) FDevice->ClearSyncHook();
    } catch (...) {
    }
    try {
        if (FReply && FReply->onDone) FReply->onDone();
    } catch (...) {
    }
}
