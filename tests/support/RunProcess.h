#pragma once

#include <string>
#include <vector>

namespace kelvane_test {

struct ProcessResult {
    int exitCode = -1;   // -signal when ended by a signal
    std::string out;
    std::string err;
};

// Runs a program with an argument vector (no shell), optional standard input and extra
// environment entries ("NAME=value"; "NAME=" with nothing after removes NAME).
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input = {}, const std::vector<std::string>& env = {});

// Path of a program built into the project's bin folder.
std::string binPath(const std::string& name);

// Runs the command-line program pluginkelvane-cli with `args`.
ProcessResult runCli(const std::vector<std::string>& args);

// The lines of `text`, without their line ends; a last line without one counts too.
std::vector<std::string> splitLines(const std::string& text);

// In a sanitizer build: the sanitizer's options variable and its present value with "handle_segv=0"
// added, so that a child given it leaves SIGSEGV to the system and a crash ends it by the signal
// as in a plain build. In a plain build both are empty.
struct EnvVariable {
    std::string name;
    std::string value;
};
EnvVariable sanitizerCrashOption();

// A fresh empty folder under the temporary folder, removed with its contents at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

} // namespace kelvane_test
