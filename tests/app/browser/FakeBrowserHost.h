#pragma once

// A stand-in for the application behind the plug-in browser: a catalog of entries, a busy flag,
// a status line and a log of loads.

#include "host/scan/Catalog.h"
#include "app/browser/BrowserActions.h"

#include <string>
#include <vector>

namespace browser_test {

struct LoadCall {
    int chain = 0;
    int slot = 0;
    tarnel::host::PluginEntry entry;
};

inline tarnel::host::PluginEntry entry(const std::string& name, const std::string& vendor,
                                       const std::string& subcategories, const std::string& classId = {})
{
    tarnel::host::PluginEntry e;
    e.modulePath = "/plugins/" + name + ".vst3";
    e.classId = classId.empty() ? name : classId;
    e.name = name;
    e.vendor = vendor;
    e.subcategories = subcategories;
    return e;
}

class FakeBrowserHost : public BrowserHost, public StatusPoster {
public:
    std::vector<tarnel::host::PluginEntry> catalog;
    bool busy = false;
    int rowsVisible = 14;
    int filtersVisible = 14;
    int dirtyMarks = 0;
    int queries = 0;
    std::vector<LoadCall> loads;
    std::vector<tarnel::Note> posted;
    // What a load posts, like the application's "Loaded {0} into chain {1}…"; none when empty.
    std::string loadStatusPattern = "Loaded {0} into chain {1}. Adjust it with \"Show Plugin\"; a page tab measures it.";

    bool isBusy() override { return busy; }

    // The application's query: the catalog's own, with an empty query (no instruments, sorted).
    std::vector<tarnel::host::PluginEntry> queryBrowserEntries() override
    {
        ++queries;
        tarnel::host::Catalog query;
        query.entries = catalog;
        return query.queryCatalog("");
    }

    int visibleBrowserRows() const override { return rowsVisible; }
    int visibleBrowserFilters() const override { return filtersVisible; }
    void markDirty() override { ++dirtyMarks; }

    void loadCatalogEntry(int chain, int slot, const tarnel::host::PluginEntry& e) override
    {
        loads.push_back({chain, slot, e});
        if (!loadStatusPattern.empty())
            postStatus(tarnel::Note(loadStatusPattern, {e.name, chain == 0 ? "A" : "B"}));
    }

    void postStatus(tarnel::Note note) override { posted.push_back(std::move(note)); }
    tarnel::Note currentStatus() const override { return posted.empty() ? tarnel::Note() : posted.back(); }
};

// Row names in display order.
inline std::vector<std::string> rowNames(const BrowserState& state)
{
    std::vector<std::string> names;
    for (const BrowserRow& row : state.rows)
        names.push_back(row.name);
    return names;
}

// Filter entries as "label count".
inline std::vector<std::string> filterTexts(const BrowserState& state)
{
    std::vector<std::string> texts;
    for (const BrowserFilter& f : state.filters)
        texts.push_back(f.label + " " + std::to_string(f.count));
    return texts;
}

} // namespace browser_test
