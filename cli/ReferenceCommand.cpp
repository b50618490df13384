/*
 * Runs a chain of built-in fixtures through the same page measurement used for plug-ins, then
 * writes the page as a report. The options are checked in order: page kind, fixture names
 * (saturator when none is given, at most maxChainStages), then the measurement options. Any
 * refusal returns before anything is measured.
 */
#include "cli/Commands.h"
#include "fixtures/Fixture.h"
#include "cli/ReportOutput.h"
#include "engine/Chain.h"
#include "report/PageBuilder.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace cli {

namespace {

constexpr std::size_t maxChainStages = 8;

} // namespace

// Measures a chain of built-in test processors and writes the page as a report.
int runReference(const CommandLine& line)
{
    tarnel::PageKind kind = tarnel::PageKind::Frequency;
    const std::vector<std::string> pages = line.optionValues("--page");
    // Only the first --page value is read, and one that does not parse prints the usage text.
    if (!tarnel::parsePageKind(pages.empty() ? std::string() : pages.front(), kind))
        return printUsage();

    std::vector<std::string> names = line.optionValues("--fixture");
    if (names.empty())
        names.push_back("saturator");
    // Nine --fixture names exit with 2 before any fixture is built.
    if (names.size() > maxChainStages) {
        std::fprintf(stderr, "A chain holds at most %zu stages\n", maxChainStages);
        std::fflush(stderr);
        return 2;
    }

    // The fixtures outlive the chain that points to them (declared first, destroyed last).
    std::vector<std::unique_ptr<tarnel::Fixture>> fixtures;
    tarnel::Chain chain;
    std::string description;
    for (const std::string& name : names) {
        tarnel::FixtureKind fixtureKind;
        if (!tarnel::parseFixtureKind(name, fixtureKind))
            return printUsage();
        fixtures.push_back(std::make_unique<tarnel::Fixture>(fixtureKind));
        chain.addStage(fixtures.back().get(), name, false);
        // Two names give "saturator -> saturator", for example.
        if (!description.empty())
            description += " -> ";
        description += name;
    }

    if (const int refused = checkMeasurementOptions(line); refused != 0)
        return refused;
    const tarnel::MeasurementConfig config = configFromOptions(line);
    tarnel::SetupTable rows = configSetupRows(config);
    // The DUT row goes above the settings rows, and writeReportOutput later puts its Tool row
    // above both.
    rows.insert(rows.begin(), {"DUT", "built-in fixture chain: " + description + " (not an external plugin)"});

    tarnel::Page page = tarnel::measurePage(kind, chain, config, tarnel::CancelCheck());
    addCommandLineHints(page, config);
    return writeReportOutput(line, page, rows);
}

} // namespace cli
