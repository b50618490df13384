/*
 * Resets rand's generator to its default seed by calling srand(1).
 */
#include "host/RandomSeed.h"

#include <cstdlib>

namespace tarnel::host {

void restoreDefaultRandomSeed() { std::srand(1); }

} // namespace tarnel::host
