// The S.M.A.R.T. attribute-name tables: seven constant tables of {attribute id, name}, one per
// table type (4, 5, 12, 24, 26, 241) and the default table for every other type. A table is
// searched in order; its first row with the attribute's id gives the name. Names keep their
// spelling as the drives' tools have always shown them.
#pragma once

#include <cstddef>
#include <cstdint>

struct _SMART_ATTRIBUTE_NAME {
    int32_t Id;
    char Name[64];   // NUL-terminated
};

struct SmartNameTable {
    int TableType;                        // -1 for the default table
    const _SMART_ATTRIBUTE_NAME* Rows;
    std::size_t Count;
};

// Every table, the default first.
extern const SmartNameTable SmartNameTables[];
extern const std::size_t SmartNameTableCount;

// The table that `tableType` selects.
const SmartNameTable& SmartNameTableFor(int tableType);

// The name of attribute `id` in the table of `tableType`; nullptr when the table has no row for it.
const char* SmartAttributeName(int tableType, int id);
