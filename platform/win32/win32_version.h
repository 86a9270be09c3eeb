// The version resource of the running executable, as a program's resource script gives it: a
// program declares it once, in one of its own files,
//
//   QUILLBOX_VERSION_RESOURCE(1, 0, 8, 0);
//
// and GetFileVersionInfoSizeA / GetFileVersionInfoA / VerQueryValueA on the executable's own path
// (GetModuleFileNameA(NULL), Application->ExeName) read it back like any file's resource.
#pragma once

#include <cstdint>

namespace win32 {

void SetOwnVersionResource(uint16_t major, uint16_t minor, uint16_t build, uint16_t revision);

}  // namespace win32

#define QUILLBOX_VERSION_RESOURCE(major, minor, build, revision)                                      \
    namespace {                                                                                        \
    const bool quillbox_own_version_resource = (::win32::SetOwnVersionResource(major, minor, build, revision), true); \
    }                                                                                                  \
    static_assert(true, "")
