#pragma once

// The English tooltip text of a zone, or null when the kind (or the index) has none.
const char* tooltipText(int kind, int index);
