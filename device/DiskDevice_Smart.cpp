// DiskDevice: the three S.M.A.R.T. commands (READ DATA, READ ATTRIBUTE THRESHOLDS, ENABLE
// OPERATIONS) and the attribute rows built from the data page: the name from the chosen name
// table, the scaled raw value, the threshold, and the attribute table in the message list.
#include <cstring>

#include "device/AtaOpcodes.h"
#include "device/DiskDevice.h"
#include "device/PathOpen.h"
#include "device/SmartNames.h"

namespace {

constexpr int32_t kSmartOpcode = AtaOpcodes::kSmart;
// Feature values of the SMART command: READ DATA and READ ATTRIBUTE THRESHOLDS each ask for one
// 512-byte page, while ENABLE OPERATIONS moves no data.
constexpr int32_t kReadData = 0xD0, kReadThresholds = 0xD1, kEnableOperations = 0xD8;
// The LBA mid and high signature bytes that every ATA SMART command must carry; all three commands
// below pass them.
constexpr int32_t kSignatureMid = 0x4F, kSignatureHigh = 0xC2;
// Size of the data page and of the threshold page, and the least read buffer GetSmartAttributeData
// accepts before it parses either page.
constexpr uint32_t kPageBytes = 512;
// Both pages hold 30 entries of 12 bytes after a 2-byte head, so the last entry ends at byte 2 +
// 30 * 12 = 362, inside the page.
constexpr int kEntries = 30;
constexpr int kEntryBytes = 12;
// Open parameters handed to pathform::Reported by the path form of GetSmartAttributeData.
constexpr int kOpenRetries = 3;
constexpr double kOpenRetryWaitSeconds = 10.0;

// The attributes whose raw value counts 32 MiB units of host data, and their display.
constexpr int kHostWrites = 225, kHostReads = 242, kTotalHostWrites = 241, kWearState = 233;
// The platform whose attribute 241 follows the scale selector.
constexpr int kScaledPlatform = 22;
// On the scaled platform, this name-table type ignores the selector, so attribute 241 keeps 32 MiB
// units before the division by 1024.
constexpr int kUnscaledTableType = 8;

const AnsiString kRule = AnsiString::StringOfChar('=', 77);
const AnsiString kHeader = "ID  Description                               Raw       Normalized  Threshold";

// Pads only: text longer than width comes back whole, and the %.Ns widths in TableLine do the
// cutting.
AnsiString PadRight(AnsiString text, int width) {
    if (text.Length() < width) text += AnsiString::StringOfChar(' ', width - text.Length());
    return text;
}

// "n MB" below 1024, "n.nn GB" below 0x100000, else "n.nn TB", from a count of megabytes.
AnsiString Megabytes(uint64_t v) {
    // From a count of megabytes: 2048 gives "2.00 GB", and 0x100000 (1048576) gives "1.00 TB".
    if (v < 1024) return IntToStr(static_cast<unsigned long long>(v)) + " MB";
    if (v < 0x100000) return FloatToStrF(static_cast<double>(v) / 1024.0, ffFixed, 15, 2) + " GB";
    return FloatToStrF(static_cast<double>(v) / 1024.0 / 1024.0, ffFixed, 15, 2) + " TB";
}

// Attribute 241: 32 MiB units, except on the scaled platform, whose selector chooses the unit
// and whose value is then divided by 1024.
uint64_t HostWritesOf(uint64_t raw, int tableType, int scaleSelector, int platformCode) {
    // Other platforms get raw * 32 with no division. Example on platform 22 with table type 5,
    // selector 128 and raw 1000: 64000 / 1024 = 62, because the integer division drops the
    // fraction.
    if (platformCode != kScaledPlatform) return raw * 32;
    uint64_t v = raw * 32;
    if (tableType != kUnscaledTableType) {
        // A selector other than 128 or 256 keeps the raw * 32 value.
        if (scaleSelector == 128) v = raw * 64;
        if (scaleSelector == 256) v = raw * 256;
    }
    return v / 1024;
}

// Any other raw value gives an empty state text.
const char* WearStateOf(uint64_t raw) {
    if (raw == 254) return "Forced GC/WL is in progess";
    if (raw == 253) return "Background GC/WL is in progress";
    if (raw == 255) return "No GC/WL is in progess";
    return "";
}

// One row from a 12-byte entry of the data page (the entry's id is not 0).
_SMART_ATTRIBUTE_DATA RowOf(const uint8_t* e, int tableType, int scaleSelector, int platformCode) {
    _SMART_ATTRIBUTE_DATA row;
    // Status 1 is the default; GetSmartAttributeData raises it to 2 when the normalized value
    // falls below the matched threshold.
    row.Status = 1;
    // Two hex digits, which GetSmartAttributeData parses back to match the threshold entries.
    row.Id = IntToHex(static_cast<int>(e[0]), 2);
    // When the table has no name, Description keeps its default, and TableLine prints 40 spaces in
    // its place.
    if (const char* name = SmartAttributeName(tableType, e[0])) row.Description = PadRight(name, 63);
    row.NormalizedText = PadRight(IntToStr(static_cast<int>(e[3])), 10);

    uint64_t raw = 0;
    // Bytes 5-10 are little-endian: e[5] = 0x10 and e[6] = 0x02, with the rest zero, give 0x0210 =
    // 528.
    for (int b = 5; b >= 0; --b) raw = raw << 8 | e[5 + b];
    uint64_t value = raw;
    AnsiString rawText;
    switch (e[0]) {
    case kHostWrites:
    case kHostReads:
        // These counts are 32 MiB units, so raw 64 becomes 2048 MB, shown as "2.00 GB".
        value = raw * 32;
        rawText = Megabytes(value);
        break;
    case kTotalHostWrites:
        value = HostWritesOf(raw, tableType, scaleSelector, platformCode);
        rawText = Megabytes(value);
        break;
    case kWearState:
        rawText = IntToStr(static_cast<unsigned long long>(raw));
        row.StateText = WearStateOf(raw);
        break;
    default:
        rawText = IntToStr(static_cast<unsigned long long>(raw));
        break;
    }
    // Holds the scaled megabytes for 225, 241 and 242, and the plain raw value for every other id.
    row.RawValue = static_cast<int64_t>(value);
    row.RawText = PadRight(rawText, 12);

    // Flags are bytes 1-2 little-endian, the worst value is byte 4, and the vendor text is byte
    // 11.
    row.FlagsText = IntToStr(static_cast<int>(e[1] | e[2] << 8));
    row.VendorText = IntToStr(static_cast<int>(e[11]));
    row.WorstText = IntToStr(static_cast<int>(e[4]));
    row.WorstValue = e[4];
    return row;
}

void Heading(MessageList& replies) {
    replies.push_back(_MESSAGE_REPLY{kRule, ReplyYellow});
    replies.push_back(_MESSAGE_REPLY{kHeader, ReplyYellow});
    replies.push_back(_MESSAGE_REPLY{kRule, ReplyYellow});
}

void TableLine(MessageList& replies, const _SMART_ATTRIBUTE_DATA& row) {
    // A blank description is replaced by 40 spaces so that the columns after it keep their place.
    const AnsiString description = row.Description.Trim().IsEmpty() ? AnsiString::StringOfChar(' ', 40)
                                                                     : row.Description;
    // ThresholdText stays empty when the threshold read failed or no threshold entry matched.
    replies.push_back(_MESSAGE_REPLY{Format("%.2s  %.40s  %.12s  %.10s  %.10s", row.Id, description, row.RawText,
                                            row.NormalizedText, row.ThresholdText),
                                     ReplyWhite});
}

}  // namespace

uint8_t DiskDevice::SmartReadData(HANDLE handle, MessageList& replies, const RouteTail& route) {
    return Guarded(replies, "DiskDevice-SmartReadData", [&] {
        return ATA(handle, replies, route, kSmartOpcode, kReadData, 0, 0, kSignatureMid, kSignatureHigh, 0,
                   static_cast<int32_t>(kPageBytes), 0);
    });
}

uint8_t DiskDevice::SmartReadAttributeThresholds(HANDLE handle, MessageList& replies, const RouteTail& route) {
    return Guarded(replies, "DiskDevice-SmartReadAttributeThresholds", [&] {
        return ATA(handle, replies, route, kSmartOpcode, kReadThresholds, 0, 0, kSignatureMid, kSignatureHigh, 0,
                   static_cast<int32_t>(kPageBytes), 0);
    });
}

// No data phase: both length arguments are 0.
uint8_t DiskDevice::SmartEnableOperations(HANDLE handle, MessageList& replies, const RouteTail& route) {
    return Guarded(replies, "DiskDevice-SmartEnableOperations", [&] {
        return ATA(handle, replies, route, kSmartOpcode, kEnableOperations, 0, 0, kSignatureMid, kSignatureHigh, 0,
                   0, 0);
    });
}

// Order: enable, read the data page, build rows, read thresholds, match, then write the table.
// Rows and replies are cleared first, so any early return leaves rows empty apart from those
// already built.
uint8_t DiskDevice::GetSmartAttributeData(HANDLE handle, MessageList& replies, const RouteTail& route,
                                          std::vector<_SMART_ATTRIBUTE_DATA>& rows, int tableType,
                                          int scaleSelector, int platformCode) {
    try {
        replies.clear();
        rows.clear();
        uint8_t result = SmartEnableOperations(handle, replies, route);
        if (result != ResultRow::ExecutionPass) return result;
        result = SmartReadData(handle, replies, route);
        if (result != ResultRow::ExecutionPass) return result;
        // Once the read has passed, its command lines are dropped so that the list starts with the
        // table.
        replies.clear();

        // The rows, up to the first empty entry; the thresholds read below reuses RBuf.
        if (RBuf == nullptr || RBufSize < kPageBytes) return ResultRow::AllocateReadBufferFailed;
        uint8_t page[kPageBytes];
        std::memcpy(page, RBuf, kPageBytes);
        for (int i = 0; i < kEntries; ++i) {
            const uint8_t* e = page + 2 + kEntryBytes * i;
            // An id of 0 ends the rows; entries after it are not examined.
            if (e[0] == 0) break;
            rows.push_back(RowOf(e, tableType, scaleSelector, platformCode));
        }

        result = SmartReadAttributeThresholds(handle, replies, route);
        if (result != ResultRow::ExecutionPass) {
            // The failed command's lines stay; the table follows without thresholds.
            Heading(replies);
            for (const _SMART_ATTRIBUTE_DATA& row : rows) TableLine(replies, row);
            replies.push_back(_MESSAGE_REPLY{kRule, ReplyYellow});
            return result;
        }

        // On success the threshold command's lines are dropped, unlike the failure branch above.
        replies.clear();
        Heading(replies);
        // The threshold page has the data page's layout: id at byte 0 and threshold at byte 1 of
        // each entry.
        const uint8_t* thresholds = RBuf;
        for (_SMART_ATTRIBUTE_DATA& row : rows) {
            // "E1" becomes "0xE1" = 225. The fallback -1 matches no entry byte.
            const int id = StrToIntDef(AnsiString("0x") + row.Id, -1);
            for (int j = 0; j < kEntries; ++j) {
                const uint8_t* t = thresholds + 2 + kEntryBytes * j;
                if (t[0] != id) continue;
                row.ThresholdText = AnsiString(" ") + IntToStr(static_cast<int>(t[1]));
                row.ThresholdValue = t[1];
                row.NormalizedValue = StrToIntDef(row.NormalizedText.Trim(), 0);
                // Only a value strictly below the threshold fails: normalized 5 against threshold
                // 10 sets 2, while 10 against 10 keeps 1. A row with no matching entry keeps
                // Status 1.
                if (row.NormalizedValue < row.ThresholdValue) row.Status = 2;
                break;
            }
            TableLine(replies, row);
        }
        replies.push_back(_MESSAGE_REPLY{kRule, ReplyYellow});
        return ResultRow::ExecutionPass;
    } catch (...) {
        return ReportException(replies, "DiskDevice-GetSmartAttributeData");
    }
}

// Opens the path through pathform::Reported with up to 3 tries and 10-second waits, then runs the
// handle form.
uint8_t DiskDevice::GetSmartAttributeData(const AnsiString& path, MessageList& replies, const RouteTail& route,
                                          std::vector<_SMART_ATTRIBUTE_DATA>& rows, int tableType,
                                          int scaleSelector, int platformCode) {
    return pathform::RunOnPath(
        path, replies,
        pathform::Reported(*this, replies, path, kOpenRetries, kOpenRetryWaitSeconds,
                           "DiskDevice-GetSmartAttributeData(CreateFile) Error Code : ",
                           "DiskDevice-GetSmartAttributeData(GetSmartAttributeData)"),
        [&](HANDLE handle) {
            return GetSmartAttributeData(handle, replies, route, rows, tableType, scaleSelector, platformCode);
        });
}
