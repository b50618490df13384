// The items of the settings, Audio I/O and channel menus.
#include "app/ZoneKind.h"
#include "app/AudioMenuSource.h"
#include "ui/PopupMenus.h"

#include "report/Texts.h"

#include <gtest/gtest.h>

namespace {

using frame::PopupMenu;

// A comparable copy of an item's text, tag and flags, so whole menus can be checked with one
// EXPECT_EQ. The stream operator below lets gtest print any item that does not match.
struct ItemView {
    std::string text;
    int tag;
    int flags;
    bool operator==(const ItemView& o) const { return text == o.text && tag == o.tag && flags == o.flags; }
};

std::ostream& operator<<(std::ostream& os, const ItemView& i)
{
    return os << "{" << i.text << ", " << i.tag << ", " << i.flags << "}";
}

// Copies every item in menu order, titles and separators included, so positions in the result
// match item indexes in the menu.
std::vector<ItemView> items(const PopupMenu& menu)
{
    std::vector<ItemView> list;
    for (const PopupMenu::Item& item : menu.items())
        list.push_back({item.text, item.tag, item.flags});
    return list;
}

// Tags of the checked items in menu order. In a menu with several sections this gives at most one
// tag per section when each section checks at most one item.
std::vector<int> checkedTags(const PopupMenu& menu)
{
    std::vector<int> tags;
    for (const PopupMenu::Item& item : menu.items())
        if (item.isChecked())
            tags.push_back(item.tag);
    return tags;
}

// Short names for the item flags so the expected rows fit on one line; a plain item has flags 0.
constexpr int T = PopupMenu::Title, C = PopupMenu::Checked, S = PopupMenu::Separator, D = PopupMenu::Disabled;

TEST(SettingsMenu, ItemsTagsAndChecksInOrder)
{
    tarnel::addUiTextsToHash();
    PopupMenu menu;
    SettingsMenuState state;
    state.languageSetting = "sys";
    state.systemLanguage = tarnel::Language::German; // German
    state.tooltipsOn = true;
    state.themeIndex = 0;
    state.curveWidthFactor = 1.0f;
    buildSettingsMenu(menu, state);
    const std::vector<ItemView> all = items(menu);
    // The 22 items are: a Language title, the system entry and five languages tagged 200 to 205, a
    // separator, Tooltips tagged 300, a separator, a Colours title, six themes tagged 0 to 5, a
    // separator, a Curves title, and three widths tagged 100 to 102.
    ASSERT_EQ(all.size(), 22u);
    EXPECT_EQ(all[0], (ItemView{"Language", -1, T}));
    // The setting "sys" checks the system entry, which shows the system language under its own
    // name.
    EXPECT_EQ(all[1], (ItemView{"System (Deutsch)", 200, C}));
    EXPECT_EQ(all[2], (ItemView{"English", 201, 0}));
    EXPECT_EQ(all[4], (ItemView{"Fran\xC3\xA7" "ais", 203, 0}));
    EXPECT_EQ(all[6], (ItemView{"Espa\xC3\xB1ol", 205, 0}));
    EXPECT_EQ(all[7], (ItemView{"", -1, S}));
    EXPECT_EQ(all[8], (ItemView{"Tooltips", 300, C}));
    EXPECT_EQ(all[9], (ItemView{"", -1, S}));
    EXPECT_EQ(all[10], (ItemView{"Colours", -1, T}));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(all[static_cast<std::size_t>(11 + i)].tag, i);
    EXPECT_EQ(all[17], (ItemView{"", -1, S}));
    EXPECT_EQ(all[18], (ItemView{"Curves", -1, T}));
    EXPECT_EQ(all[19], (ItemView{"Thin", 100, 0}));
    EXPECT_EQ(all[20], (ItemView{"Normal", 101, C}));
    EXPECT_EQ(all[21], (ItemView{"Bold", 102, 0}));
    // One check per section: the system language, tooltips on, theme 0, and width factor 1.0 as
    // Normal.
    EXPECT_EQ(checkedTags(menu), (std::vector<int>{200, 300, 0, 101}));
}

TEST(SettingsMenu, ChecksFollowTheSettingsEachTime)
{
    PopupMenu menu;
    SettingsMenuState state;
    state.languageSetting = "it";
    state.tooltipsOn = false;
    state.themeIndex = 5;
    state.curveWidthFactor = 1.605f;
    state.language = tarnel::Language::German;
    buildSettingsMenu(menu, state);
    // "it" checks tag 204; with tooltips off, 300 is left unchecked; theme 5 is checked; and a
    // factor of 1.605 counts as Bold.
    EXPECT_EQ(checkedTags(menu), (std::vector<int>{204, 5, 102}));
    // German texts, language names untranslated.
    EXPECT_EQ(menu.item(0).text, tarnel::translateText("Language", tarnel::Language::German));
    EXPECT_EQ(menu.item(2).text, "English");
    menu.clear();
    state.curveWidthFactor = 0.9f; // no width checked
    buildSettingsMenu(menu, state);
    EXPECT_EQ(checkedTags(menu), (std::vector<int>{204, 5}));
}

// Two APIs; each device is name, output channels, input channels and rates. Under Pulse, loop is
// output only with 44100 and 48000, Monitor of loop is input only with no rates, and Headset has
// one channel each way with no rates. resolvedApi 1 and resolvedOutput 0 point at Pulse and loop.
AudioMenuSource twoApis()
{
    AudioMenuSource source;
    source.apis = {{"Jack", {{"system", 2, 2, {48000}}}},
                   {"Pulse",
                    {{"loop", 2, 0, {44100, 48000}}, {"Monitor of loop", 0, 2, {}}, {"Headset", 1, 1, {}}}}};
    source.resolvedApi = 1;
    source.resolvedOutput = 0;
    source.driver = "Pulse";
    source.outputDevice = "loop";
    source.inputDevice = "Monitor of loop";
    source.sampleRate = 0;
    source.bufferFrames = 512;
    return source;
}

TEST(AudioMenu, ValuesAndChecksOfEveryRow)
{
    const AudioMenuSource source = twoApis();
    // Output and input lists keep only devices with channels in that direction, in API order, so
    // Headset is in both.
    EXPECT_EQ(audioMenuValues(AudioSetting::Driver, source), (std::vector<std::string>{"Jack", "Pulse"}));
    EXPECT_EQ(audioMenuValues(AudioSetting::Output, source), (std::vector<std::string>{"loop", "Headset"}));
    EXPECT_EQ(audioMenuValues(AudioSetting::Input, source), (std::vector<std::string>{"Monitor of loop", "Headset"}));
    // The output device supports only 44100 and 48000 Hz.
    EXPECT_EQ(audioMenuValues(AudioSetting::SampleRate, source), (std::vector<std::string>{"device", "44100", "48000"}));
    // The buffer list is fixed, whatever the device.
    EXPECT_EQ(audioMenuValues(AudioSetting::Buffer, source),
              (std::vector<std::string>{"64", "128", "256", "512", "1024", "2048"}));

    PopupMenu menu;
    buildAudioMenu(menu, audioMenuValues(AudioSetting::SampleRate, source),
                   audioMenuCurrentValue(AudioSetting::SampleRate, source), tarnel::Language::English);
    // The first rate value, "device", is shown as "Keep interface rate". It is checked because
    // sampleRate is 0. Each tag is the value's index in the list.
    EXPECT_EQ(items(menu), (std::vector<ItemView>{{"Keep interface rate", 0, C}, {"44100", 1, 0}, {"48000", 2, 0}}));
    menu.clear();
    buildAudioMenu(menu, audioMenuValues(AudioSetting::Buffer, source), audioMenuCurrentValue(AudioSetting::Buffer, source), tarnel::Language::English);
    // 512 frames is at index 3 of the buffer list.
    EXPECT_EQ(checkedTags(menu), (std::vector<int>{3}));
}

TEST(AudioMenu, ChosenRateAndDeviceWithoutRateList)
{
    AudioMenuSource source = twoApis();
    source.resolvedOutput = 2; // Headset reports no rates: all six
    source.sampleRate = 96000;
    const auto values = audioMenuValues(AudioSetting::SampleRate, source);
    // Seven values: "device" plus six rates, because Headset lists none. The chosen 96000 sits at
    // tag 4.
    EXPECT_EQ(values.size(), 7u);
    PopupMenu menu;
    buildAudioMenu(menu, values, audioMenuCurrentValue(AudioSetting::SampleRate, source), tarnel::Language::English);
    EXPECT_EQ(checkedTags(menu), (std::vector<int>{4}));
}

TEST(AudioMenu, NoInterfaceOrUnresolvedDriverGivesTheDisabledLine)
{
    AudioMenuSource none;
    PopupMenu menu;
    buildAudioMenu(menu, audioMenuValues(AudioSetting::Driver, none), audioMenuCurrentValue(AudioSetting::Driver, none), tarnel::Language::English);
    // With no APIs the driver list is empty, and the menu gets a single disabled line tagged -1.
    EXPECT_EQ(items(menu), (std::vector<ItemView>{{"No audio interface found.", -1, D}}));

    AudioMenuSource unresolved = twoApis();
    unresolved.resolvedApi = -1;
    unresolved.resolvedOutput = -1;
    // An unresolved API gives no device lists, but the rate list keeps all seven values, since no
    // device narrows it.
    EXPECT_TRUE(audioMenuValues(AudioSetting::Output, unresolved).empty());
    EXPECT_TRUE(audioMenuValues(AudioSetting::Input, unresolved).empty());
    EXPECT_EQ(audioMenuValues(AudioSetting::SampleRate, unresolved).size(), 7u);
    menu.clear();
    buildAudioMenu(menu, {}, "", tarnel::Language::German);
    // The text of the disabled line follows the language argument.
    EXPECT_EQ(menu.item(0).text, tarnel::translateText("No audio interface found.", tarnel::Language::German));
}

TEST(ChannelMenu, PairsThenSinglesWithASeparator)
{
    // Pairs come first, from channel 0 in steps of two while a whole pair fits, then every single
    // channel. So 1 channel gives no pair, 3 give one pair and three singles, and 8 give 4 + 8 =
    // 12 choices, the fourth being the pair starting at 6.
    EXPECT_EQ(channelOptions(2), (std::vector<ChannelChoice>{{0, 2}, {0, 1}, {1, 1}}));
    EXPECT_EQ(channelOptions(1), (std::vector<ChannelChoice>{{0, 1}}));
    EXPECT_EQ(channelOptions(3), (std::vector<ChannelChoice>{{0, 2}, {0, 1}, {1, 1}, {2, 1}}));
    EXPECT_TRUE(channelOptions(0).empty());
    const auto eight = channelOptions(8);
    EXPECT_EQ(eight.size(), 12u);
    EXPECT_EQ(eight[3], (ChannelChoice{6, 2}));

    PopupMenu menu;
    buildChannelMenu(menu, channelOptions(2), true, {1, 1});
    // The separator takes tag -1 and uses up no option index, so the singles keep tags 1 and 2.
    // Labels count from 1, so the choice {1, 1} reads "Out 2" and is checked. The boolean picks
    // "Out" over "In".
    EXPECT_EQ(items(menu), (std::vector<ItemView>{{"Out 1/2", 0, 0}, {"", -1, S}, {"Out 1", 1, 0}, {"Out 2", 2, C}}));
    menu.clear();
    buildChannelMenu(menu, channelOptions(1), false, {0, 1});
    EXPECT_EQ(items(menu), (std::vector<ItemView>{{"In 1", 0, C}}));
    menu.clear();
    buildChannelMenu(menu, channelOptions(8), false, {2, 2});
    // 4 pairs, a separator and 8 singles make 13 items. The choice {2, 2} is the second pair, "In
    // 3/4", and the last single keeps option index 11 as its tag.
    EXPECT_EQ(menu.itemCount(), 13);
    EXPECT_EQ(menu.item(1).text, "In 3/4");
    EXPECT_TRUE(menu.item(1).isChecked());
    EXPECT_TRUE(menu.item(4).isSeparator());
    EXPECT_EQ(menu.item(12).text, "In 8");
    EXPECT_EQ(menu.item(12).tag, 11);
}

// Builds a device description; the rates default to empty and neither default flag is set.
pk_io::AudioDeviceInfo device(const std::string& name, std::uint32_t outputs, std::uint32_t inputs,
                              std::vector<std::uint32_t> rates = {}, bool defaultOut = false, bool defaultIn = false)
{
    pk_io::AudioDeviceInfo d;
    d.name = name;
    d.outputChannels = outputs;
    d.inputChannels = inputs;
    d.sampleRates = std::move(rates);
    d.isDefaultOutput = defaultOut;
    d.isDefaultInput = defaultIn;
    return d;
}

// Pulse has Speakers (default output, 44100 and 48000), loop (48000 only) and Monitor of loop
// (input only, default input). ALSA has one device with 8 channels each way.
std::vector<pk_io::AudioApiInfo> pulseAndAlsa()
{
    pk_io::AudioApiInfo pulse;
    pulse.name = "Pulse";
    pulse.devices = {device("Speakers", 2, 0, {44100, 48000}, true), device("loop", 2, 0, {48000}),
                     device("Monitor of loop", 0, 2, {}, false, true)};
    pk_io::AudioApiInfo alsa;
    alsa.name = "ALSA";
    alsa.devices = {device("default", 8, 8)};
    return {pulse, alsa};
}

TEST(AudioMenuSource, OpeningAMenuLeavesAMissingDeviceInTheConfiguration)
{
    const auto apis = pulseAndAlsa();
    pk_io::AudioIoConfig config;
    config.apiName = "Pulse";
    config.outputDevice = "USB Interface"; // unplugged
    config.inputDevice = "Monitor of loop";
    const pk_io::AudioIoConfig before = config;
    // Building the source leaves each configured name as it was, even the output device the API
    // does not list.
    const AudioMenuSource source = audioMenuSource(apis, config);
    EXPECT_EQ(config.outputDevice, before.outputDevice);
    EXPECT_EQ(config.apiName, before.apiName);
    EXPECT_EQ(config.inputDevice, before.inputDevice);
    // The menu offers the API's output devices and checks none of them.
    PopupMenu menu;
    buildAudioMenu(menu, audioMenuValues(AudioSetting::Output, source), audioMenuCurrentValue(AudioSetting::Output, source), tarnel::Language::English);
    // Monitor of loop has no outputs, so only Speakers and loop are offered, and neither is
    // checked because the configured device is absent. The input menu holds only Monitor of loop,
    // which is checked at tag 0.
    EXPECT_EQ(items(menu), (std::vector<ItemView>{{"Speakers", 0, 0}, {"loop", 1, 0}}));
    menu.clear();
    buildAudioMenu(menu, audioMenuValues(AudioSetting::Input, source), audioMenuCurrentValue(AudioSetting::Input, source), tarnel::Language::English);
    EXPECT_EQ(checkedTags(menu), (std::vector<int>{0}));
}

TEST(AudioMenuSource, EmptySettingsShowWhatResolvingChoseAndItsRates)
{
    const auto apis = pulseAndAlsa();
    pk_io::AudioIoConfig config; // nothing chosen yet
    // With nothing configured, the source resolves to the first API and its default output,
    // Speakers, whose two rates follow "device"; the configuration itself stays empty.
    const AudioMenuSource source = audioMenuSource(apis, config);
    EXPECT_TRUE(config.apiName.empty());
    EXPECT_EQ(source.resolvedApi, 0);
    EXPECT_EQ(source.driver, "Pulse");
    EXPECT_EQ(source.outputDevice, "Speakers"); // the default output
    EXPECT_EQ(audioMenuValues(AudioSetting::SampleRate, source), (std::vector<std::string>{"device", "44100", "48000"}));
    PopupMenu menu;
    buildAudioMenu(menu, audioMenuValues(AudioSetting::Driver, source), audioMenuCurrentValue(AudioSetting::Driver, source), tarnel::Language::English);
    EXPECT_EQ(items(menu), (std::vector<ItemView>{{"Pulse", 0, C}, {"ALSA", 1, 0}}));
}

TEST(AudioMenuSource, NoInterfaceAtAll)
{
    pk_io::AudioIoConfig config;
    config.apiName = "Jack";
    // With no APIs the source resolves to -1, the driver list is empty, and the channel count
    // falls back to 8.
    const AudioMenuSource source = audioMenuSource({}, config);
    EXPECT_EQ(source.resolvedApi, -1);
    EXPECT_TRUE(audioMenuValues(AudioSetting::Driver, source).empty());
    EXPECT_EQ(config.apiName, "Jack");
    EXPECT_EQ(channelMenuChannelCount({}, config, true), 8);
}

TEST(AudioMenuSource, ChannelCountsFromTheResolvedDevices)
{
    const auto apis = pulseAndAlsa();
    pk_io::AudioIoConfig config;
    config.apiName = "ALSA";
    // Under ALSA the count is 8 from its only device. Under Pulse, with loop and Monitor of loop,
    // it is 2 for either value of the flag.
    EXPECT_EQ(channelMenuChannelCount(apis, config, true), 8);
    config.apiName = "Pulse";
    config.outputDevice = "loop";
    config.inputDevice = "Monitor of loop";
    EXPECT_EQ(channelMenuChannelCount(apis, config, true), 2);
    EXPECT_EQ(channelMenuChannelCount(apis, config, false), 2);
    EXPECT_EQ(config.outputDevice, "loop");
}

} // namespace
