// Progress publication and rules (see Progress.h).
#include "rw_test_engine/Progress.h"

void BindProgress(DiskDevice& device, uint64_t* currentLba, double* progressPercent, int32_t* currentPass) {
    // The control pointers are cleared so that progress goes only to the reply's fields through
    // the out pointers set below.
    device.LbaControl = nullptr;
    device.PercentControl = nullptr;
    device.PassControl = nullptr;
    device.LbaOut = currentLba;
    device.PercentOut = progressPercent;
    device.PassOut = currentPass;
}

void PublishPass(DiskDevice& device, int32_t pass) {
    device.CurPass = pass;
    device.PassText = Format("%d", pass);
    device.Publish(&DiskDevice::ShowPass);
}

void PublishLba(DiskDevice& device, uint64_t lba) {
    device.CurLba = lba;
    // The text shows only the low 32 bits: LBA 0x100000010 shows as "10", while CurLba keeps the
    // full value.
    device.LbaText = Format("%X", static_cast<uint32_t>(lba));
    device.Publish(&DiskDevice::ShowLba);
}

void PublishPercent(DiskDevice& device, double percent) {
    device.CurPercent = percent;
    device.PercentText = Format("%.2f", percent);
    device.Publish(&DiskDevice::ShowPercent);
}

void PublishFinished(DiskDevice& device) {
    device.CurPercent = 100.0;
    // A fixed text, not "%.2f", which would give "100.00".
    device.PercentText = "100.0";
    device.Publish(&DiskDevice::ShowPercent);
}

void FinishNormally(DiskDevice& device, HiTimer& passTimer) {
    PublishFinished(device);
    device.AbortFlag = 0;
    passTimer.Stop();
}

double CommandPercent(uint64_t bytesDone, uint64_t sizeLimitBytes, uint32_t timeLimitSeconds, HiTimer& passTimer,
                      double& elapsed, uint64_t index, uint64_t commandsPerPass) {
    // A size limit decides first, then a time limit, then the command index: 256 MiB done of a 1
    // GiB limit gives 25.
    if (sizeLimitBytes != 0) return static_cast<double>(bytesDone) / static_cast<double>(sizeLimitBytes) * 100.0;
    if (timeLimitSeconds != 0) {
        // The elapsed time is written back only on this branch; the caller's value stays unchanged
        // otherwise.
        elapsed = passTimer.Elapsed();
        return elapsed / timeLimitSeconds * 100.0;
    }
    return commandsPerPass ? static_cast<double>(index) / static_cast<double>(commandsPerPass) * 100.0 : 0.0;
}

bool DataLimitReached(int32_t limitMiB, uint64_t totalsBytes, uint64_t runBytes) {
    if (limitMiB == 0) return false;
    const uint64_t sum = totalsBytes + runBytes;
    // The sum is rounded down to whole MiB, so with a limit of 1 a sum of 1048575 bytes (0 MiB)
    // has not reached it.
    return sum != 0 && static_cast<uint32_t>(limitMiB) <= sum / 1024 / 1024;
}

bool LoopEndsAtOnce(int32_t passCount, uint64_t commandsPerBatch) { return passCount < 1 || commandsPerBatch == 0; }

bool PassesRunAgain(uint64_t sizeLimitBytes, uint64_t bytesDone, uint64_t bytesDoneAtRoundStart) {
    // A round that added no bytes ends the passes, so a loop that makes no progress does not
    // repeat forever.
    return sizeLimitBytes != 0 && bytesDone < sizeLimitBytes && bytesDone > bytesDoneAtRoundStart;
}

bool BatchRunsAgain(uint32_t timeLimitSeconds, double elapsed, double elapsedAtBatchStart, uint64_t sizeLimitBytes,
                    uint64_t bytesDone, uint64_t bytesDoneAtBatchStart) {
    // The batch repeats only while the time limit lies ahead and, since the batch began, bytes
    // changed (with a size limit) or time advanced (without one).
    if (timeLimitSeconds == 0 || !(timeLimitSeconds > elapsed)) return false;
    return sizeLimitBytes != 0 ? bytesDone != bytesDoneAtBatchStart : elapsed > elapsedAtBatchStart;
}

uint8_t TakeCancel(DiskDevice& device, HiTimer& timer) {
    device.AbortFlag = 0;
    timer.Stop();
    // The cancel's reason becomes the row, and the flag is cleared so that a later check does not
    // see the same cancel again.
    return static_cast<uint8_t>(device.AbortReason.load());
}
