#pragma once

#include "app/ZoneKind.h"

// The English tooltip text of a zone, or null when the kind (or the index) has none.
const char* tooltipText(ZoneKind kind, int index);
