/*
 * Fills frame::PopupMenu objects for the settings, audio rate and channel menus; each builder only
 * appends items. Item tags are SettingsTag bases plus an offset, or the position in the given
 * list, so whoever handles the chosen tag must map it back the same way.
 */
#include "ui/PopupMenus.h"

#include "ui/ColourTheme.h"

#include "app/SettingsTags.h"

#include "host/audio/ChannelLabels.h"

#include "report/Texts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using frame::PopupMenu;

void buildSettingsMenu(PopupMenu& menu, const SettingsMenuState& s)
{
    const tarnel::Language language = s.language;
    const auto tr = [&](const std::string& english) { return tarnel::translateText(english, language); };
    // Converts a bool into the Checked flag, or 0 for no flag.
    const auto checked = [](bool on) { return on ? static_cast<int>(PopupMenu::Checked) : 0; };

    menu.addTitle(tr("Language"));
    menu.addItem(tr("System") + " (" + tarnel::languageDisplayName(s.systemLanguage) + ")", SettingsTag::SystemLanguage,
                 checked(s.languageSetting == "sys"));
    // Language names stay untranslated, each shown in its own language. Index i ties names[i], tag
    // FirstLanguage + i and languageCodes[i] together, and the static_assert keeps the two lists
    // the same length.
    static const char* const names[5] = {"English", "Deutsch",
                                         "Fran\xC3\xA7"
                                         "ais",
                                         "Italiano", "Espa\xC3\xB1ol"};
    static_assert(SettingsTag::languageCodes.size() == 5, "one name for every language of the menu");
    for (int i = 0; i < 5; ++i)
        menu.addItem(names[i], SettingsTag::FirstLanguage + i,
                     checked(s.languageSetting == SettingsTag::languageCodes[static_cast<std::size_t>(i)]));
    menu.addSeparator();
    menu.addItem(tr("Tooltips"), SettingsTag::Tooltips, checked(s.tooltipsOn));
    menu.addSeparator();
    menu.addTitle(tr("Colours"));
    static_assert(SettingsTag::ThemeCount == colourThemeCount, "a menu item for every colour theme");
    for (int i = 0; i < colourThemeCount; ++i)
        menu.addItem(tr(colourThemes[static_cast<std::size_t>(i)].name), SettingsTag::FirstTheme + i,
                     checked(i == s.themeIndex));
    menu.addSeparator();
    menu.addTitle(tr("Curves"));
    static const char* const widths[3] = {"Thin", "Normal", "Bold"};
    static_assert(SettingsTag::curveWidthFactors.size() == 3, "one name for every curve width");
    for (int i = 0; i < 3; ++i) {
        const auto factor = static_cast<float>(SettingsTag::curveWidthFactors[static_cast<std::size_t>(i)]);
        // The width is compared within 0.01 rather than exactly, so a stored factor that differs
        // only in its last bits still checks its item.
        menu.addItem(tr(widths[i]), SettingsTag::FirstCurveWidth + i, checked(std::fabs(s.curveWidthFactor - factor) < 0.01f));
    }
    // The whole Closed plugins section, separator and title included, appears only when a stage is
    // closed.
    if (s.closedStages.empty())
        return;
    menu.addSeparator();
    menu.addTitle(tr("Closed plugins"));
    if (s.closedStages.size() > 1) // one trip for all of them
        menu.addItem(tr("Reopen all closed plugins"), SettingsTag::ReopenAll, 0);
    // Only the first "{0}" of the translated template is replaced. If a translation has no
    // placeholder, the text is shown as it is.
    const std::string reopen = tr("Reopen {0}");
    for (std::size_t i = 0; i < s.closedStages.size(); ++i) {
        std::string text = reopen;
        if (const std::size_t at = text.find("{0}"); at != std::string::npos)
            text.replace(at, 3, s.closedStages[i]);
        menu.addItem(text, SettingsTag::FirstReopen + static_cast<int>(i), 0);
    }
}

void buildAudioMenu(PopupMenu& menu, const std::vector<std::string>& values, const std::string& current,
                    tarnel::Language lang)
{
    if (values.empty()) {
        // Tag -1 does not collide with any value position.
        menu.addItem(tarnel::translateText("No audio interface found.", lang), -1, PopupMenu::Disabled);
        return;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The value "device" is shown as a translated label, but it is still compared with current
        // under its raw value.
        const std::string text = values[i] == "device" ? tarnel::translateText("Keep interface rate", lang) : values[i];
        menu.addItem(text, static_cast<int>(i), values[i] == current ? PopupMenu::Checked : 0);
    }
}

std::vector<ChannelChoice> channelOptions(int channelCount)
{
    std::vector<ChannelChoice> options;
    // A negative count is clamped to 0 and gives an empty list. Example: 5 channels give the pairs
    // (0,2) and (2,2), then the singles 0 to 4. The k + 1 < channels test keeps a pair from
    // starting on the last channel.
    const auto channels = static_cast<std::uint32_t>(std::max(channelCount, 0));
    for (std::uint32_t k = 0; k + 1 < channels; k += 2)
        options.push_back({k, 2});
    for (std::uint32_t k = 0; k < channels; ++k)
        options.push_back({k, 1});
    return options;
}

std::string channelLabel(bool send, const ChannelChoice& option)
{
    return send ? pk_io::sendChannelLabel(option.first, option.count)
                : pk_io::returnChannelLabel(option.first, option.count);
}

void buildChannelMenu(PopupMenu& menu, const std::vector<ChannelChoice>& options, bool send,
                      const ChannelChoice& current)
{
    // With channelOptions output, this adds one separator between the pairs and the singles. With
    // only one channel there are no pairs, so there is no separator.
    bool afterPair = false;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const ChannelChoice& option = options[i];
        if (option.count == 1 && afterPair)
            menu.addSeparator();
        afterPair = option.count >= 2;
        menu.addItem(channelLabel(send, option), static_cast<int>(i), option == current ? PopupMenu::Checked : 0);
    }
}
