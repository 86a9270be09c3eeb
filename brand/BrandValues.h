// The brand drives' protocol values, kept once: the drive command library and the simulated
// brand drives both read them from here. Everything here is an invented, neutral value of this
// system except the request codes, the platform names, the slot key words and the page magic,
// which the drive protocol fixes. Header only; it depends on nothing but <cstdint>.
#pragma once

#include <cstdint>

namespace brand {

// ---- vendor-unique channel (ATA opcode FFh) --------------------------------------------------
//
// A request is two ATA commands: the command phase sends one 512-byte sector whose bytes 0-13 are
// the request's command block (the rest zero); the data phase then moves the request's data, with
// the sector count = data length / 512.

inline constexpr uint8_t kVuOpcode = 0xFF;
inline constexpr uint8_t kVuCommandPhase = 0xFC;   // features of the command phase
inline constexpr uint8_t kVuDataPhase = 0xFD;      // features of the data phase
inline constexpr uint32_t kVuCommandBlockBytes = 14;
inline constexpr uint32_t kVuSectorBytes = 512;    // the command sector and every reply page

// A request is named by its command-block bytes 0 and 1 (all other bytes are 0).
struct VuRequest {
    uint8_t code;      // command-block byte 0
    uint8_t subcode;   // command-block byte 1
    // The request as one number, byte 0 in the high byte: 0x0D50 for the temperature.
    constexpr uint16_t Id() const { return static_cast<uint16_t>(code << 8 | subcode); }
};

inline constexpr VuRequest kHardwarePageRequest{0x21, 0x00};
inline constexpr VuRequest kTemperatureRequest{0x0D, 0x50};
inline constexpr VuRequest kSataSpeedRequest{0x0D, 0x51};
inline constexpr VuRequest kReservedSpaceRequest{0x0D, 0x53};
inline constexpr VuRequest kFirmwareNameRequest{0x0A, 0x07};
inline constexpr VuRequest kSenseRequest{0x1A, 0x00};

// ---- hardware page (reply to the hardware-page request) ---------------------------------------
//
// Sixteen-byte ASCII fields, NUL padded (a field of sixteen characters has no NUL); a field whose
// first byte is 0 is absent. Bytes 0-15 the platform name, 16-31 the platform version text, then
// six slots of a key field and a value field: slot k (0-5) has its key at 32 + 32k and its value
// at 48 + 32k. Bytes 224-299 are kept by the reader but not interpreted; the rest is zero.

inline constexpr uint32_t kHwFieldBytes = 16;
inline constexpr uint32_t kHwPlatformNameOffset = 0;
inline constexpr uint32_t kHwPlatformVersionOffset = 16;
inline constexpr int kHwSlotCount = 6;
inline constexpr uint32_t kHwFirstSlotOffset = 32;
inline constexpr uint32_t kHwSlotStride = 32;
inline constexpr uint32_t kHwKeptBytes = 300;

constexpr uint32_t HwSlotKeyOffset(int slot) { return kHwFirstSlotOffset + kHwSlotStride * static_cast<uint32_t>(slot); }
constexpr uint32_t HwSlotValueOffset(int slot) { return HwSlotKeyOffset(slot) + kHwFieldBytes; }

// The word each slot's key must contain (upper case) for its value to be read.
inline constexpr const char* kHwSlotKeyWords[kHwSlotCount] = {
    "AGING", "SUBTRACK", "BLOCKNO", "1ST ECTABLESIZE", "1ST VACTABLESIZE", "USEBLOCKPAIRNO"};

// Platforms: a name containing "BRAMBLE" with the version text exactly "2.0" is code 22, any other
// "BRAMBLE" version 23; a name containing "TULIP" is 31.
inline constexpr const char* kPlatformBramble = "BRAMBLE";
inline constexpr const char* kPlatformTulip = "TULIP";
inline constexpr const char* kBrambleFirstVersion = "2.0";
inline constexpr int kPlatformCodeBrambleFirst = 22;
inline constexpr int kPlatformCodeBramble = 23;
inline constexpr int kPlatformCodeTulip = 31;

// The hardware pages of the brand's fixture drives: the platform, its version text and the six
// slot values in slot order (the keys are the key words above).
struct HardwarePageValues {
    const char* platformName;
    const char* platformVersion;
    const char* slotValues[kHwSlotCount];
};

inline constexpr HardwarePageValues kBrambleFixturePage{"BRAMBLE", "2.0", {"3.5", "8", "2048", "512", "256", "1024"}};
inline constexpr HardwarePageValues kTulipFixturePage{"TULIP", "1.3", {"1.25", "4", "1024", "256", "128", "0"}};

// ---- query pages (replies to the temperature, link-speed and reserved-space requests) ---------
//
// Bytes 0-3 the page magic "BrMb" (compared as one 32-bit little-endian word), bytes 4-5 the
// request's code and subcode echoed, bytes 16-19 the value (32-bit little-endian), the rest zero.

inline constexpr uint32_t kQueryMagic = 0x624D7242;  // 'B' 'r' 'M' 'b' read little-endian
inline constexpr uint32_t kQueryMagicOffset = 0;
inline constexpr uint32_t kQueryEchoOffset = 4;
inline constexpr uint32_t kQueryValueOffset = 16;

inline constexpr uint32_t kTemperatureLow = 0;       // "Low Temperture"
inline constexpr uint32_t kTemperatureHigh = 255;    // "High Temperture"
inline constexpr uint32_t kSataSpeed1_5G = 1, kSataSpeed3G = 2, kSataSpeed6G = 3;

// ---- firmware name and sense replies -----------------------------------------------------------

// Firmware-name reply: bytes 0-7 the eight-character name (NUL padded), the rest zero.
inline constexpr uint32_t kFirmwareNameBytes = 8;

// Sense reply: bytes 0-1 the sense word (16-bit little-endian), the rest zero. The word reports
// the last command that ended in error since the previous sense request: byte 0 its error
// register, byte 1 its status register; 0 when none did.
inline constexpr uint32_t kSenseWordOffset = 0;

// ---- EEPROM read (ATA opcode E4h) --------------------------------------------------------------
//
// Both reads carry the register key in LBA low, mid and high. The key read (features FEh) opens
// the EEPROM for one page read; a page read (features = the page number, below kEepromPageCount)
// returns 512 bytes of that page. Page 1 holds the drive's identity fields.

inline constexpr uint8_t kEepromOpcode = 0xE4;
inline constexpr uint8_t kEepromKeyRead = 0xFE;        // features of the key read
inline constexpr uint8_t kEepromIdentityPage = 0x01;   // features of the identity page read
inline constexpr uint8_t kEepromPageCount = 8;
inline constexpr uint8_t kEepromRegisterKey[3] = {0x5A, 0xC3, 0x71};  // LBA low, mid, high

// Key reply: bytes 0-3 the magic "EeKy", bytes 4-5 the page count and 6-7 the page size (16-bit
// little-endian), the rest zero.
inline constexpr uint32_t kEepromKeyReplyMagic = 0x794B6545;  // 'E' 'e' 'K' 'y' read little-endian

// EEPROM page: bytes 0-1 the page number, 2-3 the page size (16-bit little-endian); bytes a page
// does not use read as FFh (unprogrammed). Identity page fields:
inline constexpr uint32_t kEepromWwnOffset = 184;      // 8 bytes, most significant first
inline constexpr uint32_t kEepromWwnBytes = 8;
inline constexpr uint32_t kEepromSerialOffset = 192;   // ASCII, NUL padded
inline constexpr uint32_t kEepromPcbaOffset = 224;     // ASCII, NUL padded
inline constexpr uint32_t kEepromTextBytes = 32;

// ---- brand fixtures ----------------------------------------------------------------------------
//
// The eight-character firmware names (and product identifiers) of the brand's fixture drives and
// the customer codes that the firmware-revision decoder must give them: 13 and 50 are the brand's
// own drives. Characters 4-5 of each name are its two-character key.

struct FixtureFirmware {
    const char* name;
    int customerCode;
};

inline constexpr FixtureFirmware kBrandFixtureFirmware[] = {{"KS3A0256", 13}, {"KS2B0120", 50}};

// ---- firmware-revision decoder and known vendor names -----------------------------------------
//
// Room for the drive-discovery values: the decoder's prefix codes ("RD", "01", "C0"), its key table
// of 57 two-character keys, character tables A and B, the refinement table, and the list of known
// vendor names. They go here, below this line, so that the fixtures above and the decoder stay in
// one place.
//
// Customer codes: 1 to 63 and 241 to 245 a customer (13 and 50 the brand's own drives), 254 a valid
// form whose combination belongs to no customer. Every value below lies in those ranges.

// Prefix form: a text starting with one of these names the prefix's customer (third character
// 'A' or 'B').
inline constexpr int kDecoderPrefixCount = 3;
inline constexpr const char* kDecoderPrefixes[kDecoderPrefixCount] = {"RD", "01", "C0"};
inline constexpr int kDecoderPrefixCodes[kDecoderPrefixCount] = {21, 44, 243};

// Two-character form: characters 4 and 5 of the text, looked up by exact match.
struct DecoderKey {
    char key[3];
    int code;
};
inline constexpr int kDecoderKeyCount = 57;
inline constexpr DecoderKey kDecoderKeys[kDecoderKeyCount] = {
    {"00", 1},   {"01", 2},   {"02", 3},   {"03", 4},   {"04", 5},   {"05", 6},   {"06", 7},   {"07", 8},
    {"08", 9},   {"09", 10},  {"10", 11},  {"11", 12},  {"12", 14},  {"13", 15},  {"14", 16},  {"15", 17},
    {"16", 18},  {"17", 19},  {"18", 20},  {"19", 22},  {"20", 23},  {"21", 24},  {"22", 25},  {"23", 26},
    {"24", 27},  {"25", 28},  {"26", 29},  {"27", 30},  {"28", 31},  {"29", 32},  {"A0", 13},  {"A1", 13},
    {"A2", 13},  {"B0", 50},  {"B1", 50},  {"B2", 50},  {"R0", 50},  {"R1", 13},  {"C1", 33},  {"C2", 34},
    {"D1", 35},  {"D2", 36},  {"E1", 37},  {"E2", 38},  {"F1", 39},  {"F2", 40},  {"G1", 41},  {"G2", 42},
    {"H1", 43},  {"H2", 45},  {"J1", 241}, {"J2", 242}, {"K1", 243}, {"K2", 244}, {"L1", 245}, {"X0", 254},
    {"Z9", 254},
};

// Character form: a code per character '0'-'9', 'A'-'Z' (in the order of kDecoderCharacters).
// Table A at the third character for the first characters 0, A, B, C, L, S, V, W and Z; table B
// for M and P; the refinement table at the second character for M and P when table B gave 254 or
// a code from 241 to 245.
inline constexpr const char kDecoderCharacters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr int kDecoderCharacterCount = 36;
inline constexpr int kDecoderTableA[kDecoderCharacterCount] = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10,                                   // 0-9
    13, 50, 11, 12, 14, 15, 16, 17, 254, 18, 19, 20, 21, 22, 254, 23, 24,     // A-Q
    25, 26, 27, 28, 29, 30, 241, 242, 254,                                    // R-Z
};
inline constexpr int kDecoderTableB[kDecoderCharacterCount] = {
    51, 52, 53, 54, 55, 56, 57, 58, 59, 60,                                   // 0-9
    13, 50, 254, 241, 242, 243, 244, 245, 254, 61, 62, 63, 31, 32, 254, 33, 34,  // A-Q
    35, 36, 37, 38, 39, 40, 41, 42, 254,                                      // R-Z
};
inline constexpr int kDecoderRefinement[kDecoderCharacterCount] = {
    43, 44, 45, 46, 47, 48, 49, 13, 50, 1,                                    // 0-9
    2,  3,  4,  5,  6,  7,  8,  9,  254, 10, 11, 12, 14, 15, 254, 16, 17,     // A-Q
    18, 19, 20, 21, 22, 23, 24, 25, 254,                                      // R-Z
};

// Known vendor names (each at most 31 characters), matched without regard to case against a
// disk's device path: a disk of a listed vendor has its vendor firmware text read.
inline constexpr int kKnownVendorCount = 17;
inline constexpr const char* kKnownVendorNames[kKnownVendorCount] = {
    "KORVANE", "QUILVEX", "TARRANOK", "VELMORIN", "ZANDRETH", "OSKELLA",  "BRIMWARD", "CADELVO",  "DRAVINE",
    "ELSKORA", "FOLMARR", "GRENVAST", "HOLTAVIA", "JUNDRELL", "MIRKASTE", "NEVROTH",  "PALLIDOR",
};

}  // namespace brand
