// The link to the power fixture (see Fixture.h).
#include "rw_test_engine/Fixture.h"

#include "device/SectionHold.h"

namespace {

bool CycledLocked(const int32_t* state, const int32_t* count) {
    if (!state) return false;
    // State 11 counts only with a count present and above 0; a null count with state 11 gives
    // false.
    return *state == 22 || (*state == 11 && count && *count > 0);
}

}  // namespace

bool FixtureLink::PowerCycled() const {
    if (!Polled()) return false;
    SectionHold held(lock);
    return CycledLocked(state, count);
}

void FixtureLink::MergeInto(MessageList& into) const {
    if (!Polled()) return;
    SectionHold held(lock);
    if (!CycledLocked(state, count)) return;
    // The count is reset for state 11 only; state 22 keeps its count.
    if (*state == 11 && count) *count = 0;
    if (!messages) return;
    into.insert(into.end(), messages->begin(), messages->end());
    // Clearing the moved lines keeps a second merge from adding them again.
    messages->clear();
}
