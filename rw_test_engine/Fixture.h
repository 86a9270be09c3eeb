// The link of a test to the power fixture: a party outside the tests that may power-cycle the
// drive during a test and says so in REPLY_LIST.fixtureState and fixtureCount, adding lines to
// fixtureMessages. The tests touch these three fields only while they hold PARAM_LIST.fixtureLock.
#pragma once

#include <cstdint>

#include "device/Message.h"
#include "platform/win32/win32.h"

struct FixtureLink {
    uint8_t pollFixtureState = 0;          // exactly 1: the tests consult the fixture
    CRITICAL_SECTION* lock = nullptr;      // PARAM_LIST.fixtureLock
    int32_t* state = nullptr;              // REPLY_LIST.fixtureState
    int32_t* count = nullptr;              // REPLY_LIST.fixtureCount
    MessageList* messages = nullptr;       // REPLY_LIST.fixtureMessages

    bool Polled() const { return pollFixtureState == 1; }
    // Under the lock: the drive is being power-cycled (state 22, or 11 with a count above 0).
    // False when the fixture is not polled.
    bool PowerCycled() const;
    // The summary's merge, under the lock: when the drive is being power-cycled, a state 11 count
    // is set to 0 and the fixture's lines move, in order, to the end of `into`. Nothing when the
    // fixture is not polled.
    void MergeInto(MessageList& into) const;
};
