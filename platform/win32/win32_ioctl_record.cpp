// The recorder of device requests: while a ScopedIoctlRecorder lives, every DeviceIoControl
// call is kept with its input as sent and its output as returned, so that tests can hold the
// exact bytes of a request against golden bytes. Without a recorder nothing is copied.
#include <atomic>
#include <deque>
#include <mutex>

#include "platform/win32/win32_passthrough.h"
#include "platform/win32/win32_testing.h"

namespace win32::detail {

namespace {

// State shared by every ScopedIoctlRecorder: the mutex guards limit, records and last, while
// active is also read without the lock by IoctlRecorderActive.
struct Recorder {
    std::mutex mutex;
    std::atomic<bool> active{false};
    std::size_t limit = 0;
    std::deque<testing::IoctlRecord> records;
    testing::IoctlRecord last;
};

Recorder& TheRecorder() {
    static Recorder recorder;
    return recorder;
}

}  // namespace

// Lets a caller skip copying a request's bytes when no recorder lives; RecordIoctl checks again
// under the lock.
bool IoctlRecorderActive() { return TheRecorder().active.load(std::memory_order_acquire); }

void RecordIoctl(DWORD code, std::vector<uint8_t> input, const void* output, DWORD outputSize,
                 DWORD bytesReturned, BOOL result, DWORD error) {
    Recorder& r = TheRecorder();
    // The record, output copy included, is built before the lock is taken, so copying does not
    // hold the mutex.
    testing::IoctlRecord record;
    record.code = code;
    record.input = std::move(input);
    // A null output or a zero size leaves the recorded output empty.
    if (output != nullptr && outputSize > 0) {
        const uint8_t* bytes = static_cast<const uint8_t*>(output);
        record.output.assign(bytes, bytes + outputSize);
    }
    record.bytesReturned = bytesReturned;
    record.result = result;
    // The error is kept only for a failed call; a success records 0.
    record.error = result ? 0 : error;
    std::lock_guard<std::mutex> lock(r.mutex);
    // The recorder may have ended since the caller's check; the record is then dropped.
    if (!r.active.load(std::memory_order_relaxed)) return;
    r.last = record;
    // With limit 0 only Last is kept.
    if (r.limit == 0) return;
    // The oldest record goes first: with limit 2 and three calls, the second and third remain.
    if (r.records.size() >= r.limit) r.records.pop_front();
    r.records.push_back(std::move(record));
}

}  // namespace win32::detail

namespace win32::testing {

using detail::TheRecorder;

// Resets the shared state, so a recorder made while another lives clears what that one gathered.
ScopedIoctlRecorder::ScopedIoctlRecorder(std::size_t limit) {
    auto& r = TheRecorder();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.records.clear();
    r.last = IoctlRecord{};
    r.limit = limit;
    r.active.store(true, std::memory_order_release);
}

// Last is kept; only the queued records are dropped.
ScopedIoctlRecorder::~ScopedIoctlRecorder() {
    auto& r = TheRecorder();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.active.store(false, std::memory_order_release);
    r.records.clear();
}

// Moves the queued records out, so Count then gives 0; Last is unchanged.
std::vector<IoctlRecord> ScopedIoctlRecorder::Take() {
    auto& r = TheRecorder();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::vector<IoctlRecord> out(std::make_move_iterator(r.records.begin()), std::make_move_iterator(r.records.end()));
    r.records.clear();
    return out;
}

IoctlRecord ScopedIoctlRecorder::Last() const {
    auto& r = TheRecorder();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.last;
}

std::size_t ScopedIoctlRecorder::Count() const {
    auto& r = TheRecorder();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.records.size();
}

}  // namespace win32::testing
