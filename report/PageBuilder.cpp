#include "report/PageBuilder.h"

#include "engine/RestingProcessor.h"
#include "report/PageKinds.h"

namespace tarnel {

void addRestMissedNote(Page& page, double seconds)
{
    for (const Note& note : page.notes)
        if (note.pattern == restMissedNote)
            return;
    page.notes.emplace_back(restMissedNote, std::vector<std::string>{formatFixed(seconds, 1)});
}

Page measurePage(PageKind kind, Processor& device, const MeasurementConfig& config, CancelCheck cancel,
                 const std::shared_ptr<RestMemory>& restMemory)
{
    Page page;
    page.kind = kind;
    // Every preparation of a probe brings the device to rest, so no capture carries the tail of the one before.
    RestingProcessor processor(device, config, cancel, restMemory);
    // The kind's row runs its probe, then its builder fills the page.
    if (const auto index = static_cast<std::size_t>(kind); index < pageKindCount && pageKinds()[index].measure)
        pageKinds()[index].measure(page, processor, config, cancel);
    if (processor.restMissed())
        addRestMissedNote(page, processor.missedSeconds());
    return page;
}

} // namespace tarnel
