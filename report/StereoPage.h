#pragma once

#include "engine/MeasurementConfig.h"
#include "engine/Processor.h"
#include "report/ReportModel.h"

#include <string>

namespace tarnel {

// Measures a page of a processor. A two-channel processor is measured once per output, with the same mono
// stimulus on both inputs, and the two pages are joined (combineStereoPages) with the crosstalk from left
// to right. A one-channel processor gets one page, with channelNote (when not empty) in front of its notes.
Page measureStereoPage(PageKind kind, Processor& processor, const MeasurementConfig& config, CancelCheck cancel,
                       const std::string& channelNote);

// Joins the pages of the left and right output: left and right curves side by side in every plot that both
// pages hold alike, unless no compared point differs by 0.02 or more; notes on the channel layout, the
// crosstalk (-300 = not measured) and the largest left/right difference go in front of the left page's.
Page combineStereoPages(Page left, Page right, const std::string& channelNote, double crosstalkDb);

// For a page that shows the first output of a processor alone (the command line's pages, the Pre-Test):
// when the processor has two outputs and the second writes only zeros while the first answers
// (findSilentOutputs, run after the page so that it changes nothing the page measured), a note in front
// of the page's notes says so. Nothing for a one-channel processor.
void noteSilentSecondOutput(Page& page, Processor& processor, const MeasurementConfig& config, CancelCheck cancel);

} // namespace tarnel
