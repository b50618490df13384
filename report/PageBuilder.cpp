#include "report/PageBuilder.h"

#include "engine/RestingProcessor.h"
#include "engine/probes/FrequencyProbe.h"
#include "engine/probes/HarmonicsProbe.h"
#include "engine/probes/PreTestProbe.h"
#include "report/pages/PageBuilders.h"

namespace tarnel {

void addRestMissedNote(Page& page, double seconds)
{
    for (const Note& note : page.notes)
        if (note.pattern == restMissedNote)
            return;
    page.notes.emplace_back(restMissedNote, std::vector<std::string>{formatFixed(seconds, 1)});
}

Page measurePage(PageKind kind, Processor& device, const MeasurementConfig& config, CancelCheck cancel)
{
    Page page;
    page.kind = kind;
    // Every preparation of a probe brings the device to rest, so no capture carries the tail of the one before.
    RestingProcessor processor(device, config, cancel);
    // One case per page kind: run the kind's probe, then its builder fills the page.
    switch (kind) {
    case PageKind::Frequency:
        buildFrequencyPage(page, measureFrequencyResponse(processor, config, cancel), config);
        break;
    case PageKind::Harmonics:
        buildHarmonicsPage(page, measureHarmonics(processor, config, cancel), config);
        break;
    case PageKind::Impulse:
        buildImpulsePage(page, measureImpulse(processor, config, cancel), config);
        break;
    case PageKind::Dynamics:
        measureDynamicsPage(page, processor, config, cancel);
        break;
    case PageKind::PreTest:
        buildPreTestPage(page, measurePreTest(processor, config, cancel));
        break;
    case PageKind::Reverb:
        buildReverbPage(page, measureReverb(processor, config, cancel), config);
        break;
    case PageKind::Aliasing:
        buildAliasingPage(page, measureAliasing(processor, config, cancel), config);
        break;
    }
    if (processor.restMissed())
        addRestMissedNote(page, processor.missedSeconds());
    return page;
}

} // namespace tarnel
