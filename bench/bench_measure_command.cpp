// What a `measure` command costs beside its page's own work: the whole command on the test gain module,
// whose pages cost little themselves (two process starts, the plug-in's load, the report's hand-over
// from the plug-in process and its write), with the CPU time of the command and its plug-in process;
// and the hand-over of a report alone, the size of a Frequency page (1.3 MB) and of the Impulse page of
// a 7 s reverb (40 MB): written into the result's memory by the helper, checked there by the command.
#include "cli/ResultHandOver.h"
#include "host/scan/HelperProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

#ifdef KELVANE_TEST_PLUGIN_DIR
const char* const gainModule = KELVANE_TEST_PLUGIN_DIR "/tnpk-gain.vst3";
#else
const char* const gainModule = "";
#endif

const char* const pages[] = {"frequency", "impulse"};

double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Runs the command with its output and messages thrown away; false when it did not succeed.
bool runCommand(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    std::vector<std::string> store = arguments;
    for (std::string& a : store)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Rows as a report holds them, about `size` bytes in all.
std::string reportRows(std::size_t size)
{
    std::string text;
    text.reserve(size + 64);
    for (std::size_t i = 0; text.size() < size; ++i)
        text += "Waveform,Left," + std::to_string(0.0000208333 * static_cast<double>(i)) + ",-0.000123456789\n";
    return text;
}

} // namespace

static void BM_MeasureCommand(benchmark::State& state)
{
    const std::string program = tarnel::host::findScanHelper();
    if (program.empty()) {
        state.SkipWithError("pluginkelvane-cli is not beside this benchmark");
        return;
    }
    const std::vector<std::string> arguments = {program, "measure", gainModule, "--page",
                                                pages[state.range(0)]};
    const double cpuBefore = childrenCpuSeconds();
    for (auto _ : state) {
        if (!runCommand(arguments)) {
            state.SkipWithError("the command failed");
            return;
        }
    }
    state.counters["cpu_ms"] = benchmark::Counter(1e3 * (childrenCpuSeconds() - cpuBefore),
                                                  benchmark::Counter::kAvgIterations);
    state.SetLabel(pages[state.range(0)]);
}
BENCHMARK(BM_MeasureCommand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ResultHandOver(benchmark::State& state)
{
    const std::string report = reportRows(static_cast<std::size_t>(state.range(0)));
    const std::string notes = "Impulse excitation at -18.0 dBFS peak.\n";
    for (auto _ : state) {
        const int fd = cli::makeResultMemory();
        cli::ResultMemoryWriter writer(fd);
        // In rows, as the report writer hands them over.
        for (std::size_t at = 0; at < report.size(); at += 60) {
            const std::size_t row = std::min<std::size_t>(60, report.size() - at);
            writer.output().write(report.data() + at, static_cast<std::streamsize>(row));
        }
        if (writer.finish(notes) != 0) {
            state.SkipWithError("the result could not be written");
            close(fd);
            return;
        }
        cli::ReceivedResult received;
        if (received.take(fd, writer.outputSize(), writer.notesSize(), writer.checksum()) !=
            cli::ReceivedResult::State::Whole) {
            state.SkipWithError("the result did not come back whole");
            close(fd);
            return;
        }
        close(fd);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(report.size()));
}
BENCHMARK(BM_ResultHandOver)->Arg(1300000)->Arg(40000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
