// The plug-in helper's hand-over of its result: the helper's writer and the command's check of what
// it finds in the result's memory.

#include "cli/ResultHandOver.h"
#include "tests/cli/FaultPluginRuns.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using cli::ReceivedResult;
using cli::ResultChecksum;
using State = ReceivedResult::State;

std::uint64_t checksumOf(std::string_view text)
{
    ResultChecksum sum;
    sum.add(text);
    return sum.value();
}

// Some bytes that are not all alike: a report's rows.
std::string rows(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += "Magnitude,Magnitude," + std::to_string(20.5 + 1.46 * static_cast<double>(i)) + ",-0.25\n";
    return text;
}

std::string contentOf(int fd)
{
    std::string text;
    char piece[4096];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, piece, sizeof piece, at);
        if (n <= 0)
            return text;
        text.append(piece, static_cast<std::size_t>(n));
        at += n;
    }
}

class Memory {
public:
    Memory() : fd_(cli::makeResultMemory()) {}
    ~Memory()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

} // namespace

// Fed in pieces of any size, the checksum is that of the whole; a byte changed anywhere (in a
// 32-byte block or in the last, partial one), one added or one taken away changes it.
TEST(ResultChecksum, IsTheSameInAnyPiecesAndChangesWithAnyByte)
{
    const std::string text = rows(50).substr(0, 1000 + 17); // ends in a partial block
    const std::uint64_t whole = checksumOf(text);
    for (const std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(31), std::size_t(32),
                                    std::size_t(33), std::size_t(500), text.size()}) {
        ResultChecksum sum;
        for (std::size_t at = 0; at < text.size(); at += piece)
            sum.add(std::string_view(text).substr(at, piece));
        EXPECT_EQ(sum.value(), whole) << "pieces of " << piece;
    }
    for (const std::size_t at : {std::size_t(0), std::size_t(7), std::size_t(31), std::size_t(32), std::size_t(640),
                                 text.size() - 17, text.size() - 1}) {
        std::string changed = text;
        changed[at] = static_cast<char>(changed[at] ^ 1);
        EXPECT_NE(checksumOf(changed), whole) << "byte " << at;
    }
    EXPECT_NE(checksumOf(text + '\0'), whole);
    EXPECT_NE(checksumOf(text.substr(0, text.size() - 1)), whole);
    EXPECT_NE(checksumOf(std::string(64, '\0')), checksumOf(std::string(65, '\0')));
}

// What the helper writes comes back whole: the output, streamed in pieces larger and smaller than the
// writer's own, then the notes, and nothing that stood in the memory before (a plug-in's lines); the
// memory is left sealed against any change, and its output is exactly the memory's first bytes.
TEST(ResultHandOver, WhatTheHelperWritesComesBackWholeAndSealed)
{
    const std::string output = rows(6000) + std::string(70000, 'x') + rows(3); // longer than a 64 KiB piece
    const std::string notes = "Impulse excitation at -18.0 dBFS peak.\nA second note.\n";
    for (const std::string& before : {std::string(), std::string("INJECTED-BY-PLUGIN\n"), std::string(600000, 'j')}) {
        SCOPED_TRACE(before.size());
        const Memory memory;
        ASSERT_GE(memory.fd(), 0);
        ASSERT_EQ(pwrite(memory.fd(), before.data(), before.size(), 0), static_cast<ssize_t>(before.size()));
        cli::ResultMemoryWriter writer(memory.fd());
        writer.output() << output.substr(0, 10);
        writer.output().write(output.data() + 10, 100000);
        writer.output() << output.substr(100010);
        ASSERT_EQ(writer.finish(notes), 0);
        EXPECT_FALSE(writer.heldWritable());
        EXPECT_EQ(writer.outputSize(), output.size());
        EXPECT_EQ(writer.notesSize(), notes.size());
        EXPECT_EQ(writer.checksum(), checksumOf(output + notes));

        const int seals = fcntl(memory.fd(), F_GET_SEALS);
        EXPECT_EQ(seals & (F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL),
                  F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
        EXPECT_LT(pwrite(memory.fd(), "!", 1, 0), 0);

        ReceivedResult received;
        EXPECT_EQ(received.take(memory.fd(), writer.outputSize(), writer.notesSize(), writer.checksum()), State::Whole);
        EXPECT_EQ(received.outputSize(), output.size());
        EXPECT_EQ(received.notes(), notes);
        EXPECT_TRUE(contentOf(memory.fd()) == output + notes);
    }
}

// The command takes the result only from memory nobody can change any more, exactly as large as the
// frame says, with the frame's checksum: memory that is not sealed, or not against writing, shrinking
// and growing alike, a size other than the frame's and a byte changed before sealing are all damage.
TEST(ResultHandOver, TheCommandTakesOnlySealedMemoryOfTheFramesSizeAndChecksum)
{
    const std::string output = rows(3000);
    const std::string notes = "A note.\n";
    const std::uint64_t sum = checksumOf(output + notes);
    const int allSeals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW;
    struct Case {
        const char* what;
        std::string content;
        int seals;
        std::uint64_t outputSize;
        std::uint64_t notesSize;
        State expected;
    };
    std::string changed = output + notes;
    changed[1234] = 'X';
    const Case cases[] = {
        {"as written", output + notes, allSeals, output.size(), notes.size(), State::Whole},
        {"not sealed", output + notes, 0, output.size(), notes.size(), State::Damaged},
        {"may still be written", output + notes, F_SEAL_SHRINK | F_SEAL_GROW, output.size(), notes.size(),
         State::Damaged},
        {"may still shrink", output + notes, F_SEAL_WRITE | F_SEAL_GROW, output.size(), notes.size(), State::Damaged},
        {"may still grow", output + notes, F_SEAL_WRITE | F_SEAL_SHRINK, output.size(), notes.size(), State::Damaged},
        {"a line more", output + notes + "GARBLED-BY-PLUGIN\n", allSeals, output.size(), notes.size(), State::Damaged},
        {"cut short", (output + notes).substr(0, 1000), allSeals, output.size(), notes.size(), State::Damaged},
        {"a byte changed", changed, allSeals, output.size(), notes.size(), State::Damaged},
        {"sizes beyond any file", output + notes, allSeals, ~std::uint64_t(0), 2, State::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Memory memory;
        ASSERT_GE(memory.fd(), 0);
        ASSERT_EQ(pwrite(memory.fd(), c.content.data(), c.content.size(), 0), static_cast<ssize_t>(c.content.size()));
        if (c.seals != 0) {
            ASSERT_EQ(fcntl(memory.fd(), F_ADD_SEALS, c.seals), 0);
        }
        ReceivedResult received;
        EXPECT_EQ(received.take(memory.fd(), c.outputSize, c.notesSize, sum), c.expected);
        EXPECT_EQ(received.state(), c.expected);
        if (c.expected == State::Whole) {
            EXPECT_EQ(received.outputSize(), output.size());
            EXPECT_EQ(received.notes(), notes);
        } else {
            EXPECT_EQ(received.outputSize(), 0u);
            EXPECT_EQ(received.notes(), "");
        }
    }
}

// The report comes out the same wherever it goes: into a pipe (the report every other case is compared
// with), a file standard output replaces or appends to (which the system cannot write from another
// file directly, so it goes through the command), and the file "--out" names.
TEST(ResultHandOver, TheReportIsTheSameWhereverItIsWritten)
{
    const std::string& clean = kelvane_test::cleanFaultReport();
    ASSERT_GT(clean.size(), 100000u);
    kelvane_test::TempDir dir;
    const std::string path = dir.file("report.csv");
    const std::string measure = "exec \"$0\" measure \"$1\" --page frequency";
    struct Case {
        const char* what;
        std::string script;
        std::string before;
        std::string expected;
    };
    const Case cases[] = {
        {"standard output replacing a file", measure + " >\"$2\"", "earlier report\n", clean},
        {"standard output appending to a file", measure + " >>\"$2\"", "earlier report\n", "earlier report\n" + clean},
        {"--out", measure + " --out \"$2\"", "earlier report\n", clean},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kelvane_test::writeFile(path, c.before);
        const kelvane_test::ProcessResult r = kelvane_test::runProcess(
            "/bin/sh", {"-c", c.script, kelvane_test::binPath("pluginkelvane-cli"), kelvane_test::bundle("tnpk-fault"), path},
            {}, kelvane_test::faultEnvironment("none", "crash"));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(kelvane_test::readFile(path) == c.expected) << kelvane_test::readFile(path).size();
    }
}
