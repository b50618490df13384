// Every title, label, series name and note pattern of the Impulse, Reverb, Aliasing and stereo pages is a
// key of the report text table, so that each one is translated.

#include "report/PageBuilder.h"
#include "report/StereoPage.h"
#include "report/Texts.h"
#include "report/pages/PageBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace {

using tarnel::Page;

// Texts that stay as they are in every language: technical names and numbers.
const std::set<std::string> untranslated = {"RT60 (T30)", "RT60 (T20)", "EDT"};

// Gathers every text a built page would show: its title, the plot titles and axis labels, the
// series names and the note patterns.
void collect(const Page& page, std::set<std::string>& keys)
{
    keys.insert(page.title);
    for (const tarnel::Plot& plot : page.plots) {
        keys.insert(plot.title);
        keys.insert(plot.xLabel);
        keys.insert(plot.yLabel);
        // Waterfall series are skipped, as are series names that carry a frequency (" Hz" or "
        // kHz"), since such names hold numbers and are not table keys.
        if (!plot.waterfall)
            for (const tarnel::Series& s : plot.series)
                if (s.name.find(" Hz") == std::string::npos && s.name.find(" kHz") == std::string::npos)
                    keys.insert(s.name);
    }
    for (const tarnel::Note& note : page.notes) {
        keys.insert(note.pattern);
        // A note argument that starts with the 0x1F byte is itself a text key; the marker byte is
        // stripped before the lookup.
        for (const std::string& arg : note.args)
            if (!arg.empty() && arg[0] == '\x1F')
                keys.insert(arg.substr(1));
    }
}

// Fails once for each gathered key that is neither in the report text table nor listed as
// untranslated.
void expectKeys(const std::set<std::string>& keys)
{
    const tarnel::TextHash& hash = tarnel::textHashTable();
    for (const std::string& key : keys)
        if (!untranslated.count(key)) {
            EXPECT_TRUE(hash.count(key)) << "not a report text: " << key;
        }
}

} // namespace

// Builds each page in enough variants to reach its different wordings. It gathers all the texts
// first and checks them against the table once at the end.
TEST(ProbePageTextsTest, EveryBranchUsesTableKeys)
{
    const tarnel::MeasurementConfig config;
    std::set<std::string> keys;

    tarnel::ImpulseResult impulse;
    impulse.waterfallSlices = {{{20.0, 0.0}}};
    impulse.waterfallTimesMs = {0.0};
    for (int variant = 0; variant < 2; ++variant) {
        // Variant 0 sets every check to passed, with no pre-ring, and variant 1 sets every check
        // to failed, with pre-ring, so both sets of notes are gathered.
        impulse.repeatOk = impulse.levelOk = impulse.tailQuiet = variant == 0;
        impulse.preRingMs = variant == 0 ? 0.0 : 1.0;
        Page page;
        tarnel::buildImpulsePage(page, impulse, config);
        collect(page, keys);
    }

    tarnel::ReverbBand band;
    band.centreHz = 1000.0;
    // T30 starts out not measurable while T20 is valid. Variant 1 makes T20 not measurable too,
    // and variant 2 marks both bands unreliable.
    band.t30 = std::numeric_limits<double>::quiet_NaN();
    band.t20 = band.edt = 1.0;
    band.reliable = true;
    band.decay = {{0.0, 0.0}, {100.0, -10.0}};
    tarnel::ReverbBand broadband = band;
    broadband.centreHz = 0.0;
    tarnel::ReverbResult reverb;
    reverb.bands = {band, broadband};
    reverb.noiseDb = -50.0;
    reverb.noisy = true;
    for (int variant = 0; variant < 3; ++variant) {
        if (variant == 1)
            reverb.bands[0].t20 = std::numeric_limits<double>::quiet_NaN();
        if (variant == 2)
            reverb.bands[0].reliable = reverb.bands[1].reliable = false;
        Page page;
        tarnel::buildReverbPage(page, reverb, config);
        collect(page, keys);
    }

    tarnel::AliasingResult aliasing;
    // One very low and one moderate alias total, so the page is built for both sizes of result.
    for (double total : {-300.0, -60.0}) {
        aliasing.aliasTotalDb = total;
        Page page;
        tarnel::buildAliasingPage(page, aliasing, config);
        collect(page, keys);
    }

    // Stereo notes: independent and linked channels, identical and differing curves.
    Page left;
    tarnel::buildImpulsePage(left, impulse, config);
    left.plots[0].series[0].points = {{0.0, 1.0}};
    Page right = left;
    // Both channels hold the same curve here, so the identical-channels note is expected.
    collect(tarnel::combineStereoPages(left, right, "Stereo: left and right measured separately.", -200.0), keys);
    right.plots[0].series[0].points = {{0.0, 0.5}};
    // The right channel now differs from the left, which should give the differ note with its
    // maximum difference.
    collect(tarnel::combineStereoPages(left, right, "Stereo: left and right measured separately.", -6.0), keys);
    // These explicit checks make sure the stereo and rest notes were actually produced, so
    // expectKeys cannot pass merely because they are missing.
    EXPECT_TRUE(keys.count("Left and right differ: max. {0}{2} in {1}."));
    EXPECT_TRUE(keys.count("Waterfall and spectrogram: left channel."));
    EXPECT_TRUE(keys.count("Left and right identical (L = R)."));

    // A device that did not come to rest before a capture.
    Page restless;
    tarnel::buildImpulsePage(restless, impulse, config);
    tarnel::addRestMissedNote(restless, 7.0);
    collect(restless, keys);
    EXPECT_TRUE(keys.count(tarnel::restMissedNote));

    expectKeys(keys);
}
