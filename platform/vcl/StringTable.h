// The program's string table (resources/stringtable.json, compiled in): LoadStr in the class
// library's manner. Included by SysUtils.h.
#pragma once

#include <vector>

#include "platform/vcl/System.h"

namespace Sysutils {

// The text of the string id (block base + text number); an id the table does not hold gives
// an empty text. Line breaks are "\n".
System::AnsiString LoadStr(int Ident);

}  // namespace Sysutils

namespace vcl {
// The bases of the table's language blocks, ascending.
std::vector<int> StringTableBases();
}  // namespace vcl
