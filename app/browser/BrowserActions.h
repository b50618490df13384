#pragma once

#include "host/PluginEntry.h"
#include "report/ReportModel.h"
#include "app/browser/BrowserModel.h"

#include <string>
#include <vector>

// The plug-in browser's operations on the application: opening, refreshing, keys, scrolling, the
// clicks of its zones and the two ways of loading (a row, or a ".vst3" file). The application
// plugs in through the small interfaces below; everything runs on the UI thread.

// The browser's share of the application: the state the view copies every frame, the entries of
// the last catalog query and the items built from them (index-parallel; BrowserRow::itemIndex
// indexes both).
struct PluginBrowser {
    BrowserState state;
    std::vector<tarnel::host::PluginEntry> entries;
    std::vector<BrowserItem> items;
};

// A key press as the frame delivers it: the virtual-key code, its UTF-8 text, Ctrl held.
struct BrowserKey {
    int code = 0;
    std::string text;
    bool ctrl = false;
};

// Loads a catalog entry into chain 0 (A) or 1 (B) at a slot (-1 = append) and opens its editor;
// reports its own success or failure through the status line.
class PluginLoader {
public:
    virtual ~PluginLoader() = default;
    virtual void loadCatalogEntry(int chain, int slot, const tarnel::host::PluginEntry& entry) = 0;
};

// The status line: the last posted note is shown.
class StatusPoster {
public:
    virtual ~StatusPoster() = default;
    virtual void postStatus(tarnel::Note note) = 0;
    virtual tarnel::Note currentStatus() const = 0;
};

// Writes the application's catalog to its file; false with the error text when that fails.
class CatalogWriter {
public:
    virtual ~CatalogWriter() = default;
    virtual bool writeCatalog(std::string& error) = 0;
};

// What the list operations need from the application.
class BrowserHost : public PluginLoader {
public:
    // True while a one-off measurement or a scan runs; stops a live measurement first.
    virtual bool isBusy() = 0;
    // The catalog's entries offered to the browser: queryCatalog with an empty query.
    virtual std::vector<tarnel::host::PluginEntry> queryBrowserEntries() = 0;
    // Rows and filter entries the last paint found room for (14 each before the first paint).
    virtual int visibleBrowserRows() const = 0;
    virtual int visibleBrowserFilters() const = 0;
    virtual void markDirty() = 0;
};

// Re-queries the catalog, derives every category again and rebuilds filters and rows.
void refreshBrowser(PluginBrowser& browser, BrowserHost& host);

// The stage a browser opening replaces: its display name (a hardware insert's own name, else the
// name of its plug-in's entry) and its catalog entry (empty for a hardware insert).
struct BrowserReplacedStage {
    std::string name;
    tarnel::host::PluginEntry entry;
};

// Opens the overlay afresh for chain 0 or 1, adding (slot -1) or replacing a stage. Pass the stage
// when 0 <= slot < the chain's stage count: the list then opens on its entry's category when that
// category has entries. Nothing happens while a one-off measurement or a scan runs.
void openBrowser(PluginBrowser& browser, BrowserHost& host, int chain, int slot,
                 const BrowserReplacedStage* replaced = nullptr);

// What became of a request to load a row.
enum class BrowserLoadResult {
    Loaded,  // the browser closed and the entry went to the loader
    Ignored, // closed browser or a row, item or entry out of range: nothing happened
    Busy,    // a one-off measurement or a scan runs: the browser stays open, nothing is loaded
};

// Loads the plug-in of a row into the target chain and closes the browser.
BrowserLoadResult loadBrowserRow(PluginBrowser& browser, BrowserHost& host, int rowIndex);

// Keyboard input while the browser is open; true when the key was handled.
bool onBrowserKey(PluginBrowser& browser, BrowserHost& host, const BrowserKey& key);

// Moves the filter list (true) or the row list (false) by a number of entries; the selection stays.
void scrollBrowser(PluginBrowser& browser, BrowserHost& host, bool filterList, int delta);

// Clicks on the browser's zones.
void browserGroupingClicked(PluginBrowser& browser, BrowserHost& host, int index);
void browserFilterClicked(PluginBrowser& browser, BrowserHost& host, int index);
void browserRowClicked(PluginBrowser& browser, BrowserHost& host, int index, bool doubleClick);
void closeBrowser(PluginBrowser& browser, BrowserHost& host);

// The module a chosen path stands for: the innermost enclosing NAME.vst3 folder when the path is such a
// bundle or lies inside one (its Contents folder, its library), else the path itself. Trailing slashes
// are dropped; a file named NAME.vst3 is a module of its own.
std::string moduleBundleOf(const std::string& path);

// "Open .vst3 file…" after the dialog: examines the module in this process, appends its classes
// that the catalog lacks (same class ID and module path) to catalogEntries, writes the catalog and
// loads the first class. A path inside a bundle stands for the bundle (moduleBundleOf). An empty file
// name does nothing. A module without classes (or one that
// throws while it is examined) gives the status "No usable effect in {0}: {1}" and changes nothing.
// When the catalog cannot be written, the status still shows the write error after the load has
// posted its own status. Returns true when a class was handed to the loader.
bool loadVst3File(const std::string& fileName, std::vector<tarnel::host::PluginEntry>& catalogEntries, int chain,
                  int slot, CatalogWriter& writer, PluginLoader& loader, StatusPoster& status);
