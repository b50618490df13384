/*
 * Registers the views' three font families with the host. For each family it tries the host's own
 * loading by file name, then the file's bytes read from the working folder, then the same two
 * steps with the fallback font file.
 */
#include "ui/ViewFonts.h"

#include "frame/Fonts.h"
#include "frame/Host.h"

#include <fstream>
#include <iterator>
#include <vector>

bool loadFontFile(frame::Host& host, const std::string& family, const std::string& fileName)
{
    if (host.loadFont(family, fileName))
        return true;
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return false;
    // An empty or unreadable file counts as a failure.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return !bytes.empty() && host.loadFont(family, bytes);
}

void loadViewFonts(frame::Host& host)
{
    static const char* const faces[3][2] = {{"Michroma", "Michroma-Regular.ttf"},
                                            {"Saira", "Saira-Medium.ttf"},
                                            {"Rajdhani", "Rajdhani-SemiBold.ttf"}};
    // A failing fallback is ignored, and that family stays unregistered.
    for (const auto& face : faces)
        if (!loadFontFile(host, face[0], face[1]))
            loadFontFile(host, face[0], frame::fallbackFontFile());
}
