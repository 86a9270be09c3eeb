// The pass-through requests: each is decoded from its bytes into an ATA task-file pair plus data,
// or a SCSI command block, handed to the addressed disk's driver stack, and answered in the same
// bytes (returned registers, SCSI status, sense, data, the bytes-returned count).
//
// The requests are METHOD_BUFFERED: the caller gets what the I/O manager gives when it copies the
// input into one system buffer as large as the larger of the two buffers, the driver answers in it,
// and on success the returned bytes are copied to the output (SystemBuffer below copies only what
// shapes that answer); a failed request leaves the output as it was. A
// successful request returns its whole output buffer (bytes returned = the output size) unless a
// "bytes-returned" fault of the disk says otherwise: then only that many bytes come back.
// A malformed request (a header too short or of the wrong length, areas outside the buffers,
// contradicting direction flags) fails with ERROR_INVALID_PARAMETER; a direct request whose data
// pointer is null while it moves data fails with ERROR_NOACCESS.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/sim/DriverStack.h"
#include "platform/win32/win32_passthrough.h"

namespace win32::detail {

namespace {

using sim::Route;

// ---- little-endian fields ----
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint8_t* GetPointer(const uint8_t* p) {
    void* pointer = nullptr;
    std::memcpy(&pointer, p, sizeof pointer);
    return static_cast<uint8_t*>(pointer);
}

// An 8-byte task file in IDEREGS order.
sim::TaskRegs RegsFrom(const uint8_t* p) {
    sim::TaskRegs r;
    r.features = p[0];
    r.count = p[1];
    r.lbaLow = p[2];
    r.lbaMid = p[3];
    r.lbaHigh = p[4];
    r.device = p[5];
    r.command = p[6];
    r.reserved = p[7];
    return r;
}
void PutRegs(uint8_t* p, const sim::TaskRegs& r) {
    const uint8_t bytes[8] = {r.features, r.count, r.lbaLow, r.lbaMid, r.lbaHigh, r.device, r.command, r.reserved};
    std::memcpy(p, bytes, sizeof bytes);
}

// Whether [offset, offset + length) lies inside a buffer of `size` bytes, from `minimum` on.
bool Inside(uint64_t offset, uint64_t length, uint64_t size, uint64_t minimum) {
    return offset >= minimum && offset + length <= size;
}

// Which way a request's data area moves.
enum class Flow { None, In, Out };

Flow FlowOf(sim::DataDir dir) {
    return dir == sim::DataDir::In ? Flow::In : dir == sim::DataDir::Out ? Flow::Out : Flow::None;
}
Flow FlowOf(sim::ScsiDir dir) {
    return dir == sim::ScsiDir::In ? Flow::In : dir == sim::ScsiDir::Out ? Flow::Out : Flow::None;
}

// The system buffer of a METHOD_BUFFERED request: as large as the larger of the two buffers,
// holding the input and zeros after it. Its storage belongs to the calling thread and only grows,
// so a request of many megabytes costs no fresh mapping of memory.
//
// The data area of the request is not copied through it when that changes no byte of the answer:
// data out is read by the drive straight from the caller's input (the drive never writes a data-out
// source), and data in is written by the drive into the system buffer and copied to the output with
// the answer. The bytes of the data area that the drive did not move are, as in a full copy, the
// input's bytes (zeros past the input's end). The drive moves its data in from the start of the
// area, as many bytes as it reports transferred. When the caller's two buffers overlap without
// being the same, or an answer field lies in the data area, the whole input goes through.
class SystemBuffer {
public:
    explicit SystemBuffer(const IoctlRequest& request)
        : request_(request), size_(std::max(request.inSize, request.outSize)) {
        ThreadStorage& storage = Storage();
        if (storage.busy) {
            // A request issued while this thread's buffer is in use keeps a buffer of its own.
            own_.reset(new uint8_t[size_]);
            bytes_ = own_.get();
            return;
        }
        if (storage.capacity < size_) {
            storage.bytes.reset();
            storage.bytes.reset(new uint8_t[size_]);
            storage.capacity = size_;
        }
        storage.busy = true;
        borrowed_ = true;
        bytes_ = storage.bytes.get();
    }
    ~SystemBuffer() {
        if (borrowed_) Storage().busy = false;
    }
    SystemBuffer(const SystemBuffer&) = delete;
    SystemBuffer& operator=(const SystemBuffer&) = delete;

    // Fills the buffer from the input and returns where the data area [offset, offset + length)
    // lives for the drive (null when nothing moves). `whole` sends the data area through the
    // buffer as well.
    uint8_t* Open(uint64_t offset, uint64_t length, Flow flow, bool whole = false) {
        if (flow == Flow::None || length == 0 || whole || PartlyOverlapping()) {
            Fill(0, size_);
            return flow == Flow::None || length == 0 ? nullptr : bytes_ + offset;
        }
        flow_ = flow;
        dataBegin_ = offset;
        dataEnd_ = offset + length;
        Fill(0, dataBegin_);
        Fill(dataEnd_, size_);
        return flow == Flow::Out ? const_cast<uint8_t*>(request_.in) + offset : bytes_ + offset;
    }
    uint8_t* Data() { return bytes_; }

    // A successful answer: the returned bytes go back to the caller's output buffer. `moved` is
    // what the drive transferred into a data-in area.
    DWORD Complete(IoctlRequest& request, const sim::StackOutcome& outcome, uint32_t moved) {
        const DWORD returned = std::min<DWORD>(outcome.bytesReturned.value_or(request.outSize), request.outSize);
        const uint64_t end = returned;
        if (flow_ == Flow::None) {
            FromSystem(0, end);
        } else {
            const uint64_t begin = std::min(dataBegin_, end), stop = std::min(dataEnd_, end);
            FromSystem(0, begin);
            if (flow_ == Flow::In) {
                const uint64_t written = std::min(std::min(dataBegin_ + moved, dataEnd_), end);
                FromSystem(begin, written);
                FromInput(written, stop);
            } else {
                FromInput(begin, stop);
            }
            FromSystem(stop, end);
        }
        request.returned = returned;
        return 0;
    }

private:
    struct ThreadStorage {
        std::unique_ptr<uint8_t[]> bytes;
        uint64_t capacity = 0;
        bool busy = false;
    };
    static ThreadStorage& Storage() {
        thread_local ThreadStorage storage;
        return storage;
    }

    bool PartlyOverlapping() const {
        const auto in = reinterpret_cast<std::uintptr_t>(request_.in);
        const auto out = reinterpret_cast<std::uintptr_t>(request_.out);
        return in != out && in < out + request_.outSize && out < in + request_.inSize;
    }
    // [from, to) of the buffer as the input gives it: the input's bytes, zeros past its end.
    void Fill(uint64_t from, uint64_t to) {
        const uint64_t copied = std::min<uint64_t>(std::max<uint64_t>(from, request_.inSize), to);
        if (from < copied) std::memcpy(bytes_ + from, request_.in + from, copied - from);
        if (copied < to) std::memset(bytes_ + copied, 0, to - copied);
    }
    void FromSystem(uint64_t from, uint64_t to) {
        if (from < to) std::memcpy(request_.out + from, bytes_ + from, to - from);
    }
    // The output's [from, to) as the unmoved part of the data area leaves it: the input's bytes
    // (already in place when input and output are one buffer), zeros past the input's end.
    void FromInput(uint64_t from, uint64_t to) {
        if (from >= to) return;
        const uint64_t copied = std::min<uint64_t>(std::max<uint64_t>(from, request_.inSize), to);
        if (from < copied && request_.in != request_.out)
            std::memcpy(request_.out + from, request_.in + from, copied - from);
        if (copied < to) std::memset(request_.out + copied, 0, to - copied);
    }

    const IoctlRequest& request_;
    uint64_t size_;
    uint8_t* bytes_ = nullptr;
    std::unique_ptr<uint8_t[]> own_;
    bool borrowed_ = false;
    Flow flow_ = Flow::None;
    uint64_t dataBegin_ = 0, dataEnd_ = 0;
};

// The driver stack of the disk behind the handle; null for a device on no simulated disk.
sim::DriverStack* StackOf(DeviceObject& device) {
    sim::Disk* disk = device.Disk();
    return disk == nullptr ? nullptr : &disk->Stack();
}

// Runs an ATA command on an admitted route and answers: the error of the stack, or the caller's
// completion of the system buffer.
template <class Answer>
DWORD RunAta(sim::DriverStack& stack, Route route, const sim::AtaCommand& command, IoctlRequest& request,
             SystemBuffer& system, Answer answer) {
    sim::AtaReply reply;
    const sim::StackOutcome outcome = stack.RunAta(route, command, reply);
    if (outcome.error != 0) return outcome.error;
    answer(reply);
    return system.Complete(request, outcome, reply.bytesTransferred);
}

template <class Answer>
DWORD RunScsi(sim::DriverStack& stack, Route route, const sim::ScsiRequest& scsi, IoctlRequest& request,
              SystemBuffer& system, Answer answer) {
    sim::ScsiReply reply;
    const sim::StackOutcome outcome = stack.RunScsi(route, scsi, reply);
    if (outcome.error != 0) return outcome.error;
    answer(reply);
    return system.Complete(request, outcome, reply.bytesTransferred);
}

// ---- IOCTL_IDE_PASS_THROUGH ----
// IDEREGS (8), data length (4), data: data-in only. The request carries no timeout; the port
// driver allows the command this long.
constexpr DWORD kIdeHeader = 12;
constexpr uint32_t kIdeTimeoutSeconds = 60;

// ---- IOCTL_SCSI_MINIPORT ----
constexpr DWORD kSrbHeader = sizeof(SRB_IO_CONTROL);
constexpr uint32_t kCmdIdeControlCode = 0x4202C;

// The "CMD_IDE " block after the 28-byte header (offsets from the start of the request).
constexpr std::size_t kCmdIdeBlock = 28, kCmdIdeBlockSize = 44;
constexpr std::size_t kCmdIdeFlags = 30, kCmdIdeExtraCount = 35, kCmdIdeLength = 36, kCmdIdeOffset = 40,
                      kCmdIdeCurrent = 44, kCmdIdePrevious = 51;
constexpr uint16_t kCmdIdeOut = 0x01, kCmdIdeIn = 0x02, kCmdIde48 = 0x04, kCmdIdeExtra = 0x08;
constexpr uint8_t kCmdIdeExtraMax = 16;

// The "LSILOGIC" request after the 28-byte header. Offsets from the start of the request:
//   31 SCSI status (returned), 34 command block length, 44 direction (10h in, 08h out, 0 none),
//   46 timeout in seconds (16 bits), 48 data length, 52 the address of the sense area,
//   60 the command block (16 bytes), 156 the sense area (32 bytes), 188 the data.
// The sense address has the 64-bit shape: 8 bytes at 52-59, little-endian, holding the caller's
// address of its own sense area (the request's address + 156). It is informational: the request
// is buffered, so the driver never follows it and always answers sense data in the sense area at
// offset 156 of the request.
constexpr std::size_t kLsiStatus = 31, kLsiCdbLength = 34, kLsiDirection = 44, kLsiTimeout = 46,
                      kLsiDataLength = 48, kLsiCdb = 60, kLsiSense = 156, kLsiData = 188;
constexpr std::size_t kLsiSenseSize = 32;
constexpr uint8_t kLsiIn = 0x10, kLsiOut = 0x08;

DWORD CmdIdeRequest(sim::DriverStack& stack, IoctlRequest& request, SystemBuffer& system, uint32_t blockLength) {
    const uint8_t* q = request.in;
    if (Get32(q + offsetof(SRB_IO_CONTROL, ControlCode)) != kCmdIdeControlCode) return ERROR_NOT_SUPPORTED;
    if (blockLength < kCmdIdeBlockSize || Get16(q + kCmdIdeBlock) != kCmdIdeBlockSize) return ERROR_INVALID_PARAMETER;
    const uint16_t flags = Get16(q + kCmdIdeFlags);
    if ((flags & kCmdIdeOut) != 0 && (flags & kCmdIdeIn) != 0) return ERROR_INVALID_PARAMETER;
    if ((flags & kCmdIdeExtra) != 0 && q[kCmdIdeExtraCount] > kCmdIdeExtraMax) return ERROR_INVALID_PARAMETER;
    const uint32_t length = Get32(q + kCmdIdeLength);
    const uint32_t offset = Get32(q + kCmdIdeOffset);
    const sim::DataDir dir = (flags & kCmdIdeIn) != 0    ? sim::DataDir::In
                             : (flags & kCmdIdeOut) != 0 ? sim::DataDir::Out
                                                         : sim::DataDir::None;
    const bool moves = dir != sim::DataDir::None && length > 0;
    if (moves && !Inside(offset, length, blockLength, kCmdIdeBlockSize)) return ERROR_INVALID_PARAMETER;

    const bool is48 = (flags & kCmdIde48) != 0;
    sim::AtaCommand command;
    const uint8_t* cur = q + kCmdIdeCurrent;
    command.current = RegsFrom(cur);
    command.current.reserved = 0;
    if (is48) {
        const uint8_t* prev = q + kCmdIdePrevious;
        command.previous.lbaLow = prev[0];
        command.previous.lbaMid = prev[1];
        command.previous.lbaHigh = prev[2];
        command.previous.features = prev[3];
        command.previous.count = prev[4];
    }
    command.is48 = is48;
    command.dir = moves ? dir : sim::DataDir::None;
    command.dataBytes = moves ? length : 0;
    command.timeoutSeconds = Get32(q + offsetof(SRB_IO_CONTROL, Timeout));
    command.data = system.Open(uint64_t{kCmdIdeBlock} + offset, command.dataBytes, FlowOf(command.dir));
    uint8_t* r = system.Data();
    return RunAta(stack, Route::CmdIde, command, request, system, [&](const sim::AtaReply& reply) {
        const sim::TaskRegs& c = reply.current;
        const uint8_t current[7] = {c.features, c.count, c.lbaLow, c.lbaMid, c.lbaHigh, c.device, c.command};
        std::memcpy(r + kCmdIdeCurrent, current, sizeof current);
        if (is48) {
            const sim::TaskRegs& p = reply.previous;
            const uint8_t previous[5] = {p.lbaLow, p.lbaMid, p.lbaHigh, p.features, p.count};
            std::memcpy(r + kCmdIdePrevious, previous, sizeof previous);
        }
        Put32(r + offsetof(SRB_IO_CONTROL, ReturnCode), 0);
    });
}

DWORD LsiLogicRequest(sim::DriverStack& stack, IoctlRequest& request, SystemBuffer& system, uint32_t blockLength) {
    const uint8_t* q = request.in;
    const uint64_t requestEnd = uint64_t{kSrbHeader} + blockLength;
    if (requestEnd < kLsiData) return ERROR_INVALID_PARAMETER;
    const uint8_t cdbLength = q[kLsiCdbLength];
    if (cdbLength == 0 || cdbLength > 16) return ERROR_INVALID_PARAMETER;
    sim::ScsiDir dir = sim::ScsiDir::None;
    switch (q[kLsiDirection]) {
    case kLsiIn: dir = sim::ScsiDir::In; break;
    case kLsiOut: dir = sim::ScsiDir::Out; break;
    case 0: break;
    default: return ERROR_INVALID_PARAMETER;
    }
    const uint32_t length = Get32(q + kLsiDataLength);
    const bool moves = dir != sim::ScsiDir::None && length > 0;
    if (moves && !Inside(kLsiData, length, requestEnd, kLsiData)) return ERROR_INVALID_PARAMETER;

    sim::ScsiRequest scsi;
    std::memcpy(scsi.cdb.data(), q + kLsiCdb, cdbLength);
    scsi.cdbLength = cdbLength;
    scsi.dir = dir;
    scsi.dataBytes = moves ? length : 0;
    const uint16_t timeout = Get16(q + kLsiTimeout);
    scsi.timeoutSeconds = timeout != 0 ? timeout : Get32(q + offsetof(SRB_IO_CONTROL, Timeout));
    scsi.data = system.Open(kLsiData, scsi.dataBytes, moves ? FlowOf(dir) : Flow::None);
    uint8_t* r = system.Data();
    return RunScsi(stack, Route::LsiLogic, scsi, request, system, [&](const sim::ScsiReply& reply) {
        r[kLsiStatus] = reply.status;
        if (!reply.sense.empty())
            std::memcpy(r + kLsiSense, reply.sense.data(), std::min(reply.sense.size(), kLsiSenseSize));
        Put32(r + offsetof(SRB_IO_CONTROL, ReturnCode), 0);
    });
}

// The fields a SCSI pass-through request shares in its buffered and direct forms.
struct SptFields {
    uint8_t cdbLength, senseLength, dataIn;
    uint32_t length, timeout, senseOffset;
    const uint8_t* cdb;
};

template <class Layout>
SptFields ReadSpt(const uint8_t* r) {
    SptFields f;
    f.cdbLength = r[offsetof(Layout, CdbLength)];
    f.senseLength = r[offsetof(Layout, SenseInfoLength)];
    f.dataIn = r[offsetof(Layout, DataIn)];
    f.length = Get32(r + offsetof(Layout, DataTransferLength));
    f.timeout = Get32(r + offsetof(Layout, TimeOutValue));
    f.senseOffset = Get32(r + offsetof(Layout, SenseInfoOffset));
    f.cdb = r + offsetof(Layout, Cdb);
    return f;
}

// Checks the common fields and fills the SCSI request but its data; 0 or an error number.
DWORD SptRequest(const SptFields& f, const IoctlRequest& request, DWORD header, sim::ScsiRequest& scsi) {
    if (f.cdbLength == 0 || f.cdbLength > 16) return ERROR_INVALID_PARAMETER;
    if (f.senseLength > 0 && !Inside(f.senseOffset, f.senseLength, request.outSize, header))
        return ERROR_INVALID_PARAMETER;
    switch (f.dataIn) {
    case SCSI_IOCTL_DATA_OUT: scsi.dir = sim::ScsiDir::Out; break;
    case SCSI_IOCTL_DATA_IN: scsi.dir = sim::ScsiDir::In; break;
    case SCSI_IOCTL_DATA_UNSPECIFIED: scsi.dir = sim::ScsiDir::None; break;
    default: return ERROR_INVALID_PARAMETER;
    }
    std::memcpy(scsi.cdb.data(), f.cdb, f.cdbLength);
    scsi.cdbLength = f.cdbLength;
    scsi.timeoutSeconds = f.timeout;
    return 0;
}

// Status, sense and the length moved, in either form's header.
template <class Layout>
void AnswerSpt(uint8_t* r, const SptFields& f, const sim::ScsiReply& reply) {
    r[offsetof(Layout, ScsiStatus)] = reply.status;
    if (f.senseLength > 0 && !reply.sense.empty())
        std::memcpy(r + f.senseOffset, reply.sense.data(), std::min<std::size_t>(f.senseLength, reply.sense.size()));
    if (f.dataIn == SCSI_IOCTL_DATA_IN) Put32(r + offsetof(Layout, DataTransferLength), reply.bytesTransferred);
}

}  // namespace

DWORD IdePassThroughRequest(DeviceObject& device, IoctlRequest& request) {
    sim::DriverStack* stack = StackOf(device);
    if (!stack) return ERROR_INVALID_FUNCTION;
    if (DWORD e = stack->Admit(Route::Ide)) return e;
    if (request.inSize < kIdeHeader || request.outSize < kIdeHeader) return ERROR_INVALID_PARAMETER;
    const uint8_t* q = request.in;
    const uint32_t length = Get32(q + sizeof(IDEREGS));
    if (uint64_t{kIdeHeader} + length > request.outSize) return ERROR_INVALID_PARAMETER;

    sim::AtaCommand command;
    command.current = RegsFrom(q);
    command.dir = length > 0 ? sim::DataDir::In : sim::DataDir::None;
    command.dataBytes = length;
    command.timeoutSeconds = kIdeTimeoutSeconds;
    SystemBuffer system(request);
    command.data = system.Open(kIdeHeader, length, FlowOf(command.dir));
    uint8_t* r = system.Data();
    return RunAta(*stack, Route::Ide, command, request, system,
                  [&](const sim::AtaReply& reply) { PutRegs(r, reply.current); });
}

DWORD AtaPassThroughRequest(DeviceObject& device, IoctlRequest& request) {
    sim::DriverStack* stack = StackOf(device);
    if (!stack) return ERROR_INVALID_FUNCTION;
    if (DWORD e = stack->Admit(Route::Ata)) return e;
    constexpr DWORD kHeader = sizeof(ATA_PASS_THROUGH_EX);
    if (request.inSize < kHeader || request.outSize < kHeader) return ERROR_INVALID_PARAMETER;
    const uint8_t* q = request.in;
    if (Get16(q + offsetof(ATA_PASS_THROUGH_EX, Length)) != kHeader) return ERROR_INVALID_PARAMETER;
    const uint16_t flags = Get16(q + offsetof(ATA_PASS_THROUGH_EX, AtaFlags));
    if ((flags & ATA_FLAGS_DATA_IN) != 0 && (flags & ATA_FLAGS_DATA_OUT) != 0) return ERROR_INVALID_PARAMETER;
    const sim::DataDir dir = (flags & ATA_FLAGS_DATA_IN) != 0    ? sim::DataDir::In
                             : (flags & ATA_FLAGS_DATA_OUT) != 0 ? sim::DataDir::Out
                                                                 : sim::DataDir::None;
    const uint32_t length = Get32(q + offsetof(ATA_PASS_THROUGH_EX, DataTransferLength));
    const uint32_t offset = Get32(q + offsetof(ATA_PASS_THROUGH_EX, DataBufferOffset));
    const bool moves = dir != sim::DataDir::None && length > 0;
    // Data in lands in the output buffer; data out comes from the input buffer.
    if (moves && !Inside(offset, length, dir == sim::DataDir::In ? request.outSize : request.inSize, kHeader))
        return ERROR_INVALID_PARAMETER;

    const bool is48 = (flags & ATA_FLAGS_48BIT_COMMAND) != 0;
    sim::AtaCommand command;
    command.current = RegsFrom(q + offsetof(ATA_PASS_THROUGH_EX, CurrentTaskFile));
    if (is48) command.previous = RegsFrom(q + offsetof(ATA_PASS_THROUGH_EX, PreviousTaskFile));
    command.is48 = is48;
    command.dir = moves ? dir : sim::DataDir::None;
    command.dataBytes = moves ? length : 0;
    command.timeoutSeconds = Get32(q + offsetof(ATA_PASS_THROUGH_EX, TimeOutValue));
    SystemBuffer system(request);
    command.data = system.Open(offset, command.dataBytes, FlowOf(command.dir));
    uint8_t* r = system.Data();
    return RunAta(*stack, Route::Ata, command, request, system, [&](const sim::AtaReply& reply) {
        PutRegs(r + offsetof(ATA_PASS_THROUGH_EX, CurrentTaskFile), reply.current);
        if (is48) PutRegs(r + offsetof(ATA_PASS_THROUGH_EX, PreviousTaskFile), reply.previous);
        if (moves && dir == sim::DataDir::In)
            Put32(r + offsetof(ATA_PASS_THROUGH_EX, DataTransferLength), reply.bytesTransferred);
    });
}

DWORD AtaPassThroughDirectRequest(DeviceObject& device, IoctlRequest& request) {
    sim::DriverStack* stack = StackOf(device);
    if (!stack) return ERROR_INVALID_FUNCTION;
    if (DWORD e = stack->Admit(Route::AtaDirect)) return e;
    constexpr DWORD kHeader = sizeof(ATA_PASS_THROUGH_DIRECT);
    if (request.inSize < kHeader || request.outSize < kHeader) return ERROR_INVALID_PARAMETER;
    const uint8_t* q = request.in;
    if (Get16(q + offsetof(ATA_PASS_THROUGH_DIRECT, Length)) != kHeader) return ERROR_INVALID_PARAMETER;
    const uint16_t flags = Get16(q + offsetof(ATA_PASS_THROUGH_DIRECT, AtaFlags));
    if ((flags & ATA_FLAGS_DATA_IN) != 0 && (flags & ATA_FLAGS_DATA_OUT) != 0) return ERROR_INVALID_PARAMETER;
    const sim::DataDir dir = (flags & ATA_FLAGS_DATA_IN) != 0    ? sim::DataDir::In
                             : (flags & ATA_FLAGS_DATA_OUT) != 0 ? sim::DataDir::Out
                                                                 : sim::DataDir::None;
    const uint32_t length = Get32(q + offsetof(ATA_PASS_THROUGH_DIRECT, DataTransferLength));
    uint8_t* data = GetPointer(q + offsetof(ATA_PASS_THROUGH_DIRECT, DataBuffer));
    const bool moves = dir != sim::DataDir::None && length > 0;
    if (moves && data == nullptr) return ERROR_NOACCESS;

    const bool is48 = (flags & ATA_FLAGS_48BIT_COMMAND) != 0;
    sim::AtaCommand command;
    command.current = RegsFrom(q + offsetof(ATA_PASS_THROUGH_DIRECT, CurrentTaskFile));
    if (is48) command.previous = RegsFrom(q + offsetof(ATA_PASS_THROUGH_DIRECT, PreviousTaskFile));
    command.is48 = is48;
    command.dir = moves ? dir : sim::DataDir::None;
    command.data = moves ? data : nullptr;
    command.dataBytes = moves ? length : 0;
    command.timeoutSeconds = Get32(q + offsetof(ATA_PASS_THROUGH_DIRECT, TimeOutValue));
    SystemBuffer system(request);
    system.Open(0, 0, Flow::None);
    uint8_t* r = system.Data();
    return RunAta(*stack, Route::AtaDirect, command, request, system, [&](const sim::AtaReply& reply) {
        PutRegs(r + offsetof(ATA_PASS_THROUGH_DIRECT, CurrentTaskFile), reply.current);
        if (is48) PutRegs(r + offsetof(ATA_PASS_THROUGH_DIRECT, PreviousTaskFile), reply.previous);
        if (moves && dir == sim::DataDir::In)
            Put32(r + offsetof(ATA_PASS_THROUGH_DIRECT, DataTransferLength), reply.bytesTransferred);
    });
}

DWORD ScsiPassThroughRequest(DeviceObject& device, IoctlRequest& request) {
    sim::DriverStack* stack = StackOf(device);
    if (!stack) return ERROR_INVALID_FUNCTION;
    if (DWORD e = stack->Admit(Route::Scsi)) return e;
    constexpr DWORD kHeader = sizeof(SCSI_PASS_THROUGH);
    if (request.inSize < kHeader || request.outSize < kHeader) return ERROR_INVALID_PARAMETER;
    const uint8_t* q = request.in;
    if (Get16(q + offsetof(SCSI_PASS_THROUGH, Length)) != kHeader) return ERROR_INVALID_PARAMETER;
    const SptFields f = ReadSpt<SCSI_PASS_THROUGH>(q);
    sim::ScsiRequest scsi;
    if (DWORD e = SptRequest(f, request, kHeader, scsi)) return e;
    const uint32_t offset = Get32(q + offsetof(SCSI_PASS_THROUGH, DataBufferOffset));
    const bool moves = scsi.dir != sim::ScsiDir::None && f.length > 0;
    if (moves && !Inside(offset, f.length, scsi.dir == sim::ScsiDir::In ? request.outSize : request.inSize, kHeader))
        return ERROR_INVALID_PARAMETER;
    scsi.dataBytes = moves ? f.length : 0;
    // Sense answered inside the data area: the area goes through the system buffer with it.
    const bool senseInData = f.senseLength > 0 && uint64_t{f.senseOffset} < uint64_t{offset} + scsi.dataBytes &&
                             uint64_t{f.senseOffset} + f.senseLength > offset;
    SystemBuffer system(request);
    scsi.data = system.Open(offset, scsi.dataBytes, moves ? FlowOf(scsi.dir) : Flow::None, senseInData);
    uint8_t* r = system.Data();
    return RunScsi(*stack, Route::Scsi, scsi, request, system,
                   [&](const sim::ScsiReply& reply) { AnswerSpt<SCSI_PASS_THROUGH>(r, f, reply); });
}

DWORD ScsiPassThroughDirectRequest(DeviceObject& device, IoctlRequest& request) {
    sim::DriverStack* stack = StackOf(device);
    if (!stack) return ERROR_INVALID_FUNCTION;
    if (DWORD e = stack->Admit(Route::ScsiDirect)) return e;
    constexpr DWORD kHeader = sizeof(SCSI_PASS_THROUGH_DIRECT);
    if (request.inSize < kHeader || request.outSize < kHeader) return ERROR_INVALID_PARAMETER;
    const uint8_t* q = request.in;
    if (Get16(q + offsetof(SCSI_PASS_THROUGH_DIRECT, Length)) != kHeader) return ERROR_INVALID_PARAMETER;
    const SptFields f = ReadSpt<SCSI_PASS_THROUGH_DIRECT>(q);
    sim::ScsiRequest scsi;
    if (DWORD e = SptRequest(f, request, kHeader, scsi)) return e;
    uint8_t* data = GetPointer(q + offsetof(SCSI_PASS_THROUGH_DIRECT, DataBuffer));
    const bool moves = scsi.dir != sim::ScsiDir::None && f.length > 0;
    if (moves && data == nullptr) return ERROR_NOACCESS;
    scsi.data = moves ? data : nullptr;
    scsi.dataBytes = moves ? f.length : 0;
    SystemBuffer system(request);
    system.Open(0, 0, Flow::None);
    uint8_t* r = system.Data();
    return RunScsi(*stack, Route::ScsiDirect, scsi, request, system,
                   [&](const sim::ScsiReply& reply) { AnswerSpt<SCSI_PASS_THROUGH_DIRECT>(r, f, reply); });
}

DWORD ScsiMiniportRequest(DeviceObject& device, IoctlRequest& request) {
    sim::DriverStack* stack = StackOf(device);
    if (!stack) return ERROR_INVALID_FUNCTION;
    if (DWORD e = stack->MiniportRefusal()) return e;
    if (request.inSize < kSrbHeader || request.outSize < kSrbHeader) return ERROR_INVALID_PARAMETER;
    const uint8_t* q = request.in;
    const uint32_t blockLength = Get32(q + offsetof(SRB_IO_CONTROL, Length));
    if (Get32(q + offsetof(SRB_IO_CONTROL, HeaderLength)) != kSrbHeader ||
        uint64_t{kSrbHeader} + blockLength > std::min(request.inSize, request.outSize))
        return ERROR_INVALID_PARAMETER;
    const uint8_t* signature = q + offsetof(SRB_IO_CONTROL, Signature);
    Route route;
    if (std::memcmp(signature, "CMD_IDE ", 8) == 0) {
        route = Route::CmdIde;
    } else if (std::memcmp(signature, "LSILOGIC", 8) == 0) {
        route = Route::LsiLogic;
    } else {
        return ERROR_NOT_SUPPORTED;  // a signature the miniport does not know
    }
    if (DWORD e = stack->Admit(route)) return e;
    SystemBuffer system(request);
    return route == Route::CmdIde ? CmdIdeRequest(*stack, request, system, blockLength)
                                  : LsiLogicRequest(*stack, request, system, blockLength);
}

}  // namespace win32::detail
