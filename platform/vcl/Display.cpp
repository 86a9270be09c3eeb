/*
 * Keeps the display state shared by the whole process: a headless switch, the registered opener,
 * and the one display that TheDisplay opens under std::call_once.
 */
#include "platform/vcl/Display.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vcl {

namespace {
std::atomic<bool> forcedHeadless{false};
std::atomic<Display*> theDisplay{nullptr};
std::atomic<DisplayOpener> opener{nullptr};
std::once_flag opened;
}  // namespace

bool DisplayWanted() {
    if (forcedHeadless.load()) return false;
    const char* headless = std::getenv("QUILLBOX_HEADLESS");
    if (headless != nullptr && std::strcmp(headless, "1") == 0) return false;
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

void ForceHeadless() { forcedHeadless = true; }

void RegisterDisplayOpener(DisplayOpener open) { opener = open; }

Display* TheDisplay() {
    // Runs once per process. If no opener is registered yet, or no display is wanted at the first
    // call, the display stays null for good.
    std::call_once(opened, [] {
        const DisplayOpener open = opener.load();
        if (open != nullptr && DisplayWanted()) theDisplay = open();
    });
    return theDisplay.load();
}

Types::TSize ScreenSize() {
    // Reads the display without opening it, so before the first TheDisplay call this gives 1280 ×
    // 800.
    if (Display* display = theDisplay.load()) return display->ScreenSize();
    Types::TSize size;
    size.cx = 1280;
    size.cy = 800;
    return size;
}

}  // namespace vcl
