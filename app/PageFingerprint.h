#pragma once

#include "report/ReportModel.h"

#include <cstdint>

// A 64-bit digest of everything a page shows (titles, every point, spectrogram levels, markers,
// notes): two pages with the same digest are taken to be the same page. The comparison shown is
// rebuilt, and the window repainted after a live measurement, only when a digest changed.
std::uint64_t pageFingerprint(const tarnel::Page& page);

// Mixes one more value into a digest.
std::uint64_t mixFingerprint(std::uint64_t digest, std::uint64_t value);

// Two status notes that say the same (pattern, arguments, label, separators and children).
bool sameNote(const tarnel::Note& a, const tarnel::Note& b);
