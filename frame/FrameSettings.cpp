/*
 * Writes and reads the frame's settings.ini and runs its start-up. At start-up the file is read
 * over the defaults when present, and the whole file is then always written back. settingsIniText
 * and parseSettingsIni share section and key names, so a written file reads back to the same
 * values. Reading and replacing go through the tarnel::files helpers.
 */
#include "frame/FrameSettings.h"

#include "platform/SafeFiles.h"

#include <charconv>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace frame {

namespace fs = std::filesystem;

std::string settingsIniText(const FrameSettings& s)
{
    std::ostringstream out;
    // Key names must match those parseSettingsIni looks for; [midi] reuses indev and outdev, told
    // apart from the audio keys only by their section.
    out << "[audio]\n"
        << "driver=" << s.driver << "\n"
        << "indev=" << s.inDev << "\n"
        << "outdev=" << s.outDev << "\n"
        << "in1=" << s.in1 << "\n"
        << "in2=" << s.in2 << "\n"
        << "out1=" << s.out1 << "\n"
        << "out2=" << s.out2 << "\n"
        << "buffer=" << s.buffer << "\n"
        << "sr=" << s.sampleRate << "\n"
        << "\n[midi]\n"
        << "indev=" << s.midiInDev << "\n"
        << "outdev=" << s.midiOutDev << "\n"
        << "inchan=" << s.midiInChan << "\n"
        << "outchan=" << s.midiOutChan << "\n";
    return out.str();
}

namespace {

std::string trim(const std::string& s)
{
    // Strips spaces, tabs and the CR of CR LF lines; a line of only blanks becomes empty.
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

void readInt(const std::string& v, int& target)
{
    int value = 0;
    // The whole value must parse as a decimal int; trailing text, a leading + or an overflow
    // leaves the target at its previous value. E.g. "512" sets 512, but "512ms" changes nothing.
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    if (ec == std::errc() && end == v.data() + v.size())
        target = value;
}

} // namespace

FrameSettings parseSettingsIni(const std::string& text)
{
    FrameSettings s;
    std::istringstream in(text);
    std::string line, section;
    while (std::getline(in, line)) {
        line = trim(line);
        // Lines whose first character after trimming is ; or # are comments.
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        // A header replaces the current section; keys before any header fall in the empty section
        // and are ignored.
        if (line.front() == '[' && line.back() == ']') {
            section = trim(line.substr(1, line.size() - 2));
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string k = trim(line.substr(0, eq));
        // Only the first = splits the line, so a value may contain further = signs.
        std::string v = trim(line.substr(eq + 1));
        // Unknown sections and keys have no effect; a repeated key keeps its last value.
        if (section == "audio") {
            if (k == "driver") readInt(v, s.driver);
            else if (k == "indev") s.inDev = v;
            else if (k == "outdev") s.outDev = v;
            else if (k == "in1") readInt(v, s.in1);
            else if (k == "in2") readInt(v, s.in2);
            else if (k == "out1") readInt(v, s.out1);
            else if (k == "out2") readInt(v, s.out2);
            else if (k == "buffer") readInt(v, s.buffer);
            else if (k == "sr") readInt(v, s.sampleRate);
        } else if (section == "midi") {
            if (k == "indev") s.midiInDev = v;
            else if (k == "outdev") s.midiOutDev = v;
            else if (k == "inchan") readInt(v, s.midiInChan);
            else if (k == "outchan") readInt(v, s.midiOutChan);
        }
    }
    return s;
}

bool initFrameSettings(const std::string& folder, FrameSettings& settings, std::string& error)
{
    error.clear();
    // An empty folder returns success with settings untouched and nothing read or written.
    if (folder.empty())
        return true;
    std::error_code ec;
    fs::path dir(folder);
    // An error from is_directory is discarded, so a failed check counts as a missing folder.
    bool existed = fs::is_directory(dir, ec);
    if (!existed) {
        fs::create_directories(dir, ec);
        if (ec) {
            error = "Could not create " + folder + ": " + ec.message();
            return false;
        }
    }
    fs::path file = dir / settingsFileName;
    std::string text;
    // A FIFO or device in the file's place is not read (and then replaced by a regular file).
    if (existed && tarnel::files::readRegularFile(file.string(), tarnel::files::settingsFileLimit, text) ==
                       tarnel::files::ReadStatus::Ok)
        settings = parseSettingsIni(text);
    // Replaced whole, so an interrupted write never leaves half a file.
    if (tarnel::files::replaceFile(file.string(), settingsIniText(settings)) != tarnel::files::ReplaceResult::Ok) {
        // After a failed write, settings still hold what was read or the values passed in, so the
        // caller can carry on with them.
        error = "Could not write " + file.string();
        return false;
    }
    return true;
}

} // namespace frame
