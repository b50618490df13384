#include "report/PageBuilder.h"

#include "engine/probes/FrequencyProbe.h"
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
        break;
    case PageKind::Impulse:
        buildImpulsePage(page, measureImpulse(processor, config, cancel), config);
        break;
    case PageKind::Dynamics:
        break;
    case PageKind::PreTest:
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
