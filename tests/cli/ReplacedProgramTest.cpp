// The program file replaced or removed while the program runs (a rebuild, a package upgrade): the plug-in
// processes and scan helpers it starts from then on are still this very program, not whatever now lies
// at its path.

#include "test-plugins/TestPluginIds.h"
#include "tests/support/RunProcess.h"
#include "tests/support/TestBundles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using kelvane_test::bundle;
using kelvane_test::ProcessResult;
using kelvane_test::readFile;
using kelvane_test::TempDir;
using kelvane_test::writeFile;

namespace fs = std::filesystem;

const std::string replacement = "#!/bin/sh\necho '" TNPK_REPLACED_TEXT "' >&2\nexit 7\n";

// A copy of the command-line program at `path`, runnable.
void copyProgram(const std::string& path)
{
    fs::copy_file(kelvane_test::binPath("pluginkelvane-cli"), path);
    fs::permissions(path, fs::perms::owner_all);
}

// Runs the program open at `image` (fexecve), named `name`, with standard output and error into files of
// `dir`: the program runs from its file as it was when opened, whatever is at its path now.
ProcessResult runImage(int image, const std::string& name, const std::vector<std::string>& args,
                       const TempDir& dir)
{
    std::vector<std::string> argStore = {name};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string outPath = dir.file("image.out");
    const std::string errPath = dir.file("image.err");

    ProcessResult result;
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int none = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || none < 0 || dup2(none, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(126);
        fexecve(image, argv.data(), environ);
        _exit(127);
    }
    if (pid < 0)
        return result;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

} // namespace

// Started from its file, which is then replaced by another program or removed before the plug-in process
// starts: measure and params still run their plug-ins in this very program and answer as a program
// started from an untouched file does.
TEST(ReplacedProgram, PluginProcessesAreTheRunningProgramWhateverLiesAtItsPath)
{
    const std::vector<std::vector<std::string>> commands = {
        {"measure", bundle("tnpk-gain"), "--page", "frequency"},
        {"measure", bundle("tnpk-gain"), bundle("tnpk-gain"), "--page", "harmonics"},
        {"params", bundle("tnpk-gain")},
    };
    for (const bool removedOnly : {false, true}) {
        for (const std::vector<std::string>& args : commands) {
            SCOPED_TRACE(args[0] + " " + args.back() + (removedOnly ? ", file removed" : ", file replaced"));
            TempDir dir;
            const std::string program = dir.file("pluginkelvane-cli");
            copyProgram(program);
            const int image = open(program.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(image, 0);
            ASSERT_TRUE(fs::remove(program));
            if (!removedOnly) {
                writeFile(program, replacement);
                fs::permissions(program, fs::perms::owner_all);
            }

            const ProcessResult expected = kelvane_test::runCli(args);
            ASSERT_EQ(expected.exitCode, 0) << expected.err;
            const ProcessResult r = runImage(image, program, args, dir);
            close(image);
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_TRUE(r.out == expected.out) << "the answers differ: " << r.out.size() << " bytes against "
                                               << expected.out.size();
            EXPECT_EQ(r.err.find(TNPK_REPLACED_TEXT), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("cannot start the plugin process"), std::string::npos) << r.err;
        }
    }
}

// A scan whose program file is replaced midway (the first module loaded replaces it) goes on scanning
// every later module with the running program: no module fails for it.
TEST(ReplacedProgram, AScanGoesOnWithTheRunningProgramWhenItsFileIsReplaced)
{
    TempDir dir;
    fs::create_directories(dir.file("bin"));
    const std::string program = dir.file("bin/pluginkelvane-cli");
    copyProgram(program);
    const std::string folder = dir.file("plugins");
    fs::create_directories(folder);
    // Modules are scanned in the order of their paths: the fault module first, then copies of another
    // (copies, as the scan takes one module file once however many links lead to it).
    fs::create_directories(folder + "/a");
    fs::create_directory_symlink(bundle("tnpk-fault"), folder + "/a/tnpk-fault.vst3");
    for (const char* name : {"b", "c", "d", "e", "f", "g", "h"}) {
        fs::create_directories(folder + "/" + name);
        fs::copy(bundle("tnpk-gain"), folder + "/" + name + "/tnpk-gain.vst3", fs::copy_options::recursive);
    }

    const std::vector<std::string> env = {std::string(TNPK_FAULT_CALL_ENV) + "=ModuleEntry",
                                          std::string(TNPK_FAULT_KIND_ENV) + "=replace-file:" + program,
                                          "XDG_CONFIG_HOME=" + dir.file("config"), "HOME=" + dir.file("home")};
    const ProcessResult r =
        kelvane_test::runProcess(program, {"scan", "--folder", folder, "--catalog", dir.file("c.tsv")}, {}, env);
    EXPECT_EQ(readFile(program), replacement); // the file was replaced during the scan
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("FAILED"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(TNPK_REPLACED_TEXT), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(", 0 failures -> "), std::string::npos) << r.out;
    const std::string catalog = readFile(dir.file("c.tsv"));
    for (const char* module : {"a/tnpk-fault", "b/tnpk-gain", "h/tnpk-gain"})
        EXPECT_NE(catalog.find("\t" + folder + "/" + module + ".vst3\t"), std::string::npos) << module << "\n" << catalog;
}
