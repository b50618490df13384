#pragma once

#include <string>
#include <vector>

// The type a plug-in is listed under in the browser, derived from its sub-categories and its name,
// and the words of a browser search. All comparisons work on bytes; only ASCII letters change case.

namespace tarnel::host {

// One row of the keyword table: a category and the fragments that point to it.
struct CategoryKeywords {
    const char* category;
    std::vector<const char*> keywords;
};

// The 13 rows, searched in this order (which is not the order of the type filter list).
const std::vector<CategoryKeywords>& categoryKeywordTable();

// The category of the first table row one of whose keywords occurs in the text; empty when none
// does. The text must already be lower case.
std::string keywordCategory(const std::string& lowerText);

// The category of a plug-in from its '|'-joined sub-category text and its name; never empty
// ("Other" when nothing decides).
std::string pluginCategory(const std::string& subcategories, const std::string& name);

// The query lower-cased and split at blanks (only ' '); empty words are dropped.
std::vector<std::string> searchWords(const std::string& query);

} // namespace tarnel::host

// The text with each ASCII letter lower-cased; every other byte stays as it is.
std::string lowerCaseAscii(const std::string& text);

// The 14 categories in the order of the type filter list.
const std::vector<std::string>& browserCategoryNames();
