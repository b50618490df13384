#pragma once

#include <cstddef>
#include <cstdint>

// The kinds of clickable zones the painters register, with their values (what traces and tests
// print). A new kind is one line here and one row in the zone table (app/ZoneTable.cpp), which
// refuses to compile until every kind listed here has its row, in this order.
#define KELVANE_ZONE_KINDS(X) \
    X(PopoverBody, 1)          \
    X(AudioIo, 2)              \
    X(Scan, 3)                 \
    X(ShowPlugin, 4)           \
    X(Settings, 7)             \
    X(ChainCardA, 9)           \
    X(ChainCardB, 10)          \
    X(PageTab, 11)             \
    X(ViewMode, 12)            \
    X(DifferenceToggle, 13)    \
    X(MatchLevelToggle, 14)    \
    X(PhaseToggle, 15)         \
    X(ImpulseView, 16)         \
    X(ResetZoom, 17)           \
    X(StaticCurveToggle, 18)   \
    X(LegendEntry, 19)         \
    X(LevelSlider, 20)         \
    X(ToneSlider, 21)          \
    X(ExportCsv, 24)           \
    X(StoreReference, 25)      \
    X(LoadReference, 26)       \
    X(ClosePanel, 27)          \
    X(ChainRow, 28)            \
    X(ChainMute, 29)           \
    X(ChainEdit, 30)           \
    X(ChainRemove, 31)         \
    X(ChainReplace, 32)        \
    X(ChainAddPlugin, 33)      \
    X(ChainAddHardware, 34)    \
    X(InsertName, 35)          \
    X(InsertSend, 36)          \
    X(InsertReturn, 37)        \
    X(InsertDetectLatency, 38) \
    X(ReferenceRow, 39)        \
    X(ReferenceRename, 40)     \
    X(ReferenceExport, 41)     \
    X(ReferenceDelete, 42)     \
    X(ReferenceNameField, 43)  \
    X(ReferenceStoreA, 44)     \
    X(ReferenceLoadCsv, 45)    \
    X(AudioDriver, 46)         \
    X(AudioOutput, 47)         \
    X(AudioInput, 48)          \
    X(AudioSampleRate, 49)     \
    X(AudioBuffer, 50)         \
    X(BrowserSearch, 51)       \
    X(BrowserGrouping, 52)     \
    X(BrowserFilter, 53)       \
    X(BrowserRow, 54)          \
    X(BrowserLoad, 55)         \
    X(BrowserOpenFile, 56)     \
    X(BrowserScanFolder, 57)   \
    X(BrowserRowList, 58)      \
    X(BrowserFilterList, 59)   \
    X(PlotArea, 60)            \
    X(Logo, 63)                \
    X(About, 64)               \
    X(ClosedStageReopen, 65)   \
    X(ClosedStageRemove, 66)  

enum class ZoneKind : std::int32_t {
#define KELVANE_ZONE_KIND_VALUE(name, value) name = value,
    KELVANE_ZONE_KINDS(KELVANE_ZONE_KIND_VALUE)
#undef KELVANE_ZONE_KIND_VALUE
};

// Every kind, in the order of the list above.
inline constexpr ZoneKind zoneKindList[] = {
#define KELVANE_ZONE_KIND_ENTRY(name, value) ZoneKind::name,
    KELVANE_ZONE_KINDS(KELVANE_ZONE_KIND_ENTRY)
#undef KELVANE_ZONE_KIND_ENTRY
};
inline constexpr std::size_t zoneKindCount = sizeof(zoneKindList) / sizeof(zoneKindList[0]);
