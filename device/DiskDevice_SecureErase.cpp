// DiskDevice: secure erase through the ATA security feature set. The drive is identified and
// refused when it is not the drive the caller chose (another serial number or model: a drive
// re-plugged or swapped since the choice) or when its security state is frozen; S.M.A.R.T. READ DATA shows that it answers; then a
// fixed user password is set and the drive is erased with ERASE PREPARE and ERASE UNIT.
//
// No drive is left locked: once SET PASSWORD has been sent, any failure is followed by DISABLE
// PASSWORD with the same password (the original failure is still what the operation reports),
// every ERASE UNIT is directly preceded by its own ERASE PREPARE, the bytes of the data block
// beyond the 36-byte password block are zero, and ERASE UNIT is allowed the longer of 120 s and
// the erase time that the drive announces in IDENTIFY word 89.
#include <algorithm>
#include <cstring>

#include "device/AtaOpcodes.h"
#include "device/DiskDevice.h"
#include "device/PathOpen.h"

namespace {

constexpr int32_t kSetPassword = AtaOpcodes::kSecuritySetPassword, kErasePrepare = AtaOpcodes::kSecurityErasePrepare,
                  kEraseUnit = AtaOpcodes::kSecurityEraseUnit, kDisablePassword = AtaOpcodes::kSecurityDisablePassword;
constexpr uint32_t kBlockBytes = 512;
constexpr int kAttempts = 2;
constexpr int kOpenRetries = 3;
constexpr double kOpenRetryWaitSeconds = 3.0;

// The fixed password of the secure erase: user password, level high, normal erase.
const char* const kPassword = "tamarind";
constexpr int32_t kMinimumEraseSeconds = 120;

// Control-word bits of the security data block.
constexpr uint16_t kMasterBit = 0x0001, kEnhancedBit = 0x0002, kMaximumBit = 0x0100;
constexpr uint32_t kPasswordOffset = 2, kPasswordBytes = 32, kMasterIdOffset = 34;

RouteTail Unbuffered(const RouteTail& route) {
    RouteTail r = route;
    r.buffered = 0;
    return r;
}

// The erase time IDENTIFY word 89 announces, in seconds (0 when it announces none): bits 14-0 in
// 2-minute units when bit 15 is set, else bits 7-0 in 2-minute units.
int32_t AnnouncedEraseSeconds(const uint8_t* identify) {
    const uint16_t word = static_cast<uint16_t>(identify[2 * 89] | identify[2 * 89 + 1] << 8);
    const int32_t units = (word & 0x8000) != 0 ? (word & 0x7FFF) : (word & 0x00FF);
    return units * 2 * 60;
}

}  // namespace

// ---- the security data block and HexToBytes ----

void DiskDevice::HexToBytes(const AnsiString& hex, uint8_t* output, int maximum) {
    if (output == nullptr) return;
    const AnsiString trimmed = hex.Trim();
    std::string digits;
    for (char c : trimmed.str())
        if (c != ' ') digits += c;
    if (digits.size() % 2 != 0) digits += '0';
    const int pairs = std::min(static_cast<int>(digits.size() / 2), maximum);
    for (int i = 0; i < pairs; ++i) {
        const int value = StrToIntDef(AnsiString("0x") + AnsiString(digits.substr(2 * i, 2)), 0);
        output[i] = static_cast<uint8_t>(value & 0xFF);
    }
}

namespace {

// Builds SecurityBlock and puts it at the head of an otherwise zero 512-byte write buffer.
bool BuildBlock(DiskDevice& d, uint16_t control, const AnsiString& hex, const AnsiString& text, uint16_t masterId) {
    std::memset(d.SecurityBlock, 0, sizeof d.SecurityBlock);
    d.SecurityBlock[0] = static_cast<uint8_t>(control);
    d.SecurityBlock[1] = static_cast<uint8_t>(control >> 8);
    if (!text.Trim().IsEmpty()) {
        const uint32_t n = std::min(static_cast<uint32_t>(text.Length()), kPasswordBytes);
        std::memcpy(d.SecurityBlock + kPasswordOffset, text.c_str(), n);
    } else if (!hex.Trim().IsEmpty()) {
        DiskDevice::HexToBytes(hex, d.SecurityBlock + kPasswordOffset, static_cast<int>(kPasswordBytes));
    }
    d.SecurityBlock[kMasterIdOffset] = static_cast<uint8_t>(masterId);
    d.SecurityBlock[kMasterIdOffset + 1] = static_cast<uint8_t>(masterId >> 8);
    if (!d.ResizeWriteBuffer(kBlockBytes) || d.WBuf == nullptr) return false;
    std::memset(d.WBuf, 0, kBlockBytes);
    std::memcpy(d.WBuf, d.SecurityBlock, sizeof d.SecurityBlock);
    return true;
}

}  // namespace

// ---- the security commands ----

uint8_t DiskDevice::SecuritySetPassword(HANDLE handle, MessageList& replies, const RouteTail& route,
                                        uint8_t highLevel, uint8_t maximumLevel, uint8_t master, uint8_t user,
                                        const AnsiString& passwordHex, const AnsiString& passwordText,
                                        uint16_t masterPasswordId) {
    return Guarded(replies, "DiskDevice-SecuritySetPassword", [&] {
        uint8_t result = ResultRow::ExecutionFail;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            uint16_t control = 0;
            if (highLevel != 1 && maximumLevel == 1) control |= kMaximumBit;
            if (user != 1 && master == 1) control |= kMasterBit;
            if (!BuildBlock(*this, control, passwordHex, passwordText, masterPasswordId)) {
                return ResultRow::AllocateWriteBufferFailed;
            }
            result = ATA(handle, replies, route, kSetPassword, 0, 0, 0, 0, 0, 0, 0,
                         static_cast<int32_t>(kBlockBytes));
            if (result == ResultRow::ExecutionPass) {
                replies.clear();
                return result;
            }
        }
        return result;
    });
}

uint8_t DiskDevice::SecurityErasePrepare(HANDLE handle, MessageList& replies, const RouteTail& route) {
    return Guarded(replies, "DiskDevice-SecurityErasePrepare", [&] {
        uint8_t result = ResultRow::ExecutionFail;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            result = ATA(handle, replies, route, kErasePrepare, 0, 0, 0, 0, 0, 0, 0, 0);
            if (result == ResultRow::ExecutionPass) {
                replies.clear();
                return result;
            }
        }
        return result;
    });
}

uint8_t DiskDevice::SecurityEraseUnit(HANDLE handle, MessageList& replies, const RouteTail& route, uint8_t normal,
                                      uint8_t enhanced, uint8_t master, uint8_t user, const AnsiString& passwordHex,
                                      const AnsiString& passwordText) {
    return Guarded(replies, "DiskDevice-SecurityEraseUnit", [&] {
        uint8_t result = ResultRow::ExecutionFail;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            // A drive takes ERASE UNIT only right after ERASE PREPARE: a retry prepares again.
            if (attempt > 0) {
                result = ATA(handle, replies, route, kErasePrepare, 0, 0, 0, 0, 0, 0, 0, 0);
                if (result != ResultRow::ExecutionPass) continue;
            }
            uint16_t control = 0;
            if (normal != 1 && enhanced == 1) control |= kEnhancedBit;
            if (user != 1 && master == 1) control |= kMasterBit;
            if (!BuildBlock(*this, control, passwordHex, passwordText, 0)) return ResultRow::AllocateWriteBufferFailed;
            result = ATA(handle, replies, route, kEraseUnit, 0, 0, 0, 0, 0, 0, 0,
                         static_cast<int32_t>(kBlockBytes));
            if (result == ResultRow::ExecutionPass) {
                replies.clear();
                return result;
            }
        }
        return result;
    });
}

uint8_t DiskDevice::SecurityDisablePassword(HANDLE handle, MessageList& replies, const RouteTail& route,
                                            uint8_t master, uint8_t user, const AnsiString& passwordHex,
                                            const AnsiString& passwordText) {
    return Guarded(replies, "DiskDevice-SecurityDisablePassword", [&] {
        uint8_t result = ResultRow::ExecutionFail;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            const uint16_t control = (user != 1 && master == 1) ? kMasterBit : 0;
            if (!BuildBlock(*this, control, passwordHex, passwordText, 0)) return ResultRow::AllocateWriteBufferFailed;
            result =
                ATA(handle, replies, route, kDisablePassword, 0, 0, 0, 0, 0, 0, 0,
                         static_cast<int32_t>(kBlockBytes));
            if (result == ResultRow::ExecutionPass) {
                replies.clear();
                return result;
            }
        }
        return result;
    });
}

// ---- the secure erase ----

uint8_t DiskDevice::SecureErase(HANDLE handle, MessageList& replies, const RouteTail& route, const AnsiString& serial,
                                const AnsiString& model) {
    const RouteTail tail = Unbuffered(route);
    const AnsiString password = kPassword;
    bool passwordSent = false;   // SET PASSWORD went out (its reply may still have been lost)
    bool passwordSet = false;    // the drive accepted it

    // Takes the password off a drive whose sequence failed once SET PASSWORD was sent. The
    // failure's lines stay the last ones, unless a password the drive accepted cannot be taken
    // off again: then the lines of that attempt follow.
    auto takePasswordOff = [&] {
        if (!passwordSent) return;
        MessageList disable;
        if (SecurityDisablePassword(handle, disable, tail, 0, 1, "", password) != ResultRow::ExecutionPass &&
            passwordSet) {
            replies.insert(replies.end(), disable.begin(), disable.end());
        }
    };

    try {
        // 1-2. IDENTIFY, and the frozen check.
        uint8_t result = Identify(handle, replies, tail, &IdentifySummary);
        if (result != ResultRow::ExecutionPass) return result;
        // Only the drive that was chosen: whatever answers on the path now must be it.
        if (IdentifySummary.serialNumber.Trim() != serial.Trim() || IdentifySummary.modelNumber.Trim() != model.Trim()) {
            pathform::Red(replies, AnsiString("Drive is not the chosen one : ") + IdentifySummary.modelNumber.Trim() +
                                       " / " + IdentifySummary.serialNumber.Trim());
            return ResultRow::ExecutionFail;
        }
        if (IdentifySummary.securityFrozen == 1) {
            pathform::Red(replies, "Drive is in the Forzen mode !");
            return ResultRow::ExecutionFail;
        }
        // The erase time the drive announces, read before anything else reuses the read buffer.
        int32_t eraseSeconds = kMinimumEraseSeconds;
        if (RBuf != nullptr && RBufSize >= kBlockBytes) {
            eraseSeconds = std::max(eraseSeconds, AnnouncedEraseSeconds(RBuf));
        }

        // 3. The drive answers.
        result = SmartReadData(handle, replies, tail);
        if (result != ResultRow::ExecutionPass) return result;

        // 4-6. Password, prepare, erase.
        passwordSent = true;
        result = SecuritySetPassword(handle, replies, tail, 1, 0, 0, 1, "", password, 0);
        passwordSet = result == ResultRow::ExecutionPass;
        if (result == ResultRow::ExecutionPass) result = SecurityErasePrepare(handle, replies, tail);
        if (result == ResultRow::ExecutionPass) {
            RouteTail erase = tail;
            erase.timeoutSeconds = eraseSeconds;
            result = SecurityEraseUnit(handle, replies, erase, 1, 0, 0, 1, "", password);
        }
        if (result != ResultRow::ExecutionPass) takePasswordOff();
        return result;
    } catch (...) {
        const uint8_t result = ReportException(replies, "DiscDevice-SecureErase(SecureErase)");
        try {
            takePasswordOff();
        } catch (...) {
        }
        return result;
    }
}

uint8_t DiskDevice::SecureErase(const AnsiString& path, MessageList& replies, const RouteTail& route,
                                const AnsiString& serial, const AnsiString& model) {
    return pathform::RunOnPath(
        path, replies,
        pathform::Reported(*this, replies, path, kOpenRetries, kOpenRetryWaitSeconds,
                           "DiskDevice-SecureErase(CreateFile) Exception Error : ",
                           "DiscDevice-SecureErase(SecureErase)"),
        [&](HANDLE handle) { return SecureErase(handle, replies, route, serial, model); });
}
