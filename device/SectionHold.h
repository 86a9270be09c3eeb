// Holds a Windows critical section for one scope (a null section holds nothing), also when an
// exception passes: the dump and fixture locks of the read/write tests.
#pragma once

#include "platform/win32/win32.h"

class SectionHold {
public:
    explicit SectionHold(CRITICAL_SECTION* section) : section_(section) {
        if (section_) EnterCriticalSection(section_);
    }
    ~SectionHold() {
        if (section_) LeaveCriticalSection(section_);
    }
    SectionHold(const SectionHold&) = delete;
    SectionHold& operator=(const SectionHold&) = delete;

private:
    CRITICAL_SECTION* section_;
};
