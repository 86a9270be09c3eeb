// ScanJob: one DIAGNOSTIC SCAN of the toolbox window, apart from the window. A scan is two tests
// of the read/write test engine on one drive, one after the other: the read test, then, when it
// passed and nothing asked the scan to stop, the write test. The job holds the two tests'
// records, its own copy of the drive's record, the running DiskAccess thread, the scan timer's
// ticks and the cancel, and keeps the busy gate's mode (read test, write test, idle) as the scan
// goes; each test's end reaches the window on the main thread through the closure it gave.
//
// Nothing the thread uses belongs to the drive list: a rescan after the scan can replace the list
// while the job's record stays as it was at the click.
//
// The engine's records (rw_test_engine/Records.h) stay inside ScanJob.cpp: the window's files see only
// the job, so a change of a record rebuilds the job and not the window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "device/DiskDevice.h"
#include "discovery/HardDrive.h"
#include "platform/win32/win32.h"
#include "toolbox/BusyGate.h"

class DiskAccess;
struct PARAM_LIST;
struct REPLY_LIST;

class ScanJob {
public:
    // A job on the window's busy gate; without one, on a gate of its own.
    explicit ScanJob(BusyGate& gate);
    ScanJob();
    ~ScanJob();
    ScanJob(const ScanJob&) = delete;
    ScanJob& operator=(const ScanJob&) = delete;

    // ---- the scan ----
    // The scan begins: the gate is busy with the read test.
    void Begin();
    // The scan of a copy of `drive`: the read test, and when it has passed and neither a cancel,
    // nor a close held on the gate, nor the program's end asked the scan to stop, the write test
    // on the same drive. The gate's mode is the running test's, idle once no test follows.
    // `readEnded` runs on the main thread after the read test's end, with its records (and
    // WriteFollows saying whether the write test starts next), `writeEnded` after the write
    // test's. Main thread.
    void StartScan(const _HARD_DRIVE& drive, DiskDevice* device, std::function<void()> readEnded,
                   std::function<void()> writeEnded);
    // The write test follows the read test that has just ended.
    bool WriteFollows() const { return writeFollows_; }

    // ---- one test ----
    // The read test on a copy of `drive`, with the read preset and the job's two test locks;
    // `done` runs on the main thread once the test has ended. Main thread.
    void StartRead(const _HARD_DRIVE& drive, DiskDevice* device, std::function<void()> done);
    // The write test on the same drive, with the write preset.
    void StartWrite(DiskDevice* device, std::function<void()> done);
    // The test's end has reached the main thread: no thread any more.
    void Ended() { access_ = nullptr; }
    // A test thread runs.
    bool Running() const { return access_ != nullptr; }
    // Asks the running test to stop; it ends with "User Cancel" through its closure. False when
    // no test runs.
    bool Cancel();
    // The user or a close asked this scan to stop.
    bool Cancelled() const { return cancelled_; }

    // One tick of the scan timer: true at every third, when the ring shows the progress.
    bool Tick();
    int Ticks() const { return ticks_; }
    // The running (or last) test's progress, truncated to whole percent, and its result row (0
    // until it has ended).
    int ProgressPercent() const;
    uint8_t Result() const;

    // The running (or last) test's parameters and outputs.
    const PARAM_LIST& Params() const;
    const REPLY_LIST& Reply() const;
    const _HARD_DRIVE& Drive() const { return drive_; }

private:
    struct Records;
    void Start(DiskDevice* device, const PARAM_LIST& preset, std::function<void()> done);
    // The read test of a scan has ended: the write test, or the scan's end. Its arguments are
    // copies: starting the write test replaces the read test's closure, which called it.
    void ReadOfScanEnded(DiskDevice* device, std::function<void()> readEnded, std::function<void()> writeEnded);

    BusyGate ownGate_;  // the gate of a job without a window
    BusyGate& gate_;
    bool writeFollows_ = false;
    _HARD_DRIVE drive_;
    std::unique_ptr<Records> records_;  // the parameters and the reply the thread borrows
    DiskAccess* access_ = nullptr;  // frees itself
    int ticks_ = 0;
    bool cancelled_ = false;
    CRITICAL_SECTION dumpLock_;
    CRITICAL_SECTION fixtureLock_;
};
