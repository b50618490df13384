/*
 * Finds font files on disk and resolves face names to loaded NanoVG face ids, falling back to the
 * shared fallback face.
 */
#include "frame/Fonts.h"

#include <nanovg.h>

#include <filesystem>
#include <system_error>

namespace frame {

namespace fs = std::filesystem;

int findFontFace(NVGcontext* vg, const std::string& face)
{
    int id = nvgFindFont(vg, face.c_str());
    // Tries the face registered under fallbackFontName; -1 is returned when neither face is
    // loaded.
    if (id < 0)
        id = nvgFindFont(vg, fallbackFontName);
    return id;
}

std::string executableFolder()
{
    std::error_code ec;
    // Resolves the /proc link to the running binary; any error gives an empty folder, which makes
    // fontFolders skip the folders relative to the program.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "";
    return exe.parent_path().string();
}

std::vector<std::string> fontFolders()
{
    std::vector<std::string> folders;
    std::string exe = executableFolder();
    if (!exe.empty()) {
        folders.push_back((fs::path(exe) / "fonts").string());
        folders.push_back((fs::path(exe).parent_path() / "resources" / "fonts").string());
    }
#ifdef KELVANE_FONT_DIR
    // Added only when the build defines the macro, and always searched last.
    folders.push_back(KELVANE_FONT_DIR);
#endif
    return folders;
}

std::string findFontFile(const std::string& fileName)
{
    if (fileName.empty())
        return "";
    std::error_code ec;
    fs::path p(fileName);
    // An absolute path is checked as given and never looked up in the search folders.
    if (p.is_absolute())
        return fs::is_regular_file(p, ec) ? fileName : "";
    for (const auto& folder : fontFolders()) {
        fs::path candidate = fs::path(folder) / p;
        if (fs::is_regular_file(candidate, ec))
            return candidate.string();
    }
    // The working folder is tried after every search folder, so a file of the same name beside the
    // program wins.
    if (fs::is_regular_file(p, ec))
        return fileName;
    return "";
}

std::string fallbackFontFile()
{
#ifdef KELVANE_FALLBACK_FONT
    return KELVANE_FALLBACK_FONT;
#else
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#endif
}

} // namespace frame
