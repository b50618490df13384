#pragma once

#include "engine/MeasurementConfig.h"
#include "engine/Processor.h"
#include "report/ReportModel.h"

#include <array>
#include <cstddef>
#include <string>

namespace tarnel {

// Runs a page kind's probe on the processor and lets the kind's builder fill the page.
using PageMeasure = void (*)(Page& page, Processor& processor, const MeasurementConfig& config, CancelCheck cancel);

// One page kind as every list of pages sees it. A new page kind is one row here (plus its probe, its
// builder and its texts); the tabs, the command line, the stored references and the per-kind state
// all follow this table.
struct PageKindInfo {
    PageKind kind;
    // The English name: the page line of a report, the text-table key of the tab and of every
    // message naming the page.
    const char* name;
    // The word the command line's --page takes (also accepted: the name in any case).
    const char* commandName;
    // Place among the page tabs of the main window; -1: the kind has no tab.
    int tab;
    // The English tooltip of the tab (a text-table key); null without a tab.
    const char* tabTooltip;
    // Place in the command line's usage list of pages; -1: not listed there.
    int usagePlace;
    // The probe and builder of the page.
    PageMeasure measure;
};

// Every page kind, in the order of their values (the row of a kind is at its value).
inline constexpr std::size_t pageKindCount = static_cast<std::size_t>(PageKind::Count);
const std::array<PageKindInfo, pageKindCount>& pageKinds();
// The row of a kind.
const PageKindInfo& pageKindInfo(PageKind kind);

// The page tabs: how many there are, the kind of each (clamped to the tabs) and the tab of a kind (-1
// for a kind without a tab).
int pageTabCount();
PageKind pageKindOfTab(int tab);
int pageTabOf(PageKind kind);

// "frequency, harmonics, ...": the pages the command line's usage lists.
std::string commandPageList();

} // namespace tarnel
