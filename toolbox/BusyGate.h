// BusyGate: what the toolbox window is busy with, and the one question that every action which
// would send a drive command or start a job asks before it does.
//
// The window is busy while a worker job runs (a scan test, a secure format, an update query or a
// download) and while an action of the main thread is under way: a click handler, a refresh, a
// rescan, or a handler waiting inside its own question or a path-form wait. Such a wait serves
// the message loop, so that timers, device changes, the tray's menu and a second start reach the
// window meanwhile: each of them asks the gate, and does nothing while it is held. A device
// change is recorded and scanned once nothing depends on the drive list; a close request is held
// until the job's end steps or the action's end. A handler that waited asks again before it goes
// on.
#pragma once

// What the window is busy with (its busy mode).
enum TBusyMode { bmIdle = 0, bmReadScan = 1, bmWriteScan = 2, bmSecureFormat = 3, bmUpdateCheck = 4 };

class BusyGate {
public:
    // ---- worker jobs ----
    int Mode() const { return mode_; }
    void SetMode(int mode) { mode_ = mode; }
    bool Erasing() const { return erasing_; }
    void SetErasing(bool erasing) { erasing_ = erasing; }
    // A scan test, a secure format, an update query or a download runs.
    bool JobRunning() const { return mode_ != bmIdle || erasing_; }

    // ---- actions of the main thread ----
    // An action begins (or waits inside one); Leave is true for the last one to end.
    void Enter() { ++depth_; }
    bool Leave() { return --depth_ == 0; }
    int Depth() const { return depth_; }
    // The drive list is being read (one scan), a rescan of a device change is under way, a
    // refresh of DRIVE STATUS is under way.
    bool scanning = false;
    bool rescanning = false;
    bool refreshing = false;

    // ---- held requests ----
    bool RescanPending() const { return rescanPending_; }
    void RecordRescan() { rescanPending_ = true; }
    void ClearRescan() { rescanPending_ = false; }
    bool ClosePending() const { return closePending_; }
    void HoldClose() { closePending_ = true; }
    void ClearClose() { closePending_ = false; }

    // ---- the questions ----
    // Whether an action may start now, one that would send a drive command or start a job: no
    // job runs, no other action is under way or waiting, the drive list is not being read.
    bool MayStart() const { return !JobRunning() && depth_ == 0 && !scanning && !rescanning && !refreshing; }
    // Whether a handler that waited (a question, a path-form wait) may go on to its next drive
    // command or start its job: no job started meanwhile and no close is held.
    bool MayGoOn() const { return !JobRunning() && !closePending_; }
    // Whether a device change may be scanned at once (else it is recorded).
    bool MayRescan() const { return !JobRunning() && depth_ == 0 && !scanning && !rescanning; }
    // Whether a handler that waited may run the rescan recorded meanwhile before it goes on:
    // the handler itself holds no record of the list across it.
    bool MayRescanInHandler() const { return !JobRunning() && !scanning && !rescanning; }
    // Whether a close request must be held: a job runs, or an action is under way.
    bool HoldsClose() const { return JobRunning() || depth_ > 0; }

private:
    int mode_ = bmIdle;
    bool erasing_ = false;
    int depth_ = 0;
    bool rescanPending_ = false;
    bool closePending_ = false;
};
