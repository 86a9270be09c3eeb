// SecureFormatJob: one SECURE FORMAT of the toolbox window, apart from the window. It keeps the
// identity of the drive the user chose (IDENTIFY serial number and model, and its path) from the
// click on, finds that drive again in a drive list, and runs the erase on a SecureEraseThread
// over its own copy of the drive's record, so that nothing the thread uses belongs to the list.
// The erase itself refuses any other drive that answers on the path.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "device/DiskDevice.h"
#include "discovery/HardDrive.h"
#include "platform/vcl/vcl.h"
#include "toolbox/DriveIdentity.h"
#include "toolbox/SecureEraseThread.h"

class SecureFormatJob {
public:
    // The drive the user chose among `drives`, as its record names it at the click.
    void Choose(const _HARD_DRIVE& drive, const std::vector<_HARD_DRIVE>& drives) { chosen_ = DriveIdentity(drive, drives); }
    const AnsiString& Serial() const { return chosen_.Serial(); }
    const AnsiString& Model() const { return chosen_.Model(); }
    // Whether IDENTIFY data name the chosen drive.
    bool Names(const _IDENTIFY& identify) const { return chosen_.Names(identify); }
    // The chosen drive's index in `drives` (-1: not there): of two drives that name themselves
    // alike, the one on the path of the click, and none once that path is gone.
    int IndexIn(const std::vector<_HARD_DRIVE>& drives) const { return chosen_.IndexIn(drives); }

    // IDENTIFY of the chosen drive through `device` on the record's path and route; false when
    // it fails or another drive answers there. `fresh` gets what it answered.
    bool Recheck(DiskDevice& device, _HARD_DRIVE& drive, MessageList& replies, _IDENTIFY& fresh) const;

    // The erase of a copy of `drive` on its own thread; `done` runs on the main thread when it
    // has ended. False when no thread could run it (nothing was sent).
    bool Start(const _HARD_DRIVE& drive, DiskDevice* device, std::function<void()> done);
    // The erase's end has reached the main thread.
    void Ended() { thread_ = nullptr; }
    bool Running() const { return thread_ != nullptr; }
    // 1 when the erase passed; 0 until it has ended or when it failed.
    uint8_t Result() const { return result_; }

private:
    DriveIdentity chosen_;
    _HARD_DRIVE drive_;
    SECURE_ERASE_PARAM job_;
    SecureEraseThread* thread_ = nullptr;  // frees itself
    uint8_t result_ = 0;
};
