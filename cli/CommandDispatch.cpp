/*
 * Turns the command line into one command's exit status: dispatch picks a handler by the word in
 * argv[1] and answers --version itself, and for commands that declare options it checks them
 * before the handler runs. runMain wraps dispatch so that any exception becomes an error message
 * on standard error and status 1.
 */
#include "cli/Commands.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace cli {

namespace {

int dispatch(int argc, const char* const* argv)
{
    if (argc < 2)
        return printUsage();
    // run-plugins receives the raw argc and argv ahead of parseCommandLine, so its arguments are
    // never parsed or checked here.
    if (argv[1] && std::string(argv[1]) == "run-plugins")
        return runPluginHelper(argc, argv);
    const CommandLine line = parseCommandLine(argc, argv, 2);
    const std::string command = argv[1] ? argv[1] : "";
    if (command == "--version") {
        // The other arguments are ignored. A version that could not be written is a failure.
        const bool written = std::printf("%s\n", versionText) >= 0;
        if (std::fflush(stdout) != 0 || !written || std::ferror(stdout)) {
            std::fputs("Cannot write standard output\n", stderr);
            std::fflush(stderr);
            return 1;
        }
        return 0;
    }
    const CommandOptions known = commandOptions(command);
    // Options are checked only when the command declares some; a nonzero result from checkOptions
    // is returned as the exit status.
    if (!known.withValue.empty() || !known.flags.empty())
        if (const int usage = checkOptions(line, known); usage != 0)
            return usage;
    if (command == "reference")
        return runReference(line);
    if (command == "compare")
        return runCompare(line);
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    if (command == "measure")
        return runMeasure(line, arguments);
    if (command == "scan")
        return runScan(line, argv[0] ? argv[0] : "");
    if (command == "list")
        return runList(line);
    if (command == "params")
        return runParams(line, arguments);
    if (command == "scan-module")
        return runScanModule(line);
    return printUsage();
}

} // namespace

int runMain(int argc, const char* const* argv)
{
    try {
        return dispatch(argc, argv);
    } catch (const std::exception& e) {
        // Standard output is flushed first, so output already written comes out ahead of the error
        // message.
        std::fflush(stdout);
        std::fprintf(stderr, "Error: %s\n", e.what());
    } catch (...) {
        std::fflush(stdout);
        std::fprintf(stderr, "Error: unknown exception\n");
    }
    std::fflush(stderr);
    return 1;
}

} // namespace cli
