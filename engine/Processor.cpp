/*
 * Default whole-signal rendering declines by returning false and leaves outputs untouched, so
 * callers process such a stage block by block.
 */
#include "engine/Processor.h"

namespace tarnel {

bool Processor::renderMono(const std::vector<double>&, std::vector<double>&, const MeasurementConfig&, CancelCheck)
{
    return false;
}

bool Processor::renderStereo(const std::vector<double>&, const std::vector<double>&, std::vector<double>&,
                             std::vector<double>&, const MeasurementConfig&, CancelCheck)
{
    return false;
}

} // namespace tarnel
