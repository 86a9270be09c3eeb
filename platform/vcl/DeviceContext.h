// Device contexts (HDC) of the class library: each is a canvas with the state the Win32 painting
// functions keep for it (background mode, text and background colours). Internal to the layer.
#pragma once

#include <cstdint>

#include "platform/vcl/Graphics.h"

namespace Graphics::detail {

struct DeviceContext {
    TCanvas* canvas = nullptr;
    int bkMode = 2;                  // OPAQUE
    uint32_t textColor = 0x000000;   // 0x00BBGGRR
    uint32_t bkColor = 0xFFFFFF;
};

// Live contexts: made with their canvas's handle, gone with the canvas. ContextOf gives null for
// a handle that is not (or no longer) a context.
void RegisterContext(DeviceContext* dc);
void UnregisterContext(DeviceContext* dc);
DeviceContext* ContextOf(HDC dc);

}  // namespace Graphics::detail

namespace vcl {
// Installs the class library as the Win32 layer's painting backend (once; any later call is free).
void InstallPaintingFunctions();
}  // namespace vcl
