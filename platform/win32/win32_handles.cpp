// The handle table: kernel objects behind HANDLE values. Values start at 0x100 and grow by 4,
// as Windows hands them out, and are never reused, so a stale handle stays invalid.
#include <map>
#include <memory>
#include <mutex>

#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_testing.h"

namespace win32::detail {

namespace {

struct HandleTable {
    std::mutex mutex;
    uintptr_t next = 0x100;
    std::map<uintptr_t, std::shared_ptr<KernelObject>> objects;
};

HandleTable& KernelObjects() {
    static HandleTable* table = new HandleTable;   // lives to the end of the process
    return *table;
}

}  // namespace

HANDLE InsertObject(std::shared_ptr<KernelObject> object) {
    HandleTable& table = KernelObjects();
    std::lock_guard<std::mutex> lock(table.mutex);
    const uintptr_t value = table.next;
    table.next += 4;
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> FindObject(HANDLE handle) {
    HandleTable& table = KernelObjects();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == table.objects.end() ? nullptr : it->second;
}

std::shared_ptr<KernelObject> RemoveObject(HANDLE handle) {
    HandleTable& table = KernelObjects();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == table.objects.end()) return nullptr;
    std::shared_ptr<KernelObject> object = std::move(it->second);
    table.objects.erase(it);
    return object;
}

size_t ObjectCount() {
    HandleTable& table = KernelObjects();
    std::lock_guard<std::mutex> lock(table.mutex);
    return table.objects.size();
}

}  // namespace win32::detail

// The object itself goes when its last user lets go: an operation running on another thread
// keeps it alive until it ends.
BOOL WINAPI CloseHandle(HANDLE hObject) {
    std::shared_ptr<win32::detail::KernelObject> object = win32::detail::RemoveObject(hObject);
    if (!object) return win32::detail::Fail(ERROR_INVALID_HANDLE);
    object.reset();
    return TRUE;
}

size_t win32::testing::OpenHandleCount() { return win32::detail::ObjectCount(); }
