#include "cli/PluginProgress.h"

#include "engine/Processor.h"
#include "report/PageBuilder.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace cli {

namespace {

// Said once the plug-ins have spent this long processing, when the page would take longer than
// announceProjected at their pace, or has taken announceSpent already. The page's blocks are counted
// (a page played through a device that costs nothing, in this process) only for plug-ins slower than
// countFrom per block, or once they have spent announceSpent / 2: never for a run that ends quickly.
constexpr double announceAfter = 0.5;
constexpr double announceProjected = 10.0;
constexpr double announceSpent = 10.0;
constexpr double countFrom = 0.005;
// The progress line on a terminal is written again this often.
constexpr double redrawSeconds = 1.0;

// A device without memory or latency that counts the blocks played through it.
class BlockCounter final : public tarnel::Processor {
public:
    std::uint64_t blocks = 0;
    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override {}
    void processMono(double*, std::uint64_t) override { ++blocks; }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double*, double*, std::uint64_t) override { ++blocks; }
};

std::string printed(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string durationText(double seconds)
{
    if (seconds < 90.0)
        return printed("%.0f s", seconds);
    if (seconds < 90.0 * 60.0)
        return printed("%.0f min", seconds / 60.0);
    return printed("%.1f h", seconds / 3600.0);
}

std::string blockTimeText(double seconds)
{
    if (seconds >= 1.0)
        return printed("%.2f s", seconds);
    if (seconds >= 0.01)
        return printed("%.0f ms", seconds * 1000.0);
    return printed("%.2f ms", seconds * 1000.0);
}

// The blocks a page plays through a device without memory or latency at these settings (each block
// one process() call of every stage); none when that page cannot be played through one.
std::optional<std::uint64_t> blocksOfPage(tarnel::PageKind kind, const tarnel::MeasurementConfig& config)
{
    BlockCounter counter;
    try {
        tarnel::measurePage(kind, counter, config, tarnel::CancelCheck());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return counter.blocks;
}

} // namespace


PluginProgress::PluginProgress(tarnel::PageKind kind, const tarnel::MeasurementConfig& config, std::size_t stages,
                               bool terminal)
    : kind_(kind), config_(config), stages_(std::max<std::size_t>(stages, 1)), terminal_(terminal)
{
}

std::string PluginProgress::update(const BlockTally& tally, double seconds)
{
    if (tally.calls == 0)
        return {};
    const double spent = static_cast<double>(tally.callTime + tally.runningCall) * 1e-9;
    const double perCall = static_cast<double>(tally.callTime) * 1e-9 / static_cast<double>(tally.calls);
    const double perBlock = perCall * static_cast<double>(stages_);
    const std::uint64_t blocksDone = tally.calls / stages_;
    const std::string page = tarnel::pageKindName(kind_) + " page";

    if (!announced_) {
        if (spent < announceAfter || (perBlock < countFrom && spent < announceSpent / 2))
            return {};
        if (!planned_)
            planned_ = blocksOfPage(kind_, config_).value_or(0);
        const double projected = perBlock * static_cast<double>(*planned_);
        if (projected < announceProjected && spent < announceSpent)
            return {};
        announced_ = true;
        const double blockSeconds = static_cast<double>(config_.blockSize) / config_.sampleRate;
        std::string text = stages_ == 1 ? tally.slowest : std::string("The chain");
        text += " takes " + blockTimeText(perBlock) + " per block of " + std::to_string(config_.blockSize) +
                " samples";
        if (perBlock >= 2.0 * blockSeconds)
            text += printed(" (%.0f times slower than real time)", perBlock / blockSeconds);
        if (stages_ > 1 && !tally.slowest.empty())
            text += ", most of it in " + tally.slowest;
        if (*planned_ > blocksDone && projected > seconds)
            text += ": the " + page + " needs at least " + std::to_string(*planned_) + " blocks, about " +
                    durationText(projected) + " in all";
        else
            text += ": the " + page + " has taken " + durationText(seconds) + " so far";
        text += terminal_ ? ". Ctrl+C stops it.\n" : ".\n";
        return text;
    }
    if (!terminal_ || (lastShown_ >= 0.0 && seconds - lastShown_ < redrawSeconds))
        return {};
    lastShown_ = seconds;
    std::string line = page + ": block " + std::to_string(blocksDone);
    if (planned_ && *planned_ > blocksDone)
        line += " of at least " + std::to_string(*planned_) + ", about " +
                durationText(perBlock * static_cast<double>(*planned_ - blocksDone)) + " left";
    const std::size_t width = line.size();
    if (width < shownWidth_)
        line.append(shownWidth_ - width, ' ');
    shownWidth_ = width;
    return "\r" + line;
}

std::string PluginProgress::clear()
{
    if (shownWidth_ == 0)
        return {};
    std::string text(shownWidth_ + 2, ' ');
    text.front() = '\r';
    text.back() = '\r';
    shownWidth_ = 0;
    lastShown_ = -1.0;
    return text;
}

} // namespace cli
