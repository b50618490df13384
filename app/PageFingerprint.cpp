/*
 * Folds everything a page shows into a 64-bit digest by feeding its fields, in a fixed order,
 * through mixFingerprint one 64-bit value at a time. mixText, mixBits and mixNote turn texts,
 * doubles and nested notes into such values. Every list is preceded by its length and every text
 * by its size, so shifting an element from one list into the next, or a byte from one text into
 * the next, still changes what is mixed. sameNote compares notes directly, field by field, rather
 * than by digest.
 */
#include "app/PageFingerprint.h"

#include <cstring>
#include <string>

namespace {

// Mixes a double by its bit pattern rather than its value: 0.0 and -0.0 give different digests,
// and two NaNs match only when their bits do.
std::uint64_t mixBits(std::uint64_t h, double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return mixFingerprint(h, bits);
}

// Mixes the size, then each full 8-byte block, then the 0 to 7 bytes left, zero-padded into one
// last word that is mixed even when nothing is left. For example, an 11-byte text mixes 11, then
// bytes 0 to 7, then bytes 8 to 10 followed by five zero bytes. Mixing the size first keeps a text
// apart from the same text with zero bytes appended.
std::uint64_t mixText(std::uint64_t h, const std::string& text)
{
    h = mixFingerprint(h, text.size());
    std::uint64_t word = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::memcpy(&word, text.data() + i, 8);
        h = mixFingerprint(h, word);
    }
    word = 0;
    std::memcpy(&word, text.data() + i, text.size() - i);
    return mixFingerprint(h, word);
}

// Mixes the fields that sameNote compares, in the same order, and recurses into the children
// depth-first. The argument and child counts go in ahead of their lists so that the boundaries
// between lists count.
std::uint64_t mixNote(std::uint64_t h, const tarnel::Note& note)
{
    h = mixText(h, note.pattern);
    h = mixFingerprint(h, note.args.size());
    for (const std::string& arg : note.args)
        h = mixText(h, arg);
    h = mixText(h, note.label);
    h = mixText(h, note.firstSeparator);
    h = mixText(h, note.separator);
    h = mixFingerprint(h, note.children.size());
    for (const tarnel::Note& child : note.children)
        h = mixNote(h, child);
    return h;
}

} // namespace

std::uint64_t mixFingerprint(std::uint64_t digest, std::uint64_t value)
{
    // A multiply-xorshift step (the finaliser of splitmix64) over the running digest.
    std::uint64_t z = digest ^ (value + 0x9E3779B97F4A7C15ull + (digest << 6) + (digest >> 2));
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t pageFingerprint(const tarnel::Page& page)
{
    // Starts from a fixed seed mixed with the page kind, so pages of different kinds part from the
    // first step.
    std::uint64_t h = mixFingerprint(0x5A17ull, static_cast<std::uint64_t>(page.kind));
    h = mixText(h, page.title);
    h = mixText(h, page.titleSuffix);
    // Packs the flags as separate bits into one value so they cost a single mix; with both flags
    // set, 3 is mixed.
    h = mixFingerprint(h, (page.provisional ? 1u : 0u) | (page.comparison ? 2u : 0u));
    h = mixFingerprint(h, page.plots.size());
    for (const tarnel::Plot& plot : page.plots) {
        h = mixText(h, plot.title);
        h = mixText(h, plot.xLabel);
        h = mixText(h, plot.yLabel);
        h = mixText(h, plot.differenceSubject);
        h = mixText(h, plot.titleQualifier);
        h = mixFingerprint(h, (plot.logX ? 1u : 0u) | (plot.levelMatch ? 2u : 0u) | (plot.difference ? 4u : 0u) |
                                  (plot.unityLine ? 8u : 0u) | (plot.waterfall ? 16u : 0u) |
                                  (plot.sameRow ? 32u : 0u) | (plot.compareSideBySide ? 64u : 0u));
        // heightWeight is widened to double so that all six numbers go through mixBits alike.
        for (double v : {static_cast<double>(plot.heightWeight), plot.xMin, plot.xMax, plot.yMin, plot.yMax,
                         plot.nyquistHz})
            h = mixBits(h, v);
        h = mixFingerprint(h, plot.series.size());
        for (const tarnel::Series& series : plot.series) {
            h = mixText(h, series.name);
            h = mixText(h, series.prefix);
            // Casting through uint32 keeps the 32-bit pattern of a negative index or channel. Both
            // share one word with the channel in the high half: colour 2 on channel 1 mixes (1 <<
            // 32) | 2.
            h = mixFingerprint(h, static_cast<std::uint64_t>(static_cast<std::uint32_t>(series.colourIndex)) |
                                      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(series.channel)) << 32));
            h = mixFingerprint(h, (series.secondary ? 1u : 0u) | (series.auxiliary ? 2u : 0u));
            h = mixFingerprint(h, series.points.size());
            for (const tarnel::Point& p : series.points) {
                h = mixBits(h, p.first);
                h = mixBits(h, p.second);
            }
        }
        h = mixFingerprint(h, plot.xMarkers.size());
        for (double x : plot.xMarkers)
            h = mixBits(h, x);
        h = mixFingerprint(h, plot.markers.size());
        for (const tarnel::PlotMarker& m : plot.markers) {
            h = mixBits(h, m.x);
            h = mixBits(h, m.y);
            h = mixText(h, m.label);
            h = mixFingerprint(h, m.aliased ? 1u : 0u);
        }
        const tarnel::Spectrogram& sg = plot.spectrogram;
        // Columns go in the high half and rows in the low half, so a 4-by-8 grid and an 8-by-4
        // grid mix different values.
        h = mixFingerprint(h, (static_cast<std::uint64_t>(static_cast<std::uint32_t>(sg.columns)) << 32) |
                                  static_cast<std::uint32_t>(sg.rows));
        h = mixFingerprint(h, static_cast<std::uint32_t>(sg.serial));
        for (double v : {sg.xMin, sg.xMax, sg.yMin, sg.yMax})
            h = mixBits(h, v);
        h = mixFingerprint(h, sg.levels.size());
        // Each float level is mixed by its 32-bit pattern, for the same reason as mixBits.
        for (float level : sg.levels) {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &level, sizeof bits);
            h = mixFingerprint(h, bits);
        }
        h = mixFingerprint(h, sg.cellClass.size());
        for (std::uint8_t c : sg.cellClass)
            h = mixFingerprint(h, c);
    }
    h = mixFingerprint(h, page.notes.size());
    for (const tarnel::Note& note : page.notes)
        h = mixNote(h, note);
    return h;
}

// The child counts are compared before the loop, so indexing b.children with a's indices stays in
// range.
bool sameNote(const tarnel::Note& a, const tarnel::Note& b)
{
    if (a.pattern != b.pattern || a.args != b.args || a.label != b.label || a.firstSeparator != b.firstSeparator ||
        a.separator != b.separator || a.children.size() != b.children.size())
        return false;
    for (std::size_t i = 0; i < a.children.size(); ++i)
        if (!sameNote(a.children[i], b.children[i]))
            return false;
    return true;
}
