#pragma once

#include "app/ViewState.h"
#include "app/ZoneKind.h"
#include "ui/UiRect.h"

#include "nanovg.h"

#include <string>
#include <vector>

struct PaintContext;

// The two chain cards below the top bar (A, and B or the reference), their texts and the headlines
// under them.

// Both cards and the headlines of a window `width` wide; records the cards' rectangles.
void paintChainCards(const PaintContext& pc, float width);
// One card: the letter on its badge, the title, the summary and the chevron; registers the zone.
void drawChainCard(const PaintContext& pc, const UiRect& rect, const std::string& letter, NVGcolor badgeColour,
                   const std::string& title, const std::string& summary, bool selected, bool active, ZoneKind kind);
// "Empty", or the stages' names joined by arrows (a hardware insert as "HW: name").
std::string chainTitle(const PaintContext& pc, const std::vector<StageRow>& rows,
                       const std::vector<ClosedStageRow>& closed = {});
// "2 plugins", with " · 1 muted" when stages are muted.
std::string chainSummary(const PaintContext& pc, const std::vector<StageRow>& rows,
                         const std::vector<ClosedStageRow>& closed = {});
// "A: 2 / 8 · LATENCY ..." with precision and layout, upper-cased.
std::string chainHeadline(const PaintContext& pc, const std::string& letter, const ChainView& chain);
