#include "cli/ReportOutput.h"

#include "cli/NumberParsing.h"
#include "platform/SafeFiles.h"
#include "platform/SystemReason.h"
#include "report/NoteRendering.h"
#include "report/ReportCsvWriter.h"
#include "report/pages/PageBuilders.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

// The value of the first occurrence of an option; false when the option is absent.
bool firstValue(const CommandLine& line, const std::string& option, std::string& value)
{
    const std::vector<std::string> values = line.optionValues(option);
    if (values.empty())
        return false;
    value = values.front();
    return true;
}

void writeError(const std::string& text)
{
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// The descriptor of the real standard output: 1 until divertPluginOutput, then a copy of it
// (-1 when there was none).
int commandOutput = STDOUT_FILENO;

// A device or FIFO (a terminal, a pipe, /dev/stdout): written as a stream, as it holds no earlier
// report to lose. So is a descriptor named through /proc (/dev/fd/3 after "3>file"), a link only the
// kernel resolves: the shell that opened it has truncated its file already.
bool isStreamTarget(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        return true;
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

// The names of standard output: while plug-ins are loaded they would name standard error instead.
bool namesStandardOutput(const std::string& path)
{
    return path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}

// A report to write: a text in memory, or the first size bytes of a file (the plug-in helper's
// result), written from the file.
using ReportText = tarnel::files::Content;

// Writes all of the report to the descriptor; 0, or the error number.
int writeReportTo(int out, const ReportText& report) { return tarnel::files::writeContent(out, report) ? 0 : errno; }

bool writeCommandOutputOf(const ReportText& report)
{
    return report.source >= 0 ? writeCommandOutputFrom(report.source, report.size) : writeCommandOutput(report.text);
}

// Writes a device or FIFO (target: where path leads) as a stream.
int writeStream(const std::string& path, const std::string& target, const ReportText& text)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        const int openError = errno; // before the message's strings are made
        writeError("Cannot open " + path + ": " + tarnel::files::reasonText(openError) + "\n");
        return 1;
    }
    int failure = writeReportTo(fd, text);
    if (::close(fd) != 0 && failure == 0 && errno != EINTR)
        failure = errno;
    if (failure != 0) {
        writeError("Cannot write " + path + ": " + tarnel::files::reasonText(failure) + "\n");
        return 1;
    }
    return 0;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Why a file could not be created or replaced at path, or empty when it can: its folder must exist
// and be writable, and an existing file must be writable (a read-only report is not replaced, by
// the superuser neither) and the user's own, as a replacement would take it over.
std::string whyNotCreated(const std::string& path)
{
    const std::string folder = folderOf(path);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return "folder " + folder + " does not exist";
        if (error == EACCES || error == EPERM)
            return "no permission to write in folder " + folder;
        if (error == EROFS)
            return "folder " + folder + " is on a read-only file system";
        return std::strerror(error);
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {}; // a new file
    if (::access(path.c_str(), W_OK) != 0 || (info.st_mode & 0222) == 0)
        return "the file is read-only";
    if (info.st_uid != ::geteuid() && ::geteuid() != 0)
        return "the file belongs to another user, and a new report would belong to you";
    return {};
}

// While a report replaces its file, a signal that ends the program waits until the file is either
// replaced or left as it was, with no temporary file beside it. The file size limit's signal is the
// write's own failure and is reported as such.
class HeldSignals {
public:
    HeldSignals()
    {
        sigemptyset(&held_);
        for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ})
            sigaddset(&held_, s);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        sizeLimitBefore_ = sigismember(&pending, SIGXFSZ) == 1;
        pthread_sigmask(SIG_BLOCK, &held_, &previous_);
    }
    ~HeldSignals()
    {
        if (!sizeLimitBefore_) {
            sigset_t sizeLimit;
            sigemptyset(&sizeLimit);
            sigaddset(&sizeLimit, SIGXFSZ);
            const timespec none{0, 0};
            while (sigtimedwait(&sizeLimit, nullptr, &none) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t held_;
    sigset_t previous_;
    bool sizeLimitBefore_ = false;
};

// A regular file (or a new one) is replaced whole: a kill during the write leaves the earlier
// report as it was, never a torn one. target is where path leads (its links resolved): the report
// replaces it, and it keeps its owner, group and mode.
int writeWhole(const std::string& path, const std::string& target, const ReportText& text)
{
    if (const std::string why = whyNotCreated(target); !why.empty()) {
        writeError("Cannot open " + path + ": " + why + "\n");
        return 1;
    }
    struct stat before {};
    const bool existed = ::stat(target.c_str(), &before) == 0 && S_ISREG(before.st_mode);
    const HeldSignals held;
    std::string error;
    if (tarnel::files::replaceRegularFile(target, text, &error) != tarnel::files::ReplaceResult::Ok) {
        if (const char* common = tarnel::files::commonReasonOf(error))
            error = common;
        writeError("Cannot write " + path + (error.empty() ? std::string() : ": " + error) + "\n");
        return 1;
    }
    struct stat after {};
    if (existed && ::stat(target.c_str(), &after) == 0 &&
        (after.st_uid != before.st_uid || after.st_gid != before.st_gid)) {
        // The new file is the writer's: given back to the owner and group the report had (a
        // change of owner clears the set-ID bits, so the mode is set again).
        if (::chown(target.c_str(), before.st_uid, before.st_gid) == 0 ||
            ::chown(target.c_str(), static_cast<uid_t>(-1), before.st_gid) == 0)
            ::chmod(target.c_str(), before.st_mode & 07777);
    }
    return 0;
}

// The "--out" file: standard output by one of its names, a device or FIFO as a stream, else a
// regular file replaced whole. Links are followed only where the kernel would let this user follow
// them (never another user's link in a shared folder such as /tmp), and one that leads nowhere is
// named.
int writeReportFile(const std::string& path, const ReportText& text)
{
    if (namesStandardOutput(path)) {
        if (writeCommandOutputOf(text))
            return 0;
        writeError("Cannot write " + path + "\n");
        return 1;
    }
    if (path.empty() || path.back() == '/') {
        writeError("Cannot open " + path + ": it names a folder\n");
        return 1;
    }
    std::string target;
    std::string refusal;
    if (!tarnel::files::followWriteLinks(path, target, refusal)) {
        writeError("Cannot open " + path + ": " + refusal + "\n");
        return 1;
    }
    return isStreamTarget(target) ? writeStream(path, target, text) : writeWhole(path, target, text);
}

// The report to the "--out" file or standard output, then the notes to standard error.
int deliver(const CommandLine& line, const ReportText& report, std::string_view notes)
{
    std::string path;
    if (firstValue(line, "--out", path)) {
        if (const int failed = writeReportFile(path, report); failed != 0)
            return failed;
    } else if (!writeCommandOutputOf(report)) {
        writeError("Cannot write standard output\n");
        return 1;
    }
    std::fwrite(notes.data(), 1, notes.size(), stderr);
    std::fflush(stderr);
    return 0;
}

// Hands what is written to it to the real standard output, 64 KB at a time.
class CommandOutputBuffer : public std::streambuf {
public:
    CommandOutputBuffer() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
    bool failed() const { return failed_; }

protected:
    int_type overflow(int_type c) override
    {
        if (!drain())
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain()
    {
        const auto size = static_cast<std::size_t>(pptr() - pbase());
        if (!failed_ && size > 0 && !writeCommandOutput(std::string_view(pbase(), size)))
            failed_ = true;
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return !failed_;
    }

    std::array<char, 64 * 1024> buffer_{};
    bool failed_ = false;
};

} // namespace

void divertPluginOutput()
{
    if (commandOutput != STDOUT_FILENO)
        return; // diverted already
    std::fflush(stdout);
    commandOutput = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        // No standard error either: what the plug-ins write is dropped.
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::close(null);
        }
    }
}

bool writeCommandOutput(std::string_view text)
{
    std::fflush(stdout);
    return commandOutput >= 0 && tarnel::files::writeAll(commandOutput, text);
}

bool writeCommandOutputFrom(int fd, std::uint64_t size)
{
    std::fflush(stdout);
    return commandOutput >= 0 && tarnel::files::copyFileContent(commandOutput, fd, size);
}

int checkMeasurementOptions(const CommandLine& line)
{
    std::string value;
    if (firstValue(line, "--reverb-seconds", value)) {
        const double seconds = parseDouble(value);
        if (!(seconds >= tarnel::minReverbSeconds && seconds <= tarnel::maxReverbSeconds)) {
            static_assert(tarnel::minReverbSeconds == 1.0 && tarnel::maxReverbSeconds == 30.0);
            std::fputs("--reverb-seconds expects a number of seconds from 1 to 30\n", stderr);
            std::fflush(stderr);
            return 2;
        }
    }
    return 0;
}

tarnel::MeasurementConfig configFromOptions(const CommandLine& line)
{
    tarnel::MeasurementConfig config; // 48000 Hz, -18 dBFS, 997 Hz, 1 s settle, 20..20000 Hz, 6 s, 32768, 256
    std::string value;
    if (firstValue(line, "--level", value))
        config.levelDbfs = parseDouble(value);
    if (firstValue(line, "--frequency", value))
        config.toneHz = parseDouble(value);
    if (firstValue(line, "--reverb-seconds", value))
        config.reverbSeconds = parseDouble(value);
    tarnel::validateMeasurementConfig(config);
    return config;
}

void addCommandLineHints(tarnel::Page& page, const tarnel::MeasurementConfig& config)
{
    if (config.reverbSeconds < tarnel::maxReverbSeconds && tarnel::reverbNeedsLongerCapture(page))
        page.notes.emplace_back(reverbSecondsHint, std::vector<std::string>{});
}

tarnel::SetupTable configSetupRows(const tarnel::MeasurementConfig& config)
{
    return {
        {"Sample rate", std::to_string(static_cast<std::int64_t>(config.sampleRate)) + " Hz"},
        {"Block size", std::to_string(config.blockSize)},
        {"Input level", tarnel::formatFixed(config.levelDbfs, 1) + " dBFS peak"},
        {"FFT size", std::to_string(config.fftSize)},
        {"Excitation", "mono, identical on every input channel; output channel 1 analysed"},
    };
}

tarnel::Language parseLanguageOption(const CommandLine& line)
{
    tarnel::Language language = tarnel::Language::English;
    std::string name;
    if (firstValue(line, "--lang", name) && !tarnel::parseLanguageName(name, language))
        throw std::runtime_error("--lang expects en, de, fr, it or es");
    return language;
}

std::string renderNotes(const CommandLine& line, const tarnel::Page& page)
{
    const tarnel::Language language = parseLanguageOption(line);
    std::string notes;
    for (const tarnel::Note& note : page.notes)
        notes += tarnel::localizeNote(note, language) + "\n";
    return notes;
}

void writeReport(const CommandLine& line, const tarnel::Page& page, tarnel::SetupTable rows, std::ostream& out)
{
    const tarnel::Language language = parseLanguageOption(line);
    rows.insert(rows.begin(), {"Tool", std::string(productPrefix) + versionText});
    tarnel::writeReportCsv(out, page, rows, language);
}

void renderReport(const CommandLine& line, const tarnel::Page& page, tarnel::SetupTable rows, std::string& report,
                  std::string& notes)
{
    const tarnel::Language language = parseLanguageOption(line);
    rows.insert(rows.begin(), {"Tool", std::string(productPrefix) + versionText});

    // Written once into a text reserved for its largest length, never copied as it grows.
    report = tarnel::reportCsvText(page, rows, language);
    notes = renderNotes(line, page);
}

int deliverReport(const CommandLine& line, std::string_view report, std::string_view notes)
{
    return deliver(line, ReportText{report}, notes);
}

int deliverReportFrom(const CommandLine& line, int fd, std::uint64_t size, std::string_view notes)
{
    return deliver(line, ReportText{{}, fd, size}, notes);
}

int writeReportOutput(const CommandLine& line, const tarnel::Page& page, tarnel::SetupTable rows)
{
    std::string path;
    if (!firstValue(line, "--out", path)) {
        // Made in this process: straight to standard output as it is written, never held whole.
        const tarnel::Language language = parseLanguageOption(line);
        rows.insert(rows.begin(), {"Tool", std::string(productPrefix) + versionText});
        CommandOutputBuffer buffer;
        std::ostream out(&buffer);
        tarnel::writeReportCsv(out, page, rows, language);
        if (!out.flush() || buffer.failed()) {
            writeError("Cannot write standard output\n");
            return 1;
        }
        for (const tarnel::Note& note : page.notes) {
            const std::string text = tarnel::localizeNote(note, language) + "\n";
            std::fwrite(text.data(), 1, text.size(), stderr);
        }
        std::fflush(stderr);
        return 0;
    }
    std::string report;
    std::string notes;
    renderReport(line, page, std::move(rows), report, notes);
    return deliverReport(line, report, notes);
}

} // namespace cli
