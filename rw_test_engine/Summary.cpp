// The summaries and the hand-over (see Summary.h).
#include "rw_test_engine/Summary.h"

namespace {

constexpr int kWriteWidth = 20;   // label width of the write tests' summary: signs in column 22
constexpr int kReadWidth = 19;    // the read tests': column 21

// A label right-aligned in `width`, its sign, and the value after a blank.
AnsiString Row(int width, const char* label, const char* sign, const AnsiString& value) {
    // Pads the label with blanks on the left to `width` characters, then adds a blank, the sign
    // and a blank. With width 20 and label "Count" that is 15 blanks, "Count", " = " and then the
    // value.
    return Format("%*s %s ", width, label, sign) + value;
}

// Appends at the end, so the lines print in call order, and each line carries its own colour.
void Add(MessageList& messages, int32_t colour, const AnsiString& text) { messages.push_back({text, colour}); }

AnsiString Count(uint64_t n) { return Format("%u", n); }
// Two decimals, at least three characters wide: 12.5 prints "12.50" and 0 prints "0.00".
AnsiString Fixed(double v) { return Format("%3.2f", v); }
// Right-aligns the figure with two decimals in 20 characters and puts one blank before the unit,
// so the units of the data and rate lines line up under each other.
AnsiString Wide(double v, const char* unit) { return Format("%20.2f ", v) + unit; }

// The direction's names in its labels.
struct Names {
    const char* commands;   // "Total Write Commands"
    const char* failed;     // "Total Write Failed"
    const char* error;      // "Write Error Message"
    const char* rate;       // "Write Failure Rate"
    const char* data;       // "Total Write Data"
    const char* maxData;    // "Max. Tx. Write Data"
    const char* minData;    // "Min. Tx. Write Data"
};

// The first three lines of every block are the commands, the failures and the error text, all in
// aqua.
void Head(MessageList& m, int w, const Names& n, const TRANSFER_STATS& s) {
    Add(m, ReplyAqua, Row(w, n.commands, ":", Count(s.commands)));
    Add(m, ReplyAqua, Row(w, n.failed, ":", Count(s.failed)));
    Add(m, ReplyAqua, Row(w, n.error, ":", s.errorText));
}

void FailureRate(MessageList& m, int w, const Names& n, const TRANSFER_STATS& s) {
    Add(m, ReplyAqua, Row(w, n.rate, ":", Fixed(s.FailureRatePercent()) + "%"));
}

// Shared by the write and read blocks but not the read-back block; both counts print as signed
// decimals.
void RetryAndSense(MessageList& m, int w, const TEST_STATS& t) {
    Add(m, ReplyAqua, Row(w, "Retry Count", ":", Format("%d", t.retryCount)));
    Add(m, ReplyAqua, Row(w, "SenseKey Retry", ":", Format("%d", t.senseRetryCount)));
    // With a valid sense key the value prints as four upper-case hex digits, so 3 prints "0x0003";
    // without one the line shows the fixed text "0xFFFF".
    Add(m, ReplyAqua, Row(w, "SenseKey", ":", t.senseKeyValid ? Format("0x%.4X", static_cast<uint32_t>(t.lastSenseKey))
                                                                : AnsiString("0xFFFF")));
}

void ValidAndData(MessageList& m, int w, const Names& n, const TRANSFER_STATS& s, double shortestStart) {
    // With a start value of 9999.0 and no command that ever beat it, minSeconds is still 9999.0,
    // and the Min line prints 0.00 ms instead of 9999000.00 ms. A start value of 0.0 turns this
    // test off, so the write and read-back blocks print minSeconds as it is.
    const double shortest = shortestStart != 0.0 && s.minSeconds == shortestStart ? 0.0 : s.minSeconds;
    // A yellow heading with no value, followed by four white lines that put "=" in the same
    // column.
    Add(m, ReplyYellow, Format("%*s :", w, "Valid Command"));
    Add(m, ReplyWhite, Row(w, "Count", "=", Count(s.Valid())));
    // The times are kept in seconds and printed in milliseconds: 0.0125 s prints 12.50 ms.
    Add(m, ReplyWhite, Row(w, "Max", "=", Fixed(s.maxSeconds * 1000.0) + " ms"));
    Add(m, ReplyWhite, Row(w, "Min", "=", Fixed(shortest * 1000.0) + " ms"));
    Add(m, ReplyWhite, Row(w, "Average", "=", Fixed(s.AverageMs()) + " ms"));
    Add(m, ReplyAqua, Row(w, n.data, ":", Wide(s.totalMiB, "MB")));
    Add(m, ReplyAqua, Row(w, "Transfer Rate", ":", Wide(s.averageKBps, "KB/s")));
    Add(m, ReplyAqua, Row(w, n.maxData, ":", Wide(s.maxRateMiB, "MB")));
    Add(m, ReplyAqua, Row(w, "Max. Transfer Rate", ":", Wide(s.maxRateKBps, "KB/s")));
    Add(m, ReplyAqua, Row(w, n.minData, ":", Wide(s.minRateMiB, "MB")));
    Add(m, ReplyAqua, Row(w, "Min. Transfer Rate", ":", Wide(s.minRateKBps, "KB/s")));
}

const Names kWrite{"Total Write Commands", "Total Write Failed", "Write Error Message", "Write Failure Rate",
                   "Total Write Data", "Max. Tx. Write Data", "Min. Tx. Write Data"};
// The read test's set drops "Read" from the failed, error and rate labels, which sets its block
// apart from a write test's read-back block.
const Names kReadBack{"Total Read Commands", "Total Read Failed", "Read Error Message", "Read Failure Rate",
                      "Total Read Data", "Max. Tx. Read Data", "Min. Tx. Read Data"};
const Names kRead{"Total Read Commands", "Total Failed", "Error Message", "Failure Rate",
                  "Total Read Data", "Max. Tx. Read Data", "Min. Tx. Read Data"};

}  // namespace

// Write block order: the three head lines, the failure rate, the retry and sense lines, then the
// valid-command and data lines. No start value is passed, so Min prints minSeconds as it is.
void AppendWriteSummary(MessageList& messages, const TEST_STATS& stats) {
    Head(messages, kWriteWidth, kWrite, stats.write);
    FailureRate(messages, kWriteWidth, kWrite, stats.write);
    RetryAndSense(messages, kWriteWidth, stats);
    ValidAndData(messages, kWriteWidth, kWrite, stats.write, 0.0);
}

// Uses the write tests' width so its signs stand in the write block's column. The compare-failure
// count goes between the head and the failure rate, and this block has no retry or sense lines.
void AppendReadBackSummary(MessageList& messages, const TEST_STATS& stats) {
    Head(messages, kWriteWidth, kReadBack, stats.readBack);
    Add(messages, ReplyAqua, Row(kWriteWidth, "Total Compare Failed", ":", Count(stats.compareFailed)));
    FailureRate(messages, kWriteWidth, kReadBack, stats.readBack);
    ValidAndData(messages, kWriteWidth, kReadBack, stats.readBack, 0.0);
}

// Read block order: head, failure rate, the checksum, LBA and time-stamp error counts, the retry
// and sense lines, then the valid-command and data lines. The buffer-size line comes last, and
// only when asked for.
void AppendReadSummary(MessageList& messages, const TEST_STATS& stats, bool readBufferSize, double shortestStart) {
    Head(messages, kReadWidth, kRead, stats.read);
    FailureRate(messages, kReadWidth, kRead, stats.read);
    Add(messages, ReplyAqua, Row(kReadWidth, "Checksum Error", ":", Count(stats.checksumErrors)));
    Add(messages, ReplyAqua, Row(kReadWidth, "Check Lba Error", ":", Count(stats.lbaErrors)));
    Add(messages, ReplyAqua, Row(kReadWidth, "Check Time Error", ":", Count(stats.timeStampErrors)));
    RetryAndSense(messages, kReadWidth, stats);
    ValidAndData(messages, kReadWidth, kRead, stats.read, shortestStart);
    if (readBufferSize)
        Add(messages, ReplyAqua, Row(kReadWidth, "ReadBuffer Size", ":", Format("%u Bytes", stats.lastTransferBytes)));
}

void AppendSummaryDates(MessageList& messages, const TEST_STATS& stats, bool writeTest) {
    const int w = writeTest ? kWriteWidth : kReadWidth;
    Add(messages, ReplySkyBlue, Row(w, "Start Date", ":", stats.startDate));
    Add(messages, ReplySkyBlue, Row(w, "End Date", ":", stats.endDate));
}

// The power-off lines are copied into messages, so stats still holds them afterwards. The
// fixture's merge runs after them whatever powerOffRequest is.
void AppendSummaryTail(MessageList& messages, TEST_STATS& stats, uint8_t powerOffRequest, const FixtureLink& fixture) {
    if (powerOffRequest == 1)
        messages.insert(messages.end(), stats.powerOffMessages.begin(), stats.powerOffMessages.end());
    fixture.MergeInto(messages);
}

void AppendWriteTestSummary(MessageList& messages, TEST_STATS& stats, const PARAM_LIST& params,
                            const FixtureLink& fixture) {
    AppendWriteSummary(messages, stats);
    // Any value other than exactly 1, including 2, keeps the read-back block.
    if (params.skipReadBack != 1) AppendReadBackSummary(messages, stats);
    AppendSummaryDates(messages, stats, true);
    AppendSummaryTail(messages, stats, params.powerOffRequest, fixture);
}

void HandOverWrite(TEST_WRITE_TOTALS& group, const TEST_STATS& stats, uint8_t accumulateTotals) {
    // The rates are set before the accumulate check, so every hand-over replaces them even when
    // the sums stay untouched.
    group.writeRateKBps = stats.write.averageKBps;
    group.readBackRateKBps = stats.readBack.averageKBps;
    if (accumulateTotals != 1) return;
    // Example: a group holding 100 s and a run whose write stopwatch totals 30 s ends at 130 s.
    group.seconds += stats.write.stopwatch.Total();
    group.failedCommands += stats.write.failed;
    group.bytes += stats.write.bytes;
}

void HandOverRead(TEST_READ_TOTALS& group, const TRANSFER_STATS& read, uint8_t accumulateTotals) {
    group.rateKBps = read.averageKBps;
    // Any other value, such as 0 or 2, stops here and leaves seconds, failures and bytes as they
    // were.
    if (accumulateTotals != 1) return;
    group.seconds += read.stopwatch.Total();
    group.failedCommands += read.failed;
    group.bytes += read.bytes;
}
