// DiskDevice: what a brand drive tells about itself through the vendor-unique channel: the
// hardware page (platform name, version and code, six key slots), the temperature, SATA link
// speed and available-reserved-space query pages, and the firmware name.
#include <cstring>

#include "brand/BrandValues.h"
#include "device/DiskDevice.h"
#include "device/PathOpen.h"

namespace {

// Matches the direction that VuFF turns into a data-in length.
constexpr int32_t kDataIn = 1;
constexpr int kOpenRetries = 3;
constexpr double kOpenRetryWaitSeconds = 10.0;

// Only bytes 0 and 1 come from the request; every other byte of the block stays zero.
VuCommandBlock BlockOf(brand::VuRequest request) {
    VuCommandBlock block{};
    block[0] = request.code;
    block[1] = request.subcode;
    return block;
}

// Little-endian: bytes 01 02 00 00 give 0x0201 = 513.
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// A sixteen-byte field of the hardware page as text: up to its first NUL, at most 16 characters.
AnsiString Field(const uint8_t* page, uint32_t offset) {
    // Stops at the first NUL or after kHwFieldBytes characters, so an unterminated field gives
    // exactly that many characters and reads no further.
    const char* text = reinterpret_cast<const char*>(page + offset);
    size_t n = 0;
    while (n < brand::kHwFieldBytes && text[n] != '\0') ++n;
    return AnsiString(std::string(text, n));
}

// A field counts as absent when its first byte is zero.
bool Absent(const uint8_t* page, uint32_t offset) { return page[offset] == 0; }

// Only the text is upper-cased, so the match ignores the text's case but not the word's. Pos is
// 1-based, so 0 means not found.
bool Contains(const AnsiString& text, const char* word) { return text.UpperCase().Pos(word) > 0; }

// The lines of the three query pages.
AnsiString TemperatureLine(int32_t value) {
    // Only the two known codes get a named line; every other value is unknown.
    if (value == static_cast<int32_t>(brand::kTemperatureLow)) return "Low Temperture";
    if (value == static_cast<int32_t>(brand::kTemperatureHigh)) return "High Temperture";
    return "Unkonwn Temperture";
}

AnsiString SataSpeedLine(int32_t value) {
    switch (value) {
    case brand::kSataSpeed1_5G: return "SATA Link Speed : 1.5G";
    case brand::kSataSpeed3G: return "SATA Link Speed : 3G";
    case brand::kSataSpeed6G: return "SATA Link Speed : 6G";
    default: return "SATA Link Speed : Unknown";
    }
}

// The value is printed as a percentage, unchanged.
AnsiString ReservedSpaceLine(int32_t value) {
    return AnsiString("Available Reserved Space : ") + IntToStr(value) + " %";
}

// The skeleton of the three queries by handle.
uint8_t Query(DiskDevice& d, HANDLE handle, MessageList& replies, const RouteTail& route,
              brand::VuRequest request, int32_t& value, AnsiString (*lineOf)(int32_t), const char* name) {
    // The read buffer is sized to one 512-byte page before the request, because the reply is
    // parsed from RBuf.
    try {
        // The reply page needs 512 bytes of read buffer; without them nothing is sent.
        if (!d.ResizeReadBuffers(brand::kVuSectorBytes) || d.RBuf == nullptr) {
            return ResultRow::AllocateReadBufferFailed;
        }
        const uint8_t result = d.VU(handle, replies, route, BlockOf(request), kDataIn, brand::kVuSectorBytes);
        if (result != ResultRow::ExecutionPass) return result;
        replies.clear();
        // The value is written before the magic check, so the caller's variable changes even when
        // the page fails that check.
        value = static_cast<int32_t>(Le32(d.RBuf + brand::kQueryValueOffset));
        if (Le32(d.RBuf + brand::kQueryMagicOffset) == brand::kQueryMagic) {
            pathform::White(replies, lineOf(value));
            return ResultRow::ExecutionPass;
        }
        // A page whose magic does not match counts as a failed execution, not a transport error.
        pathform::Red(replies, "Command Header Error !");
        return ResultRow::ExecutionFail;
    } catch (...) {
        return d.ReportException(replies, AnsiString("DiskDevice-") + name);
    }
}

using QueryByHandle = uint8_t (DiskDevice::*)(HANDLE, MessageList&, const RouteTail&, int32_t&);

// The skeleton of the three queries by device path.
uint8_t QueryPath(DiskDevice& d, const AnsiString& path, MessageList& replies, const RouteTail& route,
                  int32_t& value, QueryByHandle handleForm, const char* name) {
    return pathform::RunOnPath(
        path, replies,
        pathform::Reported(d, replies, path, kOpenRetries, kOpenRetryWaitSeconds,
                           AnsiString("DiskDevice-") + name + "(CreateFile) Exception Error : ",
                           AnsiString("DiscDevice-") + name + "(" + name + ")"),
        [&](HANDLE handle) { return (d.*handleForm)(handle, replies, route, value); });
}

}  // namespace

// ---- hardware model ----

uint8_t DiskDevice::GetHardwareModel(HANDLE handle, CRITICAL_SECTION* lock, MessageList& replies,
                                     const RouteTail& route) {
    (void)lock;  // handed over by the caller, never entered
    // Returns HardwareModel::Bramble or HardwareModel::Tulip on success; every failure, an
    // exception included, returns GetHardwareModelFailed and adds no message.
    try {
        // 1. The values of the last page go; the name and the key texts stay until a page is read.
        struct Slot {
            AnsiString* key;
            AnsiString* text;
            // Exactly one of real and integer is set for each slot: real only for the aging slot.
            double* real;      // slot 1
            int32_t* integer;  // slots 2-6
        };
        // Index k of this array is the slot index for HwSlotKeyOffset, HwSlotValueOffset and
        // kHwSlotKeyWords.
        const Slot slots[brand::kHwSlotCount] = {
            {&AgingKey, &AgingText, &Aging, nullptr},
            {&SubtrackKey, &SubtrackText, nullptr, &Subtrack},
            {&BlockNoKey, &BlockNoText, nullptr, &BlockNo},
            {&EcTableSizeKey, &EcTableSizeText, nullptr, &EcTableSize},
            {&VacTableSizeKey, &VacTableSizeText, nullptr, &VacTableSize},
            {&UseBlockPairNoKey, &UseBlockPairNoText, nullptr, &UseBlockPairNo},
        };
        PlatformVersionText = "";
        PlatformVersion = 0.0;
        // -1 remains when the page read fails or neither platform is recognised.
        PlatformCode = -1;
        for (const Slot& s : slots) {
            *s.text = "";
            if (s.real) *s.real = 0.0;
            if (s.integer) *s.integer = 0;
        }
        replies.clear();

        // 2-3. The page.
        const uint8_t result = VU(handle, replies, route, BlockOf(brand::kHardwarePageRequest), kDataIn,
                                  brand::kVuSectorBytes);
        // Cleared whatever the result, so a failed read leaves no lines behind.
        replies.clear();
        if (result != ResultRow::ExecutionPass) return ResultRow::GetHardwareModelFailed;
        // The slots and the platform are parsed from this kept copy of the page, not from RBuf.
        std::memcpy(HardwarePage, RBuf, brand::kHwKeptBytes);
        const uint8_t* page = HardwarePage;

        // 4. The slots: a value is read only under a key that holds the slot's word.
        for (int k = 0; k < brand::kHwSlotCount; ++k) {
            const Slot& s = slots[k];
            // The untrimmed key is tested against the slot word below; the trimmed key is stored.
            const AnsiString key = Field(page, brand::HwSlotKeyOffset(k));
            *s.key = key.Trim();
            const uint32_t valueOffset = brand::HwSlotValueOffset(k);
            AnsiString text = Field(page, valueOffset).Trim();
            // An empty value becomes "0" for slots 1-5, which converts to 0. The last slot gets
            // "", which fails conversion, so its value stays at the reset 0 and its text stays
            // empty.
            if (Absent(page, valueOffset)) text = k == brand::kHwSlotCount - 1 ? "" : "0";
            bool converted = false;
            // Under a key without the slot word, the value keeps its reset 0 and the text is
            // emptied.
            if (Contains(key, brand::kHwSlotKeyWords[k])) {
                if (s.real) {
                    double v = 0.0;
                    converted = TryStrToFloat(text, v);
                    if (converted) *s.real = v;
                } else {
                    int v = 0;
                    converted = TryStrToInt(text, v);
                    if (converted) *s.integer = v;
                }
            }
            *s.text = converted ? text : AnsiString();
        }

        // 5-8. The platform.
        PlatformName = Field(page, brand::kHwPlatformNameOffset).Trim();
        // An empty version field reads as "0", which converts to 0.0.
        PlatformVersionText = Absent(page, brand::kHwPlatformVersionOffset)
                                  ? AnsiString("0")
                                  : Field(page, brand::kHwPlatformVersionOffset).Trim();
        // Bramble is tested first, so a name holding both words counts as Bramble.
        const bool bramble = Contains(PlatformName, brand::kPlatformBramble);
        if (bramble || Contains(PlatformName, brand::kPlatformTulip)) {
            double version = 0.0;
            // An unparsable version empties the text and leaves PlatformVersion at 0.0; for
            // Bramble, that empty text then yields the non-first code.
            if (TryStrToFloat(PlatformVersionText.Trim(), version)) {
                PlatformVersion = version;
            } else {
                PlatformVersionText = "";
            }
            if (bramble) {
                // The code follows the text, not the number: "2.00" is not the first version.
                PlatformCode = PlatformVersionText == brand::kBrambleFirstVersion ? brand::kPlatformCodeBrambleFirst
                                                                                 : brand::kPlatformCodeBramble;
                return HardwareModel::Bramble;
            }
            PlatformCode = brand::kPlatformCodeTulip;
            return HardwareModel::Tulip;
        }
        // An unrecognised name also clears the version text, and PlatformCode stays -1.
        PlatformVersionText = "";
        return ResultRow::GetHardwareModelFailed;
    } catch (...) {
        // An exception can leave the fields partly reset or partly filled.
        return ResultRow::GetHardwareModelFailed;
    }
}

uint8_t DiskDevice::GetHardwareModel(const AnsiString& path, CRITICAL_SECTION* lock, MessageList& replies,
                                     const RouteTail& route) {
    // A failed open maps to GetHardwareModelFailed. An open exception adds two red lines, the last
    // error text and the path, while an exception during the run fails silently.
    pathform::PathForm form;
    form.retries = kOpenRetries;
    form.waitSeconds = kOpenRetryWaitSeconds;
    form.clearReplies = false;   // the handle form empties the list itself
    form.notOpened = ResultRow::GetHardwareModelFailed;
    form.openThrew = [&] {
        pathform::Red(replies, AnsiString("CreateFile ") + LastErrorText());
        pathform::Red(replies, AnsiString("Device Path : ") + path);
        return ResultRow::GetHardwareModelFailed;
    };
    form.runThrew = [] { return ResultRow::GetHardwareModelFailed; };
    return pathform::RunOnPath(path, replies, form,
                               [&](HANDLE handle) { return GetHardwareModel(handle, lock, replies, route); });
}

// Copies the fields only after a Bramble or Tulip result; any other code, even a pass, is reported
// as GetHardwareModelFailed.
uint8_t DiskDevice::GetHardwareModel(const AnsiString& path, CRITICAL_SECTION* lock, MessageList& replies,
                                     const RouteTail& route, _SSD_HARDWARE_INFO& info) {
    const uint8_t result = GetHardwareModel(path, lock, replies, route);
    if (result != HardwareModel::Bramble && result != HardwareModel::Tulip) return ResultRow::GetHardwareModelFailed;
    try {
        info.PlatformName = PlatformName;
        info.PlatformVersion = PlatformVersion;
        info.PlatformCode = PlatformCode;
        info.AgingKey = AgingKey;
        info.Aging = Aging;
        info.SubtrackKey = SubtrackKey;
        info.Subtrack = Subtrack;
        info.BlockNoKey = BlockNoKey;
        info.BlockNo = BlockNo;
        info.EcTableSizeKey = EcTableSizeKey;
        info.EcTableSize = EcTableSize;
        info.VacTableSizeKey = VacTableSizeKey;
        info.VacTableSize = VacTableSize;
        info.UseBlockPairNoKey = UseBlockPairNoKey;
        // A zero UseBlockPairNo falls back to BlockNo: 0 with BlockNo 2048 gives 2048.
        info.UseBlockPairNo = UseBlockPairNo != 0 ? UseBlockPairNo : BlockNo;
        return ResultRow::ExecutionPass;
    } catch (...) {
        return ResultRow::ExecutionFail;
    }
}

// ---- query pages ----

uint8_t DiskDevice::ReadTemperture(HANDLE handle, MessageList& replies, const RouteTail& route, int32_t& value) {
    // The three queries differ only in request, line builder and name.
    return Query(*this, handle, replies, route, brand::kTemperatureRequest, value, TemperatureLine, "ReadTemperture");
}

uint8_t DiskDevice::ReadSataSpeed(HANDLE handle, MessageList& replies, const RouteTail& route, int32_t& value) {
    return Query(*this, handle, replies, route, brand::kSataSpeedRequest, value, SataSpeedLine, "ReadSataSpeed");
}

uint8_t DiskDevice::GetAvailableReservedSpace(HANDLE handle, MessageList& replies, const RouteTail& route,
                                              int32_t& value) {
    return Query(*this, handle, replies, route, brand::kReservedSpaceRequest, value, ReservedSpaceLine,
                 "GetAvailableReservedSpace");
}

// The cast picks the handle overload among the two members of the same name.
uint8_t DiskDevice::ReadTemperture(const AnsiString& path, MessageList& replies, const RouteTail& route,
                                   int32_t& value) {
    return QueryPath(*this, path, replies, route, value,
                     static_cast<QueryByHandle>(&DiskDevice::ReadTemperture), "ReadTemperture");
}

uint8_t DiskDevice::ReadSataSpeed(const AnsiString& path, MessageList& replies, const RouteTail& route,
                                  int32_t& value) {
    return QueryPath(*this, path, replies, route, value, static_cast<QueryByHandle>(&DiskDevice::ReadSataSpeed),
                     "ReadSataSpeed");
}

uint8_t DiskDevice::GetAvailableReservedSpace(const AnsiString& path, MessageList& replies, const RouteTail& route,
                                              int32_t& value) {
    return QueryPath(*this, path, replies, route, value,
                     static_cast<QueryByHandle>(&DiskDevice::GetAvailableReservedSpace), "GetAvailableReservedSpace");
}

// ---- firmware name ----

uint8_t DiskDevice::ReadFirmwareName(const AnsiString& path, MessageList& replies, const RouteTail& route,
                                     AnsiString& name) {
    // On any failure the name is emptied, and VU's result is returned unchanged.
    const uint8_t result =
        VU(path, replies, route, BlockOf(brand::kFirmwareNameRequest), kDataIn, brand::kVuSectorBytes);
    // The name: up to eight characters before the first zero, bytes of 80h and above cleared.
    name = result == ResultRow::ExecutionPass ? GetBufferText() : AnsiString();
    return result;
}
