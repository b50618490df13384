#pragma once

// The command-line program run with the fault module (tnpk-fault) misbehaving as chosen, for the tests
// of what a plug-in can do to the process it is loaded in.

#include "test-plugins/TestPluginIds.h"
#include "tests/support/RunProcess.h"
#include "tests/support/TestBundles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern char** environ;

namespace kelvane_test {

// The environment that makes the fault module misbehave in `call` as `kind` says, with its event log
// in `log` when one is named.
inline std::vector<std::string> faultEnvironment(const std::string& call, const std::string& kind,
                                                 const std::string& log = {})
{
    std::vector<std::string> env = {std::string(TNPK_FAULT_CALL_ENV) + "=" + call,
                                    std::string(TNPK_FAULT_KIND_ENV) + "=" + kind};
    if (!log.empty())
        env.push_back(std::string(TNPK_LOG_ENV) + "=" + log);
    if (const EnvVariable crash = sanitizerCrashOption(); !crash.name.empty())
        env.push_back(crash.name + "=" + crash.value);
    return env;
}

// The command-line program's argument vector and this process's environment with extra entries, as
// posix_spawn takes them.
class CliSpawnVectors {
public:
    CliSpawnVectors(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv)
    {
        args_.push_back(binPath("pluginkelvane-cli"));
        args_.insert(args_.end(), args.begin(), args.end());
        for (char** e = environ; *e; ++e)
            env_.emplace_back(*e);
        env_.insert(env_.end(), extraEnv.begin(), extraEnv.end());
        for (std::string& a : args_)
            argv_.push_back(a.data());
        argv_.push_back(nullptr);
        for (std::string& e : env_)
            envp_.push_back(e.data());
        envp_.push_back(nullptr);
    }
    CliSpawnVectors(const CliSpawnVectors&) = delete;
    CliSpawnVectors& operator=(const CliSpawnVectors&) = delete;
    const char* program() const { return args_.front().c_str(); }
    char* const* argv() { return argv_.data(); }
    char* const* envp() { return envp_.data(); }

private:
    std::vector<std::string> args_;
    std::vector<std::string> env_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

// The command under a time-out that kills one that would never end.
inline ProcessResult cliWithFault(const std::vector<std::string>& args, const std::string& call,
                                  const std::string& kind)
{
    std::vector<std::string> all = {"-s", "KILL", "120", binPath("pluginkelvane-cli")};
    all.insert(all.end(), args.begin(), args.end());
    return runProcess("/usr/bin/timeout", all, {}, faultEnvironment(call, kind));
}

// The fault module's Frequency page measured with no fault chosen: the report every attack must leave
// as it is.
inline const std::string& cleanFaultReport()
{
    static const std::string report = [] {
        const ProcessResult r =
            cliWithFault({"measure", bundle("tnpk-fault"), "--page", "frequency"}, "none", "crash");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }();
    return report;
}

} // namespace kelvane_test
