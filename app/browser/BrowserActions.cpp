/*
 * Carries out the plug-in browser's user actions against a BrowserHost and the PluginBrowser it
 * owns. Actions that change the query, grouping or filter reset the scroll and selection, then
 * call refreshBrowser, which asks the host for catalog entries, turns them into items and rebuilds
 * filters and rows. Selection moves and scrolling change only BrowserState and never query the
 * host. Loading a row closes the browser and passes a copied entry to the host's loader, unless
 * the host reports it is busy. Loading a chosen .vst3 path first maps it to its bundle, adds new
 * classes to the catalog, writes the catalog, loads the first class and merges the load's status
 * with any write error.
 */
#include "app/browser/BrowserActions.h"

#include "host/vst3/Vst3Plugin.h"
#include "host/PluginCategory.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>

namespace {

// Virtual-key codes as BrowserKey::code carries them; keyA is compared only while Ctrl is held.
constexpr int keyBackspace = 8;
constexpr int keyEnter = 13;
constexpr int keyEscape = 27;
constexpr int keyPageUp = 33;
constexpr int keyPageDown = 34;
constexpr int keyUp = 38;
constexpr int keyDown = 40;
constexpr int keyDelete = 46;
constexpr int keyA = 'A';

int rowCount(const PluginBrowser& browser) { return static_cast<int>(browser.state.rows.size()); }

void rebuild(PluginBrowser& browser, BrowserHost& host)
{
    // Passes the visible counts from the last paint so that buildBrowserRows can clamp rowScroll
    // and filterScroll to the room there is.
    browser.state.buildBrowserRows(browser.items, host.visibleBrowserRows(), host.visibleBrowserFilters());
}

// The query changed: back to the first row at the top of the list.
void queryChanged(PluginBrowser& browser, BrowserHost& host)
{
    browser.state.rowScroll = 0;
    browser.state.selectedRow = 0;
    refreshBrowser(browser, host);
}

// Moves by step rows, clamped to the list, then scrolls just enough to keep the selection in view.
// With 50 rows, 14 visible, selection 13 and scroll 0, a step of +1 selects 14 and sets the scroll
// to 14 - 14 + 1 = 1.
void moveSelection(PluginBrowser& browser, BrowserHost& host, int step)
{
    BrowserState& state = browser.state;
    const int rows = rowCount(browser);
    // With no rows, clamping to 0..-1 would have no valid result, so the selection is left alone.
    if (rows == 0)
        return;
    const int visible = host.visibleBrowserRows();
    state.selectedRow = std::clamp(state.selectedRow + step, 0, rows - 1);
    if (state.selectedRow < state.rowScroll)
        state.rowScroll = state.selectedRow;
    if (state.selectedRow >= state.rowScroll + visible)
        state.rowScroll = state.selectedRow - visible + 1;
}

// Recursive equality over pattern, args, label and children. The separators are not compared.
bool sameNote(const tarnel::Note& a, const tarnel::Note& b)
{
    if (a.pattern != b.pattern || a.args != b.args || a.label != b.label || a.children.size() != b.children.size())
        return false;
    for (std::size_t k = 0; k < a.children.size(); ++k)
        if (!sameNote(a.children[k], b.children[k]))
            return false;
    return true;
}

} // namespace

void refreshBrowser(PluginBrowser& browser, BrowserHost& host)
{
    // The entries and the items built from them stay index-parallel, so both are replaced together
    // before the rows are rebuilt.
    browser.entries = host.queryBrowserEntries();
    browser.items = browserItemsFor(browser.entries);
    rebuild(browser, host);
    host.markDirty();
}

void openBrowser(PluginBrowser& browser, BrowserHost& host, int chain, int slot, const BrowserReplacedStage* replaced)
{
    if (host.isBusy())
        return;
    // A fresh state drops the query, filter, grouping and scroll left over from an earlier
    // opening.
    browser.state = BrowserState{};
    browser.state.open = true;
    browser.state.chain = chain;
    browser.state.slot = slot;
    std::string category;
    if (slot >= 0 && replaced) {
        browser.state.replacedName = replaced->name;
        // The category is worked out from the replaced stage's entry. A hardware insert has an
        // empty entry, which may give a category that matches no filter label.
        category = tarnel::host::pluginCategory(replaced->entry.subcategories, replaced->entry.name);
    }
    refreshBrowser(browser, host);
    // Filter 0 is "All", so the search starts at 1. The second refresh is needed because the first
    // one built the filters that selectedFilter indexes. buildBrowserRows then keeps that filter
    // by its label and lists only its rows.
    if (!category.empty()) {
        const auto& filters = browser.state.filters;
        for (std::size_t k = 1; k < filters.size(); ++k)
            if (filters[k].label == category) {
                browser.state.selectedFilter = static_cast<int>(k);
                refreshBrowser(browser, host);
                break;
            }
    }
    host.markDirty();
}

BrowserLoadResult loadBrowserRow(PluginBrowser& browser, BrowserHost& host, int rowIndex)
{
    const BrowserState& state = browser.state;
    if (!state.open || rowIndex < 0 || rowIndex >= rowCount(browser))
        return BrowserLoadResult::Ignored;
    // A row refers to its item through itemIndex, and the same index picks the catalog entry,
    // because items and entries are parallel.
    const int itemIndex = state.rows[static_cast<std::size_t>(rowIndex)].itemIndex;
    if (itemIndex < 0 || itemIndex >= static_cast<int>(browser.entries.size()))
        return BrowserLoadResult::Ignored;
    // The loader refuses while a one-off measurement or a scan runs; closing the browser first would
    // lose the choice without a word, so the browser stays open until loading can happen.
    if (host.isBusy()) {
        host.markDirty();
        return BrowserLoadResult::Busy;
    }
    // The entry is copied so that the loader gets a value of its own and not a reference into
    // browser.entries.
    const tarnel::host::PluginEntry entry = browser.entries[static_cast<std::size_t>(itemIndex)];
    // The browser closes before the loader runs, which is the Loaded outcome the header promises.
    browser.state.open = false;
    host.loadCatalogEntry(state.chain, state.slot, entry);
    host.markDirty();
    return BrowserLoadResult::Loaded;
}

bool onBrowserKey(PluginBrowser& browser, BrowserHost& host, const BrowserKey& key)
{
    BrowserState& state = browser.state;
    if (key.ctrl) {
        // Ctrl+A selects the whole query, as in any text field; other shortcuts are not the browser's.
        if (key.code != keyA)
            return false;
        // An empty query is never marked selected, so a later key cannot "replace" nothing.
        state.querySelected = !state.query.empty();
        host.markDirty();
        return true;
    }
    // A selected query goes as a whole: under a typed character, Backspace or Delete.
    const bool selected = state.querySelected;
    // The selection is cleared up front, and restored only on paths that leave the key unhandled,
    // so handled keys always end it.
    state.querySelected = false;
    switch (key.code) {
    case keyBackspace:
    case keyDelete:
        if (selected)
            state.query.clear();
        else
            removeLastUtf8Character(state.query);
        queryChanged(browser, host);
        break;
    case keyEnter:
        // The result is ignored here; a Busy load keeps the browser open, and the row can be tried
        // again.
        loadBrowserRow(browser, host, state.selectedRow);
        break;
    case keyEscape:
        // Escape is two-step: the first press clears the query, the next one closes the browser.
        if (!state.query.empty()) {
            state.query.clear();
            queryChanged(browser, host);
        } else {
            state.open = false;
        }
        break;
    case keyUp:
        moveSelection(browser, host, -1);
        break;
    case keyDown:
        moveSelection(browser, host, 1);
        break;
    case keyPageUp:
        // A page is the number of rows the last paint had room for.
        moveSelection(browser, host, -host.visibleBrowserRows());
        break;
    case keyPageDown:
        moveSelection(browser, host, host.visibleBrowserRows());
        break;
    default: {
        if (key.text.empty()) {
            state.querySelected = selected; // Shift on its way to a capital letter, say
            return false;
        }
        const auto first = static_cast<unsigned char>(key.text[0]);
        // Control characters and DEL in the text are not typed into the query, and the key is
        // reported as unhandled.
        if (first < 32 || first == 127) {
            state.querySelected = selected;
            return false;
        }
        if (selected)
            state.query.clear();
        state.query += key.text;
        queryChanged(browser, host);
        break;
    }
    }
    host.markDirty();
    return true;
}

void scrollBrowser(PluginBrowser& browser, BrowserHost& host, bool filterList, int delta)
{
    BrowserState& state = browser.state;
    if (!state.open)
        return;
    if (filterList) {
        // The largest scroll leaves the last entry at the bottom: with 20 filters and 14 visible,
        // the scroll stays within 0..6. With fewer entries than room, it is pinned to 0.
        const int most = std::max(static_cast<int>(state.filters.size()) - host.visibleBrowserFilters(), 0);
        state.filterScroll = std::clamp(state.filterScroll + delta, 0, most);
    } else {
        const int most = std::max(rowCount(browser) - host.visibleBrowserRows(), 0);
        state.rowScroll = std::clamp(state.rowScroll + delta, 0, most);
    }
    host.markDirty();
}

void browserGroupingClicked(PluginBrowser& browser, BrowserHost& host, int index)
{
    BrowserState& state = browser.state;
    // Only 0 and 1 are used; 1 groups by vendor (see browserGroupLabel). Any other index is
    // clamped to one of them.
    state.groupBy = std::clamp(index, 0, 1);
    // The filter labels differ between groupings, so the filter selection starts again at "All".
    state.selectedFilter = 0;
    state.filterScroll = 0;
    state.rowScroll = 0;
    state.selectedRow = 0;
    refreshBrowser(browser, host);
}

void browserFilterClicked(PluginBrowser& browser, BrowserHost& host, int index)
{
    BrowserState& state = browser.state;
    state.selectedFilter = index;
    state.rowScroll = 0;
    state.selectedRow = 0;
    refreshBrowser(browser, host);
}

void browserRowClicked(PluginBrowser& browser, BrowserHost& host, int index, bool doubleClick)
{
    // The index is not range-checked here. loadBrowserRow returns Ignored for a row outside the
    // list.
    browser.state.selectedRow = index;
    if (doubleClick)
        loadBrowserRow(browser, host, index);
    host.markDirty();
}

void closeBrowser(PluginBrowser& browser, BrowserHost& host)
{
    browser.state.open = false;
    host.markDirty();
}

std::string moduleBundleOf(const std::string& path)
{
    std::string trimmed = path;
    // The size > 1 bound keeps a lone "/" intact.
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    // Walk up from the path itself: the first folder named *.vst3 (any case) encloses it.
    std::string candidate = trimmed;
    // Example: for "/p/Foo.vst3/Contents/lib/Foo.so" the walk tries Foo.so, lib and Contents, then
    // returns "/p/Foo.vst3" if that is a directory.
    while (!candidate.empty() && candidate != "/") {
        const std::size_t slash = candidate.find_last_of('/');
        const std::string name = slash == std::string::npos ? candidate : candidate.substr(slash + 1);
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
        struct stat info {};
        // The name must be longer than the five characters of ".vst3", so a bare ".vst3" does not
        // match. A regular file that ends in .vst3 fails S_ISDIR and is not returned as an
        // enclosing bundle.
        if (lower.size() > 5 && lower.compare(lower.size() - 5, 5, ".vst3") == 0 &&
            ::stat(candidate.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return candidate;
        // A path with no slash or only a leading one has no parent left to try, so the walk stops.
        if (slash == std::string::npos || slash == 0)
            break;
        candidate.resize(slash);
    }
    return trimmed;
}

bool loadVst3File(const std::string& chosenPath, std::vector<tarnel::host::PluginEntry>& catalogEntries, int chain,
                  int slot, CatalogWriter& writer, PluginLoader& loader, StatusPoster& status)
{
    // An empty path means the dialog was cancelled; nothing is changed and no status is posted.
    if (chosenPath.empty())
        return false;
    // The library inside a bundle is listed and kept as the bundle, as a scan of its folder finds it.
    const std::string fileName = moduleBundleOf(chosenPath);

    std::string error;
    std::vector<tarnel::host::PluginEntry> classes;
    // A module may throw out of its factory while it is listed; that is its answer, not the end of
    // the application.
    try {
        classes = tarnel::host::listAudioClasses(fileName, error);
    } catch (const std::exception& e) {
        classes.clear();
        error = e.what();
    } catch (...) {
        classes.clear();
        error = "Unknown error while loading plugin";
    }
    if (classes.empty()) {
        status.postStatus(tarnel::Note("No usable effect in {0}: {1}", {fileName, error}));
        return false;
    }

    for (const tarnel::host::PluginEntry& added : classes) {
        // A class is new only if no catalog entry has both the same class ID and the same module
        // path. The same class in another module is added as its own entry.
        const bool known = std::any_of(catalogEntries.begin(), catalogEntries.end(), [&](const auto& entry) {
            return entry.classId == added.classId && entry.modulePath == added.modulePath;
        });
        if (!known)
            catalogEntries.push_back(added);
    }

    std::string writeError;
    // The catalog is written even when every class was already known.
    const bool written = writer.writeCatalog(writeError);
    const tarnel::Note writeNote("{0}", {writeError});
    if (!written)
        status.postStatus(writeNote);

    // Only the first class is loaded, even if the module lists several; the others are just added
    // to the catalog.
    loader.loadCatalogEntry(chain, slot, classes.front());

    // The load posts its own status (loaded, or why not), which would hide the write error; show
    // both, the load's first.
    if (!written) {
        const tarnel::Note afterLoad = status.currentStatus();
        // If the status still equals the write note, the load posted nothing newer, so the note is
        // already showing and is not posted twice.
        if (!sameNote(afterLoad, writeNote)) {
            tarnel::Note both;
            both.firstSeparator = "";
            both.separator = " | ";
            // The load's note goes first, then the write error, joined with " | " and no leading
            // separator.
            both.children = {afterLoad, writeNote};
            status.postStatus(both);
        }
    }
    return true;
}
