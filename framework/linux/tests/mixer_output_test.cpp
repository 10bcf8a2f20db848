// The mixer's GStreamer output: the sink chain without any sound server, and, when the test
// can start a private PulseAudio with a null sink, real sound on that sink's monitor.
#include "mixer_output.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../core/log.hpp"
#include "../core/tests/test_support.hpp"
#include "gobject_ptr.hpp"

namespace deskview {
namespace {

using test_support::ScopedEnv;
using test_support::TempFolder;
using namespace std::chrono_literals;

constexpr std::int16_t kHalfScale = 16384;  // 0.5 at gain 1

// Events on the default main context, where the output's reports arrive, are handled only while
// this runs. The condition is tested before the deadline, so one that is already true succeeds
// even with no time left.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Handles what is ready without blocking, so that a quiet main loop cannot hold back the
        // next look at the condition.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Asks run on the output's own thread; a test waits for them before it looks.
void wait_for(MixerOutput& output) {
    ASSERT_TRUE(output.wait_until_done(20s)) << "the output's thread never got through";
}

// A constant level has no seam when it loops, so the output carries 0.5 without a break. The voice
// is started before any output exists, and a later resume finds it playing.
std::shared_ptr<LoopMix> mix_playing_half_scale() {
    auto mix = std::make_shared<LoopMix>();
    mix->load("tone", std::make_shared<const DecodedLoop>(
                          DecodedLoop{1, std::vector<std::int16_t>(4410, kHalfScale)}));
    EXPECT_TRUE(mix->play("tone", 1.0F));
    return mix;
}

// The log as a file of the test's own, to see what the output reported.
class LogFile {
  public:
    // The file name follows from the "mixer" passed here. A test makes this object before its
    // first resume, or the lines about choosing a sink would go elsewhere.
    LogFile() {
        EXPECT_TRUE(install_log({folder_.path(), "mixer", 40000, LogLevel::Info, false}).ok());
    }
    std::string text() const { return test_support::read_text(folder_ / "mixer.log"); }

  private:
    TempFolder folder_;
};

// A command's standard output, run with extra environment variables; none when it failed.
std::optional<std::string> run(const std::vector<std::string>& argv,
                               const std::vector<std::pair<std::string, std::string>>& env = {}) {
    // Errors are silenced because a failing command is normal here: pactl is tried repeatedly
    // while the daemon is still coming up.
    GObjectPtr<GSubprocessLauncher> launcher(
        g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
            G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE)));
    for (const auto& [name, value] : env)
        g_subprocess_launcher_setenv(launcher.get(), name.c_str(), value.c_str(), TRUE);
    std::vector<const gchar*> args;
    // The array borrows the strings of argv, which outlive the spawn, and it has to end with a
    // null pointer.
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) args.push_back(arg.c_str());
    args.push_back(nullptr);
    GObjectPtr<GSubprocess> process(
        g_subprocess_launcher_spawnv(launcher.get(), args.data(), nullptr));
    // No process at all, for instance when the program is not installed.
    if (!process) return std::nullopt;
    gchar* raw = nullptr;
    // Blocks until the command has ended and its whole output has been read.
    const bool ran =
        g_subprocess_communicate_utf8(process.get(), nullptr, nullptr, &raw, nullptr, nullptr);
    // Takes ownership before the checks, so the text is freed on the failing paths as well.
    const std::unique_ptr<gchar, GFreeDeleter> out(raw);
    if (!ran || !g_subprocess_get_successful(process.get())) return std::nullopt;
    return std::string(out ? out.get() : "");
}

// A PulseAudio daemon of the test's own whose default sink is a null sink.
class PrivatePulse {
  public:
    // One name in three places: the sink module that start() loads, the default sink that pactl
    // sets, and the monitor that parec records from.
    static constexpr const char* kSink = "mixer_test";

    // Uses folder_, which is declared first and therefore already exists.
    PrivatePulse() : socket_((folder_ / "native").string()) {}
    // The daemon is stopped before the members go, so its folder is not removed under a running
    // process.
    ~PrivatePulse() { stop(); }
    PrivatePulse(const PrivatePulse&) = delete;
    PrivatePulse& operator=(const PrivatePulse&) = delete;

    // False when pulseaudio is not installed or does not come up.
    bool start() {
        // Lets a test start the daemon again after a stop. The socket path stays the same, so a
        // PULSE_SERVER set earlier still leads to it.
        stop();
        GObjectPtr<GSubprocessLauncher> launcher(
            g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
                G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE)));
        const std::string home = folder_.path().string();
        // These three keep the daemon's settings and runtime files in the temporary folder, apart
        // from the user's own.
        g_subprocess_launcher_setenv(launcher.get(), "HOME", home.c_str(), TRUE);
        g_subprocess_launcher_setenv(launcher.get(), "XDG_RUNTIME_DIR", home.c_str(), TRUE);
        g_subprocess_launcher_setenv(launcher.get(), "XDG_CONFIG_HOME", home.c_str(), TRUE);
        // Anonymous access spares the clients the cookie that PulseAudio otherwise asks for.
        const std::string protocol =
            "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1";
        const std::string sink = std::string("module-null-sink sink_name=") + kSink;
        // With -n the default startup script is skipped, so just the two modules named here are
        // loaded. An idle time of -1 keeps the daemon alive while no client is connected.
        const gchar* argv[] = {
            "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
            "-n",         "--load",         protocol.c_str(),      "--load",
            sink.c_str(), nullptr};
        process_ =
            GObjectPtr<GSubprocess>(g_subprocess_launcher_spawnv(launcher.get(), argv, nullptr));
        if (!process_) return false;
        // The first pactl that succeeds shows that the daemon answers. The wait also ends early
        // when the process has exited, which leaves it without an identifier; the final pactl info
        // then tells the two endings apart.
        return pump_until([this] {
                   return run({"pactl", "set-default-sink", kSink}, env()) ||
                          g_subprocess_get_identifier(process_.get()) == nullptr;
               }) &&
               run({"pactl", "info"}, env());
    }

    // Freezes the server as a hung one would be: it keeps its socket and answers nothing.
    void hang() { g_subprocess_send_signal(process_.get(), SIGSTOP); }
    void wake() { g_subprocess_send_signal(process_.get(), SIGCONT); }

    void stop() {
        if (!process_) return;
        wake();
        g_subprocess_send_signal(process_.get(), SIGTERM);
        g_subprocess_wait(process_.get(), nullptr, nullptr);
        process_.reset();
    }

    std::string server() const { return "unix:" + socket_; }
    std::vector<std::pair<std::string, std::string>> env() const {
        return {{"PULSE_SERVER", server()}};
    }

    // "yes" or "no" for our one stream's corked state; empty while the server has none.
    std::string stream_corked() const {
        // A pactl that fails gives an empty text and so the same empty answer as a server without
        // streams.
        const std::string list = run({"pactl", "list", "sink-inputs"}, env()).value_or("");
        const auto at = list.find("Corked: ");
        if (at == std::string::npos) return {};
        // Skips the 8 characters of "Corked: " and stops at the line's end: for "Corked: no" that
        // leaves 2 characters, "no".
        return list.substr(at + 8, list.find('\n', at) - at - 8);
    }

  private:
    TempFolder folder_;
    std::string socket_;
    GObjectPtr<GSubprocess> process_;
};

// parec on the null sink's monitor, writing float stereo frames to its stdout.
GObjectPtr<GSubprocess> record_monitor(const PrivatePulse& pulse) {
    GObjectPtr<GSubprocessLauncher> launcher(
        g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
            G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE)));
    g_subprocess_launcher_setenv(launcher.get(), "PULSE_SERVER", pulse.server().c_str(), TRUE);
    const std::string device = std::string("--device=") + PrivatePulse::kSink + ".monitor";
    const gchar* argv[] = {"parec",        device.c_str(),      "--raw", "--format=float32le",
                           "--channels=2", "--latency-msec=20", nullptr};
    GObjectPtr<GSubprocess> parec(g_subprocess_launcher_spawnv(launcher.get(), argv, nullptr));
    return parec;
}

// parec on the null sink's monitor: true once a sample louder than level arrives.
bool monitor_hears(const PrivatePulse& pulse, float level) {
    GObjectPtr<GSubprocess> parec = record_monitor(pulse);
    if (!parec) return false;
    GInputStream* out = g_subprocess_get_stdout_pipe(parec.get());
    // The null sink's monitor delivers in real time, silence included: 20 s of it means never.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::vector<float> block(4096);
    bool heard = false;
    while (!heard && std::chrono::steady_clock::now() < deadline) {
        const gssize got =
            g_input_stream_read(out, block.data(), block.size() * sizeof(float), nullptr, nullptr);
        if (got <= 0) break;
        for (gssize i = 0; i < got / static_cast<gssize>(sizeof(float)); ++i)
            heard = heard || std::fabs(block[static_cast<std::size_t>(i)]) > level;
    }
    g_subprocess_force_exit(parec.get());
    g_subprocess_wait(parec.get(), nullptr, nullptr);
    return heard;
}

// Every core kept busy by a spinning thread of normal priority while it exists.
class BusyCores {
  public:
    BusyCores() {
        const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i) {
            spinners_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~BusyCores() {
        stop_ = true;
        for (std::thread& spinner : spinners_) spinner.join();
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> spinners_;
};

// Frames of the null sink's monitor that fell below level within the given stretch after the
// first one above it: a steady tone that underruns reaches the monitor with holes of silence.
// None when the tone never arrived.
std::optional<std::size_t> monitor_holes(const PrivatePulse& pulse, float level,
                                         std::chrono::milliseconds stretch) {
    GObjectPtr<GSubprocess> parec = record_monitor(pulse);
    if (!parec) return std::nullopt;
    GInputStream* out = g_subprocess_get_stdout_pipe(parec.get());
    const std::size_t wanted = static_cast<std::size_t>(kMixRate) * 2 * stretch.count() / 1000;
    const auto deadline = std::chrono::steady_clock::now() + 20s + stretch;
    std::vector<float> block(4096);
    bool heard = false;
    std::size_t seen = 0;
    std::size_t holes = 0;
    while (seen < wanted && std::chrono::steady_clock::now() < deadline) {
        const gssize got =
            g_input_stream_read(out, block.data(), block.size() * sizeof(float), nullptr, nullptr);
        if (got <= 0) break;
        for (gssize i = 0; i < got / static_cast<gssize>(sizeof(float)) && seen < wanted; ++i) {
            const bool loud = std::fabs(block[static_cast<std::size_t>(i)]) > level;
            heard = heard || loud;
            if (!heard) continue;
            ++seen;
            if (!loud) ++holes;
        }
    }
    g_subprocess_force_exit(parec.get());
    g_subprocess_wait(parec.get(), nullptr, nullptr);
    if (!heard) return std::nullopt;
    return holes / 2;
}

// parec on the null sink's monitor in the background, keeping every sample (float stereo).
class MonitorRecording {
  public:
    explicit MonitorRecording(const PrivatePulse& pulse) : parec_(record_monitor(pulse)) {
        if (parec_) reader_ = std::thread([this] { read(); });
    }
    ~MonitorRecording() {
        if (!parec_) return;
        g_subprocess_force_exit(parec_.get());
        reader_.join();
        g_subprocess_wait(parec_.get(), nullptr, nullptr);
    }
    MonitorRecording(const MonitorRecording&) = delete;
    MonitorRecording& operator=(const MonitorRecording&) = delete;

    std::vector<float> samples() const {
        const std::lock_guard lock(mutex_);
        // A read may end inside a sample: only whole ones count.
        std::vector<float> whole(bytes_.size() / sizeof(float));
        std::memcpy(whole.data(), bytes_.data(), whole.size() * sizeof(float));
        return whole;
    }
    // Frames after the first one above level; none before it arrived.
    std::size_t frames_after_first_above(float level) const {
        const std::vector<float> all = samples();
        const auto loud =
            std::find_if(all.begin(), all.end(), [level](float x) { return std::fabs(x) > level; });
        return static_cast<std::size_t>(all.end() - loud) / 2;
    }

  private:
    void read() {
        GInputStream* out = g_subprocess_get_stdout_pipe(parec_.get());
        std::vector<char> block(16384);
        while (true) {
            const gssize got =
                g_input_stream_read(out, block.data(), block.size(), nullptr, nullptr);
            if (got <= 0) return;
            const std::lock_guard lock(mutex_);
            bytes_.insert(bytes_.end(), block.begin(), block.begin() + got);
        }
    }

    GObjectPtr<GSubprocess> parec_;
    mutable std::mutex mutex_;
    std::vector<char> bytes_;
    std::thread reader_;
};

TEST(MixerOutput, WithoutASoundServerFallsBackAndSaysSo) {
    const ScopedEnv nowhere("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    const LogFile log;
    MixerOutput output(mix_playing_half_scale());
    EXPECT_EQ(output.state(), MixerOutput::State::Closed) << "nothing exists before a resume";
    output.resume();
    wait_for(output);
    EXPECT_EQ(output.state(), MixerOutput::State::Playing);
    EXPECT_EQ(output.sink(), "autoaudiosink");
    const std::string text = log.text();
    EXPECT_NE(text.find("pulsesink cannot play"), std::string::npos) << text;
    EXPECT_NE(text.find("output on autoaudiosink"), std::string::npos) << text;
}

TEST(MixerOutput, TheTimeKeepingSinkPlaysSuspendsAndResumes) {
    // A factory that does not exist and a server that does not answer both pass the turn on.
    const ScopedEnv nowhere("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    const LogFile log;
    MixerOutput output(mix_playing_half_scale(), kMixerBuffering,
                       {"no-such-sink", "pulsesink", "fakesink"});
    output.resume();
    wait_for(output);
    EXPECT_EQ(output.sink(), "fakesink");
    EXPECT_NE(log.text().find("fakesink, no sound device: keeping time only"), std::string::npos)
        << log.text();
    // Half a second of sound goes through in about half a second, at the real rate.
    const std::uint64_t start = output.frames_mixed();
    EXPECT_TRUE(pump_until([&] { return output.frames_mixed() > start + kMixRate / 2; }));

    output.suspend();
    wait_for(output);
    EXPECT_EQ(output.state(), MixerOutput::State::Suspended);
    EXPECT_EQ(output.sink(), "") << "a suspended output holds no sink";
    output.resume();
    wait_for(output);
    EXPECT_EQ(output.state(), MixerOutput::State::Playing);
    const std::uint64_t resumed = output.frames_mixed();
    EXPECT_TRUE(pump_until([&] { return output.frames_mixed() > resumed + kMixRate / 2; }));

    output.close();
    wait_for(output);
    EXPECT_EQ(output.state(), MixerOutput::State::Closed);
    EXPECT_EQ(output.sink(), "");
    output.suspend();
    wait_for(output);
    EXPECT_EQ(output.state(), MixerOutput::State::Closed) << "suspending nothing leaves nothing";
    output.resume();
    wait_for(output);
    EXPECT_EQ(output.state(), MixerOutput::State::Playing)
        << "a resume after close makes a new output";
}

TEST(MixerOutput, NoSinkAtAllIsAnError) {
    const LogFile log;
    MixerOutput output(mix_playing_half_scale(), kMixerBuffering, {"no-such-sink"});
    output.resume();
    wait_for(output);
    EXPECT_NE(log.text().find("no audio output could start"), std::string::npos) << log.text();
    EXPECT_EQ(output.state(), MixerOutput::State::Closed);
}

// pulse_ comes first because server_ asks it for its address, which is fixed before the daemon
// runs. Destruction goes the other way round: the variable is restored before the daemon stops.
class MixerOutputOnPulse : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping in SetUp also skips the test body, so a machine without PulseAudio reports a
        // skip and not a failure.
        if (!pulse_.start()) GTEST_SKIP() << "cannot start a private PulseAudio";
    }

    PrivatePulse pulse_;
    std::optional<ScopedEnv> server_{std::in_place, "PULSE_SERVER", pulse_.server()};
    LogFile log_;
};

TEST_F(MixerOutputOnPulse, PlaysOnTheServerReleasesItWhenSuspendedAndFallsBackWhenItGoes) {
    MixerOutput output(mix_playing_half_scale());
    output.resume();
    wait_for(output);
    EXPECT_EQ(output.sink(), "pulsesink");
    EXPECT_NE(log_.text().find("output on pulsesink, granted buffer "), std::string::npos)
        << log_.text();
    EXPECT_TRUE(monitor_hears(pulse_, 0.25F)) << "the mix reaches the sink";
    EXPECT_EQ(pulse_.stream_corked(), "no");

    output.suspend();
    EXPECT_TRUE(pump_until([&] { return pulse_.stream_corked().empty(); }))
        << "a suspended output leaves the server no stream";
    output.resume();
    wait_for(output);
    EXPECT_EQ(output.sink(), "pulsesink");
    EXPECT_TRUE(pump_until([&] { return pulse_.stream_corked() == "no"; }));

    // The server goes away under a playing stream: the next sink takes over.
    pulse_.stop();
    EXPECT_TRUE(pump_until([&] { return output.sink() != "pulsesink"; })) << log_.text();
    EXPECT_EQ(output.state(), MixerOutput::State::Playing);
    EXPECT_NE(log_.text().find("pulsesink failed: "), std::string::npos) << log_.text();

    // Once it is back, the next resume plays on it again.
    ASSERT_TRUE(pulse_.start());
    output.resume();
    wait_for(output);
    EXPECT_EQ(output.sink(), "pulsesink");
    EXPECT_TRUE(monitor_hears(pulse_, 0.25F));
}

// The output mixes only a little ahead of the server, so a new voice is heard soon; that
// margin must still hold when every core is busy with work of the same priority.
TEST_F(MixerOutputOnPulse, ASteadyToneHasNoHolesWhileEveryCoreIsBusy) {
    MixerOutput output(mix_playing_half_scale());
    output.resume();
    wait_for(output);
    ASSERT_EQ(output.sink(), "pulsesink");
    const BusyCores busy;
    const std::optional<std::size_t> holes = monitor_holes(pulse_, 0.25F, 3s);
    ASSERT_TRUE(holes.has_value()) << "the tone never reached the sink";
    EXPECT_EQ(*holes, 0U) << "frames of silence in 3 s of a steady tone: the output underran";
}

// A voice that starts while the output runs silent gets a pipeline with nothing queued ahead of
// it; one that joins voices already heard keeps their stream, so they play on without a jump.
TEST_F(MixerOutputOnPulse, SoundAfterSilenceSkipsTheQueuedSilenceAndSoundJoinsSoundInPlace) {
    auto mix = std::make_shared<LoopMix>();
    const auto tone = std::make_shared<const DecodedLoop>(
        DecodedLoop{1, std::vector<std::int16_t>(4410, kHalfScale)});
    mix->load("first", tone);
    mix->load("second", tone);
    MixerOutput output(mix);
    output.resume();
    wait_for(output);
    ASSERT_EQ(output.sink(), "pulsesink");
    // Longer than the whole queue: by then every frame ahead of the sink is silence.
    const std::uint64_t start = output.frames_mixed();
    ASSERT_TRUE(pump_until([&] { return output.frames_mixed() > start + kMixRate; }));

    struct Case {
        const char* what;
        const char* starts;
        std::uint64_t fresh_queues_after;
    };
    const Case cases[] = {
        {"a voice on a silent output", "first", 1},
        {"a voice joining one that is heard", "second", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(mix->play(c.starts, 1.0F));
        EXPECT_TRUE(pump_until([&] { return output.fresh_queues() >= c.fresh_queues_after; }));
        wait_for(output);
        EXPECT_TRUE(monitor_hears(pulse_, 0.25F));
        EXPECT_EQ(output.fresh_queues(), c.fresh_queues_after);
        EXPECT_EQ(output.state(), MixerOutput::State::Playing);
        EXPECT_EQ(output.sink(), "pulsesink");
    }
}

// A voice that joins sound already heard is mixed into the audio the sink holds unplayed
// instead of waiting behind it, into the very block the sink takes next, so little of its start
// has been played by the time the server has it: it is heard from (nearly) its first frame, and
// the sound that was playing goes on without a hole, without a stretch played twice or
// skipped, and without old audio after the new mix. The null sink's monitor carries what the
// server mixed ahead of what is heard, which a rewind cannot take back, so a few frames of the
// start may be missing there.
TEST_F(MixerOutputOnPulse, AVoiceJoiningSoundHeardIsMixedIntoWhatTheSinkHoldsWithoutAGlitch) {
    // The first voice a slow ramp from 0.2 to 0.3, so any break in its stream is a jump; the
    // second a ramp rising by one step a frame from 0.25, so its start is one jump of 0.25
    // when its first frame is heard, and one step larger for each frame of it lost.
    constexpr std::size_t kRampFrames = 4410;
    std::vector<std::int16_t> ramp(kRampFrames);
    std::vector<std::int16_t> rising(kRampFrames);
    for (std::size_t i = 0; i < kRampFrames; ++i) {
        ramp[i] = static_cast<std::int16_t>(6554 + 3277 * i / kRampFrames);
        rising[i] = static_cast<std::int16_t>(8192 + i);
    }
    const float rising_wrap = -static_cast<float>(kRampFrames - 1) / 32768.0F;
    auto mix = std::make_shared<LoopMix>();
    mix->load("first", std::make_shared<const DecodedLoop>(DecodedLoop{1, ramp}));
    mix->load("second", std::make_shared<const DecodedLoop>(DecodedLoop{1, rising}));
    ASSERT_TRUE(mix->play("first", 1.0F));
    MixerOutput output(mix);
    output.resume();
    wait_for(output);
    ASSERT_EQ(output.sink(), "pulsesink");
    const MonitorRecording recording(pulse_);
    ASSERT_TRUE(pump_until([&] {
        return recording.frames_after_first_above(0.15F) > kMixRate / 2;
    })) << "the first voice never reached the sink";

    ASSERT_TRUE(mix->play("second", 1.0F));
    EXPECT_TRUE(pump_until([&] { return output.rewinds() >= 1; }))
        << "the joining voice waited behind what the sink held";
    const std::size_t until = recording.frames_after_first_above(0.15F) + kMixRate / 2;
    ASSERT_TRUE(pump_until([&] { return recording.frames_after_first_above(0.15F) > until; }));
    EXPECT_EQ(output.rewinds(), 1U) << "one voice joined";

    const std::vector<float> samples = recording.samples();
    const auto first = static_cast<std::size_t>(
        std::find_if(samples.begin(), samples.end(), [](float x) { return x > 0.15F; }) -
        samples.begin());
    // Left channel, frame by frame: the ramps' steps, their wraps, and the second voice's start.
    std::size_t wraps = 0;
    std::size_t rising_wraps = 0;
    std::vector<std::size_t> joins;
    std::vector<long> start_frames_lost;
    std::vector<std::string> breaks;
    for (std::size_t at = first + 2; at + 1 < samples.size(); at += 2) {
        const float step = samples[at] - samples[at - 2];
        if (std::fabs(step) < 1e-3F) continue;
        if (std::fabs(step + 0.1F) < 2e-3F) {
            ++wraps;
        } else if (std::fabs(step - rising_wrap) < 2e-3F) {
            ++rising_wraps;
        } else if (step > 0.25F - 2e-3F && step < 0.3F) {
            joins.push_back(at / 2);
            start_frames_lost.push_back(std::lround((step - 0.25F) * 32768.0F));
        } else if (breaks.size() < 5) {
            breaks.push_back("frame " + std::to_string(at / 2) + ": " +
                             std::to_string(samples[at - 2]) + " -> " +
                             std::to_string(samples[at]));
        }
    }
    EXPECT_TRUE(breaks.empty()) << "the stream broke at " << testing::PrintToString(breaks);
    ASSERT_EQ(joins.size(), 1U) << "the second voice starts once";
    // Waiting for the sink to take a block mixed before it loses a block and more.
    EXPECT_LE(start_frames_lost.front(), static_cast<long>(kMixerBuffering.block_frames / 2))
        << "frames of the joining voice's start played before the server had them";
    EXPECT_GT(wraps, 5U) << "the ramp played on";
    EXPECT_GT(rising_wraps, 2U) << "the second voice played on";
}

// A server that hangs holds up the output's thread, never the one that asks: the ask returns
// while the server answers nothing, and the output plays on it once it answers again.
TEST_F(MixerOutputOnPulse, AHungServerHoldsUpOnlyTheOutputsThread) {
    MixerOutput output(mix_playing_half_scale());
    pulse_.hang();
    output.resume();
    EXPECT_FALSE(output.wait_until_done(200ms)) << "the start waits on the server";
    EXPECT_EQ(output.state(), MixerOutput::State::Closed);
    pulse_.wake();
    wait_for(output);
    EXPECT_EQ(output.state(), MixerOutput::State::Playing);
    EXPECT_EQ(output.sink(), "pulsesink");
    EXPECT_TRUE(monitor_hears(pulse_, 0.25F));

    // Released and started again during a hang: the asks pile up and the latest one wins.
    pulse_.hang();
    output.suspend();
    output.resume();
    output.suspend();
    pulse_.wake();
    wait_for(output);
    EXPECT_EQ(output.state(), MixerOutput::State::Suspended);
    EXPECT_TRUE(pump_until([&] { return pulse_.stream_corked().empty(); }));
}

}  // namespace
}  // namespace deskview
