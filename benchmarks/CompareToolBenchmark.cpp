// The comparison tool on a 5-minute 48 kHz mix and reference, as whole processes (wall and CPU
// time), against the bare libebur128 passes that its work implies (the full meter measurement of
// both sides and the whole-file true peak of the reference, one after the other in this
// process) and, when ffmpeg is installed, against its ebur128 filter with true peaks run on both
// files one after the other. The tool runs twice: as it does by default (offline meters) and
// with --as-plugin (the plug-in's own meters, publishing 20 times a second on one worker).
// Every round runs each command once; the ratios are the medians of the rounds' ratios.

#include "BenchmarkAudio.h"
#include "CpuClock.h"
#include "BenchmarkTiming.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{
constexpr double rate = 48000.0;
constexpr int rounds = 5;
constexpr int meterMode = EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_SAMPLE_PEAK
    | EBUR128_MODE_TRUE_PEAK;

struct Cost
{
    double wall = 0.0, cpu = 0.0; // seconds
};

double seconds (const timeval& t)
{
    return (double) t.tv_sec + (double) t.tv_usec * 1e-6;
}

double now()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One run of a program, its output thrown away; the CPU time is the kernel's account of it.
Cost runProcess (const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const auto& a : command)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    Cost cost;
    const double start = now();
    pid_t pid = 0;
    if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
    {
        int status = 0;
        rusage usage {};
        wait4 (pid, &status, 0, &usage);
        cost.wall = now() - start;
        cost.cpu = seconds (usage.ru_utime) + seconds (usage.ru_stime);
    }
    posix_spawn_file_actions_destroy (&actions);
    return cost;
}

Cost sum (const Cost& a, const Cost& b)
{
    return { a.wall + b.wall, a.cpu + b.cpu };
}

std::string findOnPath (const char* name)
{
    for (const auto& folder :
         juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", ""), ":", ""))
        if (const auto file = juce::File (folder).getChildFile (name); folder.isNotEmpty() && file.existsAsFile())
            return file.getFullPathName().toStdString();
    return {};
}

struct Row
{
    const char* name;
    std::vector<Cost> runs;
};
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("pelinquart-bench", "");
    folder.createDirectory();
    const auto mixFile = folder.getChildFile ("mix.wav"), referenceFile = folder.getChildFile ("reference.wav");
    const auto mixPath = mixFile.getFullPathName().toStdString(),
               referencePath = referenceFile.getFullPathName().toStdString();

    std::printf ("Writing a 5-minute mix and reference...\n");
    const auto mix = bench::music (rate, 300.0, 0.8f, 1), reference = bench::music (rate, 300.0, 0.5f, 2);
    juce::WavAudioFormat wav;
    bench::write (wav, mixFile, mix, rate);
    bench::write (wav, referenceFile, reference, rate);
    const auto mixFrames = bench::interleave (mix), referenceFrames = bench::interleave (reference);

    const auto ffmpeg = findOnPath ("ffmpeg");
    auto ffmpegOn = [&] (const std::string& file) {
        return runProcess (
            { ffmpeg, "-nostats", "-hide_banner", "-i", file, "-af", "ebur128=peak=true", "-f", "null", "-" });
    };

    Row bare { "bare libebur128 passes (meters x2, true peak)", {} };
    Row ff { "ffmpeg -af ebur128=peak=true, both files", {} };
    Row tool { "compare MIX REFERENCE", {} };
    Row plugin { "compare MIX REFERENCE --as-plugin", {} };
    for (int round = -1; round < rounds; ++round) // round -1 warms the caches up
    {
        const double wallStart = now(), cpuStart = cpuClock::process();
        bench::pass (mixFrames, rate, meterMode);
        bench::pass (referenceFrames, rate, meterMode);
        bench::pass (referenceFrames, rate, EBUR128_MODE_TRUE_PEAK);
        const Cost bareCost { now() - wallStart, cpuClock::process() - cpuStart };
        const Cost ffCost = ffmpeg.empty() ? Cost {} : sum (ffmpegOn (mixPath), ffmpegOn (referencePath));
        const Cost toolCost = runProcess ({ PELINQUART_COMPARE_TOOL, mixPath, referencePath });
        const Cost pluginCost = runProcess ({ PELINQUART_COMPARE_TOOL, mixPath, referencePath, "--as-plugin" });
        if (round < 0)
            continue;
        bare.runs.push_back (bareCost);
        ff.runs.push_back (ffCost);
        tool.runs.push_back (toolCost);
        plugin.runs.push_back (pluginCost);
    }

    auto ratio = [] (const Row& row, const Row& base, bool cpu) {
        std::vector<double> r;
        for (size_t i = 0; i < row.runs.size(); ++i)
            r.push_back (cpu ? row.runs[i].cpu / base.runs[i].cpu : row.runs[i].wall / base.runs[i].wall);
        return timing::median (r);
    };
    auto print = [&] (const Row& row) {
        std::vector<double> wall, cpu;
        for (const auto& c : row.runs)
        {
            wall.push_back (c.wall);
            cpu.push_back (c.cpu);
        }
        std::printf ("  %-48s %7.3f %7.3f   x%5.2f x%5.2f", row.name, timing::median (wall), timing::median (cpu),
                     ratio (row, bare, false), ratio (row, bare, true));
        if (! ffmpeg.empty())
            std::printf ("   x%5.2f x%5.2f", ratio (row, ff, false), ratio (row, ff, true));
        std::printf ("\n");
    };

    std::printf ("\nThe comparison tool on a 5-minute 48 kHz pair, whole processes, medians of %d rounds\n", rounds);
    std::printf ("  %-48s %7s %7s   %-13s %s\n", "", "wall s", "cpu s", "vs bare", ffmpeg.empty() ? "" : "vs ffmpeg");
    std::printf ("  %-48s %7s %7s   %6s %6s   %6s %6s\n", "", "", "", "wall", "cpu", ffmpeg.empty() ? "" : "wall",
                 ffmpeg.empty() ? "" : "cpu");
    print (bare);
    if (! ffmpeg.empty())
        print (ff);
    print (tool);
    print (plugin);
    if (ffmpeg.empty())
        std::printf ("  (ffmpeg is not installed: no ffmpeg baseline)\n");
    std::printf ("  goal: compare MIX REFERENCE within wall x1.00 and cpu x1.50 of ffmpeg\n");
    folder.deleteRecursively();
    return 0;
}
