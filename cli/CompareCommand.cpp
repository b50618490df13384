#include "cli/Commands.h"
#include "cli/ReportOutput.h"
#include "report/ReportComparison.h"
#include "platform/SafeFiles.h"
#include "report/ReportCsvReader.h"

#include <cstdio>
#include <sstream>
#include <string>

namespace cli {

namespace {

bool readReport(const std::string& path, tarnel::Page& page, tarnel::SetupTable& setup)
{
    // Read as the GUI reads a CSV it imports: a regular file of at most the report limit, checked
    // before anything is read, so a FIFO, a device or a folder is refused instead of hanging or
    // eating memory. A file that cannot be opened at all has no reason after the colon.
    std::string error;
    std::string text;
    const tarnel::files::ReadStatus read = tarnel::files::readRegularFile(path, tarnel::files::reportCsvLimit, text);
    if (read != tarnel::files::ReadStatus::Ok && read != tarnel::files::ReadStatus::Missing)
        error = tarnel::files::readStatusText(read);
    std::istringstream in(std::move(text));
    long long unterminatedLine = 0;
    if (read != tarnel::files::ReadStatus::Ok || !tarnel::readReportCsv(in, page, &setup, error, &unterminatedLine)) {
        std::fprintf(stderr, "Could not read %s: %s\n", path.c_str(), error.c_str());
        std::fflush(stderr);
        return false;
    }
    // Every report this program writes ends with a line end: a file without one may have lost the
    // rest of its last line, a number among it.
    if (unterminatedLine > 0) {
        std::fprintf(stderr, "Warning: %s ends without a line end: the file may be cut short in its last line (line %lld)\n",
                     path.c_str(), unterminatedLine);
        std::fflush(stderr);
    }
    return true;
}

} // namespace

int runCompare(const CommandLine& line)
{
    if (line.positionals.size() != 2)
        return printUsage();

    tarnel::Page pageA, pageB;
    tarnel::SetupTable setupA, setupB;
    if (!readReport(line.positionals[0], pageA, setupA))
        return 1;
    if (!readReport(line.positionals[1], pageB, setupB))
        return 1;

    tarnel::CompareOptions options;
    options.nameA = line.optionValue("--name-a", "A");
    options.nameB = line.optionValue("--name-b", "B");
    options.difference = !line.hasOption("--no-difference");
    options.levelMatch = !line.hasOption("--no-match");
    options.matchLowHz = 200.0;
    options.matchHighHz = 5000.0;

    const tarnel::Page result = tarnel::compareReports(pageA, pageB, options);

    tarnel::SetupTable rows;
    for (int side = 0; side < 2; ++side) {
        const auto& setup = side == 0 ? setupA : setupB;
        const std::string& name = side == 0 ? options.nameA : options.nameB;
        for (const auto& [key, value] : setup)
            if (key != "Tool")
                rows.emplace_back(name + ": " + key, value);
    }
    std::string report;
    std::string notes;
    renderReport(line, result, std::move(rows), report, notes);
    const int written = deliverReport(line, report, notes);
    // A comparison holds both reports and their difference: it may outgrow what this program reads
    // back. It is written all the same, and the user is told.
    if (written == 0 && report.size() > tarnel::files::reportCsvLimit) {
        const std::string warning = "Warning: this comparison is " + std::to_string(report.size() >> 20) +
                                    " MB, above the " + std::to_string(tarnel::files::reportCsvLimit >> 20) +
                                    " MB of a report this program reads; it cannot be compared or opened again\n";
        std::fwrite(warning.data(), 1, warning.size(), stderr);
        std::fflush(stderr);
    }
    return written;
}

} // namespace cli
