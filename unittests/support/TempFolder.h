// A folder of a test's own under the temporary folder (TMPDIR, else /tmp), removed with all it
// holds when the object goes: at the end of the test, also when the test fails or throws.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace test_support {

// The temporary folder the test run was given.
inline std::filesystem::path TempRoot() {
    std::error_code error;
    std::filesystem::path root = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : root;
}

class TempFolder {
public:
    // A fresh folder named `<prefix>-XXXXXX`; throws when none can be made.
    explicit TempFolder(const std::string& prefix = "qbx") {
        std::string pattern = (TempRoot() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::filesystem::filesystem_error("cannot make a temporary folder", pattern,
                                                    std::error_code(errno, std::generic_category()));
        path_ = pattern;
    }
    ~TempFolder() { Remove(); }

    TempFolder(TempFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    TempFolder& operator=(TempFolder&& other) noexcept {
        if (this != &other) {
            Remove();
            path_ = std::exchange(other.path_, {});
        }
        return *this;
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string String() const { return path_.string(); }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    void Remove() {
        if (path_.empty()) return;
        std::error_code ignored;  // a folder that cannot go must not end the test run
        std::filesystem::remove_all(path_, ignored);
        path_.clear();
    }

    std::filesystem::path path_;
};

}  // namespace test_support
