// Memory of the process: local, global, heap and page-aligned ("virtual") blocks, all from the
// host's allocator.
#include <cstdlib>
#include <cstring>

#include "platform/win32/win32_internal.h"

namespace {

// Larger requests fail at once, as an address space would refuse them, rather than reaching
// the host's allocator.
constexpr SIZE_T kLargestBlock = SIZE_T(1) << 40;
constexpr SIZE_T kPageSize = 4096;

void* Allocate(SIZE_T bytes, bool zero) {
    if (bytes > kLargestBlock) return nullptr;
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block != nullptr && zero) std::memset(block, 0, bytes);
    return block;
}

// The one heap of the process, as a handle that is never null.
int g_processHeap;

}  // namespace

HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
    void* block = Allocate(uBytes, (uFlags & LMEM_ZEROINIT) != 0);
    if (block == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

HLOCAL WINAPI LocalFree(HLOCAL hMem) {
    std::free(hMem);
    return nullptr;
}

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) { return LocalAlloc(uFlags & GMEM_ZEROINIT, dwBytes); }

HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) { return LocalFree(hMem); }

HANDLE WINAPI GetProcessHeap() { return &g_processHeap; }

// Like Windows, a failed heap allocation does not set the last error.
LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
    if (hHeap == nullptr) return nullptr;
    return Allocate(dwBytes, (dwFlags & HEAP_ZERO_MEMORY) != 0);
}

BOOL WINAPI HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem) {
    (void)dwFlags;
    if (hHeap == nullptr) return win32::detail::Fail(ERROR_INVALID_HANDLE);
    std::free(lpMem);
    return TRUE;
}

// Committed pages are zero, as Windows gives them. A requested address is not honoured.
LPVOID WINAPI VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect) {
    (void)lpAddress;
    (void)flProtect;
    if (dwSize == 0 || (flAllocationType & (MEM_COMMIT | MEM_RESERVE)) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (dwSize > kLargestBlock) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const SIZE_T rounded = (dwSize + kPageSize - 1) / kPageSize * kPageSize;
    void* block = std::aligned_alloc(kPageSize, rounded);
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::memset(block, 0, rounded);
    return block;
}

// Only a whole release (MEM_RELEASE with size 0) gives memory back; a decommit keeps it.
BOOL WINAPI VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType) {
    if (lpAddress == nullptr) return win32::detail::Fail(ERROR_INVALID_PARAMETER);
    if ((dwFreeType & MEM_RELEASE) != 0) {
        if (dwSize != 0) return win32::detail::Fail(ERROR_INVALID_PARAMETER);
        std::free(lpAddress);
        return TRUE;
    }
    if ((dwFreeType & MEM_DECOMMIT) != 0) return TRUE;
    return win32::detail::Fail(ERROR_INVALID_PARAMETER);
}
