/*
 * Turns catalog entries into browser items, then builds a BrowserState's filter list and row list
 * from those items, the search query and the grouping. Each rebuild matches items against the
 * query words first, counts the matches per group label to make the filters, and keeps the
 * selected filter by its label. It then lists the matching items of that filter and marks rows
 * with the same name, vendor and category using the shortest distinguishing part of their module
 * paths. Rows are sorted last, and the selection and scroll positions are clamped to the new
 * sizes.
 */
#include "app/browser/BrowserModel.h"

#include "host/PluginCategory.h"

#include <algorithm>
#include <map>

namespace tarnel::host {

// Items with no vendor are grouped and shown under "Unknown".
std::string vendorLabel(const BrowserItem& item) { return item.vendor.empty() ? std::string("Unknown") : item.vendor; }

} // namespace tarnel::host

bool matchesSearchWords(const std::vector<std::string>& words, const BrowserItem& item)
{
    // An empty query matches every item.
    if (words.empty())
        return true;
    // Each word must occur as a substring somewhere in the lower-cased name, vendor and category.
    // The words can be in any order and can match different fields.
    const std::string text = lowerCaseAscii(item.name + " " + item.vendor + " " + item.category);
    for (const std::string& word : words)
        if (text.find(word) == std::string::npos)
            return false;
    return true;
}

std::string browserGroupLabel(const BrowserState& state, const BrowserItem& item)
{
    return state.groupBy == 1 ? tarnel::host::vendorLabel(item) : item.category;
}

bool browserRowLess(const BrowserRow& a, const BrowserRow& b)
{
    // The order is case-insensitive by name, then by vendor. The origin set by markCollidingRows
    // breaks ties between rows that are otherwise equal.
    const std::string nameA = lowerCaseAscii(a.name);
    const std::string nameB = lowerCaseAscii(b.name);
    if (nameA != nameB)
        return nameA < nameB;
    const std::string vendorA = lowerCaseAscii(a.vendor);
    const std::string vendorB = lowerCaseAscii(b.vendor);
    if (vendorA != vendorB)
        return vendorA < vendorB;
    return a.origin < b.origin;
}

namespace {

// The path's last `count` components ("/" between them), or the whole path when it has fewer.
std::string pathTail(const std::string& path, std::size_t count)
{
    // Example: "/a/b/c.vst3/" with count 2 gives "b/c.vst3". A count larger than the number of
    // components returns the whole trimmed path.
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end; // a folder bundle given with a trailing slash
    std::size_t start = end;
    for (std::size_t taken = 0; taken < count && start > 0;) {
        const std::size_t slash = path.rfind('/', start - 1);
        if (slash == std::string::npos) {
            start = 0;
            break;
        }
        start = slash;
        if (++taken < count)
            continue;
        ++start; // leave the slash out
    }
    return path.substr(start, end - start);
}

} // namespace

void markCollidingRows(std::vector<BrowserRow>& rows, const std::vector<BrowserItem>& items)
{
    // The newline separators stop different field splits from giving the same key.
    const auto key = [](const BrowserRow& row) { return row.name + '\n' + row.vendor + '\n' + row.category; };
    std::map<std::string, std::vector<std::size_t>> groups;
    for (std::size_t r = 0; r < rows.size(); ++r)
        groups[key(rows[r])].push_back(r);
    for (const auto& [unused, members] : groups) {
        if (members.size() < 2)
            continue;
        std::vector<std::string> paths;
        for (std::size_t r : members) {
            const int item = rows[r].itemIndex;
            paths.push_back(item >= 0 && static_cast<std::size_t>(item) < items.size()
                                ? items[static_cast<std::size_t>(item)].modulePath
                                : std::string());
        }
        // One more component at a time until every end differs from the others (the whole paths
        // at the latest); equal paths (or none) cannot tell the rows apart and show nothing.
        std::size_t components = 1;
        // The upper bound is the largest slash count plus one. By then every tail is the whole
        // trimmed path, so the loop below always ends.
        for (const std::string& path : paths)
            components = std::max(components, static_cast<std::size_t>(std::count(path.begin(), path.end(), '/')) + 1);
        std::vector<std::string> tails(paths.size());
        // Example: "/u/x/Foo.vst3" and "/v/x/Foo.vst3" are equal at one and two components, and
        // differ at three as "u/x/Foo.vst3" and "v/x/Foo.vst3".
        for (std::size_t count = 1; count <= components; ++count) {
            for (std::size_t i = 0; i < paths.size(); ++i)
                tails[i] = pathTail(paths[i], count);
            std::vector<std::string> sorted = tails;
            std::sort(sorted.begin(), sorted.end());
            if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end())
                break;
        }
        for (std::size_t i = 0; i < members.size(); ++i) {
            // A row whose path is empty or shared with another member gets an empty origin. The
            // other members still show their tails.
            const bool unique = !paths[i].empty() &&
                                std::count(paths.begin(), paths.end(), paths[i]) == 1;
            rows[members[i]].origin = unique ? tails[i] : std::string();
        }
    }
}

std::vector<BrowserItem> browserItemsFor(const std::vector<tarnel::host::PluginEntry>& entries)
{
    std::vector<BrowserItem> items;
    items.reserve(entries.size());
    // One item per entry, in the same order, so that an index into items is also an index into the
    // entries.
    for (const tarnel::host::PluginEntry& entry : entries)
        items.push_back({entry.name, entry.vendor, tarnel::host::pluginCategory(entry.subcategories, entry.name),
                         entry.modulePath});
    return items;
}

void removeLastUtf8Character(std::string& text)
{
    if (text.empty())
        return;
    auto continuation = [&](std::size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    std::size_t cut = text.size() - 1;
    // Steps back over continuation bytes to the lead byte. For "a" followed by a two-byte
    // character, the cut lands on that character's lead byte and only "a" is left.
    while (cut > 0 && continuation(cut))
        --cut;
    // Continuation bytes belong to the lead byte before them; after an ASCII byte they are strays and
    // go on their own, leaving the ASCII character in place.
    if (static_cast<unsigned char>(text[cut]) < 0x80 && cut + 1 < text.size())
        ++cut;
    text.erase(cut);
}

namespace {

int clampInt(int value, int lo, int hi) { return value < lo ? lo : (value > hi ? hi : value); }

int count(std::size_t n) { return static_cast<int>(n); }

} // namespace

void BrowserState::buildBrowserRows(const std::vector<BrowserItem>& items, int visibleRows, int visibleFilters)
{
    std::string rememberedLabel;
    // The filter is remembered by its label, not its index, because the filter list is rebuilt and
    // indexes can shift.
    if (selectedFilter > 0 && selectedFilter < count(filters.size()))
        rememberedLabel = filters[static_cast<std::size_t>(selectedFilter)].label;

    const std::vector<std::string> words = tarnel::host::searchWords(query);
    // catalogCount counts every item, not just those that match the query.
    catalogCount = static_cast<std::uint32_t>(items.size());

    std::vector<std::size_t> matched;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (matchesSearchWords(words, items[i]))
            matched.push_back(i);

    std::map<std::string, int> perGroup;
    for (std::size_t i : matched)
        ++perGroup[browserGroupLabel(*this, items[i])];

    filters.clear();
    // Filter counts reflect the query, so "All" shows how many items matched, not the catalog
    // size.
    filters.push_back({"All", count(matched.size())});
    if (groupBy == 1) {
        std::vector<BrowserFilter> vendors;
        for (const auto& [label, n] : perGroup)
            vendors.push_back({label, n});
        // std::map orders keys bytewise, so upper-case vendors would come first. This sort makes
        // the order case-insensitive, and being stable it keeps labels that differ only in case in
        // map order.
        std::stable_sort(vendors.begin(), vendors.end(), [](const BrowserFilter& a, const BrowserFilter& b) {
            return lowerCaseAscii(a.label) < lowerCaseAscii(b.label);
        });
        filters.insert(filters.end(), vendors.begin(), vendors.end());
    } else {
        // Category filters follow the order of browserCategoryNames, and categories with no
        // matches are left out.
        for (const std::string& name : browserCategoryNames()) {
            auto it = perGroup.find(name);
            if (it != perGroup.end())
                filters.push_back({name, it->second});
        }
    }

    // If the remembered label is no longer in the list, for example because the query removed it,
    // the selection falls back to "All".
    selectedFilter = 0;
    if (!rememberedLabel.empty())
        for (std::size_t k = 1; k < filters.size(); ++k)
            if (filters[k].label == rememberedLabel) {
                selectedFilter = count(k);
                break;
            }

    rows.clear();
    const std::string* selectedLabel =
        selectedFilter > 0 ? &filters[static_cast<std::size_t>(selectedFilter)].label : nullptr;
    for (std::size_t i : matched) {
        const BrowserItem& item = items[i];
        if (selectedLabel && browserGroupLabel(*this, item) != *selectedLabel)
            continue;
        rows.push_back({item.name, item.vendor, item.category, count(i), {}});
    }
    // Colliding rows are marked before sorting, because browserRowLess uses the origin to order
    // otherwise equal rows.
    markCollidingRows(rows, items);
    std::stable_sort(rows.begin(), rows.end(), browserRowLess);

    const int rowCount = count(rows.size());
    // An empty list sets the selection to -1. Otherwise the old selection is clamped into range.
    selectedRow = rowCount == 0 ? -1 : clampInt(selectedRow, 0, rowCount - 1);
    rowScroll = clampInt(rowScroll, 0, std::max(rowCount - visibleRows, 0));
    filterScroll = clampInt(filterScroll, 0, std::max(count(filters.size()) - visibleFilters, 0));
}
