// The entry points of the four read/write tests.
//
// The test thread calls one entry point with the drive's values, the test's parameters and the
// reply record. The entry point chooses and opens the target (TestTarget), runs the test body
// on it, closes what it opened, deletes its test file and returns the result, a row of the
// result table. Everything between target and body is the same for the four tests; the entry
// points differ in their test name (the messages' "CommandRunner-<name>"), in whether they write,
// and in their body.
#pragma once

#include <cstdint>
#include <functional>

#include "device/DiskDevice.h"
#include "rw_test_engine/Records.h"
#include "rw_test_engine/TestTarget.h"

// What a test body receives from its entry point.
struct TestRun {
    DiskDevice& device;
    HANDLE targetHandle;        // positioning, ReadFile, WriteFile, FlushFileBuffers
    HANDLE deviceHandle;        // pass-through transfers, FLUSH CACHE, sense requests
    uint32_t sectorSize;        // S: the geometry's bytes per sector (512 or more, a power of two)
    uint64_t targetBytes;       // size of the target: the raw drive or the test file
    bool sizeFromGeometry;      // the raw drive's size came from its geometry (IDENTIFY failed)
    bool onTestFile;            // the target is a test file (LBAs count sectors of S in the file)
    AnsiString testFile;        // its path ("C:\Test.tmp"); empty on the raw drive
    const TestDrive& drive;     // device path, instance identifier and route values
    PARAM_LIST params;          // the body's own copy: changing it never reaches the window's record
    REPLY_LIST& reply;          // the fields the test writes (result and onDone belong to the thread)
};

// The body of one test kind.
using TestBody = std::function<uint8_t(TestRun&)>;

namespace CommandRunner {

// What distinguishes the four entry points.
struct EntryPoint {
    const char* testName;       // "SeqRead", "SeqWrite", "RadnomRead", "RandomWrite"
    TestAccess access;
};
extern const EntryPoint SeqReadEntry;
extern const EntryPoint SeqWriteEntry;
extern const EntryPoint RandomReadEntry;
extern const EntryPoint RandomWriteEntry;

// The shared half of every entry point, around `body`. The whole of it runs inside one handler:
// an exception gives 119 with the red lines of "CommandRunner-<name>", and the clean-up still
// runs.
uint8_t Run(DiskDevice& device, const TestDrive& drive, const PARAM_LIST& params, REPLY_LIST& reply,
            const EntryPoint& entry, const TestBody& body);

// The four entry points (test kinds 1 to 4).
uint8_t SeqRead(DiskDevice& device, const TestDrive& drive, const PARAM_LIST& params, REPLY_LIST& reply);
uint8_t SeqWrite(DiskDevice& device, const TestDrive& drive, const PARAM_LIST& params, REPLY_LIST& reply);
uint8_t RadnomRead(DiskDevice& device, const TestDrive& drive, const PARAM_LIST& params, REPLY_LIST& reply);
uint8_t RandomWrite(DiskDevice& device, const TestDrive& drive, const PARAM_LIST& params, REPLY_LIST& reply);

}  // namespace CommandRunner
