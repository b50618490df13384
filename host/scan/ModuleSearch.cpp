#include "host/scan/ModuleSearch.h"

#include "host/Paths.h"

#include <cstdlib>
#include <utility>
#include <filesystem>
#include <set>
#include <system_error>

#include <sys/stat.h>

namespace tarnel::host {

namespace {

namespace fs = std::filesystem;

bool hasModuleExtension(const std::string& name)
{
    if (name.size() <= 5) // a bare ".vst3" is a hidden file without a name, not a module
        return false;
    std::string ext = name.substr(name.size() - 5);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext == ".vst3";
}

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Appends the parts of path from `from` on to result, one slash apart, leaving out empty and "." parts.
void appendPathParts(std::string& result, const std::string& path, std::size_t from)
{
    for (std::size_t start = from; start <= path.size();) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string part = path.substr(start, slash - start);
        if (!part.empty() && part != ".") {
            if (result.back() != '/')
                result += '/';
            result += part;
        }
        start = slash + 1;
    }
}

// A relative path made absolute from the current folder, so a module found through it can be opened
// from any other folder; "." parts are left out, ".." parts kept (a link may stand before them).
std::string absolutePath(const std::string& path)
{
    if (path.empty() || path.front() == '/')
        return path;
    std::error_code ec;
    std::string result = fs::current_path(ec).string();
    if (ec || result.empty())
        return path;
    appendPathParts(result, path, 0);
    return result;
}

// ".." parts resolved as the system resolves them (a link before one is followed first): the part up
// to the last ".." is replaced by its real path; the rest is kept as it is spelled.
std::string withoutParentParts(const std::string& path)
{
    std::size_t end = std::string::npos;
    for (std::size_t at = path.find("/.."); at != std::string::npos; at = path.find("/..", at + 1))
        if (at + 3 == path.size() || path[at + 3] == '/')
            end = at + 3;
    if (end == std::string::npos)
        return path;
    std::error_code ec;
    const fs::path real = fs::canonical(path.substr(0, end), ec);
    if (ec)
        return path;
    std::string result = real.string();
    appendPathParts(result, path, end + 1);
    return result;
}

std::string lastComponent(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Every ".vst3" entry below root; bundles are not entered and links to folders not followed.
void collectModules(const std::string& root, std::set<std::string>& found)
{
    std::vector<fs::path> pending{fs::path(root)};
    while (!pending.empty()) {
        const fs::path folder = std::move(pending.back());
        pending.pop_back();
        std::error_code ec;
        fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
        if (ec)
            continue; // missing or unreadable
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec)
                break;
            const fs::directory_entry& entry = *it;
            const std::string name = entry.path().filename().string();
            if (hasModuleExtension(name)) {
                found.insert(entry.path().string());
                continue;
            }
            std::error_code typeError;
            if (entry.is_directory(typeError) && !entry.is_symlink(typeError))
                pending.push_back(entry.path());
        }
    }
}

} // namespace

std::vector<std::string> defaultModuleRoots()
{
    std::vector<std::string> roots;
    const char* home = std::getenv("HOME");
    if (home && *home)
        roots.push_back(withoutTrailingSlashes(home) + "/.vst3");
    roots.push_back("/usr/lib/vst3");
    roots.push_back("/usr/local/lib/vst3");
    const std::string exe = executableFolder();
    if (!exe.empty())
        roots.push_back(exe == "/" ? std::string("/vst3") : exe + "/vst3");
    return roots;
}

std::vector<std::string> defaultModuleFolders()
{
    std::set<std::string> found;
    for (const std::string& root : defaultModuleRoots())
        collectModules(root, found);
    return {found.begin(), found.end()};
}

std::vector<std::string> findModuleFiles(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return defaultModuleFolders();
    std::set<std::string> found;
    for (const std::string& given : paths) {
        if (withoutTrailingSlashes(given).empty())
            continue;
        const std::string path = withoutTrailingSlashes(withoutParentParts(absolutePath(given)));
        if (hasModuleExtension(lastComponent(path)))
            found.insert(path);
        else
            collectModules(path, found);
    }
    // One module reached by two spellings (a folder given twice, once through a link) is kept once,
    // under the first of its paths.
    std::vector<std::string> modules;
    std::set<std::pair<dev_t, ino_t>> seen;
    for (const std::string& path : found) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && !seen.insert({info.st_dev, info.st_ino}).second)
            continue;
        modules.push_back(path);
    }
    return modules;
}

} // namespace tarnel::host
