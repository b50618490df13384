#pragma once

#include "frame/platform/SdlHost.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

// A hidden 1440 x 960 window with its GL and NanoVG context for the paint benchmarks, or null with
// the benchmark marked skipped when there is no display or the window cannot open.
inline std::unique_ptr<frame::SdlHost> openBenchWindow(benchmark::State& state, const char* title)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("no X display: run under xvfb-run -a -s \"-screen 0 1920x1200x24\"");
        return nullptr;
    }
    frame::WindowOptions options;
    options.title = title;
    options.width = 1440;
    options.height = 960;
    options.hidden = true;
    auto host = std::make_unique<frame::SdlHost>(options);
    std::string error;
    if (!host->open(error)) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    return host;
}
