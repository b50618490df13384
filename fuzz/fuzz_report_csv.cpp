// Feeds arbitrary bytes to the report CSV reader: it must return true or false with an error
// text, never crash, hang or read out of bounds.
#include "report/ReportCsvReader.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    tarnel::Page page;
    tarnel::SetupTable setup;
    std::string error;
    const bool ok = tarnel::readReportCsv(in, page, &setup, error);
    if (!ok && error.empty())
        __builtin_trap();
    return 0;
}
