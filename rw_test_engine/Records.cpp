/*
 * Resets a run's reply record and builds the two diagnostic-scan parameter presets on one shared
 * base. The base fixes the transfer, batch, pass and replay values; each preset then adds the
 * limits of its own direction.
 */
#include "rw_test_engine/Records.h"

void ResetReply(REPLY_LIST& reply) {
    // The completion closure is moved out and back, so it survives the reset while every other
    // field goes back to its default.
    TTestDoneEvent onDone = std::move(reply.onDone);
    reply = REPLY_LIST();
    reply.onDone = std::move(onDone);
}

namespace {

// What both scan tests share: 512 KiB commands, 300 a batch, one pass, every recorded step
// replayed, the window's two locks.
PARAM_LIST ScanPreset(int32_t testKind, CRITICAL_SECTION* dumpLock, CRITICAL_SECTION* fixtureLock) {
    // Fields not set here keep the PARAM_LIST defaults: 0, empty, or null.
    PARAM_LIST params;
    params.testKind = testKind;
    params.transferKiB = 512;
    params.commandsPerPass = 300;
    params.passCount = 1;
    params.replayFraction = 1.0;
    params.dumpLock = dumpLock;
    params.fixtureLock = fixtureLock;
    return params;
}

}  // namespace

PARAM_LIST ReadScanPreset(CRITICAL_SECTION* dumpLock, CRITICAL_SECTION* fixtureLock) {
    PARAM_LIST params = ScanPreset(TestKind::RandomRead, dumpLock, fixtureLock);
    // The read scan is bounded by time; the write scan is bounded by data instead.
    params.timeLimitSeconds = 60;
    return params;
}

PARAM_LIST WriteScanPreset(CRITICAL_SECTION* dumpLock, CRITICAL_SECTION* fixtureLock) {
    PARAM_LIST params = ScanPreset(TestKind::RandomWrite, dumpLock, fixtureLock);
    params.sizeLimitMiB = 512;
    params.fillRandomWords = 1;
    params.flushAfterWrite = 1;
    params.testFileName = "Test.tmp";
    // 524288 KiB is 512 MiB, the same as the write scan's size limit.
    params.testFileKiB = 524288;
    return params;
}
