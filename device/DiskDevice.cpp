// DiskDevice: construction, Init and destruction.
#include "device/DiskDevice.h"

#include <new>

namespace {

constexpr uint32_t kInitialBufferSize = 262144;   // 256 KiB, every buffer at construction

uint8_t* Allocate(uint32_t n) { return new (std::nothrow) uint8_t[n]; }

}  // namespace

DiskDevice::DiskDevice(std::string name) { Init(std::move(name)); }

void DiskDevice::Init(std::string name) {
    // 1. Entry points, module handles, flags, names.
    FormatExEntry = nullptr;
    EnableVolumeCompressionEntry = nullptr;
    SHFormatDriveEntry = nullptr;
    FmifsModule = nullptr;
    Shell32Module = nullptr;
    SpareModule = nullptr;
    AbortFlag = 0;
    AbortReason = ResultRow::UserCancel;
    HistoryOn = 1;
    NtPortMode = 0;
    History = nullptr;
    DeviceName = std::move(name);
    SaveBufAltDir = "";
    SaveBufDir = "";
    SaveBufSubDir = "";

    // 2. Read buffers, always of one capacity.
    RBufSize = RBufLen = kInitialBufferSize;
    RBuf = Allocate(RBufSize);
    if (!RBuf) RBufLen = RBufSize = 0;
    RBuf2 = Allocate(RBufSize);
    if (!RBuf2) RBufLen = RBufSize = 0;

    // 3. The five slots.
    for (_BUFFER_SLOT& slot : Slots) {
        slot.Size = slot.Length = kInitialBufferSize;
        slot.Data = Allocate(slot.Size);
        if (!slot.Data) slot.Size = slot.Length = 0;
    }

    // 4. The write buffer is slot 0; its save area has its capacity. Without a save area the
    //    write buffer is given up as well.
    CurSlot = 0;
    WBufSize = Slots[0].Size;
    WBufLen = Slots[0].Length;
    WBuf = Slots[0].Data;
    WBufSaveSize = WBufSize;
    WBufSave = Allocate(WBufSaveSize);
    if (!WBufSave) {
        WBufSaveSize = 0;
        Release(Slots[0].Data);
        Slots[0].Size = Slots[0].Length = 0;
        WBuf = nullptr;
        WBufLen = WBufSize = 0;
    }

    // 5. Transfer area of the buffered routes.
    TempBufSize = TempBufLen = kInitialBufferSize;
    TempBuf = Allocate(TempBufSize);
    if (!TempBuf) TempBufLen = TempBufSize = 0;

    // 6. Format-library entry points.
    LoadFormatLibrary();
    LoadShellFormat();

    // 7. Generator.
    Reseed();
}

DiskDevice::~DiskDevice() {
    if (FmifsModule) {
        FreeLibrary(FmifsModule);
        FmifsModule = nullptr;
    }
    if (Shell32Module) {
        FreeLibrary(Shell32Module);
        Shell32Module = nullptr;
    }
    if (SpareModule) {
        FreeLibrary(SpareModule);
        SpareModule = nullptr;
    }
    Release(RBuf);
    for (_BUFFER_SLOT& slot : Slots) Release(slot.Data);
    WBuf = nullptr;
    Release(RBuf2);
    Release(WBufSave);
    Release(TempBuf);
}

void DiskDevice::Release(uint8_t*& buffer) {
    if (buffer) {
        try {
            delete[] buffer;
        } catch (...) {
            // Releasing never throws out of the object.
        }
        buffer = nullptr;
    }
}
