#pragma once

// How the plug-in helper hands its result (the command's output and the rendered notes) to the command:
// in a file in memory that the command makes and gives the helper. The helper writes the result into
// it as it renders it and seals it against any further change; the frame on the result pipe says how
// large each part is and what its checksum is; the command checks the sealed memory and writes the
// output out from there. Neither process holds the result whole, and no page of it is mapped into
// either.

#include <cstdint>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace cli {

// The result's check: four lanes of 64-bit words, each mixed by a multiplication, so that it runs at
// the speed of memory and any byte changed, lost or put in changes it. Fed in pieces of any size, it
// gives what one piece of all of them gives.
class ResultChecksum {
public:
    void add(std::string_view data);
    std::uint64_t value() const;

private:
    static void mixInto(std::uint64_t (&lanes)[4], const unsigned char* block);

    std::uint64_t lanes_[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                               0x082EFA98EC4E6C89ull};
    unsigned char buffer_[32] = {};
    std::size_t pending_ = 0;
    std::uint64_t total_ = 0;
};

// The result's memory: a file in memory that can be sealed, close-on-exec. -1 (errno set) when none
// could be made.
int makeResultMemory();

// Inside the helper: writes the result into its memory from the start, the output first (streamed, so
// that a report of tens of megabytes is never held whole here), then the notes, and takes the checksum
// of both as it goes. Whatever was in the memory before (a plug-in writing to the descriptors it finds)
// is dropped first.
class ResultMemoryWriter {
public:
    explicit ResultMemoryWriter(int fd);
    ResultMemoryWriter(const ResultMemoryWriter&) = delete;
    ResultMemoryWriter& operator=(const ResultMemoryWriter&) = delete;
    ~ResultMemoryWriter();

    std::ostream& output() { return stream_; }
    // Ends the output, writes the notes and seals the memory against writing, shrinking and growing.
    // 0, or the error number of the first step that failed (nothing is sealed then).
    int finish(std::string_view notes);
    // The seal was refused because someone holds the memory mapped for writing (and so could still
    // change it).
    bool heldWritable() const { return heldWritable_; }

    std::uint64_t outputSize() const { return outputSize_; }
    std::uint64_t notesSize() const { return notesSize_; }
    std::uint64_t checksum() const { return checksum_.value(); }

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(ResultMemoryWriter& writer);
        // Hands what is buffered to the memory; false once a write has failed.
        bool drain();

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* data, std::streamsize count) override;
        int sync() override;

    private:
        ResultMemoryWriter& writer_;
        std::unique_ptr<char[]> space_;
    };

    bool put(std::string_view data);

    int fd_;
    int error_ = 0;
    bool heldWritable_ = false;
    std::uint64_t written_ = 0;
    std::uint64_t outputSize_ = 0;
    std::uint64_t notesSize_ = 0;
    ResultChecksum checksum_;
    Buffer buffer_;
    std::ostream stream_;
};

// In the command: the result as the helper's frame describes it (the sizes of output and notes and
// their checksum), taken from its memory only when that can no longer change (sealed against writing,
// shrinking and growing), is exactly that large and gives that checksum. It is read for the check
// through one small buffer, never mapped nor held whole: the output stays in the memory, to be
// written out from there (its first outputSize() bytes); only the notes are kept.
class ReceivedResult {
public:
    enum class State {
        None,       // nothing taken yet
        Whole,      // the memory holds the output, notes() the notes
        Damaged,    // not as the frame says: a plug-in wrote into it, or the frame is not the helper's
        Unreadable, // it could not be read (error() says why)
    };

    State take(int fd, std::uint64_t outputSize, std::uint64_t notesSize, std::uint64_t checksum);
    State state() const { return state_; }
    int error() const { return error_; }
    std::uint64_t outputSize() const { return outputSize_; }
    const std::string& notes() const { return notes_; }

private:
    State state_ = State::None;
    int error_ = 0;
    std::uint64_t outputSize_ = 0;
    std::string notes_;
};

} // namespace cli
