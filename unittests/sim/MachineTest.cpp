// The simulated machine: the embedded default, descriptions and their errors, the builder,
// disks, volumes (space and file faults), the registry and the libraries.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/Machine.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/sim/MachinePlan.h"
#include "unittests/support/TempFolder.h"

using namespace sim;

namespace {


// The stream is a temporary, so it is closed and flushed at the end of this statement. The text is
// therefore on disk before the caller's next line reads the file. An existing file is overwritten.
void WriteFile(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }

}  // namespace

// Loads the machine that Default returns and checks it field by field: the version, the language,
// whether it is online, three disks, three volumes, the libraries and one registry value.
TEST(DefaultMachine, IsTheWindows7DesktopWithThreeDrives) {
    auto m = Machine::Default();
    EXPECT_EQ(m->Version().major, 6u);
    EXPECT_EQ(m->Version().minor, 1u);
    EXPECT_EQ(m->Version().build, 7601u);
    EXPECT_EQ(m->Version().servicePackMajor, 1);
    EXPECT_EQ(m->Version().productType, 1);
    EXPECT_EQ(m->Version().architecture, "x64");
    EXPECT_EQ(m->UserLanguage(), 0x0409);
    EXPECT_TRUE(m->Online());

    // ASSERT rather than EXPECT, so that the FindDisk calls below never run against a machine with
    // fewer disks.
    ASSERT_EQ(m->Disks().size(), 3u);
    Disk* system = m->FindDisk(0);
    EXPECT_EQ(system->Bus(), BusType::Sata);
    EXPECT_EQ(system->Drive().Config().model, "KORVANE KS3 256GB");
    EXPECT_EQ(system->Drive().Config().rotationRate, 1);
    const Geometry g = system->DriveGeometry();
    // The capacity comes from the product of the geometry's four fields. The first factor is
    // widened to 64 bits before any multiplication, so the product cannot wrap at 32 bits. The
    // geometry counts only whole cylinders, so the test checks a range rather than an exact byte
    // count.
    const uint64_t total = uint64_t(g.cylinders) * g.tracksPerCylinder * g.sectorsPerTrack * g.bytesPerSector;
    EXPECT_GE(total, 256'000'000'000ULL);  // the 256 GB capacity class
    EXPECT_LE(total, 257'000'000'000ULL);
    // The attribute ids expected, in this order, on disks 0 and 1. Comparing vectors means both
    // the order and the count must match.
    const std::vector<int> brandIds = {1, 5, 9, 12, 169, 171, 172, 173, 174, 177, 181, 182,
                                       187, 194, 195, 196, 199, 232, 241, 242};
    // Only disks 0 and 1 are held to this list. Disk 2 is checked only for its rotation rate
    // further down.
    for (int disk : {0, 1}) {
        std::vector<int> ids;
        for (const SmartAttribute& a : m->FindDisk(disk)->Drive().Config().smart) ids.push_back(a.id);
        // Streaming the disk number names the disk whose list differed.
        EXPECT_EQ(ids, brandIds) << disk;
    }
    // Disk 1 is the USB one, while disk 0 is on SATA. Disk 2 reports 7200 as its rotation rate,
    // where disk 0 reports 1.
    EXPECT_EQ(m->FindDisk(1)->Bus(), BusType::Usb);
    EXPECT_EQ(m->FindDisk(2)->Drive().Config().rotationRate, 7200);

    // Volume letters are looked up without regard to case, as the lower-case 'd' shows. The C:
    // volume sits on disk 0, D: on disk 2 and E: on disk 1, so volume order does not follow disk
    // order.
    ASSERT_EQ(m->Volumes().size(), 3u);
    EXPECT_EQ(m->FindVolume('C')->DiskNumber(), 0);
    EXPECT_EQ(m->FindVolume('d')->DiskNumber(), 2);
    EXPECT_EQ(m->FindVolume('E')->DiskNumber(), 1);
    // The root is the letter followed by a colon and a backslash.
    EXPECT_EQ(m->FindVolume('C')->Root(), "C:\\");
    // Each volume is backed by a host folder, and that folder already exists once the machine is
    // built.
    EXPECT_TRUE(std::filesystem::is_directory(m->FindVolume('C')->Folder()));

    // Library names match without regard to case. ASSERT guards the dereference on the next line
    // against a null result.
    ASSERT_NE(m->FindLibrary("FMIFS.DLL"), nullptr);
    EXPECT_EQ(m->FindLibrary("fmifs.dll")->exports,
              (std::vector<std::string>{"FormatEx", "EnableVolumeCompression"}));
    EXPECT_NE(m->FindLibrary("shell32.dll"), nullptr);
    EXPECT_NE(m->FindLibrary("kernel32.dll"), nullptr);
    // The key is given with the HKLM short root and the value name in lower case. The lookup still
    // finds the value.
    auto product = m->Reg().Get("HKLM\\SYSTEM\\CurrentControlSet\\Control\\ProductOptions", "producttype");
    ASSERT_TRUE(product.has_value());
    // The string is built with an explicit length of 6, so the trailing NUL takes part in the
    // comparison. Constructing from the plain literal would stop at that NUL.
    EXPECT_EQ(std::string(product->data.begin(), product->data.end()), std::string("WinNT\0", 6));
}

// Each case is a JSON text that FromJson must refuse. The refusal must be a DescriptionError whose
// Place equals the given place exactly and whose message contains the given text.
TEST(MachineDescription, ErrorsNameThePlaceAndTheProblem) {
    // For a syntax error the place is a line and column. For anything else it is a path of field
    // names, with [n] for list items and ["..."] for registry keys and values.
    struct Case {
        const char* json;
        const char* place;
        const char* what;  // a part of the message
    };
    // Numbers may be written as strings, including hex, as "0x1FFFF" shows. The boundary cases are
    // these. "-9223372036854775808" is the smallest 64-bit value; it must be read and then refused
    // by the field's range. A timeZoneBias of -1441 is refused, while -1440 is accepted, which is
    // why the last case fails only at its libraries field.
    const Case cases[] = {
        {"{\n  \"online\": tru\n}", "line 2, column 16", "syntax error"},
        {"{\"online\": true,}", "line 1, column 17", "syntax error"},
        {"[]", "top level", "expected an object"},
        {"{\"onlin\": true}", "onlin", "unknown field"},
        {"{\"online\": \"yes\"}", "online", "expected true or false"},
        {"{\"userLanguage\": -1}", "userLanguage", "must not be negative"},
        {"{\"userLanguage\": \"0x1FFFF\"}", "userLanguage", "at most 65535"},
        {"{\"windows\": {\"major\": \"six\"}}", "windows.major", "expected a number"},
        {"{\"disks\": [{\"bus\": \"SATA\"}]}", "disks[0].number", "missing required value"},
        {"{\"disks\": [{\"number\": 0, \"bus\": \"sata\"}]}", "disks[0].bus", "expected one of \"SATA\""},
        {"{\"disks\": [{\"number\": 0, \"drive\": {\"modle\": \"X\"}}]}", "disks[0].drive.modle", "unknown field"},
        {"{\"disks\": [{\"number\": 0}, {\"number\": 0}]}", "disks[1].number", "described twice"},
        {"{\"volumes\": [{\"letter\": \"C\", \"disk\": 3}]}", "volumes[0].disk", "no disk 3"},
        {"{\"volumes\": [{\"letter\": \"C\"}, {\"letter\": \"c:\"}]}", "volumes[1].letter", "described twice"},
        {"{\"volumes\": [{\"letter\": \"CD\"}]}", "volumes[0].letter", "drive letter"},
        {"{\"volumes\": [{\"letter\": \"C\", \"freeBytes\": 5}]}", "volumes[0].totalBytes", "go together"},
        {"{\"disks\": [{\"number\": 0, \"drive\": {\"logicalSectorSize\": 4096, \"bytes\": 1000000}}]}",
         "disks[0].drive.bytes", "not a whole number of 4096-byte sectors"},
        {"{\"disks\": [{\"number\": 0, \"drive\": {\"logicalSectorSize\": 1024}}]}",
         "disks[0].drive.logicalSectorSize", "512 or 4096"},
        {"{\"disks\": [{\"number\": 0, \"drive\": {\"supports48\": false, \"sectors\": 300000000}}]}",
         "disks[0].drive.sectors", "28-bit"},
        {"{\"disks\": [{\"number\": 0, \"drive\": {\"model\": \"12345678901234567890123456789012345678901\"}}]}",
         "disks[0].drive.model", "longer than 40"},
        {"{\"disks\": [{\"number\": 0, \"drive\": {\"security\": {\"locked\": true}}}]}",
         "disks[0].drive.security.locked", "without a password"},
        {"{\"disks\": [{\"number\": 0, \"drive\": {\"smart\": {\"attributes\": [{\"current\": 5}]}}}]}",
         "disks[0].drive.smart.attributes[0].id", "missing required value"},
        {"{\"disks\": [{\"number\": 0, \"faults\": [{\"kind\": \"melt\"}]}]}", "disks[0].faults[0].kind",
         "unknown fault kind \"melt\""},
        {"{\"disks\": [{\"number\": 0, \"faults\": [{\"kind\": \"open\", \"lba\": 3}]}]}", "disks[0].faults[0].lba",
         "unknown field for a fault of kind \"open\""},
        {"{\"disks\": [{\"number\": 0, \"faults\": [{\"kind\": \"delay\"}]}]}", "disks[0].faults[0].delayMs",
         "missing required value"},
        {"{\"disks\": [{\"number\": 0, \"faults\": [{\"kind\": \"disk-full\"}]}]}", "disks[0].faults[0].kind",
         "does not apply to a disk"},
        {"{\"disks\": [{\"number\": 0, \"faults\": [{\"kind\": \"ata-error\", \"lbaFirst\": 9, \"lbaLast\": 2}]}]}",
         "disks[0].faults[0].lbaLast", "before lbaFirst"},
        {"{\"volumes\": [{\"letter\": \"C\", \"faults\": [{\"kind\": \"timeout\"}]}]}", "volumes[0].faults[0].kind",
         "does not apply to a volume"},
        {"{\"volumes\": [{\"letter\": \"C\", \"faults\": [{\"kind\": \"seek-shift\"}]}]}",
         "volumes[0].faults[0].shiftBytes", "missing required value"},
        {"{\"disks\": [{\"number\": 0, \"faults\": [{\"kind\": \"file-corrupt\"}]}]}", "disks[0].faults[0].kind",
         "does not apply to a disk"},
        {"{\"disks\": [{\"number\": 0, \"faults\": [{\"kind\": \"hold\", \"opcode\": 37}]}]}",
         "disks[0].faults[0].releaseFile", "missing required value"},
        {"{\"disks\": [{\"number\": 0, \"faults\": [{\"kind\": \"hold\", \"releaseFile\": \"\"}]}]}",
         "disks[0].faults[0].releaseFile", "names no file"},
        {"{\"disks\": [{\"number\": 0, \"faults\": [{\"kind\": \"hold\", \"releaseFile\": \"r\", \"route\": \"ata\"}]}]}",
         "disks[0].faults[0].route", "unknown field for a fault of kind \"hold\""},
        {"{\"hostFiles\": [{\"name\": \"x\", \"faults\": [{\"kind\": \"hold\", \"releaseFile\": \"r\"}]}]}",
         "hostFiles[0].faults[0].kind", "does not apply to a host file"},
        // A field of a hold that only its other owner uses: never accepted and ignored.
        {"{\"disks\": [{\"number\": 0, \"faults\": [{\"kind\": \"hold\", \"releaseFile\": \"r\", \"offsetFirst\": 0}]}]}",
         "disks[0].faults[0].offsetFirst", "a fault of kind \"hold\" on a drive does not use this field"},
        {"{\"disks\": [{\"number\": 0, \"faults\": [{\"kind\": \"hold\", \"releaseFile\": \"r\", \"operation\": \"open\"}]}]}",
         "disks[0].faults[0].operation", "on a drive does not use this field"},
        {"{\"volumes\": [{\"letter\": \"C\", \"faults\": [{\"kind\": \"hold\", \"releaseFile\": \"r\", \"lba\": 7}]}]}",
         "volumes[0].faults[0].lba", "a fault of kind \"hold\" on a volume does not use this field"},
        {"{\"volumes\": [{\"letter\": \"C\", \"faults\": [{\"kind\": \"hold\", \"releaseFile\": \"r\", \"operation\": \"seek\"}]}]}",
         "volumes[0].faults[0].operation", "expected one of \"read\", \"write\", \"open\", \"resize\", not \"seek\""},
        {"{\"volumes\": [{\"letter\": \"C\", \"faults\": [{\"kind\": \"hold\", \"releaseFile\": \"r\", \"operation\": \"open\", "
         "\"offsetLast\": 9}]}]}",
         "volumes[0].faults[0].offsetLast", "an open has no offset"},
        {"{\"disks\": [{\"number\": 0, \"faults\": [{\"kind\": \"route\", \"route\": \"rawest\"}]}]}",
         "disks[0].faults[0].route", "unknown route"},
        {"{\"registry\": {\"HKLM\\\\X\": {\"v\": {\"type\": \"REG_WORD\", \"value\": 1}}}}",
         "registry[\"HKLM\\X\"][\"v\"].type", "expected one of"},
        {"{\"libraries\": [{\"exports\": []}]}", "libraries[0].name", "missing required value"},
        // Numbers at the edges: a double's range, and the most negative 64-bit value in a signed
        // field (read without overflow, refused by its range).
        {"{\n  \"online\": 1E400\n}", "line 2, column 13", "number out of range: 1E400"},
        {"{\"disks\": [{\"number\": 0, \"geometry\": {\"cylinders\": \"-9223372036854775808\"}}]}",
         "disks[0].geometry.cylinders", "out of range"},
        {"{\"disks\": [{\"number\": 0, \"faults\": [{\"kind\": \"ata-error\", \"remaining\": \"-9223372036854775808\"}]}]}",
         "disks[0].faults[0].remaining", "out of range"},
        {"{\"timeZoneBias\": \"-99999999999999999999\"}", "timeZoneBias", "out of range"},
        {"{\"timeZoneBias\": \"-1441\"}", "timeZoneBias", "out of range"},
        {"{\"timeZoneBias\": \"-1440\", \"libraries\": 7}", "libraries", "expected a list"},
    };
    // A case fails if FromJson returns. It also fails if FromJson throws anything other than a
    // DescriptionError, because that exception escapes the test.
    for (const Case& c : cases) {
        // On failure, gtest prints the JSON text of the case being checked.
        SCOPED_TRACE(c.json);
        try {
            Machine::FromJson(c.json);
            ADD_FAILURE() << "accepted";
        } catch (const DescriptionError& e) {
            EXPECT_EQ(e.Place(), c.place);
            // This is a substring search, so a case needs to give only a distinctive part of the
            // message. The full message is printed when the search fails.
            EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
        }
    }
}

// Every field of a fault against every kind, where each kind may stand (a disk's list holds the
// faults of the disk and of its drive; a volume's list those of the volume), as the description
// document's fault table gives them: a field the kind uses there is taken; a field the kind uses
// only on its other owner (a drive's `features` or `request` on a volume's hold, a volume's
// `offsetFirst` on a drive's hold) is refused as not used there; any other is unknown to the
// kind; a kind that does not apply to the list is refused by its kind. A hold of opens takes no
// range.
TEST(MachineDescription, EachFaultKindTakesTheFieldsItUsesWhereItStands) {
    // Every field a fault may carry besides its kind, with a value that every kind using it takes.
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"error", "5"},           {"ioctl", "458752"},     {"opcode", "37"},           {"features", "1"},
        {"request", "3408"},      {"lba", "7"},            {"lbaFirst", "1"},          {"lbaLast", "9"},
        {"offsetFirst", "4096"},  {"offsetLast", "8191"},  {"status", "81"},           {"errorReg", "4"},
        {"delayMs", "10"},        {"allowedBytes", "512"}, {"shiftBytes", "-8"},       {"remaining", "1"},
        {"byteOffset", "3"},      {"route", "\"ata\""},    {"bytesReturned", "4"},     {"scsiStatus", "2"},
        {"senseKey", "3"},        {"asc", "17"},           {"ascq", "0"},              {"after", "1"},
        {"afterMs", "10"},        {"armFile", "\"a.arm\""}, {"heldFile", "\"h.held\""}, {"releaseFile", "\"r.release\""},
        {"operation", "\"read\""},
    };
    // These are the range fields shared by the drive-level kinds. They are spliced into several of
    // the lists below.
    const char* const lba = "opcode features request lba lbaFirst lbaLast";
    // There is one row per place a kind may stand. The owners "a drive" and "a disk" both live in
    // a disk's fault list; only "a volume" belongs to a volume's list.
    const struct Use {
        std::string kind;
        const char* owner;   // "a drive", "a disk" or "a volume"
        // This is a space-separated word list, read by the has lambda below.
        std::string fields;  // the fields it uses there, its required one first
    } uses[] = {
        {"open", "a disk", "error remaining"},
        {"open", "a volume", "error remaining"},
        {"ioctl", "a disk", "ioctl error remaining"},
        {"ioctl", "a volume", "ioctl error remaining"},
        {"ata-error", "a drive", std::string(lba) + " status errorReg remaining"},
        {"timeout", "a drive", std::string(lba) + " remaining"},
        {"delay", "a drive", "delayMs " + std::string(lba) + " remaining"},
        {"corrupt", "a drive", "byteOffset " + std::string(lba) + " remaining"},
        {"no-data", "a drive", std::string(lba) + " remaining"},
        {"zero-data", "a drive", std::string(lba) + " remaining"},
        {"bad-magic", "a drive", "request remaining"},
        {"route", "a disk", "route error remaining"},
        {"late", "a disk", "delayMs route opcode features lba lbaFirst lbaLast remaining"},
        {"bytes-returned", "a disk", "bytesReturned route opcode features lba lbaFirst lbaLast remaining"},
        {"scsi-status", "a disk", "scsiStatus senseKey asc ascq route opcode features lba lbaFirst lbaLast remaining"},
        {"file-open-error", "a volume", "error remaining"},
        {"file-read-error", "a volume", "error offsetFirst offsetLast remaining"},
        {"file-write-error", "a volume", "error offsetFirst offsetLast remaining"},
        {"file-flush-error", "a volume", "error remaining"},
        {"file-delete-error", "a volume", "error remaining"},
        {"short-write", "a volume", "allowedBytes offsetFirst offsetLast remaining"},
        {"disk-full", "a volume", "error offsetFirst remaining"},
        {"file-delay", "a volume", "delayMs remaining"},
        {"file-corrupt", "a volume", "byteOffset offsetFirst offsetLast remaining"},
        {"seek-error", "a disk", "error offsetFirst offsetLast remaining"},
        {"seek-error", "a volume", "error offsetFirst offsetLast remaining"},
        {"seek-shift", "a disk", "shiftBytes offsetFirst offsetLast remaining"},
        {"seek-shift", "a volume", "shiftBytes offsetFirst offsetLast remaining"},
        {"short-read", "a disk", "allowedBytes offsetFirst offsetLast remaining"},
        {"short-read", "a volume", "allowedBytes offsetFirst offsetLast remaining"},
        {"hold", "a drive", "releaseFile armFile heldFile after afterMs remaining " + std::string(lba)},
        {"hold", "a volume", "releaseFile armFile heldFile after afterMs remaining operation offsetFirst offsetLast"},
    };
    // These kinds are refused without the named field. The description lambda supplies that field,
    // so that even a bare kind is a valid fault.
    const std::map<std::string, std::string> required = {
        {"delay", "delayMs"},          {"late", "delayMs"},        {"file-delay", "delayMs"},
        {"route", "route"},            {"bytes-returned", "bytesReturned"},
        {"short-write", "allowedBytes"}, {"short-read", "allowedBytes"}, {"seek-shift", "shiftBytes"},
        {"hold", "releaseFile"},
    };
    // Padding both the list and the word with spaces makes this a whole-word match. For example,
    // "lba" does not match inside "lbaFirst".
    const auto has = [](const std::string& list, const std::string& word) {
        return (" " + list + " ").find(" " + word + " ") != std::string::npos;
    };
    // This returns the sample value from the fields table. For a field missing from the table, it
    // records a failure and returns "0", so the rest of the test still runs.
    const auto valueOf = [&](const std::string& field) {
        for (const auto& [name, value] : fields)
            if (name == field) return value;
        ADD_FAILURE() << "no value for " << field;
        return std::string("0");
    };
    // The description with one fault of `kind` in the list of `list` ("disks" or "volumes"), its
    // required field and `extra` (a field and its value) given.
    const auto description = [&](const std::string& list, const std::string& kind, const std::string& extra) {
        // The fault text is built by hand as JSON. The kind comes first, then the required field,
        // then the extra field.
        std::string fault = "{\"kind\": \"" + kind + "\"";
        const auto need = required.find(kind);
        // The required field is skipped when extra already begins with it, which avoids writing
        // the key twice. For example, with the kind "hold" and the extra "\"releaseFile\": ...",
        // find returns 0, so only the extra copy is written.
        if (need != required.end() && extra.find("\"" + need->second + "\"") != 0)
            fault += ", \"" + need->second + "\": " + valueOf(need->second);
        if (!extra.empty()) fault += ", " + extra;
        fault += "}";
        // There is one disk numbered 0 or one volume C: holding the single fault. The list chooses
        // which.
        return list == "disks" ? "{\"disks\": [{\"number\": 0, \"faults\": [" + fault + "]}]}"
                               : "{\"volumes\": [{\"letter\": \"C\", \"faults\": [" + fault + "]}]}";
    };
    // Empty when the description is taken, else the place and the message.
    const auto refusal = [](const std::string& json) -> std::pair<std::string, std::string> {
        // Accepted descriptions yield an empty pair, so an empty place means the description was
        // taken.
        try {
            Machine::FromJson(json);
            return {};
        } catch (const DescriptionError& e) {
            return {e.Place(), e.what()};
        }
    };

    // The table names every kind and every field the reader knows.
    for (const FaultKind& kind : FaultKinds()) {
        bool listed = false;
        for (const Use& use : uses) listed |= use.kind == kind.name;
        EXPECT_TRUE(listed) << kind.name;
        std::istringstream words(kind.fields);
        for (std::string word; words >> word;) {
            bool known = false;
            for (const auto& field : fields) known |= field.first == word;
            EXPECT_TRUE(known) << kind.name << " " << word;
        }
    }

    // For each list and each kind, the test finds the row that stands in this list and, if there
    // is one, the row for the other list.
    for (const char* list : {"disks", "volumes"}) {
        const std::string place = std::string(list) + "[0].faults[0].";
        for (const FaultKind& kind : FaultKinds()) {
            SCOPED_TRACE(place + kind.name);
            const Use* use = nullptr;
            const Use* other = nullptr;  // the kind on its other owner
            for (const Use& u : uses) {
                if (u.kind != kind.name) continue;
                // A volume's list matches only the owner "a volume". A disk's list matches both "a
                // drive" and "a disk".
                const bool here = std::string(list) == "volumes" ? std::string(u.owner) == "a volume"
                                                                 : std::string(u.owner) != "a volume";
                (here ? use : other) = &u;
            }
            // A kind with no row for this list must be refused at its kind field, with a message
            // that it does not apply.
            if (use == nullptr) {
                const auto [at, what] = refusal(description(list, kind.name, ""));
                EXPECT_EQ(at, place + "kind");
                EXPECT_NE(what.find("does not apply to"), std::string::npos) << what;
                continue;
            }
            // The kind with only its required field must be accepted.
            EXPECT_EQ(refusal(description(list, kind.name, "")).first, "") << "the kind alone";
            // Each known field is added alone, one description per field.
            for (const auto& [field, value] : fields) {
                const auto [at, what] = refusal(description(list, kind.name, "\"" + field + "\": " + value));
                // A field the row lists must be accepted with the table's sample value.
                if (has(use->fields, field)) {
                    EXPECT_EQ(at, "") << field << " refused: " << what;
                    continue;
                }
                // Any other field must be refused at that field's own place.
                EXPECT_EQ(at, place + field) << field << " taken";
                // The message depends on whether the kind uses the field on its other owner. For
                // example, "lba" on a volume's hold appears in the drive hold's row, so the
                // message says the hold on a volume does not use this field. "error" on a hold
                // appears in neither row, so it is an unknown field.
                const std::string expected =
                    other != nullptr && has(other->fields, field)
                        ? "a fault of kind \"" + use->kind + "\" on " + use->owner + " does not use this field"
                        : "unknown field for a fault of kind \"" + use->kind + "\"";
                EXPECT_NE(what.find(expected), std::string::npos) << field << ": " << what;
            }
        }
    }

    // A hold of opens takes no range, at either end.
    for (const char* field : {"offsetFirst", "offsetLast"}) {
        // A hold whose operation is "open" refuses a range bound at either end. The sample values
        // used are 4096 and 8191.
        const auto [at, what] = refusal(description(
            "volumes", "hold", "\"operation\": \"open\", \"" + std::string(field) + "\": " + valueOf(field)));
        EXPECT_EQ(at, std::string("volumes[0].faults[0].") + field);
        EXPECT_NE(what.find("an open has no offset"), std::string::npos) << what;
    }
}

// Writes one description that touches every section, loads it from the file, and checks that each
// value reaches the machine.
TEST(MachineDescription, FullDescriptionReachesEveryPart) {
    const test_support::TempFolder scratch("simtest-full");
    const std::filesystem::path& folder = scratch.Path();
    // Relative names such as "disk1.img" and "vol-d" are resolved against the folder of the
    // description file, as the checks on the store file and the volume folder show.
    WriteFile(folder / "machine.json", R"({
      "windows": {"major": 5, "minor": 1, "build": 2600, "servicePack": "Service Pack 2", "architecture": "x86"},
      "userLanguage": 1031, "online": false, "computerName": "BENCH", "windowsDirectory": "D:\\WINDOWS",
      "timeZoneBias": -60,
      "registry": {"HKEY_CURRENT_USER\\Software\\Test": {"Text": "abc", "Number": 7,
                   "List": {"type": "REG_MULTI_SZ", "value": ["a", "b"]},
                   "Bytes": {"type": "REG_BINARY", "value": [1, 255]}}},
      "libraries": [{"name": "FMIFS.dll", "loadError": 126}, {"name": "Shell32.dll", "present": false},
                    {"name": "extra.dll", "exports": ["Go"], "moduleHandleFails": true}],
      "disks": [{"number": 1, "bus": "IDE", "geometry": {"tracksPerCylinder": 16},
                 "drive": {"model": "M", "logicalSectorSize": 4096, "bytes": 409600, "store": "disk1.img",
                           "security": {"password": "pw", "locked": true},
                           "smart": {"enabled": false, "attributes": [{"id": 9, "raw": "0x10", "current": 90}]}},
                 "faults": [{"kind": "open", "error": 2, "remaining": 1},
                            {"kind": "ioctl", "ioctl": "0x70000", "error": 50},
                            {"kind": "ata-error", "lba": 5, "errorReg": "0x40"}]}],
      "volumes": [{"letter": "d:", "disk": 1, "folder": "vol-d", "faults": [{"kind": "file-read-error"}]},
                  {"letter": "Z", "disk": null, "type": "remote", "freeBytes": 10, "totalBytes": 20}]
    })");
    // FromFile is used rather than FromJson because the relative paths need a file location to
    // resolve against.
    auto m = Machine::FromFile(folder / "machine.json");
    EXPECT_EQ(m->Version().servicePackMajor, 2);
    EXPECT_EQ(m->Version().architecture, "x86");
    EXPECT_EQ(m->UserLanguage(), 1031);
    EXPECT_FALSE(m->Online());
    EXPECT_EQ(m->ComputerName(), "BENCH");
    EXPECT_EQ(m->WindowsDirectory(), "D:\\WINDOWS");
    EXPECT_EQ(m->TimeZoneBiasMinutes(), -60);
    // The number 7 is stored as four little-endian bytes. The long HKEY_CURRENT_USER root written
    // in the description answers to HKCU, and the key and value names answer in any case.
    EXPECT_EQ(m->Reg().Get("HKCU\\software\\test", "NUMBER")->data, (std::vector<uint8_t>{7, 0, 0, 0}));
    EXPECT_EQ(m->Reg().Get("HKCU\\software\\test", "List")->type, 7u);
    // Each string of the list ends in a NUL, and one more NUL closes the list.
    EXPECT_EQ(m->Reg().Get("HKCU\\software\\test", "List")->data, (std::vector<uint8_t>{'a', 0, 'b', 0, 0}));
    EXPECT_EQ(m->Reg().Get("HKCU\\software\\test", "Bytes")->data, (std::vector<uint8_t>{1, 255}));
    EXPECT_EQ(m->FindLibrary("fmifs.dll")->loadError, 126u);
    // A library named in the description is merged with the default entry of the same name. Its
    // loadError is replaced, while the two default exports stay.
    EXPECT_EQ(m->FindLibrary("fmifs.dll")->exports.size(), 2u);  // kept from the default
    // Setting "present" to false removes the library entirely.
    EXPECT_EQ(m->FindLibrary("shell32.dll"), nullptr);
    EXPECT_TRUE(m->FindLibrary("EXTRA.DLL")->moduleHandleFails);

    Disk* d = m->FindDisk(1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Bus(), BusType::Ide);
    // 409600 bytes divided by 4096-byte logical sectors gives 100 sectors.
    EXPECT_EQ(d->Drive().SectorCount(), 100u);
    EXPECT_EQ(d->Drive().Config().storeFile, (folder / "disk1.img").string());
    EXPECT_EQ(d->Drive().Security(), SecurityState::Locked);
    // The raw value, written as the string "0x10", is read as hex, giving 16.
    EXPECT_EQ(d->Drive().Config().smart[0].raw, 16u);
    // No worst value was given, and the test expects it to equal the current value, 90.
    EXPECT_EQ(d->Drive().Config().smart[0].worst, 90);
    EXPECT_EQ(d->DriveGeometry().tracksPerCylinder, 16u);
    EXPECT_EQ(d->DriveGeometry().bytesPerSector, 4096u);
    // Integer division makes the cylinder count 0 for so small a drive.
    EXPECT_EQ(d->DriveGeometry().cylinders, 100 / (16 * 63));
    // The open fault has remaining set to 1. The first call returns error 2 and uses it up, so the
    // next call returns 0.
    EXPECT_EQ(d->OpenError(), 2u);
    EXPECT_EQ(d->OpenError(), 0u);  // it fired once
    // The ioctl fault matches only its own code, 0x70000, which was written as a hex string in the
    // JSON. Any other code returns 0.
    EXPECT_EQ(d->IoctlError(0x2D1080), 0u);
    EXPECT_EQ(d->IoctlError(0x70000), 50u);
    // An ata-error given only lba 5 covers the one-sector range 5..5.
    EXPECT_EQ(d->Drive().Faults().All().at(0).lbaLast, 5u);

    Volume* v = m->FindVolume('D');
    EXPECT_EQ(v->Folder(), folder / "vol-d");
    EXPECT_TRUE(std::filesystem::is_directory(v->Folder()));
    // The volume's file-read-error names no error, so the default 23 is reported. The
    // VolumeFileFaults test shows the same default.
    EXPECT_EQ(v->FileFault(FileOp::Read, 0, 10).error, 23u);
    uint64_t freeToCaller = 0, total = 0, totalFree = 0;
    // A volume without freeBytes and totalBytes reports the free and total space of its host
    // folder.
    EXPECT_TRUE(v->Space(freeToCaller, total, totalFree));  // the host's space
    EXPECT_GT(total, 0u);
    Volume* z = m->FindVolume('Z');
    // A null disk gives -1 as the disk number. The "remote" type gives drive type 4, and the
    // stated byte counts are reported as they are.
    EXPECT_EQ(z->DiskNumber(), -1);
    EXPECT_EQ(z->DriveType(), 4u);
    EXPECT_TRUE(z->Space(freeToCaller, total, totalFree));
    EXPECT_EQ(freeToCaller, 10u);
    EXPECT_EQ(total, 20u);
}

// A path that cannot be opened is reported with the place "file".
TEST(MachineDescription, UnreadableFileIsAnErrorOfTheFile) {
    try {
        Machine::FromFile("/nonexistent/machine.json");
        ADD_FAILURE();
    } catch (const DescriptionError& e) {
        EXPECT_EQ(e.Place(), "file");
        EXPECT_NE(std::string(e.what()).find("cannot be read"), std::string::npos);
    }
}

// In this test, LoadStartupMachine must exit with status 2 after printing exactly one line of the
// form "path: place: message". Each EXPECT_EXIT block runs in a child process, so the setenv
// inside it leaves this process untouched.
TEST(StartupMachine, BadDescriptionStopsWithOneLineAndStatus2) {
    const test_support::TempFolder scratch("simtest-startup");
    const std::filesystem::path& folder = scratch.Path();
    const std::string bad = (folder / "bad.json").string();
    WriteFile(bad, "{\n  \"disks\": [{\"number\": 0}],\n  \"volumes\": [{\"letter\": \"C\", \"disk\": 4}]\n}\n");
    EXPECT_EXIT(
        {
            ::setenv("QUILLBOX_MACHINE", bad.c_str(), 1);
            LoadStartupMachine();
        },
        testing::ExitedWithCode(2), "^" + bad + ": volumes\\[0\\]\\.disk: the machine has no disk 4\n$");
    // A missing file is reported the same way. [^\n]* stands for the folder prefix and for the
    // system's own reason text.
    EXPECT_EXIT(
        {
            ::setenv("QUILLBOX_MACHINE", (folder / "missing.json").c_str(), 1);
            LoadStartupMachine();
        },
        testing::ExitedWithCode(2), "^[^\n]*missing\\.json: file: cannot be read: [^\n]*\n$");
}

// A folder named as the description says so, in its own line, rather than as a syntax error.
TEST(StartupMachine, AFolderAsTheDescriptionSaysSo) {
    // Pointing the machine variable at a folder gives a message saying that it is a folder, not a
    // syntax error from reading it.
    const test_support::TempFolder scratch("simtest-startup-folder");
    const std::filesystem::path& folder = scratch.Path();
    EXPECT_EXIT(
        {
            ::setenv("QUILLBOX_MACHINE", folder.c_str(), 1);
            LoadStartupMachine();
        },
        testing::ExitedWithCode(2), "^" + folder.string() + ": file: is a folder, not a description file\n$");
}

// A relative description is read against the folder the program started in, and the variable
// becomes its absolute path: a program started from another folder (the companion runs in its
// own) reads the same description.
TEST(StartupMachine, ARelativeDescriptionIsMadeAbsoluteForThePrograms) {
    // The working directory is changed here and is restored before the test ends, because the
    // working directory is process-wide and later tests rely on it.
    const test_support::TempFolder scratch("simtest-startup-relative");
    const std::filesystem::path& folder = scratch.Path();
    std::filesystem::create_directories(folder / "machines");
    WriteFile(folder / "machines" / "mine.json", "{\n  \"computerName\": \"RELATIVE-PC\"\n}\n");
    // The old value is copied into a string, because a later setenv may reuse the storage that the
    // getenv pointer refers to.
    const char* saved = std::getenv("QUILLBOX_MACHINE");
    const std::string savedValue = saved != nullptr ? saved : "";
    const auto startFolder = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    ::setenv("QUILLBOX_MACHINE", "machines/mine.json", 1);
    // The relative path is resolved against the current folder, which is now the scratch folder.
    auto m = LoadStartupMachine();
    EXPECT_EQ(m->ComputerName(), "RELATIVE-PC");
    // After loading, the variable holds the absolute path, so a program started elsewhere reads
    // the same file.
    const std::string passedOn = std::getenv("QUILLBOX_MACHINE");
    EXPECT_EQ(std::filesystem::path(passedOn), folder / "machines" / "mine.json");
    // Read from another folder, as a child program reads it.
    std::filesystem::current_path(folder.parent_path());
    EXPECT_EQ(Machine::FromFile(passedOn)->ComputerName(), "RELATIVE-PC");
    std::filesystem::current_path(startFolder);
    // LoadStartupMachine installs the machine it returns. Clearing it here keeps later tests from
    // seeing this machine, and the variable is then put back as it was.
    InstallMachine(nullptr);
    if (saved != nullptr)
        ::setenv("QUILLBOX_MACHINE", savedValue.c_str(), 1);
    else
        ::unsetenv("QUILLBOX_MACHINE");
}

// Without the variable, LoadStartupMachine installs the default machine, which has three disks,
// and returns it.
TEST(StartupMachine, WithoutTheVariableTheDefaultIsInstalled) {
    const char* saved = std::getenv("QUILLBOX_MACHINE");
    ::unsetenv("QUILLBOX_MACHINE");
    auto m = LoadStartupMachine();
    EXPECT_EQ(&TheMachine(), m.get());
    EXPECT_EQ(m->Disks().size(), 3u);
    // Clears the installed default, then restores the variable if it was set before.
    InstallMachine(nullptr);
    if (saved != nullptr) ::setenv("QUILLBOX_MACHINE", saved, 1);
}

// ScopedMachine installs the built machine for the inner block only. Leaving the block also
// removes the temporary folder behind volume C:.
TEST(MachineBuilder, BuildsAndInstallsAMachine) {
    DriveConfig cfg;
    // Disk 0 gets 1 << 20 sectors. Disk 3 is added without a drive configuration.
    cfg.sectors = 1 << 20;
    std::filesystem::path folder;
    {
        ScopedMachine m(MachineBuilder()
                            .Version(5, 1, 2600, "Service Pack 3")
                            .Disk(0, BusType::Sata, cfg)
                            .Disk(3, BusType::Usb)
                            .DiskFault(0, Fault{"ata-error"})
                            .DiskFault(3, Fault{"open"})
                            .Volume('C', 0)
                            .VolumeSpace('C', 100, 200)
                            .Build());
        // &*m is the address of the machine held by the ScopedMachine, and it must be the one
        // TheMachine returns.
        EXPECT_EQ(&TheMachine(), &*m);
        EXPECT_EQ(m->Version().servicePackMajor, 3);
        // The builder derives platformId from the version. The test expects 2 for version 5.1 and
        // 1 for version 4.10, which is checked further down.
        EXPECT_EQ(m->Version().platformId, 2u);
        EXPECT_EQ(m->FindDisk(0)->Drive().Faults().All().size(), 1u);
        // An open fault built with no error gives 5.
        EXPECT_EQ(m->FindDisk(3)->OpenError(), 5u);
        // The folder path is copied out of the block so that it can be checked after the machine
        // is gone.
        folder = m->FindVolume('C')->Folder();
        EXPECT_TRUE(std::filesystem::is_directory(folder));
    }
    EXPECT_FALSE(std::filesystem::exists(folder));  // the temporary folder went with the machine
}

// The builder runs the same checks as a description. Its places name a volume as "volume C:", not
// by a list index.
TEST(MachineBuilder, SharesTheChecksOfADescription) {
    try {
        MachineBuilder().Disk(0, BusType::Sata).Volume('C', 1).Build();
        ADD_FAILURE();
    } catch (const DescriptionError& e) {
        EXPECT_EQ(e.Place(), "volume C:.disk");
    }
    // short-write is a volume kind, so it is refused on a disk. Describing disk 0 twice is refused
    // as well.
    EXPECT_THROW(MachineBuilder().Disk(0, BusType::Sata).DiskFault(0, Fault{"short-write"}).Build(), DescriptionError);
    EXPECT_THROW(MachineBuilder().Disk(0, BusType::Sata).Disk(0, BusType::Ide).Build(), DescriptionError);
    // DiskFault on a disk that has not been added throws at once, before Build is ever called.
    EXPECT_THROW(MachineBuilder().DiskFault(2, Fault{"open"}), DescriptionError);
    // WithoutLibrary removes a default library by name.
    auto nine = MachineBuilder().Version(4, 10, 2222, "A").WithoutLibrary("FMIFS.DLL").Build();
    EXPECT_EQ(nine->Version().platformId, 1u);
    EXPECT_EQ(nine->FindLibrary("fmifs.dll"), nullptr);
}

// Each row applies one fault to one file operation and checks the error and the allowed byte
// count. UINT64_MAX as the allowed count means no limit.
TEST(VolumeFileFaults, EachKindMeetsItsOperations) {
    struct Case {
        Fault fault;
        FileOp op;
        uint64_t offset, length;
        ErrorNumber error;
        uint64_t allowed;
    };
    // By default the range covers every offset, from 0 to UINT64_MAX.
    auto f = [](const char* kind, uint64_t first = 0, uint64_t last = UINT64_MAX) {
        Fault x;
        x.kind = kind;
        x.offsetFirst = first;
        x.offsetLast = last;
        return x;
    };
    Fault shortWrite = f("short-write");
    shortWrite.allowedBytes = 100;
    Fault customError = f("file-write-error");
    customError.error = 1117;
    Fault shortRead = f("short-read", 512, 1023);
    shortRead.allowedBytes = 700;
    Fault seekError = f("seek-error", 4096, 4096);
    seekError.error = 1117;
    // Ranges count by overlap with the operation's bytes. A read at 0 of 4096 bytes overlaps
    // short-read's 512..1023, so it gets the 700 bytes allowed. A read at 4000 of 100 bytes
    // touches 4096 and fails. A disk-full starting at 1000 lets a write at 600 keep 1000 - 600 =
    // 400 bytes, while a write at 0 of 512 bytes ends before 1000 and is untouched.
    const Case cases[] = {
        {shortRead, FileOp::Read, 0, 4096, 0, 700},
        {shortRead, FileOp::Read, 1024, 4096, 0, UINT64_MAX},
        {shortRead, FileOp::Write, 0, 4096, 0, UINT64_MAX},
        {f("seek-error"), FileOp::Seek, 0, 0, 25, UINT64_MAX},
        {seekError, FileOp::Seek, 4096, 0, 1117, UINT64_MAX},
        {seekError, FileOp::Seek, 4095, 0, 0, UINT64_MAX},
        {f("seek-error"), FileOp::Read, 0, 10, 0, UINT64_MAX},
        {f("file-read-error", 4096, 8191), FileOp::Read, 0, 4096, 0, UINT64_MAX},
        {f("file-read-error", 4096, 8191), FileOp::Read, 4000, 100, 23, 0},
        {f("file-read-error"), FileOp::Write, 0, 10, 0, UINT64_MAX},
        {f("file-write-error"), FileOp::Write, 0, 10, 29, 0},
        {customError, FileOp::Write, 0, 10, 1117, 0},
        {f("file-open-error"), FileOp::Open, 0, 0, 5, 0},
        {f("file-delete-error"), FileOp::Delete, 0, 0, 5, 0},
        {f("file-flush-error"), FileOp::Flush, 0, 0, 29, 0},
        {shortWrite, FileOp::Write, 0, 512, 0, 100},
        {f("disk-full", 1000), FileOp::Write, 600, 512, 112, 400},
        {f("disk-full", 1000), FileOp::Write, 0, 512, 0, UINT64_MAX},
        {f("disk-full", 1000), FileOp::SetEnd, 2000, 0, 112, UINT64_MAX},
    };
    // Each case builds a fresh machine, so no fault's use count carries over into the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault.kind + " at " + std::to_string(c.offset));
        // Volume('C') is given without a disk.
        auto m = MachineBuilder().Volume('C').VolumeFault('C', c.fault).Build();
        const FileFaultEffect e = m->FindVolume('C')->FileFault(c.op, c.offset, c.length);
        EXPECT_EQ(e.error, c.error);
        EXPECT_EQ(e.allowedBytes, c.allowed);
    }
    // The delay fires only once. The seek is not delayed and does not use up that single firing,
    // so the first read gets the 40 ms and the second read gets nothing.
    Fault delay = f("file-delay");
    delay.delayMs = 40;
    delay.remaining = 1;
    auto m = MachineBuilder().Volume('C').VolumeFault('C', delay).Build();
    EXPECT_EQ(m->FindVolume('C')->FileFault(FileOp::Seek, 0, 0).delayMs, 0u);  // a seek takes no time
    EXPECT_EQ(m->FindVolume('C')->FileFault(FileOp::Read, 0, 1).delayMs, 40u);
    EXPECT_EQ(m->FindVolume('C')->FileFault(FileOp::Read, 0, 1).delayMs, 0u);

    // A seek that lands elsewhere, and data that come back corrupted: one byte per 512-byte block
    // of the file, inside the range only.
    Fault shift = f("seek-shift", 0, 1000);
    // The shift covers seeks that land on offsets 0..1000. A seek to 1001 is unshifted, while a
    // seek to 1000 moves back 512 bytes.
    shift.shiftBytes = -512;
    Fault corrupt = f("file-corrupt", 1024, 1535);
    corrupt.byteOffset = 10;
    m = MachineBuilder().Volume('C').VolumeFault('C', shift).VolumeFault('C', corrupt).Build();
    EXPECT_EQ(m->FindVolume('C')->FileFault(FileOp::Seek, 1001, 0).seekShift, 0);
    EXPECT_EQ(m->FindVolume('C')->FileFault(FileOp::Seek, 1000, 0).seekShift, -512);
    // This read covers 0..1023, which ends just before the corrupt range 1024..1535.
    EXPECT_FALSE(m->FindVolume('C')->FileFault(FileOp::Read, 0, 1024).corrupt);
    const FileFaultEffect e = m->FindVolume('C')->FileFault(FileOp::Read, 1000, 1000);
    ASSERT_TRUE(e.corrupt);
    std::vector<uint8_t> data(1000, 0x11);
    // CorruptRead is given the buffer's starting file offset, 1000. The only block inside the
    // range begins at 1024, so only file offset 1024 + 10 = 1034 changes, and it becomes 0xEE.
    e.CorruptRead(1000, data.data(), data.size());
    for (std::size_t i = 0; i < data.size(); ++i)
        EXPECT_EQ(data[i], 1000 + i == 1034 ? 0xEE : 0x11) << "file offset " << 1000 + i;
}

// A fresh Registry starts with no keys. Key paths and value names match without regard to case,
// the HKLM short root and the HKEY_LOCAL_MACHINE long root are interchangeable, and a trailing
// backslash is ignored.
TEST(Registry, KeysAndNamesIgnoreCase) {
    Registry r;
    EXPECT_FALSE(r.KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE"));
    r.Set("HKLM\\Software\\Maker\\App", "Path", RegistryValue{1, {'x', 0}});
    // Setting a value under a key makes every parent of that key exist as well.
    EXPECT_TRUE(r.KeyExists("hkey_local_machine\\software\\maker"));  // a parent of a key exists
    EXPECT_TRUE(r.KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\MAKER\\APP\\"));
    // Only whole path components match, so "Mak" is not a prefix match for "Maker".
    EXPECT_FALSE(r.KeyExists("HKLM\\Software\\Mak"));
    EXPECT_TRUE(r.Get("HKEY_LOCAL_MACHINE\\SOFTWARE\\MAKER\\APP", "PATH").has_value());
    // Setting "PATH" replaces the value stored as "Path", and the name keeps the spelling it was
    // first written with.
    r.Set("HKLM\\Software\\Maker\\App", "PATH", RegistryValue{4, {1, 0, 0, 0}});
    EXPECT_EQ(r.ValueNames("HKLM\\Software\\Maker\\App"), std::vector<std::string>{"Path"});
    EXPECT_EQ(r.Get("HKLM\\Software\\Maker\\App", "path")->type, 4u);
    // Delete returns true only when a value was removed. The key itself stays after its last value
    // is gone.
    EXPECT_TRUE(r.Delete("HKLM\\Software\\Maker\\App", "path"));
    EXPECT_FALSE(r.Delete("HKLM\\Software\\Maker\\App", "path"));
    EXPECT_TRUE(r.KeyExists("HKLM\\Software\\Maker\\App"));
}

// Loads the JSON block under the "A full example" heading of the description document. The test is
// skipped when the source folder variable is not set.
TEST(MachineDescription, TheDocumentedExampleLoads) {
    const char* source = std::getenv("QUILLBOX_SOURCE_DIR");
    if (source == nullptr) GTEST_SKIP() << "QUILLBOX_SOURCE_DIR is not set";
    std::ifstream doc(std::filesystem::path(source) / "docs" / "machine-description.md");
    const std::string text((std::istreambuf_iterator<char>(doc)), std::istreambuf_iterator<char>());
    const std::size_t section = text.find("## A full example");
    ASSERT_NE(section, std::string::npos);
    // 8 is the length of "```json\n", so begin points at the first character of the JSON. The
    // example runs up to the next fence.
    const std::size_t begin = text.find("```json\n", section) + 8;
    const std::string example = text.substr(begin, text.find("```", begin) - begin);

    const test_support::TempFolder scratch("simtest-example");
    const std::filesystem::path& folder = scratch.Path();
    WriteFile(folder / "machine.json", example);
    auto m = Machine::FromFile(folder / "machine.json");
    EXPECT_EQ(m->Disks().size(), 2u);
    EXPECT_EQ(m->FindDisk(0)->Drive().Security(), SecurityState::Frozen);
    // The example's volume folder is relative, so it resolves against the scratch folder that
    // holds the written file.
    EXPECT_EQ(m->FindVolume('C')->Folder(), folder / "volumes/c");
    EXPECT_EQ(m->FindVolume('C')->FileFault(FileOp::Seek, 4096, 0).seekShift, -512);
    // RawFault applies file-style faults to the disk's raw reads and seeks. The test expects a
    // read at 1048576 to be cut to 4096 bytes and a seek to 2097152 to fail with 25.
    EXPECT_EQ(m->FindDisk(0)->RawFault(FileOp::Read, 1048576, 8192).allowedBytes, 4096u);
    EXPECT_EQ(m->FindDisk(0)->RawFault(FileOp::Seek, 2097152, 0).error, 25u);
}
