/*
 * Builds the setup rows of a report export and writes a page as report CSV to a file.
 * appendSetupRows is called once per chain into the same export table, so a shared key keeps the
 * value of the first chain that adds it. exportReportCsvFile wraps writeReportCsv with opening,
 * closing and a status note that carries the path.
 */
#include "report/SetupTable.h"

#include "report/ReportCsvWriter.h"

#include <algorithm>
#include <fstream>

namespace tarnel {

bool isSharedSetupKey(const std::string& key)
{
    return key == "Tool" || key == "Sample rate" || key == "Block size" || key == "Input level" || key == "Excitation";
}

void appendSetupRows(SetupTable& exportTable, const Page& page, const std::string& sideLabel, const SetupTable& rows)
{
    for (const SetupRow& row : rows) {
        if (isSharedSetupKey(row.first)) {
            const bool present = std::any_of(exportTable.begin(), exportTable.end(),
                                             [&](const SetupRow& r) { return r.first == row.first; });
            if (!present)
                exportTable.push_back(row);
            continue;
        }
        // compare(0, 5, "Chain") also differs for keys shorter than five characters, so with side
        // label "A" the key "Gain" becomes "A Gain", while "Chain 1" is kept as it is.
        if (page.comparison && row.first.compare(0, 5, "Chain") != 0)
            exportTable.emplace_back(sideLabel + " " + row.first, row.second);
        else
            exportTable.push_back(row);
    }
}

Note exportReportCsvFile(const std::string& path, const Page& page, const SetupTable& setup, Language language)
{
    if (path.empty())
        return {};
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file)
        writeReportCsv(file, page, setup, language);
    if (file)
        file.close();
    // Closing flushes the stream, so good() also catches a failed flush; a file that never opened
    // stays not good and yields the failure note.
    const bool written = file.good();
    return Note(written ? "Exported {0}" : "Could not write {0}", {path});
}

} // namespace tarnel
