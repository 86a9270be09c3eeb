// DiskAccess: the thread on which one read/write test runs.
//
// The window fills a PARAM_LIST, resets its REPLY_LIST, sets the reply's completion closure and
// creates one DiskAccess per test. The thread runs the entry point that PARAM_LIST.testKind
// selects, stores its result in REPLY_LIST.result and ends; the completion closure then runs on
// the main thread and the thread object deletes itself. The drive record, the device and both
// records are borrowed: the window keeps them in place until the closure has run.
//
// While the test runs, the device's SyncHook is this thread's synchronize operation, so progress
// reaches REPLY_LIST on the main thread; it is cleared when the thread ends. A cancel goes the other
// way: Cancel, on the main thread, sets the device's abort flag, which the test polls. A cancel
// asked for while the thread exists is never lost: the thread drops an older one when it is
// created, and its test's start keeps the flag (DiskDevice::CancelsKept), so a cancel that came
// before the body began (while the target opened, while the test file was made and sized) ends
// the test with 2 at its first check, unless a failure ended it first.
#pragma once

#include <cstdint>
#include <string>

#include "device/DiskDevice.h"
#include "discovery/HardDrive.h"
#include "platform/vcl/Core.h"
#include "rw_test_engine/Records.h"
#include "rw_test_engine/TestTarget.h"

// The drive values an entry point takes from a drive record: copies of its texts, its route tail
// (RouteTailOf: the addresses of its SCSI address and task files, so that the test's commands
// report their registers into the window's record) with the bus flags given (BusFlagsOf of the
// record's bus label, discovery/HardDrive.h, unless the caller decides otherwise).
TestDrive TestDriveOf(_HARD_DRIVE& drive, const BusFlags& flags);

class DiskAccess : public TThread {
public:
    // Creates the thread and starts it. Main thread.
    DiskAccess(_HARD_DRIVE* drive, DiskDevice* device, PARAM_LIST* params, REPLY_LIST* reply);
    ~DiskAccess() override;

    // Asks the running test to stop (the device's Abort); returns at once. Main thread.
    void Cancel();

protected:
    void Execute() override;

private:
    void SetThreadName();
    void GetBusFlags(uint8_t& isScsi, uint8_t& isUsbOrSas, uint8_t& isRaid);
    using EntryFunction = uint8_t (*)(DiskDevice&, const TestDrive&, const PARAM_LIST&, REPLY_LIST&);
    void RunEntry(EntryFunction entry);
    void RunSeqRead();
    void RunSeqWrite();
    void RunRandomRead();
    void RunRandomWrite();
    // The termination handler, on the main thread: clears the device's SyncHook, then calls
    // the reply's completion closure; an exception of the closure ends here.
    void NotifyDone(TObject* Sender);

    _HARD_DRIVE* FDrive;
    DiskDevice* FDevice;
    PARAM_LIST* FParams;
    REPLY_LIST* FReply;
};
