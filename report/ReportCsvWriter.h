#pragma once

#include "report/ReportModel.h"
#include "report/SetupTable.h"
#include "report/Texts.h"

#include <ostream>
#include <string>

namespace tarnel {

// Writes a page as report CSV in one language: the page line, the setup rows, the notes and
// one line per plot as "# " comment lines, then the table "plot,series,x,y" with every point.
// Lines end with LF. Stream errors are left in the stream's state for the caller to test.
void writeReportCsv(std::ostream& out, const Page& page, const SetupTable& setup, Language language);

// The same report CSV as one text, written once into a buffer reserved for its largest possible
// length: the rows are never copied as the text grows, and the part of the buffer left unused is
// never touched.
std::string reportCsvText(const Page& page, const SetupTable& setup, Language language);

// Writes the text as comment lines: split at line feeds, one trailing carriage return per piece
// dropped, each piece as "# " + piece; an empty text as the single line "#".
void writeCommentLines(std::ostream& out, const std::string& text);

// Every " | " replaced by " / ", so a text cannot add fields to a "|"-separated line.
std::string barsToSlashes(std::string text);

} // namespace tarnel
