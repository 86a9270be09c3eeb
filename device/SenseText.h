// Texts of a SCSI answer for the message list: the name of a status byte and the decoded sense
// data, as the sg3_utils library words them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Appends "SCSI Status : " followed by the library's name of the status byte ("Good", "Check
// Condition", "Busy", ..., "Unknown status" for the others).
void GetScsiStatusLines(uint8_t status, std::vector<std::string>& lines);

// Appends the library's description of `length` sense bytes, one entry per line; `leadIn` (may
// be null) starts every line; showRaw 1 also lists the raw sense bytes.
void GetSenseLines(const char* leadIn, const uint8_t* sense, int length, int showRaw, std::vector<std::string>& lines);
