#pragma once

#include "host/PluginEntry.h"

#include <cstdint>
#include <string>
#include <vector>

// The plug-in browser's list data: one item per offered catalog entry, the filter list (all,
// then one entry per type or vendor) and the rows of the selected group that match the search.

// The searchable text of one offered catalog entry.
struct BrowserItem {
    std::string name;
    std::string vendor;
    std::string category; // English category name
    std::string modulePath; // the module the entry lives in; empty when unknown
};

// One line of the row list.
struct BrowserRow {
    std::string name;
    std::string vendor; // may be empty
    std::string category;
    int itemIndex = -1; // index into the items and the entries they were built from
    // Empty, unless other rows show the same name, vendor and type: then the end of the module's
    // path that tells them apart (the file name, or as many folders before it as it takes).
    std::string origin;
};

// One entry of the filter list: "All", a category name or a vendor label, and its matching items.
struct BrowserFilter {
    std::string label;
    int count = 0;
};

// The browser overlay's state, held by the application and copied into every frame's view state.
struct BrowserState {
    bool open = false;
    int chain = 0;            // 0 = A, 1 = B
    int slot = -1;            // stage to replace; -1 = add at the end of the chain
    std::string replacedName; // display name of the stage being replaced (empty when adding)
    std::string query;        // as typed, UTF-8
    bool querySelected = false; // the whole query is selected (Ctrl+A): the next character replaces it
    int groupBy = 0;          // 0 = by type, 1 = by vendor
    std::vector<BrowserFilter> filters;
    int selectedFilter = 0; // 0 = "All"
    int filterScroll = 0;   // first filter shown
    std::vector<BrowserRow> rows;
    int rowScroll = 0;   // first row shown
    int selectedRow = 0; // -1 when there are no rows
    std::uint32_t catalogCount = 0; // items before search and grouping

    // Rebuilds filters and rows from the items, the query, the grouping and the selected filter
    // (kept by its label while it still has matches), then clamps selection and scroll offsets.
    void buildBrowserRows(const std::vector<BrowserItem>& items, int visibleRows, int visibleFilters);
};

namespace tarnel::host {
// The item's vendor, or "Unknown" when it has none.
std::string vendorLabel(const BrowserItem& item);
} // namespace tarnel::host

// Gives every row whose name, vendor and type equal another row's the shortest end of its module
// path (whole path components) that differs from the others' ends.
void markCollidingRows(std::vector<BrowserRow>& rows, const std::vector<BrowserItem>& items);

// True when there are no words or every word occurs in the lower-cased "name vendor category".
bool matchesSearchWords(const std::vector<std::string>& words, const BrowserItem& item);

// The group an item falls in under the state's grouping: its vendor label or its category.
std::string browserGroupLabel(const BrowserState& state, const BrowserItem& item);

// Row order: names lower-cased, bytewise; then vendors lower-cased, bytewise.
bool browserRowLess(const BrowserRow& a, const BrowserRow& b);

// One item per entry, in entry order: name, vendor and the category of its sub-categories and name.
std::vector<BrowserItem> browserItemsFor(const std::vector<tarnel::host::PluginEntry>& entries);

// Removes the last UTF-8 character: the last byte and the continuation bytes (10xxxxxx) before it
// back to their lead byte, never past the start of the text. Continuation bytes that follow an
// ASCII byte are strays: they go, the ASCII character stays. An empty text stays empty.
void removeLastUtf8Character(std::string& text);
