#pragma once

#include "app/browser/BrowserModel.h"
#include "ui/PaintContext.h"

#include "nanovg.h"

#include <string>

// The plug-in browser overlay, drawn on every frame while the browser is open: backdrop, popover with
// header, search field, the type/vendor switch with the filter list, the row list and the Load button.
// Registers the browser's hit zones in paint order and stores how many filter entries and rows fit
// in painter.visibleBrowserFilters and painter.visibleBrowserRows.
//
// loadAllowed is false while the application refuses to load (a one-off measurement or a scan
// runs): the Load button is then drawn disabled and its zone swallows the click.
void paintBrowser(const PaintContext& pc, const BrowserState& browser, float width, float height,
                  bool loadAllowed = true);

// The header's title ("Load into chain A", or "Replace plugin · Chain A · Slot 3: " and the stage's
// name) and subtitle ("12 of 40 plugins"), translated into the painted state's language.
std::string browserPopoverTitle(const PaintContext& pc, const BrowserState& browser);
std::string browserPopoverSubtitle(const PaintContext& pc, const BrowserState& browser);

// A heading of the row list, 16 px below its top: the translated label upper-cased.
void drawBrowserColumnHeader(const PaintContext& pc, float x, float listTop, const std::string& english);
