/*
 * Moves a command's result between two processes through a sealable file in memory.
 * ResultMemoryWriter streams the output through its Buffer into the file with pwrite, appends the
 * notes, feeds every byte to a ResultChecksum and seals the file in finish. ReceivedResult::take
 * checks the seals and the file size, rereads the file in writePiece pieces to recompute the
 * checksum, and keeps only the notes.
 */
#include "cli/ResultHandOver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

// Setting the lowest bit keeps the multiplier odd, so each multiplication modulo 2^64 can be
// undone and loses no bit of a lane.
constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15ull | 1u;
// The helper writes the output in pieces of this size: few writes, and a buffer that stays in the cache.
constexpr std::size_t writePiece = 64 * 1024;
// Sealed so: no write, no shrinking, no growing, and no seal taken back or added.
constexpr int resultSeals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW;

} // namespace

void ResultChecksum::add(std::string_view data)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    std::size_t size = data.size();
    total_ += size;
    // A partly filled block is completed first. With 20 bytes pending and 50 added, 12 bytes
    // finish the block, one whole block is mixed straight from the input, and 6 bytes stay
    // pending.
    if (pending_ > 0) {
        const std::size_t n = std::min(size, sizeof buffer_ - pending_);
        std::memcpy(buffer_ + pending_, bytes, n);
        pending_ += n;
        bytes += n;
        size -= n;
        if (pending_ < sizeof buffer_)
            return;
        mixInto(lanes_, buffer_);
        pending_ = 0;
    }
    for (; size >= sizeof buffer_; bytes += sizeof buffer_, size -= sizeof buffer_)
        mixInto(lanes_, bytes);
    std::memcpy(buffer_, bytes, size);
    pending_ = size;
}

std::uint64_t ResultChecksum::value() const
{
    std::uint64_t lanes[4] = {lanes_[0], lanes_[1], lanes_[2], lanes_[3]};
    // The tail is padded with zeros and mixed even when it is empty. The byte count folded in next
    // tells a short tail apart from one that ends in real zero bytes.
    unsigned char last[sizeof buffer_] = {};
    std::memcpy(last, buffer_, pending_);
    mixInto(lanes, last);
    std::uint64_t hash = total_ * multiplier;
    for (const std::uint64_t lane : lanes) {
        hash = (hash ^ lane) * multiplier;
        hash ^= hash >> 29;
    }
    return hash;
}

void ResultChecksum::mixInto(std::uint64_t (&lanes)[4], const unsigned char* block)
{
    for (int i = 0; i < 4; ++i) {
        std::uint64_t word = 0;
        std::memcpy(&word, block + 8 * i, 8);
        lanes[i] = (lanes[i] ^ word) * multiplier;
    }
}

int makeResultMemory() { return memfd_create("kelvane-result", MFD_CLOEXEC | MFD_ALLOW_SEALING); }

ResultMemoryWriter::Buffer::Buffer(ResultMemoryWriter& writer) : writer_(writer), space_(new char[writePiece])
{
    setp(space_.get(), space_.get() + writePiece);
}

bool ResultMemoryWriter::Buffer::drain()
{
    // The put area is reset before the write, so the buffer is empty again even when the write
    // fails.
    const auto size = static_cast<std::size_t>(pptr() - pbase());
    setp(space_.get(), space_.get() + writePiece);
    return writer_.put(std::string_view(space_.get(), size));
}

ResultMemoryWriter::Buffer::int_type ResultMemoryWriter::Buffer::overflow(int_type c)
{
    if (!drain())
        return traits_type::eof();
    // After drain the area is empty, so the overflowing character always fits.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize ResultMemoryWriter::Buffer::xsputn(const char* data, std::streamsize count)
{
    std::streamsize done = 0;
    while (done < count) {
        // When a drain fails, the count copied so far is returned, and the stream takes it as a
        // short write.
        if (pptr() == epptr() && !drain())
            return done;
        const std::streamsize n = std::min<std::streamsize>(count - done, epptr() - pptr());
        std::memcpy(pptr(), data + done, static_cast<std::size_t>(n));
        // A piece is at most writePiece long, so it fits pbump's int.
        pbump(static_cast<int>(n));
        done += n;
    }
    return done;
}

int ResultMemoryWriter::Buffer::sync() { return drain() ? 0 : -1; }

// buffer_ is declared before stream_, so it exists before the stream is given its address. An
// error here stays in error_ and makes every later put fail.
ResultMemoryWriter::ResultMemoryWriter(int fd) : fd_(fd), buffer_(*this), stream_(&buffer_)
{
    if (fd_ < 0)
        error_ = EBADF;
    else if (ftruncate(fd_, 0) != 0)
        error_ = errno;
}

ResultMemoryWriter::~ResultMemoryWriter() = default;

bool ResultMemoryWriter::put(std::string_view data)
{
    if (error_ != 0)
        return false;
    checksum_.add(data);
    // At the offset this writer has reached, whatever the descriptor's own offset: a plug-in that
    // moved it cannot move the result.
    while (!data.empty()) {
        const ssize_t n = pwrite(fd_, data.data(), data.size(), static_cast<off_t>(written_));
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 would otherwise loop forever, so it ends the write as EIO.
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            return false;
        }
        written_ += static_cast<std::uint64_t>(n);
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int ResultMemoryWriter::finish(std::string_view notes)
{
    stream_.flush();
    // outputSize_ is taken after the output is flushed and drained, so it counts every output byte
    // and none of the notes.
    buffer_.drain();
    outputSize_ = written_;
    put(notes);
    notesSize_ = written_ - outputSize_;
    // F_SEAL_SEAL is added as well, so no seal can be removed or added afterwards. EBUSY is the
    // refusal caused by a writable mapping.
    if (error_ == 0 && fcntl(fd_, F_ADD_SEALS, resultSeals | F_SEAL_SEAL) != 0) {
        error_ = errno;
        heldWritable_ = error_ == EBUSY;
    }
    return error_;
}

ReceivedResult::State ReceivedResult::take(int fd, std::uint64_t outputSize, std::uint64_t notesSize,
                                           std::uint64_t checksum)
{
    // Every early return below reports Damaged, with no output size and no notes.
    state_ = State::Damaged;
    error_ = 0;
    outputSize_ = 0;
    std::string().swap(notes_);
    if (notesSize > std::numeric_limits<std::uint64_t>::max() - outputSize)
        return state_;
    const std::uint64_t size = outputSize + notesSize;
    // Sealed first, then measured: from here on neither its size nor a byte of it can change.
    const int seals = fcntl(fd, F_GET_SEALS);
    struct stat info {};
    if (seals < 0 || (seals & resultSeals) != resultSeals || fstat(fd, &info) != 0 || info.st_size < 0 ||
        static_cast<std::uint64_t>(info.st_size) != size)
        return state_;
    std::string notes;
    // The reserve is capped at one piece, so the notesSize from a frame cannot by itself cause a
    // large allocation.
    notes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(notesSize, writePiece)));
    ResultChecksum sum;
    const std::unique_ptr<char[]> piece(new char[writePiece]);
    for (std::uint64_t at = 0; at < size;) {
        const ssize_t n = pread(fd, piece.get(), static_cast<std::size_t>(std::min<std::uint64_t>(size - at, writePiece)),
                                static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            return state_ = State::Unreadable;
        }
        const std::string_view data(piece.get(), static_cast<std::size_t>(n));
        sum.add(data);
        // Only bytes past outputSize are kept. With outputSize 100, a 64-byte piece read at offset
        // 64 keeps its last 28 bytes, from byte 100 on.
        if (at + data.size() > outputSize)
            notes.append(at >= outputSize ? data : data.substr(static_cast<std::size_t>(outputSize - at)));
        at += data.size();
    }
    // If the checksum differs, the state stays Damaged and the notes are dropped.
    if (sum.value() != checksum)
        return state_;
    outputSize_ = outputSize;
    notes_ = std::move(notes);
    return state_ = State::Whole;
}

} // namespace cli
