// Status and sense texts over libsgutils2.
#include "device/SenseText.h"

#include <sg_lib.h>

#include "device/DiskDevice.h"

void GetScsiStatusLines(uint8_t status, std::vector<std::string>& lines) {
    char name[128] = {};
    // Any status value is accepted, and the name is bounded by the 128-byte buffer, which starts
    // zeroed.
    sg_get_scsi_status_str(status, static_cast<int>(sizeof name), name);
    lines.push_back(std::string("SCSI Status : ") + name);
}

void GetSenseLines(const char* leadIn, const uint8_t* sense, int length, int showRaw, std::vector<std::string>& lines) {
    // Null sense data or a length of 0 or less appends nothing, not even an empty line.
    if (sense == nullptr || length <= 0) return;
    std::vector<char> text(8192, '\0');
    sg_get_sense_str(leadIn, sense, length, showRaw != 0, static_cast<int>(text.size()), text.data());
    // One entry per line; the text ends in a line break, which starts no further line.
    std::string all(text.data());
    std::size_t start = 0;
    // Each line break ends one entry: "a\n\nb" gives "a", "" and "b", while a trailing break adds
    // no empty entry.
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        lines.push_back(all.substr(start, end - start));
        start = end + 1;
    }
}

void DiskDevice::LogSenseInfo(const uint8_t* sense, uint32_t senseLength, std::vector<std::string>& lines) {
    // The heading is appended even when the sense data are null or empty; the lines that follow
    // have no lead-in but do list the raw bytes.
    lines.push_back("Sense Information : ");
    GetSenseLines(nullptr, sense, static_cast<int>(senseLength), 1, lines);
}
