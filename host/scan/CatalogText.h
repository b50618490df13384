#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnel::host {

// Replaces every tab, carriage return and line feed by a blank, so a field cannot break a line.
std::string sanitizeField(std::string_view field);

// Splits a line at every tab; empty fields are kept and a line without tabs is one field.
std::vector<std::string> splitTabs(std::string_view line);

// Takes the first line off `text` and returns it without its line feed and without a carriage
// return before that; the last line may lack the line feed.
std::string_view takeLine(std::string_view& text);

} // namespace tarnel::host
