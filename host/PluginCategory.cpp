/*
 * Sorts plug-ins into the browser's categories and splits browser searches into words.
 * pluginCategory lower-cases the sub-category text, cuts it at ',', ';' or '|', trims blanks and
 * passes each token to tokenCategory. tokenCategory settles a few tokens outright, skips generic
 * ones and otherwise asks keywordCategory for the first table row with a keyword inside the token.
 * The first token that decides wins; failing all, the name is searched the same way, and "Other"
 * is the last resort.
 */
#include "host/PluginCategory.h"

std::string lowerCaseAscii(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower) {
        const auto byte = static_cast<unsigned char>(c);
        // Only A to Z change; the bytes of UTF-8 multi-byte characters are all 0x80 or above and
        // pass through untouched.
        if (byte >= 'A' && byte <= 'Z')
            c = static_cast<char>(byte - 'A' + 'a');
    }
    return lower;
}

const std::vector<std::string>& browserCategoryNames()
{
    // "Other" has no keyword row; it is what pluginCategory falls back to.
    static const std::vector<std::string> names = {"EQ",     "Dynamics",   "Reverb",  "Delay",    "Modulation",
                                                   "Distortion", "Filter", "Pitch",   "Spatial",  "Analyzer",
                                                   "Restoration", "Mastering", "Tools", "Other"};
    return names;
}

namespace tarnel::host {

const std::vector<CategoryKeywords>& categoryKeywordTable()
{
    // Row order decides ties, since the first match wins: "tape delay" gives Delay, not
    // Distortion, and "de-reverb" gives Restoration, not Reverb.
    static const std::vector<CategoryKeywords> table = {
        {"Analyzer", {"analy", "meter", "scope", "spectrum", "lufs", "loudness", "tuner", "correlat"}},
        {"Restoration",
         {"restor", "denois", "de-nois", "noise", "declick", "de-click", "decrackl", "dehum", "de-hum", "repair",
          "dereverb", "de-reverb"}},
        {"Reverb", {"reverb", "verb", "room", "hall", "plate", "spaces", "ambien", "convol"}},
        {"Delay", {"delay", "echo"}},
        {"Pitch", {"pitch", "tune", "auto-key", "harmoniz", "vocoder", "formant", "doubler"}},
        {"Modulation", {"chorus", "flang", "phaser", "tremolo", "vibrato", "modulat", "rotary", "ensemble"}},
        {"EQ", {"eq", "equali", "pultec", "tilt"}},
        {"Dynamics",
         {"dynamic", "comp", "limit", "gate", "expander", "de-ess", "deess", "transient", "1176", "la-2a", "la2a",
          "opto", "leveler", "maximi", "vca", "fet", "squeez"}},
        {"Distortion",
         {"distort", "satur", "drive", "tape", "tube", "amp", "fuzz", "crush", "clip", "warm", "harmonic", "exciter",
          "decapitator"}},
        {"Filter", {"filter", "wah"}},
        {"Spatial", {"spatial", "stereo", "imager", "width", "pan", "surround", "binaural", "widen", "mono"}},
        {"Mastering", {"master"}},
        {"Tools",
         {"tool", "utility", "gain", "trim", "test", "generator", "phase", "invert", "channel", "strip", "console"}},
    };
    return table;
}

std::string keywordCategory(const std::string& lowerText)
{
    // This is a substring search, so short keywords also hit inside longer words, as "eq" does
    // inside "frequency".
    for (const CategoryKeywords& row : categoryKeywordTable())
        for (const char* keyword : row.keywords)
            if (lowerText.find(keyword) != std::string::npos)
                return row.category;
    return {};
}

namespace {

// Sub-category tokens that decide a category outright, and those that say nothing.
std::string tokenCategory(const std::string& token)
{
    // Returning empty lets the scan move on to the next token; "stereo" and "mono" would otherwise
    // count as Spatial.
    if (token == "fx" || token == "effects" || token == "effect" || token == "stereo" || token == "mono")
        return {};
    if (token == "eq" || token == "equalizer")
        return "EQ";
    if (token == "pitch shift")
        return "Pitch";
    if (token == "surround" || token == "up-downmix")
        return "Spatial";
    if (token == "generator" || token == "network")
        return "Tools";
    return keywordCategory(token);
}

} // namespace

std::string pluginCategory(const std::string& subcategories, const std::string& name)
{
    const std::string lower = lowerCaseAscii(subcategories);
    std::size_t pos = 0;
    // Visiting pos == size reaches the empty segment after a trailing separator, which the length
    // check then skips; for "fx|reverb", "fx" decides nothing and "reverb" gives Reverb.
    while (pos <= lower.size()) {
        std::size_t end = lower.find_first_of(",;|", pos);
        if (end == std::string::npos)
            end = lower.size();
        std::size_t first = pos;
        while (first < end && lower[first] == ' ')
            ++first;
        std::size_t last = end;
        while (last > first && lower[last - 1] == ' ')
            --last;
        if (last > first) {
            const std::string category = tokenCategory(lower.substr(first, last - first));
            if (!category.empty())
                return category;
        }
        pos = end + 1;
    }
    // No token decided, so the name is searched: sub-categories "Fx" and name "Vintage Tape Echo"
    // give Delay.
    std::string category = keywordCategory(lowerCaseAscii(name));
    return category.empty() ? "Other" : category;
}

std::vector<std::string> searchWords(const std::string& query)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : lowerCaseAscii(query)) {
        if (c == ' ') {
            if (!word.empty())
                words.push_back(std::move(word));
            // clear() gives the moved-from string a known empty state before the next word; runs
            // of blanks add no empty words.
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

} // namespace tarnel::host
