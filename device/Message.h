// Result codes and message lists of the drive command library.
//
// Every drive operation reports its outcome twice: a one-byte result code, which is a row
// number of ResultMessageTable, and coloured lines appended to a message list that its caller
// owns. A lookup goes by row number only: codes and texts repeat across rows.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vcl/Core.h"

// One row of the result table.
struct _RESULT_MESSAGE {
    int32_t Index;        // the row number, equal to the row's position in the table
    char Message[256];    // NUL-terminated, the rest of the field zero
    char Code[8];         // the four-character code, NUL-terminated, the rest zero
};
static_assert(sizeof(_RESULT_MESSAGE) == 268, "_RESULT_MESSAGE keeps its 268-byte layout");

constexpr int ResultMessageCount = 207;   // rows 0 to 206

extern const _RESULT_MESSAGE ResultMessageTable[ResultMessageCount];

// Rows by name, each named after its message text; every row the system returns has its name
// here.
namespace ResultRow {
constexpr uint8_t ExecutionFail = 0;
constexpr uint8_t ExecutionPass = 1;
constexpr uint8_t UserCancel = 2;
constexpr uint8_t CommandSyntaxError = 4;
constexpr uint8_t ParameterListError = 8;
constexpr uint8_t OpenDeviceFailed = 10;
constexpr uint8_t GetDiskGeometryFailed = 11;
constexpr uint8_t ReadFileCommandFailed = 12;
constexpr uint8_t WriteFileCommandFailed = 13;
constexpr uint8_t DataCompareError = 14;
constexpr uint8_t AllocateReadBufferFailed = 15;
constexpr uint8_t AllocateWriteBufferFailed = 16;
constexpr uint8_t DriveSeekFailed = 17;
constexpr uint8_t AtaPassThroughCommandFailed = 28;
constexpr uint8_t IdePassThroughCommandFailed = 29;
constexpr uint8_t IdePassThroughDeviceIoControlFailed = 30;
constexpr uint8_t IdePassThroughAtaCommandFailed = 31;
constexpr uint8_t IdePassThroughDataMissing = 32;
constexpr uint8_t IdePassThroughNoSupportDataOut = 33;
constexpr uint8_t AtaPassThroughDeviceIoControlFailed = 34;
constexpr uint8_t AtaPassThroughAtaCommandFailed = 35;
constexpr uint8_t AtaPassThroughDataMissing = 36;
constexpr uint8_t AtaPassThroughDeviceIoControlTimeout = 38;
constexpr uint8_t AtaPassThroughDirectDeviceIoControlFailed = 39;
constexpr uint8_t AtaPassThroughDirectAtaCommandFailed = 40;
constexpr uint8_t AtaPassThroughDirectDataMissing = 41;
constexpr uint8_t AtaPassThroughDirectDeviceIoControlTimeout = 43;
constexpr uint8_t OutOfTransferRateLowLimit = 49;
constexpr uint8_t OutOfTransferRateUpperLimit = 50;
constexpr uint8_t OutOfAccessTimeLowLimit = 51;
constexpr uint8_t OutOfAccessTimeUpperLimit = 52;
constexpr uint8_t ChecksumError = 67;
constexpr uint8_t SaveBufferDataOpenFileFailed = 70;
constexpr uint8_t LbaError = 73;
constexpr uint8_t UnableToSaveFile = 89;
constexpr uint8_t UnableToWriteFile = 92;
constexpr uint8_t AccessHistoryIsEmpty = 97;
constexpr uint8_t ScsiMiniportDeviceIoControlFailed = 98;
constexpr uint8_t ScsiMiniportAtaCommandFailed = 99;
constexpr uint8_t ScsiMiniportDataMissing = 100;
constexpr uint8_t ScsiMiniportDeviceIoControlTimeout = 102;
constexpr uint8_t ScsiMiniportCommandFailed = 103;
constexpr uint8_t AllocateBufferFailed = 105;
constexpr uint8_t ReadFileCommandTimeoutFailed = 107;
constexpr uint8_t WriteFileCommandTimeoutFailed = 108;
constexpr uint8_t ExceptionOccur = 119;
constexpr uint8_t TimeStampError = 121;
constexpr uint8_t NoPrimaryOrLogicalDrive = 132;
constexpr uint8_t DiskSizeIsNotEnough = 133;
constexpr uint8_t AllocateTempBufferFailed = 137;
constexpr uint8_t ScsiPassThroughDeviceIoControlFailed = 153;
constexpr uint8_t ScsiPassThroughDataMissing = 155;
constexpr uint8_t ScsiPassThroughDeviceIoControlTimeout = 157;
constexpr uint8_t ScsiPassThroughScsiStatusError = 158;
constexpr uint8_t ScsiPassThroughCommandFailed = 162;
constexpr uint8_t ScsiPassThroughDirectCommandFailed = 164;
constexpr uint8_t ScsiPassThroughDirectDeviceIoControlFailed = 165;
constexpr uint8_t ScsiPassThroughDirectDataMissing = 167;
constexpr uint8_t ScsiPassThroughDirectDeviceIoControlTimeout = 169;
constexpr uint8_t ScsiPassThroughDirectScsiStatusError = 170;
constexpr uint8_t ValueOutOfRange = 172;
constexpr uint8_t OperationIsNotAllowedInCurrentState = 176;
constexpr uint8_t GetHardwareModelFailed = 178;
}  // namespace ResultRow

// The hardware-model query tells the drive's firmware family by the row it returns.
namespace HardwareModel {
constexpr uint8_t Bramble = 2;
constexpr uint8_t Tulip = 3;
}  // namespace HardwareModel

// One line of a message list.
struct _MESSAGE_REPLY {
    AnsiString Text;
    int32_t Colour;       // 0x00BBGGRR
};

// Colours of message lines.
constexpr int32_t ReplyWhite = 0xFFFFFF;    // ordinary lines: values, progress, task files
constexpr int32_t ReplyYellow = 0x00FFFF;   // retries and notes
constexpr int32_t ReplyAqua = 0xFFFF00;     // headings and totals
constexpr int32_t ReplyRed = 0x0000FF;      // errors and exception texts
constexpr int32_t ReplySkyBlue = 0xF0CAA6;  // start and end dates of test summaries

using MessageList = std::vector<_MESSAGE_REPLY>;
