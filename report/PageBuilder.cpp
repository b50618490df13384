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
        break;
    case PageKind::Dynamics:
        break;
    case PageKind::PreTest:
        break;
    case PageKind::Reverb:
        break;
    case PageKind::Aliasing:
        break;
    }
    return page;
}

} // namespace tarnel
