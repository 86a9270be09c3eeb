// The summaries of the read/write tests and the hand-over of a run's figures into TEST_TOTALS.
//
// A write test (sequential or random) prints its write block, its read-back block unless it
// skipped the read-backs, and the two dates; a read test (sequential or random) prints its read
// block and the two dates. The labels are right-aligned so that every colon or equals sign
// stands in one column: 22 in the write tests' summary, 21 in the read tests'. Counts print in
// full, unsigned; failure rates end in a literal "%". After the dates come the power-off lines and
// the fixture's messages.
#pragma once

#include <cstdint>

#include "device/Message.h"
#include "rw_test_engine/Fixture.h"
#include "rw_test_engine/Records.h"
#include "rw_test_engine/TransferStats.h"

// Lines 1-18: the writes, with the redo and sense figures.
void AppendWriteSummary(MessageList& messages, const TEST_STATS& stats);
// Lines 19-34: the read-backs and the compare failures (not part of the failure rate).
void AppendReadBackSummary(MessageList& messages, const TEST_STATS& stats);
// The read tests' block. `readBufferSize`: the random read test's last line,
// "ReadBuffer Size : n Bytes" of lastTransferBytes. `shortestStart`: a shortest time still at this
// start value prints as 0 (the sequential read test's 9999.0; 0.0 prints it as it is).
void AppendReadSummary(MessageList& messages, const TEST_STATS& stats, bool readBufferSize, double shortestStart = 0.0);
// The two dates, sky blue, with the colon in column 22 (write tests) or 21 (read tests).
void AppendSummaryDates(MessageList& messages, const TEST_STATS& stats, bool writeTest);
// After the dates: the power-off lines (with powerOffRequest exactly 1), then the fixture's
// messages when it says the drive is being power-cycled (its state 11 count reset).
void AppendSummaryTail(MessageList& messages, TEST_STATS& stats, uint8_t powerOffRequest, const FixtureLink& fixture);

// A write test's whole summary: the write block, the read-back block unless the read-backs were
// skipped (skipReadBack exactly 1), the dates, the power-off lines and the fixture's messages.
void AppendWriteTestSummary(MessageList& messages, TEST_STATS& stats, const PARAM_LIST& params,
                            const FixtureLink& fixture);

// The hand-over: the run's average rates replace the group's; with accumulateTotals (exactly 1)
// the group's seconds grow by the direction's stopwatch total, its failed commands and its bytes
// by the run's. A write group takes the write rate and the read-back rate; the read-backs are
// added nowhere.
void HandOverWrite(TEST_WRITE_TOTALS& group, const TEST_STATS& stats, uint8_t accumulateTotals);
void HandOverRead(TEST_READ_TOTALS& group, const TRANSFER_STATS& read, uint8_t accumulateTotals);
