/*
 * Runs child programs and handles files for tests: runProcess builds an argument vector with the
 * program first and hands it to the platform spawner, throwing when no child starts. It also
 * provides the bin path, line splitting, a sanitizer option for children expected to crash, a
 * temporary folder and whole-file reading and writing.
 */
#include "tests/support/RunProcess.h"

#include "platform/Spawn.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <unistd.h>

namespace kelvane_test {

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, const std::vector<std::string>& env)
{
    tarnel::platform::SpawnOptions options;
    options.argv.push_back(program);
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.environment = env;
    tarnel::platform::RunResult run = tarnel::platform::runToEnd(std::move(options), input);
    // Both failures mean no child ran, so they throw instead of returning an exit code that a test
    // could mistake for the program's own.
    if (run.failure == tarnel::platform::SpawnFailure::Pipe)
        throw std::runtime_error("pipe failed");
    if (run.failure == tarnel::platform::SpawnFailure::Start)
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(run.error));
    ProcessResult result;
    result.exitCode = run.exitCode;
    result.out = std::move(run.out);
    result.err = std::move(run.err);
    return result;
}

ProcessResult runCli(const std::vector<std::string>& args) { return runProcess(binPath("pluginkelvane-cli"), args); }

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    // getline also yields a last line without a newline: "a\nb" gives two lines, "a\n" gives one,
    // and an empty text gives none.
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

EnvVariable sanitizerCrashOption()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#if defined(__SANITIZE_ADDRESS__)
    const char* name = "ASAN_OPTIONS";
#else
    const char* name = "TSAN_OPTIONS";
#endif
    const char* old = std::getenv(name);
    // With ASAN_OPTIONS=detect_leaks=0 already set, the value becomes
    // "detect_leaks=0:handle_segv=0"; when it is unset or empty, the value is just
    // "handle_segv=0".
    return {name, (old && *old ? std::string(old) + ":" : std::string()) + "handle_segv=0"};
#else
    return {};
#endif
}

std::string binPath(const std::string& name)
{
#ifdef KELVANE_BIN_DIR
    return std::string(KELVANE_BIN_DIR) + "/" + name;
#else
    return name;
#endif
}

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kelvane-test-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so the pattern is passed as writable data and then
    // kept as the path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& content)
{
    // Truncating replaces any earlier content rather than appending to it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

} // namespace kelvane_test
