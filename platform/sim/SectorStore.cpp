/*
 * Maps sector reads, writes and erases onto byte ranges, and serves them from a host file through
 * pread/pwrite or from a map of 64 KiB chunks keyed by chunk index. The descriptor fd_ picks the
 * mode: the constructor sets it only when a path is given, and each byte method checks it first.
 * Read and Write scale sectors by the sector size. EraseFirst clamps to the sector count and
 * zeroes from offset 0: the file path truncates, punches holes or writes zeros, and the memory
 * path drops whole chunks and clears the parts of chunks it only partly covers.
 */
#include "platform/sim/SectorStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace sim {

namespace {

// Whether n bytes are all zero: the first byte is, and every byte equals the one before it.
bool AllZero(const uint8_t* p, uint64_t n) {
    return n == 0 || (p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0);
}

}  // namespace

SectorStore::SectorStore(uint32_t sectorSize, uint64_t sectors, const std::filesystem::path& file)
    : sectorSize_(sectorSize), sectors_(sectors), file_(file) {
    // With no path, fd_ stays -1, and that selects the in-memory chunks in every byte method.
    if (file.empty()) return;
    // O_CREAT makes a missing file start empty, so all its sectors read as zeros; the file is not
    // sized to the sector count.
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw std::runtime_error("sector store " + file.string() + " cannot be opened: " + std::strerror(errno));
}

SectorStore::~SectorStore() {
    if (fd_ >= 0) ::close(fd_);
}

void SectorStore::Read(uint64_t lba, uint64_t count, uint8_t* out) const {
    // There is no bounds check here. For example, with 512-byte sectors, lba 3 and count 2 read
    // bytes 1536 through 2559.
    ReadBytes(lba * sectorSize_, count * sectorSize_, out);
}

void SectorStore::Write(uint64_t lba, uint64_t count, const uint8_t* in) {
    WriteBytes(lba * sectorSize_, count * sectorSize_, in);
}

void SectorStore::EraseFirst(uint64_t count) {
    // The clamp keeps an erase larger than the drive from zeroing past the medium.
    count = std::min(count, sectors_);
    ZeroBytes(0, count * sectorSize_);
}

void SectorStore::ReadBytes(uint64_t offset, uint64_t length, uint8_t* out) const {
    if (fd_ >= 0) {
        while (length > 0) {
            // pread may return fewer bytes than asked, so the loop goes on from where the last
            // call stopped.
            const ssize_t got = ::pread(fd_, out, length, static_cast<off_t>(offset));
            if (got <= 0) {  // past the end of the file (or a host error): the rest reads as zeros
                std::memset(out, 0, length);
                return;
            }
            out += got;
            offset += static_cast<uint64_t>(got);
            length -= static_cast<uint64_t>(got);
        }
        return;
    }
    while (length > 0) {
        // Each piece stays inside one chunk. With 64 KiB chunks, offset 65000 and length 1000 take
        // 536 bytes from chunk 0, then 464 bytes from chunk 1.
        const uint64_t index = offset / kChunkBytes, within = offset % kChunkBytes;
        const uint64_t n = std::min(length, kChunkBytes - within);
        const auto it = chunks_.find(index);
        // A chunk that was never allocated reads as zeros.
        if (it == chunks_.end())
            std::memset(out, 0, n);
        else
            std::memcpy(out, it->second.get() + within, n);
        out += n;
        offset += n;
        length -= n;
    }
}

void SectorStore::WriteBytes(uint64_t offset, uint64_t length, const uint8_t* in) {
    if (fd_ >= 0) {
        while (length > 0) {
            const ssize_t put = ::pwrite(fd_, in, length, static_cast<off_t>(offset));
            // A failed or zero-byte write throws, naming the file; bytes already written stay
            // written.
            if (put <= 0)
                throw std::runtime_error("sector store " + file_.string() + " cannot be written: " +
                                         std::strerror(errno));
            in += put;
            offset += static_cast<uint64_t>(put);
            length -= static_cast<uint64_t>(put);
        }
        return;
    }
    while (length > 0) {
        const uint64_t index = offset / kChunkBytes, within = offset % kChunkBytes;
        const uint64_t n = std::min(length, kChunkBytes - within);
        auto it = chunks_.find(index);
        if (it == chunks_.end()) {
            // Zeros written where nothing was keep the store sparse.
            if (!AllZero(in, n)) {
                // The () value-initializes the new chunk, so the bytes around the written piece
                // read as zeros.
                std::unique_ptr<uint8_t[]> chunk(new uint8_t[kChunkBytes]());
                std::memcpy(chunk.get() + within, in, n);
                chunks_.emplace(index, std::move(chunk));
            }
        } else {
            std::memcpy(it->second.get() + within, in, n);
        }
        in += n;
        offset += n;
        length -= n;
    }
}

void SectorStore::ZeroBytes(uint64_t offset, uint64_t length) {
    if (length == 0) return;
    if (fd_ >= 0) {
        // Only the size is wanted here; the file position does not matter because pread and pwrite
        // take explicit offsets.
        const off_t size = ::lseek(fd_, 0, SEEK_END);
        // Erasing from 0 to at least the end of the file truncates it to empty, and everything
        // then reads as zeros.
        if (size >= 0 && offset == 0 && length >= static_cast<uint64_t>(size)) {
            if (::ftruncate(fd_, 0) == 0) return;
        }
#ifdef FALLOC_FL_PUNCH_HOLE
        // When hole punching succeeds, the range is deallocated and the file keeps its size; if it
        // fails, the code falls back to writing zeros.
        if (::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                        static_cast<off_t>(length)) == 0)
            return;
#endif
        // Zeros are written only up to the end of the file, because bytes past it already read as
        // zeros. A failed lseek makes end 0, so nothing is written.
        const uint64_t end = std::min<uint64_t>(offset + length, size < 0 ? 0 : static_cast<uint64_t>(size));
        std::vector<uint8_t> zeros(1 << 20);
        for (uint64_t at = offset; at < end;) {
            const uint64_t n = std::min<uint64_t>(zeros.size(), end - at);
            WriteBytes(at, n, zeros.data());
            at += n;
        }
        return;
    }
    const uint64_t end = offset + length;
    for (auto it = chunks_.begin(); it != chunks_.end();) {
        const uint64_t chunkStart = it->first * kChunkBytes, chunkEnd = chunkStart + kChunkBytes;
        // A chunk wholly inside the range is dropped, which lowers ChunksInUse.
        if (chunkStart >= offset && chunkEnd <= end) {
            it = chunks_.erase(it);
            continue;
        }
        // A chunk the range only partly covers is cleared in place and stays allocated.
        if (chunkEnd > offset && chunkStart < end) {
            const uint64_t from = std::max(offset, chunkStart), to = std::min(end, chunkEnd);
            std::memset(it->second.get() + (from - chunkStart), 0, to - from);
        }
        ++it;
    }
}

}  // namespace sim
