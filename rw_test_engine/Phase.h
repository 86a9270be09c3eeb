// The exception convention of the phases of a read/write test: each named phase ("SaveLog",
// "LogLba", "CalData", ...) runs under its own handler, whose lines begin with the phase's prefix,
// for example "DiskDevice-RandomWrite(SaveLog)". A class-library exception gives two red lines,
// prefix + " VCL Exception Error : " + class name + " - " + message, then prefix +
// " Exception Error : " + the system error text (kept in the device's ErrorText); any other
// exception gives the second line alone, or none in the closing phases that drop them
// ("SetBuffer", "CalData", "Summary", "RdtData"), or goes on unhandled to the guard around the
// phase (the sequential write's "CalData", "Report" and "RdtData"). What the test does afterwards
// (result kept, 119, 89) is the caller's.
#pragma once

#include "device/DiskDevice.h"
#include "platform/vcl/Core.h"

enum class OtherExceptions : uint8_t {
    Line,      // the " Exception Error : " line
    Dropped,   // no line
    Passed,    // not handled here: it reaches the enclosing guard
};

// Runs `body`; true when it ran to its end, false when an exception ended it (its lines appended).
template <class Body>
bool RunPhase(DiskDevice& device, MessageList& messages, const AnsiString& prefix, OtherExceptions others, Body&& body) {
    try {
        body();
        return true;
    } catch (const Exception&) {
        device.ReportException(messages, prefix);
    } catch (...) {
        if (others == OtherExceptions::Passed) throw;
        if (others == OtherExceptions::Line) device.ReportException(messages, prefix);
    }
    return false;
}
