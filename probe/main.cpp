// dynamics-probe: measures the built-in compressor with the dynamics probe at four levels, with its
// detector full-band ("broadband") and high-passed at 180 Hz ("filtered"), and prints every result as
// one line of compact JSON without a final line break.

#include "fixtures/Fixture.h"
#include "engine/MeasurementConfig.h"
#include "engine/probes/DynamicsProbe.h"

#include <exception>
#include <iomanip>
#include <iostream>
#include <ostream>
#include <utility>
#include <vector>

namespace {

// [[x,y],[x,y],...] in the order of the points; [] when empty.
void printPairs(std::ostream& out, const std::vector<std::pair<double, double>>& pairs)
{
    out << '[';
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i > 0)
            out << ',';
        out << '[' << pairs[i].first << ',' << pairs[i].second << ']';
    }
    out << ']';
}

void printResult(std::ostream& out, const tarnel::DynamicsResult& result)
{
    out << "{\"hz\":" << result.toneHz << ",\"resolution\":" << result.windowMs << ",\"plateau\":" << result.plateauDb
        << ",\"settled\":" << (result.settled ? "true" : "false") << ",\"attack\":";
    printPairs(out, result.attack);
    out << ",\"release\":";
    printPairs(out, result.release);
    out << ",\"io\":";
    printPairs(out, result.levelCurve);
    out << '}';
}

int dynamicsProbeMain()
{
    std::ostream& out = std::cout;
    out << std::fixed << std::setprecision(4);
    out << '{';
    const struct {
        const char* name;
        double detectorHighPassHz;
    } modes[] = {{"broadband", 0.0}, {"filtered", 180.0}};
    const int levels[] = {-18, -12, -6, 0};
    bool firstMode = true;
    for (const auto& mode : modes) {
        if (!firstMode)
            out << ',';
        firstMode = false;
        out << '"' << mode.name << "\":{";
        bool firstLevel = true;
        for (int level : levels) {
            tarnel::Fixture compressor(tarnel::FixtureKind::Compressor);
            compressor.detectorHighPassHz = mode.detectorHighPassHz;
            tarnel::MeasurementConfig config; // the standard measurement at the level under test
            config.levelDbfs = static_cast<double>(level);
            const std::vector<tarnel::DynamicsResult> results =
                tarnel::measureDynamics(compressor, config, tarnel::CancelCheck(), level == -12);

            if (!firstLevel)
                out << ',';
            firstLevel = false;
            out << '"' << level << "\":[";
            for (std::size_t i = 0; i < results.size(); ++i) {
                if (i > 0)
                    out << ',';
                printResult(out, results[i]);
            }
            out << ']';
        }
        out << '}';
    }
    out << '}';
    out.flush();
    if (!out) {
        // A full disk or a closed pipe: the line was not written, so this run did not succeed.
        std::cerr << "Cannot write standard output\n";
        return 1;
    }
    return 0;
}

} // namespace

int main()
{
    try {
        return dynamicsProbeMain();
    } catch (const std::exception& e) {
        // The settings are fixed, so this means a broken engine: say so rather than end silently.
        std::cout.flush();
        std::cerr << "dynamics-probe: " << e.what() << '\n';
        return 1;
    }
}
