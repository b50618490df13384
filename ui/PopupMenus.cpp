#include "ui/PopupMenus.h"

#include "app/ZoneKind.h"
#include "ui/ColourTheme.h"

#include "host/audio/ChannelLabels.h"
#include "host/audio/DeviceResolution.h"

#include "report/Texts.h"

#include <cmath>
#include <cstdint>

using frame::PopupMenu;

void buildSettingsMenu(PopupMenu& menu, const SettingsMenuState& s)
{
    const auto language = static_cast<tarnel::Language>(s.language);
    const auto tr = [&](const std::string& english) { return tarnel::translateText(english, language); };
    const auto checked = [](bool on) { return on ? static_cast<int>(PopupMenu::Checked) : 0; };

    menu.addTitle(tr("Language"));
    menu.addItem(tr("System") + " (" + tarnel::languageDisplayName(static_cast<tarnel::Language>(s.systemLanguage)) + ")",
                 200, checked(s.languageSetting == "sys"));
    static const char* const names[5] = {"English", "Deutsch", "Fran\xC3\xA7" "ais", "Italiano", "Espa\xC3\xB1ol"};
    static const char* const codes[5] = {"en", "de", "fr", "it", "es"};
    for (int i = 0; i < 5; ++i)
        menu.addItem(names[i], 201 + i, checked(s.languageSetting == codes[i]));
    menu.addSeparator();
    menu.addItem(tr("Tooltips"), 300, checked(s.tooltipsOn));
    menu.addSeparator();
    menu.addTitle(tr("Colours"));
    for (int i = 0; i < colourThemeCount; ++i)
        menu.addItem(tr(colourThemes[static_cast<std::size_t>(i)].name), i, checked(i == s.themeIndex));
    menu.addSeparator();
    menu.addTitle(tr("Curves"));
    static const char* const widths[3] = {"Thin", "Normal", "Bold"};
    static const float factors[3] = {0.75f, 1.0f, 1.6f};
    for (int i = 0; i < 3; ++i)
        menu.addItem(tr(widths[i]), 100 + i, checked(std::fabs(s.curveWidthFactor - factors[i]) < 0.01f));
}

std::vector<std::string> audioMenuValues(int rowKind, const AudioMenuSource& source)
{
    std::vector<std::string> values;
    const AudioMenuApi* api = nullptr;
    if (source.resolvedApi >= 0 && static_cast<std::size_t>(source.resolvedApi) < source.apis.size())
        api = &source.apis[static_cast<std::size_t>(source.resolvedApi)];
    switch (rowKind) {
    case ZoneKind::AudioDriver:
        for (const AudioMenuApi& a : source.apis)
            values.push_back(a.name);
        break;
    case ZoneKind::AudioOutput:
    case ZoneKind::AudioInput:
        if (api)
            for (const AudioMenuDevice& d : api->devices)
                if (rowKind == ZoneKind::AudioOutput ? d.outputChannels > 0 : d.inputChannels > 0)
                    values.push_back(d.name);
        break;
    case ZoneKind::AudioSampleRate: {
        values.push_back("device");
        const AudioMenuDevice* output = nullptr;
        if (api && source.resolvedOutput >= 0 && static_cast<std::size_t>(source.resolvedOutput) < api->devices.size())
            output = &api->devices[static_cast<std::size_t>(source.resolvedOutput)];
        for (int rate : {44100, 48000, 88200, 96000, 176400, 192000}) {
            bool keep = true;
            if (output && !output->sampleRates.empty()) {
                keep = false;
                for (int r : output->sampleRates)
                    keep = keep || r == rate;
            }
            if (keep)
                values.push_back(std::to_string(rate));
        }
        break;
    }
    case ZoneKind::AudioBuffer:
        for (int frames : {64, 128, 256, 512, 1024, 2048})
            values.push_back(std::to_string(frames));
        break;
    default:
        break;
    }
    return values;
}

std::string audioMenuCurrentValue(int rowKind, const AudioMenuSource& source)
{
    switch (rowKind) {
    case ZoneKind::AudioDriver:
        return source.driver;
    case ZoneKind::AudioOutput:
        return source.outputDevice;
    case ZoneKind::AudioInput:
        return source.inputDevice;
    case ZoneKind::AudioSampleRate:
        return source.sampleRate == 0 ? "device" : std::to_string(source.sampleRate);
    case ZoneKind::AudioBuffer:
        return std::to_string(source.bufferFrames);
    default:
        return {};
    }
}

void buildAudioMenu(PopupMenu& menu, const std::vector<std::string>& values, const std::string& current, int language)
{
    const auto lang = static_cast<tarnel::Language>(language);
    if (values.empty()) {
        menu.addItem(tarnel::translateText("No audio interface found.", lang), -1, PopupMenu::Disabled);
        return;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string text = values[i] == "device" ? tarnel::translateText("Keep interface rate", lang) : values[i];
        menu.addItem(text, static_cast<int>(i), values[i] == current ? PopupMenu::Checked : 0);
    }
}

std::vector<ChannelOption> channelOptions(int channelCount)
{
    std::vector<ChannelOption> options;
    for (int k = 0; k + 1 < channelCount; k += 2)
        options.push_back({k, 2});
    for (int k = 0; k < channelCount; ++k)
        options.push_back({k, 1});
    return options;
}

std::string channelLabel(bool send, const ChannelOption& option)
{
    const auto first = static_cast<std::uint32_t>(option.first), count = static_cast<std::uint32_t>(option.second);
    return send ? pk_io::sendChannelLabel(first, count) : pk_io::returnChannelLabel(first, count);
}

AudioMenuSource audioMenuSource(const std::vector<pk_io::AudioApiInfo>& apis, const pk_io::AudioIoConfig& config)
{
    AudioMenuSource source;
    for (const pk_io::AudioApiInfo& api : apis) {
        AudioMenuApi entry;
        entry.name = api.name;
        for (const pk_io::AudioDeviceInfo& device : api.devices) {
            AudioMenuDevice d;
            d.name = device.name;
            d.outputChannels = static_cast<int>(device.outputChannels);
            d.inputChannels = static_cast<int>(device.inputChannels);
            for (std::uint32_t rate : device.sampleRates)
                d.sampleRates.push_back(static_cast<int>(rate));
            entry.devices.push_back(std::move(d));
        }
        source.apis.push_back(std::move(entry));
    }
    // Resolve a copy: opening a menu never changes the configuration.
    pk_io::AudioIoConfig resolved = config;
    const pk_io::AudioApiInfo* api = nullptr;
    const pk_io::AudioDeviceInfo* output = nullptr;
    pk_io::resolveAudioDevices(apis, resolved, &api, &output, nullptr);
    if (api) {
        source.resolvedApi = static_cast<int>(api - apis.data());
        if (output)
            source.resolvedOutput = static_cast<int>(output - api->devices.data());
    }
    // The configured names are what the menus check; an empty setting shows what resolving chose.
    source.driver = config.apiName.empty() ? resolved.apiName : config.apiName;
    source.outputDevice = config.outputDevice.empty() ? resolved.outputDevice : config.outputDevice;
    source.inputDevice = config.inputDevice.empty() ? resolved.inputDevice : config.inputDevice;
    source.sampleRate = static_cast<int>(config.sampleRate);
    source.bufferFrames = static_cast<int>(config.bufferFrames);
    return source;
}

int channelMenuChannelCount(const std::vector<pk_io::AudioApiInfo>& apis, const pk_io::AudioIoConfig& config, bool send)
{
    pk_io::AudioIoConfig resolved = config;
    const pk_io::AudioDeviceInfo* output = nullptr;
    const pk_io::AudioDeviceInfo* input = nullptr;
    if (!pk_io::resolveAudioDevices(apis, resolved, nullptr, &output, &input) || !output || !input)
        return 8;
    return static_cast<int>(send ? output->outputChannels : input->inputChannels);
}

void buildChannelMenu(PopupMenu& menu, const std::vector<ChannelOption>& options, bool send, const ChannelOption& current)
{
    bool afterPair = false;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const ChannelOption& option = options[i];
        if (option.second == 1 && afterPair)
            menu.addSeparator();
        afterPair = option.second >= 2;
        menu.addItem(channelLabel(send, option), static_cast<int>(i), option == current ? PopupMenu::Checked : 0);
    }
}
