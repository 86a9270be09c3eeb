// The controls of the DIAGNOSTIC SCAN tab as an end-to-end test finds them in the window's
// children by their order: the two rings, then the rings' captions, the two result labels, the
// link's caption and the link itself.
#pragma once

#include <vector>

#include "unittests/toolbox/ToolboxRun.h"

namespace toolboxtest {

struct ScanTab {
    HWND readRing = nullptr, writeRing = nullptr;
    RECT readRect{}, writeRect{};
    HWND readResult = nullptr, writeResult = nullptr, caption = nullptr, link = nullptr;
};

// The tab's controls in `window`; the link is null when they were not all found.
inline ScanTab FindScanTab(HWND window) {
    ScanTab tab;
    const std::vector<testsupport::Child> children = testsupport::Children(window);
    size_t i = 0;
    while (i < children.size() && children[i].className != "TAdvCircularProgress") ++i;
    if (i + 1 >= children.size()) return tab;
    tab.readRing = children[i].handle;
    tab.readRect = children[i].rect;
    tab.writeRing = children[i + 1].handle;
    tab.writeRect = children[i + 1].rect;
    std::vector<HWND> labels;
    for (size_t k = i + 2; k < children.size() && labels.size() < 6; ++k)
        if (children[k].className == "TLabel") labels.push_back(children[k].handle);
    if (labels.size() < 6) return tab;
    // The rings' captions, the two results, the link's caption, the link.
    tab.readResult = labels[2];
    tab.writeResult = labels[3];
    tab.caption = labels[4];
    tab.link = labels[5];
    return tab;
}

}  // namespace toolboxtest
