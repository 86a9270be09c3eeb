// Places in a machine description ("disks[1].drive.model") and the error that names one: shared
// by the description's readers and the checks of a machine as it is assembled.
#pragma once

#include <cstddef>
#include <string>

namespace sim::reader {

// Throws a DescriptionError naming `place` and what is wrong there.
[[noreturn]] void Fail(const std::string& place, const std::string& what);

// The place of a field of an object ("disks[0].drive"), and of an item of a list ("disks[0]").
std::string Join(const std::string& place, const std::string& key);
std::string Index(const std::string& place, std::size_t i);

}  // namespace sim::reader
