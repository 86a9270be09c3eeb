// The lines every pass-through route leaves in the message list, and the registers it hands
// back, on success and on failure.
#include <algorithm>
#include <cstring>

#include "RouteFixture.h"

namespace route_test {
namespace {

// Each line as a token: "Out" and "In" for task-file lines (with the colour when not white),
// fixed texts as they stand, decoded sense lines collapsed into one "...".
std::vector<std::string> Tokens(const MessageList& replies) {
    std::vector<std::string> tokens;
    for (const auto& line : replies) {
        const std::string text = line.Text.c_str();
        std::string token;
        if (text.rfind("Out :", 0) == 0) {
            token = "Out";
        } else if (text.rfind(" In :", 0) == 0) {
            token = "In";
        } else if (text.rfind("SCSI Status", 0) == 0 || text.rfind("Sense Information", 0) == 0 ||
                   text.rfind("Check Sum", 0) == 0 || text.rfind("Timeout Spec", 0) == 0 ||
                   text.rfind("DeviceIoControl Command Time", 0) == 0) {
            token = text;
        } else {
            token = "...";
        }
        if (line.Colour == ReplyRed) token = "red " + token;
        if (token.find("...") != std::string::npos && !tokens.empty() && tokens.back() == token) continue;
        tokens.push_back(token);
    }
    return tokens;
}

using Lines = std::vector<std::string>;

sim::Fault Unc() {
    sim::Fault f;
    f.kind = "ata-error";
    f.lbaFirst = f.lbaLast = 16;
    f.errorReg = 0x40;
    return f;
}

class RouteLines : public RouteTest {};

TEST_F(RouteLines, SuccessAndFailureLinesPerRoute) {
    const Lines checkCondition = {"Out", "red SCSI Status : Check Condition", "red Sense Information : ", "red ...",
                                  "In"};
    struct Case {
        R route;
        Lines success, failure;
    };
    const std::vector<Case> cases = {
        {R::Ide, {"In"}, {"In"}},
        {R::Ata, {}, {"Out", "In"}},
        {R::AtaDev, {"Out"}, {"Out", "Out", "In"}},
        {R::Direct, {}, {"Out", "In"}},
        {R::DirectDev, {"Out", "In"}, {"Out", "In"}},
        {R::Scsi, {"Out", "In"}, checkCondition},
        {R::ScsiDirect, {"Out", "In", "SCSI Status : Good"}, checkCondition},
        {R::CmdIde, {"Out", "In"}, {"Out", "In"}},
        {R::CmdIdeDev, {"Out", "In"}, {"Out", "In"}},
        {R::Lsi, {"Out", "In"}, checkCondition},
    };
    for (const Case& c : cases) {
        Use(c.route);
        MessageList ok;
        EXPECT_EQ(Run(c.route, ReadDma(16, 1), ok), 1) << Name(c.route);
        EXPECT_EQ(Tokens(ok), c.success) << Name(c.route);
        Use(c.route, {Unc()});
        MessageList failed;
        EXPECT_NE(Run(c.route, ReadDma(16, 1), failed), 1) << Name(c.route);
        EXPECT_EQ(Tokens(failed), c.failure) << Name(c.route);
    }
}

TEST_F(RouteLines, IdentifyRuleAndErrLines) {
    // The direct route with a caller's buffer logs only In when the IDENTIFY rule fails.
    sim::DriveConfig bad = Drive();
    bad.identifyChecksumBad = true;
    Use(R::Direct, {}, bad);
    MessageList replies;
    EXPECT_EQ(Run(R::Direct, Identify(), replies), 41);
    EXPECT_EQ(Tokens(replies), (Lines{"Check Sum = 01", "In"}));

    // CMD_IDE: an ERR on IDENTIFY hands nothing back and logs nothing after the call.
    sim::Fault abort;
    abort.kind = "ata-error";
    abort.opcode = 0xEC;
    Use(R::CmdIde, {abort});
    MessageList err;
    uint8_t current[8];
    std::memset(current, 0xEE, 8);
    EXPECT_EQ(Run(R::CmdIde, Identify(), err, nullptr, current), 99);
    EXPECT_EQ(Tokens(err), Lines{"Out"});
    EXPECT_EQ(std::count(current, current + 8, 0xEE), 8);

    // A signed IDENTIFY over a SCSI route: the checksum line, then In and the status.
    Use(R::ScsiDirect);
    MessageList good;
    EXPECT_EQ(Run(R::ScsiDirect, Identify(), good), 1);
    EXPECT_EQ(Tokens(good), (Lines{"Out", "Check Sum = 00", "In", "SCSI Status : Good"}));
}

TEST_F(RouteLines, CmdIdeTimeoutLines) {
    sim::Fault late;
    late.kind = "late";
    late.delayMs = 61000;
    Use(R::CmdIdeDev, {late});
    MessageList replies;
    EXPECT_EQ(Run(R::CmdIdeDev, ReadDma(16, 1), replies), 102);
    EXPECT_TRUE(HasLine(replies, "Timeout Spec. : 60 Sec.", ReplyWhite));
    EXPECT_TRUE(HasLine(replies, "DeviceIoControl Command Time : 61.00 Sec.", ReplyWhite));
    EXPECT_EQ(Tokens(replies),
              (Lines{"Out", "Timeout Spec. : 60 Sec.", "DeviceIoControl Command Time : 61.00 Sec.", "In"}));
}

TEST_F(RouteLines, FortyEightBitCommandsLogThreeLinesPerEvent) {
    Use(R::DirectDev);
    MessageList replies;
    ASSERT_EQ(Run(R::DirectDev, ReadDmaExt(), replies), 1);
    EXPECT_EQ(Texts(replies),
              (Lines{"Out :",
                     "   Previous : CMD=0x00,  FR=0x00, SC=0x00, SN=0x23, CL=0x01, CH=0x00, DEV=0x40",
                     "    Current : CMD=0x25,  FR=0x00, SC=0x08, SN=0x89, CL=0x67, CH=0x45, DEV=0x40",
                     " In :",
                     "   Previous : STS=0x00, ERR=0x00, SC=0x00, SN=0x23, CL=0x01, CH=0x00, DEV=0x40",
                     "    Current : STS=0x50, ERR=0x00, SC=0x08, SN=0x89, CL=0x67, CH=0x45, DEV=0x40"}));
}

TEST_F(RouteLines, SenseOfTheLsiRequestIsDecodedWithinItsArea) {
    // IDENTIFY asks for 64 sense bytes; the LSILOGIC request holds 32.
    sim::Fault abort;
    abort.kind = "ata-error";
    abort.opcode = 0xEC;
    Use(R::Lsi, {abort});
    MessageList replies;
    EXPECT_EQ(Run(R::Lsi, Identify(), replies), 170);
    bool raw = false;
    for (const auto& line : replies) {
        const std::string text = line.Text.c_str();
        if (text.find("sb_len=") != std::string::npos) {
            raw = true;
            EXPECT_NE(text.find("sb_len=32"), std::string::npos) << text;
        }
    }
    EXPECT_TRUE(raw);
}

TEST_F(RouteLines, RegistersHandedBack) {
    // After an ATA error: the registers that came back where the route learns them, the given
    // ones where it does not.
    struct Case {
        R route;
        uint8_t status;     // current byte 6 handed back
        uint8_t error;      // current byte 0
        bool previousWritten;
    };
    const std::vector<Case> cases = {
        {R::Ide, 0x51, 0x40, false},   {R::Ata, 0x51, 0x40, true},     {R::AtaDev, 0x51, 0x40, true},
        {R::Direct, 0x51, 0x40, true}, {R::DirectDev, 0x51, 0x40, true}, {R::Scsi, 0xC8, 0x00, true},
        {R::ScsiDirect, 0xC8, 0x00, true}, {R::CmdIde, 0x51, 0x40, true}, {R::CmdIdeDev, 0x51, 0x40, true},
        {R::Lsi, 0xC8, 0x00, true},
    };
    for (const Case& c : cases) {
        Use(c.route, {Unc()});
        MessageList replies;
        uint8_t previous[8], current[8];
        std::memset(previous, 0xEE, 8);
        std::memset(current, 0xEE, 8);
        Run(c.route, ReadDma(16, 1), replies, previous, current);
        EXPECT_EQ(current[6], c.status) << Name(c.route);
        EXPECT_EQ(current[0], c.error) << Name(c.route);
        EXPECT_EQ(current[2], 16) << Name(c.route);
        EXPECT_EQ(previous[0] != 0xEE, c.previousWritten) << Name(c.route);
    }
}

}  // namespace
}  // namespace route_test
