#include "cli/ReportOutput.h"

#include "cli/NumberParsing.h"
#include "report/NoteRendering.h"
#include "report/ReportCsvWriter.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

namespace cli {

namespace {

// The value of the first occurrence of an option; false when the option is absent.
bool firstValue(const CommandLine& line, const std::string& option, std::string& value)
{
    const std::vector<std::string> values = line.optionValues(option);
    if (values.empty())
        return false;
    value = values.front();
    return true;
}

void writeError(const std::string& text)
{
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace

tarnel::MeasurementConfig configFromOptions(const CommandLine& line)
{
    tarnel::MeasurementConfig config; // 48000 Hz, -18 dBFS, 997 Hz, 1 s settle, 20..20000 Hz, 6 s, 32768, 256
    std::string value;
    if (firstValue(line, "--level", value))
        config.levelDbfs = parseDouble(value);
    if (firstValue(line, "--frequency", value))
        config.toneHz = parseDouble(value);
    if (firstValue(line, "--reverb-seconds", value))
        config.reverbSeconds = parseDouble(value);
    tarnel::validateMeasurementConfig(config);
    return config;
}

tarnel::SetupTable configSetupRows(const tarnel::MeasurementConfig& config)
{
    return {
        {"Sample rate", std::to_string(static_cast<std::int64_t>(config.sampleRate)) + " Hz"},
        {"Block size", std::to_string(config.blockSize)},
        {"Input level", tarnel::formatFixed(config.levelDbfs, 1) + " dBFS peak"},
        {"FFT size", std::to_string(config.fftSize)},
        {"Excitation", "mono, identical on every input channel; output channel 1 analysed"},
    };
}

tarnel::Language parseLanguageOption(const CommandLine& line)
{
    tarnel::Language language = tarnel::Language::English;
    std::string name;
    if (firstValue(line, "--lang", name) && !tarnel::parseLanguageName(name, language))
        throw std::runtime_error("--lang expects en, de, fr, it or es");
    return language;
}

int writeReportOutput(const CommandLine& line, const tarnel::Page& page, tarnel::SetupTable rows)
{
    const tarnel::Language language = parseLanguageOption(line);
    rows.insert(rows.begin(), {"Tool", std::string(productPrefix) + versionText});

    std::string path;
    if (firstValue(line, "--out", path)) {
        std::ofstream file(path, std::ios::out | std::ios::trunc);
        if (!file) {
            writeError("Cannot open " + path + "\n");
            return 1;
        }
        tarnel::writeReportCsv(file, page, rows, language);
        file.close();
        if (!file) {
            writeError("Cannot write " + path + "\n");
            return 1;
        }
    } else {
        tarnel::writeReportCsv(std::cout, page, rows, language);
        std::cout.flush();
        if (!std::cout) {
            writeError("Cannot write standard output\n");
            return 1;
        }
    }

    for (const tarnel::Note& note : page.notes) {
        const std::string text = tarnel::localizeNote(note, language) + "\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
    std::fflush(stderr);
    return 0;
}

} // namespace cli
