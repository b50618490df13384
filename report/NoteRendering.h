#pragma once

#include "report/ReportModel.h"
#include "report/Texts.h"

#include <string>

namespace tarnel {

std::string localizeNote(const Note& note, Language language);
std::string localizeNumber(const std::string& text, Language language);
// Whether a note warns that the page may not show what the device does: a stage left out of the
// chain, a provisional result, a response or tail cut short by its capture, an output that gives no
// response, settings changed while measuring.
bool isWarningNote(const Note& note);
// The page's notes as the notes box shows them, one a line: "PROVISIONAL." first when the page is, then
// the warnings (isWarningNote), then the other notes, each group in the page's order.
std::string pageNotesText(const Page& page, Language language);

} // namespace tarnel
