#pragma once

#include "report/ReportModel.h"
#include "report/Texts.h"

#include <string>

namespace tarnel {

std::string localizeNote(const Note& note, Language language);
std::string localizeNumber(const std::string& text, Language language);
std::string pageNotesText(const Page& page, Language language);

} // namespace tarnel
