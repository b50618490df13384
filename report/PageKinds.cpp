/*
 * Gathers every page kind into one constant table whose rows pair a kind with its names, its tab,
 * its tooltip, its place in the command-line usage and the function that measures it. Each such
 * function runs one probe on the processor and hands the result to that kind's page builder.
 * Checks at compile time keep each row at the index of its kind's value and count the tabs once.
 * The lookups by kind, by tab and by usage place all read this one table.
 */
#include "report/PageKinds.h"

#include "engine/probes/FrequencyProbe.h"
#include "engine/probes/HarmonicsProbe.h"
#include "engine/probes/PreTestProbe.h"
#include "report/pages/PageBuilders.h"

#include <algorithm>

namespace tarnel {

namespace {

// These wrappers give each probe-and-builder pair the PageMeasure signature. Dynamics takes
// measureDynamicsPage directly, and the Pre-Test builder gets no config.
void frequencyPage(Page& page, Processor& processor, const MeasurementConfig& config, CancelCheck cancel)
{
    buildFrequencyPage(page, measureFrequencyResponse(processor, config, cancel), config);
}

void harmonicsPage(Page& page, Processor& processor, const MeasurementConfig& config, CancelCheck cancel)
{
    buildHarmonicsPage(page, measureHarmonics(processor, config, cancel), config);
}

void impulsePage(Page& page, Processor& processor, const MeasurementConfig& config, CancelCheck cancel)
{
    buildImpulsePage(page, measureImpulse(processor, config, cancel), config);
}

void preTestPage(Page& page, Processor& processor, const MeasurementConfig& config, CancelCheck cancel)
{
    buildPreTestPage(page, measurePreTest(processor, config, cancel));
}

void reverbPage(Page& page, Processor& processor, const MeasurementConfig& config, CancelCheck cancel)
{
    buildReverbPage(page, measureReverb(processor, config, cancel), config);
}

void aliasingPage(Page& page, Processor& processor, const MeasurementConfig& config, CancelCheck cancel)
{
    buildAliasingPage(page, measureAliasing(processor, config, cancel), config);
}

// Rows must appear in the order of the kind values. Tabs run from 0 to 5 over six kinds, and
// Pre-Test, with -1, has none. Usage places run from 0 to 6 without a gap.
constexpr std::array<PageKindInfo, pageKindCount> kPageKinds{{
    {PageKind::Frequency, "Frequency", "frequency", 0,
     "Frequency: magnitude (and phase) over frequency, measured with an impulse.", 0, frequencyPage},
    {PageKind::Harmonics, "Harmonics", "harmonics", 1,
     "Harmonics: spectrum of a sine at the test frequency; THD, harmonics, aliasing in red.", 1, harmonicsPage},
    {PageKind::Impulse, "Impulse", "impulse", 3,
     "Impulse: a single click, one sample long (about 0.02 ms at 48 kHz). It covers the whole spectrum from 20 Hz to "
     "half the sample rate at once, so the test frequency does not apply here. Shows pre- and post-ringing, envelope "
     "and waterfall.",
     2, impulsePage},
    {PageKind::Dynamics, "Dynamics", "dynamics", 4,
     "Dynamics: gain change after a level step up (attack) and back down (release).", 3, measureDynamicsPage},
    {PageKind::PreTest, "Pre-Test", "pretest", -1, nullptr, 5, preTestPage},
    {PageKind::Reverb, "Reverb", "reverb", 5, "Reverb: energy decay and reverb time per octave.", 4, reverbPage},
    {PageKind::Aliasing, "Aliasing", "aliasing", 2,
     "Aliasing: sweep spectrogram; red lines are mirror frequencies above Nyquist.", 6, aliasingPage},
}};

constexpr bool rowsAtTheirValues()
{
    for (std::size_t i = 0; i < kPageKinds.size(); ++i)
        if (static_cast<std::size_t>(kPageKinds[i].kind) != i || !kPageKinds[i].name || !kPageKinds[i].commandName)
            return false;
    return true;
}
// A kind without its row leaves an empty row at the end of the table, which this refuses.
static_assert(rowsAtTheirValues(), "every page kind has its row, at the kind's value");

constexpr int countTabs()
{
    int count = 0;
    for (const PageKindInfo& row : kPageKinds)
        if (row.tab >= 0)
            ++count;
    return count;
}
// The table gives 6 tabs, because only Pre-Test has a negative tab.
constexpr int kTabCount = countTabs();

} // namespace

const std::array<PageKindInfo, pageKindCount>& pageKinds() { return kPageKinds; }

// at() throws std::out_of_range for a value outside the table.
const PageKindInfo& pageKindInfo(PageKind kind) { return kPageKinds.at(static_cast<std::size_t>(kind)); }

int pageTabCount() { return kTabCount; }

PageKind pageKindOfTab(int tab)
{
    // A tab outside the range is pulled to the nearest one: -3 becomes 0 (Frequency) and 9 becomes
    // 5 (Reverb).
    const int clamped = std::clamp(tab, 0, kTabCount - 1);
    for (const PageKindInfo& row : kPageKinds)
        if (row.tab == clamped)
            return row.kind;
    return PageKind::Frequency;
}

int pageTabOf(PageKind kind)
{
    const auto index = static_cast<std::size_t>(kind);
    // A value outside the table gives -1, the same as a kind without a tab.
    return index < kPageKinds.size() ? kPageKinds[index].tab : -1;
}

std::string commandPageList()
{
    std::string text;
    // Places are looked up as 0, 1, 2 and so on, and the list ends at the first place no row
    // holds, so a row beyond a gap is never listed. This table gives "frequency, harmonics,
    // impulse, dynamics, reverb, pretest, aliasing".
    for (int place = 0;; ++place) {
        const auto row = std::find_if(kPageKinds.begin(), kPageKinds.end(),
                                      [place](const PageKindInfo& info) { return info.usagePlace == place; });
        if (row == kPageKinds.end())
            return text;
        if (place > 0)
            text += ", ";
        text += row->commandName;
    }
}

} // namespace tarnel
