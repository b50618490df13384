#pragma once

// The notes of a report page as a reader of the English report sees them.

#include "report/NoteRendering.h"
#include "report/ReportModel.h"

#include <string>
#include <vector>

namespace kelvane_test {

inline std::vector<std::string> englishNotes(const tarnel::Page& page)
{
    std::vector<std::string> notes;
    for (const tarnel::Note& n : page.notes)
        notes.push_back(tarnel::localizeNote(n, tarnel::Language::English));
    return notes;
}

} // namespace kelvane_test
