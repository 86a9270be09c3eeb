// SecureEraseThread: the worker on which the SECURE FORMAT tab erases a drive. The window fills
// a SECURE_ERASE_PARAM, creates the thread suspended, attaches its termination event and starts
// it; the thread runs the drive library's secure erase once, stores the result through the job's
// result pointer and frees itself. The drive command object and the drive record are borrowed:
// the window keeps both in place until the termination event has run.
#pragma once

#include <cstdint>

#include "device/DiskDevice.h"
#include "discovery/HardDrive.h"
#include "platform/vcl/vcl.h"

// The job of one secure format.
struct SECURE_ERASE_PARAM {
    DiskDevice* device = nullptr;   // the window's drive command object
    _HARD_DRIVE* drive = nullptr;   // the window's own copy of the chosen drive's record
    uint8_t isScsi = 0;             // bus label "SCSI"
    uint8_t reserved = 0;           // always 0; goes on as the port-I/O flag
    uint8_t isUsbOrSas = 0;         // bus label "USB" or "SAS"
    uint8_t isRaid = 0;             // bus label "RAID"
    uint8_t* result = nullptr;      // where the result code goes
    // The drive the user chose, as IDENTIFY named it at the click: the erase refuses any other.
    AnsiString serial;
    AnsiString model;
};

class SecureEraseThread : public TThread {
public:
    // Created suspended with its own copy of the job; frees itself when it ends. Start it once
    // its termination event is attached.
    explicit SecureEraseThread(const SECURE_ERASE_PARAM& job);
    ~SecureEraseThread() override;

    // The secure erase of the job's drive, with a message list of its own; its result code.
    uint8_t RunSecureErase();

protected:
    void Execute() override;

private:
    SECURE_ERASE_PARAM FJob;
    DiskDevice* FDevice;
};
