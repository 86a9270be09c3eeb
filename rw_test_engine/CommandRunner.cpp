/*
 * Runs the shared frame of the four read/write test entry points: the target is chosen, then
 * opened, and the test body runs only when both steps return ExecutionPass; otherwise the first
 * failing row is the result. A TestRun built from the opened target carries its handles, sector
 * size, size and path to the body, with its own copy of the parameters. The whole sequence runs
 * inside one catch-all handler, and the target is closed after it, whether the test passed, failed
 * or threw. Each named entry point only supplies its EntryPoint record and body to Run.
 */
#include "rw_test_engine/CommandRunner.h"

#include "rw_test_engine/TestBodies.h"

namespace CommandRunner {

const EntryPoint SeqReadEntry{"SeqRead", TestAccess::Read};
const EntryPoint SeqWriteEntry{"SeqWrite", TestAccess::Write};
const EntryPoint RandomReadEntry{"RadnomRead", TestAccess::Read};
const EntryPoint RandomWriteEntry{"RandomWrite", TestAccess::Write};

uint8_t Run(DiskDevice& device, const TestDrive& drive, const PARAM_LIST& params, REPLY_LIST& reply,
            const EntryPoint& entry, const TestBody& body) {
    MessageList& messages = reply.messages;
    TestTarget target(device, drive, messages, entry.testName, entry.access);
    uint8_t result = ResultRow::ExecutionFail;
    try {
        result = target.Choose(params.testFileName);
        // Each step runs only while the result is still ExecutionPass, so the row of the first
        // failing step is the one returned.
        if (result == ResultRow::ExecutionPass) result = target.Open(params);
        if (result == ResultRow::ExecutionPass) {
            // A blank line separates the target's messages from the body's.
            messages.push_back({"  ", ReplyWhite});
            TestRun run{device,         target.TargetHandle(),     target.DeviceHandle(), target.SectorSize(),
                        target.Bytes(), target.SizeFromGeometry(), target.OnTestFile(),   target.Path(),
                        drive,          params,                    reply};
            result = body(run);
        }
    } catch (...) {
        // An exception from any step, the body included, replaces the result with the row that
        // ReportException returns.
        result = device.ReportException(messages, AnsiString("CommandRunner-") + entry.testName);
    }
    // Outside the handler, so the target is also closed after an exception or an early failure.
    target.Close();
    return result;
}

uint8_t SeqRead(DiskDevice& device, const TestDrive& drive, const PARAM_LIST& params, REPLY_LIST& reply) {
    return Run(device, drive, params, reply, SeqReadEntry, SeqReadBody);
}

uint8_t SeqWrite(DiskDevice& device, const TestDrive& drive, const PARAM_LIST& params, REPLY_LIST& reply) {
    return Run(device, drive, params, reply, SeqWriteEntry, SeqWriteBody);
}

uint8_t RadnomRead(DiskDevice& device, const TestDrive& drive, const PARAM_LIST& params, REPLY_LIST& reply) {
    return Run(device, drive, params, reply, RandomReadEntry, RandomReadBody);
}

uint8_t RandomWrite(DiskDevice& device, const TestDrive& drive, const PARAM_LIST& params, REPLY_LIST& reply) {
    return Run(device, drive, params, reply, RandomWriteEntry, RandomWriteBody);
}

}  // namespace CommandRunner
