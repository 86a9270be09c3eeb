// The medium of a simulated drive: a sparse byte store over the drive's logical sectors. It
// lives in memory (chunks allocated on first write) or in a host file (reads past its end give
// zeros). A sector never written reads as zeros; erasing the whole medium is cheap.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <unordered_map>

namespace sim {

class SectorStore {
public:
    // An empty `file` keeps the sectors in memory. A file that cannot be opened throws
    // std::runtime_error naming it.
    SectorStore(uint32_t sectorSize, uint64_t sectors, const std::filesystem::path& file = {});
    ~SectorStore();
    SectorStore(const SectorStore&) = delete;
    SectorStore& operator=(const SectorStore&) = delete;

    uint32_t SectorSize() const { return sectorSize_; }
    uint64_t Sectors() const { return sectors_; }

    // Callers keep lba + count within Sectors().
    void Read(uint64_t lba, uint64_t count, uint8_t* out) const;
    void Write(uint64_t lba, uint64_t count, const uint8_t* in);
    // Sectors [0, count) read as zeros afterwards.
    void EraseFirst(uint64_t count);
    void EraseAll() { EraseFirst(sectors_); }

    // Chunks of memory in use (a measure of sparseness for tests).
    std::size_t ChunksInUse() const { return chunks_.size(); }

private:
    static constexpr uint64_t kChunkBytes = 64 * 1024;

    void ReadBytes(uint64_t offset, uint64_t length, uint8_t* out) const;
    void WriteBytes(uint64_t offset, uint64_t length, const uint8_t* in);
    void ZeroBytes(uint64_t offset, uint64_t length);

    uint32_t sectorSize_;
    uint64_t sectors_;
    int fd_ = -1;
    std::filesystem::path file_;
    std::unordered_map<uint64_t, std::unique_ptr<uint8_t[]>> chunks_;
};

}  // namespace sim
