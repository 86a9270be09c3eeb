/*
 * Names S.M.A.R.T. attributes by id, with a separate set of names for each table type. Each type's
 * rows sit in a constant array. The Table helper pairs that array with its type and its deduced
 * row count, and SmartNameTables gathers the seven results with the default first.
 * SmartAttributeName first picks one table through SmartNameTableFor, which falls back to the
 * default for any unlisted type. It then scans that table alone for the first row with the id.
 */
#include "device/SmartNames.h"

namespace {

// Used for type -1 and for every type that has no table of its own. The same name may stand under
// two ids (175 and 234 both read "Program Fail Count"), which the lookup allows since it matches
// ids, not names.
constexpr _SMART_ATTRIBUTE_NAME kDefault[] = {
    {1, "Raw Read Error Rate"},
    {3, "Spin Up Time"},
    {4, "Start/Stop Count"},
    {5, "Re-allocated Sector Count"},
    {9, "Power-On Hours Count"},
    {10, "Spin Retry Count"},
    {12, "Power Cycle Count"},
    {173, "Average Program/Erase Count"},
    {175, "Program Fail Count"},
    {176, "Erase Fail Count"},
    {177, "Wear Leveling Count"},
    {178, "Used Reserved Block Count (Worst Case)"},
    {179, "Used Reserved Block Count (Total)"},
    {180, "UnUsed Reserved Block Count (Total)"},
    {181, "Program Fail Count (Total)"},
    {182, "Erase Fail Count (Total)"},
    {187, "Uncorrectable Error Count"},
    {188, "Aveage Erase Count"},
    {189, "Maximum Erase Count"},
    {190, "Airflow Temperature"},
    {192, "Unsafe Shutdown Count"},
    {193, "Load/Unload Cycle"},
    {194, "HDA Temperature"},
    {195, "ECC On the Fly Count"},
    {196, "Re-allocated Event Count"},
    {197, "Current Pending Sector Count"},
    {198, "Off-line Scan Uncorr. Sec. Count"},
    {199, "Ultra CRC Error Count"},
    {225, "Host Writes"},
    {232, "Available Reserved Space"},
    {233, "Media Wearout Indicator"},
    {234, "Program Fail Count"},
    {235, "Available Free Blocks Count"},
    {236, "Bad Blocks Count"},
    {237, "Max EC Count"},
    {238, "Average EC Count"},
    {239, "Min EC Count"},
    {241, "Host Writes"},
    {242, "Host Reads"},
    {243, "Average Wear Leveling Count"},
    {244, "Max Erase Count"},
    {245, "Min Erase Count"},
    {246, "Average Erase Count"},
};

// A type table replaces the default entirely rather than adding to it: with type 5, id 1 gives
// nullptr, since there is no fallback to kDefault for a single id.
constexpr _SMART_ATTRIBUTE_NAME kType5[] = {
    {5, "Re-allocated Sector Count"},
    {12, "Power Cycle Count"},
    {175, "Program Fail Count (Worst Case)"},
    {176, "Erase Fail Count (Worst Case)"},
    {177, "Wear Leveling Count"},
    {178, "Used Reserved Block Count (Worst Case)"},
    {179, "Used Reserved Block Count (Total)"},
    {180, "UnUsed Reserved Block Count (Total)"},
    {181, "Program Fail Count (Total)"},
    {182, "Erase Fail Count (Total)"},
    {187, "Uncorrectable Error Count"},
    {195, "ECC Rate"},
    {241, "Total LBA Written"},
    {242, "Total LBA Read"},
};

constexpr _SMART_ATTRIBUTE_NAME kType12[] = {
    {5, "Re-allocated Sector Count"},
    {9, "Power-On Hours Count"},
    {12, "Power Cycle Count"},
    {178, "Used Reserved Block Count (Worst Case)"},
    {180, "UnUsed Reserved Block Count (Total)"},
    {187, "Uncorrectable Error Count"},
    {192, "Unsafe Shutdown Count"},
};

// The same id may carry a different name per type: id 173 reads "Wear Leveling Count" with type 24
// but "Average Program/Erase Count" with the default table.
constexpr _SMART_ATTRIBUTE_NAME kType24[] = {
    {1, "Raw Read Error Rate"},
    {5, "Re-allocated Sector Count"},
    {9, "Power-On Hours Count"},
    {12, "Power Cycle Count"},
    {171, "Program Fail Count"},
    {172, "Erase Fail Count"},
    {173, "Wear Leveling Count"},
    {174, "Unexpected Power Loss Count"},
    {178, "Used Reserved Block Count (Worst Case)"},
    {187, "Uncorrectable Error Count"},
    {192, "Unsafe Shutdown Count"},
    {230, "Total Write/Erase count"},
    {232, "Spare blocks remaining"},
    {241, "Total LBA Written"},
    {242, "Total LBA Read"},
};

constexpr _SMART_ATTRIBUTE_NAME kType26[] = {
    {1, "Raw Read Error Rate"},
    {5, "Re-allocated Sector Count"},
    {9, "Power-On Hours Count"},
    {12, "Power Cycle Count"},
    {177, "Wear Leveling Count"},
    {178, "Used Reserved Block Count (Worst Case)"},
    {181, "Program Fail Count (Total)"},
    {182, "Erase Fail Count (Total)"},
    {187, "Uncorrectable Error Count"},
    {192, "Unsafe Shutdown Count"},
    {196, "Re-allocated Event Count"},
    {198, "Off-line Scan Uncorr. Sec. Count"},
    {199, "Ultra CRC Error Count"},
    {232, "Available Reserved Space"},
    {233, "GC status"},
    {234, "Program Fail Count"},
    {235, "Available Free Blocks Count"},
    {236, "Bad Blocks Count"},
    {237, "Max EC Count"},
    {238, "Average EC Count"},
    {239, "Min EC Count"},
};

constexpr _SMART_ATTRIBUTE_NAME kType4[] = {
    {1, "Raw Read Error Rate"},
    {5, "Re-allocated Sector Count"},
    {9, "Power-On Hours Count"},
    {12, "Power Cycle Count"},
    {177, "Wear Leveling Count"},
    {178, "Used Reserved Block Count (Worst Case)"},
    {181, "Program Fail Count (Total)"},
    {182, "Erase Fail Count (Total)"},
    {187, "Uncorrectable Error Count"},
    {188, "Aveage Erase Count"},
    {189, "Maximum Erase Count"},
    {192, "Unsafe Shutdown Count"},
    {196, "Re-allocated Event Count"},
    {198, "Off-line Scan Uncorr. Sec. Count"},
    {199, "Ultra CRC Error Count"},
    {232, "Available Reserved Space"},
    {241, "Host Writes"},
};

constexpr _SMART_ATTRIBUTE_NAME kType241[] = {
    {1, "Raw Read Error Rate"},
    {3, "Spin Up Time"},
    {4, "Start/Stop Count"},
    {5, "Re-allocated Sector Count"},
    {9, "Power-On Hours Count"},
    {10, "Spin Retry Count"},
    {12, "Power Cycle Count"},
    {173, "Average Program/Erase Count"},
    {175, "Program Fail Count"},
    {176, "Erase Fail Count"},
    {177, "Wear Leveling Count"},
    {178, "Used Reserved Block Count (Worst Case)"},
    {179, "Used Reserved Block Count (Total)"},
    {180, "UnUsed Reserved Block Count (Total)"},
    {181, "Program Fail Count (Total)"},
    {182, "Erase Fail Count (Total)"},
    {187, "Uncorrectable Error Count"},
    {188, "Aveage Erase Count"},
    {189, "Maximum Erase Count"},
    {190, "Airflow Temperature"},
    {192, "Unsafe Shutdown Count"},
    {193, "Load/Unload Cycle"},
    {194, "Temperature"},
    {195, "ECC On the Fly Count"},
    {196, "Re-allocated Event Count"},
    {197, "Current Pending Sector Count"},
    {198, "Offline Uncorrected Error Count"},
    {199, "CRC Error Count"},
    {225, "Host Writes"},
    {232, "Available Reserved Space"},
    {233, "Media Wearout Indicator"},
    {234, "Program Fail Count"},
    {235, "Available Free Blocks Count"},
    {236, "Bad Blocks Count"},
    {237, "Max EC Count"},
    {238, "Average EC Count"},
    {239, "Min EC Count"},
    {241, "Total Block Written from Host"},
    {242, "Total Block Read from Host"},
    {243, "Average Wear Leveling Count"},
    {244, "Maximum Program/Erase Count"},
    {245, "Minimum Program/Erase Count"},
    {246, "Average Erase Count"},
};

// N is deduced from the array reference, so Count always equals the row count, and adding or
// removing a row needs no other change.
template <std::size_t N>
constexpr SmartNameTable Table(int type, const _SMART_ATTRIBUTE_NAME (&rows)[N]) {
    return SmartNameTable{type, rows, N};
}

}  // namespace

// The default must stay at index 0, because SmartNameTableFor starts its search at index 1 and
// returns index 0 when nothing matches. If two entries gave the same type, only the earlier one
// would ever be found.
const SmartNameTable SmartNameTables[] = {
    Table(-1, kDefault), Table(4, kType4),   Table(5, kType5),     Table(12, kType12),
    Table(24, kType24),  Table(26, kType26), Table(241, kType241),
};
// Derived from the array size, 7 here, so it follows any table added to the list above.
const std::size_t SmartNameTableCount = sizeof SmartNameTables / sizeof SmartNameTables[0];

const SmartNameTable& SmartNameTableFor(int tableType) {
    // Skipping index 0 means a request for -1 finds no match and reaches the default through the
    // fallback, with the same result. Type 7, for example, has no entry and also gets the default.
    for (std::size_t i = 1; i < SmartNameTableCount; ++i)
        if (SmartNameTables[i].TableType == tableType) return SmartNameTables[i];
    return SmartNameTables[0];
}

// Worked cases: (241, 194) gives "Temperature"; (99, 194) falls back to the default and gives "HDA
// Temperature"; (12, 1) gives nullptr because kType12 has no row for id 1.
const char* SmartAttributeName(int tableType, int id) {
    const SmartNameTable& table = SmartNameTableFor(tableType);
    // A linear scan over at most 43 rows. The first matching row wins, so a duplicate id later in
    // a table would never be reached.
    for (std::size_t i = 0; i < table.Count; ++i)
        if (table.Rows[i].Id == id) return table.Rows[i].Name;
    return nullptr;
}
