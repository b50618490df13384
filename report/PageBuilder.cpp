#include "report/PageBuilder.h"

#include "engine/probes/FrequencyProbe.h"
#include "engine/probes/HarmonicsProbe.h"
#include "engine/probes/PreTestProbe.h"
#include "report/pages/PageBuilders.h"

namespace tarnel {

Page measurePage(PageKind kind, Processor& processor, const MeasurementConfig& config, CancelCheck cancel)
{
    Page page;
    page.kind = kind;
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
    return page;
}

} // namespace tarnel
