// The mixer facility through the command router, with a decoder that the tests hold back.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "../core/loop_mix.hpp"
#include "facilities.hpp"
#include "facility_fake_app.hpp"
#include "gobject_ptr.hpp"
#include "gtk_test_app.hpp"
#include "mixer_output.hpp"
#include "resident_pages.hpp"

namespace {

using deskview::Json;
using deskview::Result;
using facility_test::FakeApp;
using facility_test::ScopedEnv;

// Both the fake app and the real one grant exactly these operations to the main window. The
// refusal test relies on that narrow grant: the same close and fade sent from a window labelled
// settings must be turned away by the router.
const std::set<std::string> kMixerOperations = {"mixer|load", "mixer|unload", "mixer|play",
                                                "mixer|stop", "mixer|gain",   "mixer|fade",
                                                "mixer|close"};

// Only changes the pointer type. The string literals passed in live as long as the program, so the
// asset table can keep the pointers without owning anything.
const unsigned char* bytes(const char* text) {
    return reinterpret_cast<const unsigned char*>(text);
}

// The fake decoder makes 100 mono frames per byte of the asset and refuses "bad".
const std::array<deskview::Asset, 6> kAssets{{
    {"/sounds/rain.m4a", bytes("rain"), 4},
    {"/sounds/fire.m4a", bytes("fire!"), 5},
    {"/sounds/wind.m4a", bytes("wind"), 4},
    {"/sounds/bad.m4a", bytes("bad"), 3},
    // Whole pages of the executable's read-only data, as the app's own sound files are.
    {"/sounds/pages.m4a", resident_pages::kFilePages.bytes,
     sizeof resident_pages::kFilePages.bytes},
    {"/index.html", bytes("<!doctype html>"), 15},
}};

// While held, a decode waits; a stop ends a held decode unless stops are ignored.
class FakeDecoder {
  public:
    // The call is counted on entry, before any waiting, so a test that pumps until calls() reaches
    // a number knows that the decode has begun and, while held, that it is still inside. A refused
    // or stopped decode therefore counts too.
    Result<deskview::DecodedLoop> decode(std::span<const std::uint8_t> encoded,
                                         const std::stop_token& stop) {
        // Both waits below give the lock up while they block, so hold(), release() and the
        // counters stay usable from the test's thread during a held decode.
        std::unique_lock lock(mutex_);
        ++calls_;
        changed_.notify_all();
        if (ignore_stops_) {
            // No stop token is passed to this wait, so only release() ends it. A stop requested in
            // the meantime goes unnoticed and the decode still returns a loop.
            changed_.wait(lock, [this] { return !held_; });
        } else if (!changed_.wait(lock, stop, [this] { return !held_; })) {
            // The wait is false only if a stop was requested while the decoder is still held. With
            // the decoder released the predicate is true at once, so a late stop neither fails the
            // decode nor raises this count.
            ++stopped_;
            return deskview::make_error("stopped");
        }
        // The asset's text decides the outcome, which makes the figures predictable: "rain" has 4
        // bytes and gives 400 samples, which is 400 frames on one channel, and "fire!" has 5 and
        // gives 500.
        const std::string text(encoded.begin(), encoded.end());
        if (text == "bad") return deskview::make_error("not an audio file");
        return deskview::DecodedLoop{1, std::vector<std::int16_t>(text.size() * 100, 8192)};
    }

    // Needs no notify, since raising the flag can only keep a decode waiting. It must be called
    // before the load that is to be caught, or that decode may run through first.
    void hold() {
        const std::lock_guard lock(mutex_);
        held_ = true;
    }
    // Lets go of every waiting decode at once and leaves the decoder open for later ones until the
    // next hold().
    void release() {
        const std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    // Read once when a decode starts, so it has to be set before the load it should affect. There
    // is no way back within a test.
    void ignore_stops() {
        const std::lock_guard lock(mutex_);
        ignore_stops_ = true;
    }
    // Takes the lock because a decode counts from another thread: the test goes on running its
    // main loop while a held decode blocks.
    int calls() {
        const std::lock_guard lock(mutex_);
        return calls_;
    }
    int stopped() {
        const std::lock_guard lock(mutex_);
        return stopped_;
    }

  private:
    std::mutex mutex_;
    // The wait that takes a stop token exists only on condition_variable_any, not on the plain
    // std::condition_variable.
    std::condition_variable_any changed_;
    bool held_ = false;
    bool ignore_stops_ = false;
    int calls_ = 0;
    int stopped_ = 0;
};

// The callable captures the shared pointer by value, so the fake lives as long as the mixer or a
// running decode holds a copy, while the test keeps its own handle to steer it.
deskview::LoopDecoder decoder_of(const std::shared_ptr<FakeDecoder>& fake) {
    return [fake](std::span<const std::uint8_t> encoded, const std::stop_token& stop) {
        return fake->decode(encoded, stop);
    };
}

deskview::AppConfig config() {
    deskview::AppConfig config;
    config.product_name = "Murmel";
    config.identifier = "app.murmel.test";
    config.capabilities = facility_test::main_window_may_call(kMixerOperations);
    config.assets = deskview::AssetTable(kAssets);
    return config;
}

// The answer a load must resolve with. The fake decoder reports only channels and samples, so the
// sample rate expected here is the mixer's own.
Json figures(int frames) {
    return Json{{"frames", frames}, {"channels", 1}, {"sampleRate", 44100}};
}

// Tests send operations through the router as a page would, then look into the LoopMix and the
// MixerOutput directly to see what happened. Derived fixtures change the limits by overriding the
// two virtual functions.
class MixerFacilityTest : public ::testing::Test {
  protected:
    // Virtual and read in SetUp rather than in a constructor: during base construction a call
    // would reach only this class's version, and the derived fixtures' limits would be ignored.
    virtual std::size_t loops_held() const { return deskview::kMixerLoopsHeld; }
    virtual std::chrono::milliseconds release_after() const { return deskview::kMixerReleaseAfter; }
    // Short, so that a test sees silence end the output without waiting long.
    static constexpr std::chrono::milliseconds kIdleAfter{100};

    void SetUp() override {
        ASSERT_TRUE(deskview::install_mixer(app, decoder_of(decoder), loops_held(), kIdleAfter,
                                            release_after()));
        // install_mixer leaves these two objects in the app's state, so they can be fetched only
        // after it has succeeded.
        mix = app.state().get<deskview::LoopMix>();
        output = app.state().get<deskview::MixerOutput>();
    }

    // A call whose answer comes later: dispatched now, awaited with answer().
    using Pending = std::shared_ptr<std::optional<Result<Json>>>;
    // The callback holds its own reference to the slot, so an answer that comes after the test has
    // dropped its Pending still has somewhere valid to go. The optional stays empty until then,
    // which lets a test check that a call has not been answered yet.
    Pending start(const std::string& operation, const Json& args) {
        auto pending = std::make_shared<std::optional<Result<Json>>>();
        app.commands().dispatch(operation, args, "main", [pending](const Result<Json>& result) {
            pending->emplace(result);
        });
        return pending;
    }
    // Runs the main loop until the slot is filled, since answers are delivered there. The two
    // dereferences go through the shared pointer and then the optional, and are reached only when
    // the wait has succeeded.
    static Result<Json> answer(const Pending& pending) {
        if (!facility_test::pump_until([&] { return pending->has_value(); }))
            return deskview::make_error("no answer");
        return **pending;
    }
    // A call that unexpectedly succeeds becomes a text starting with "resolved: ", which matches
    // none of the expected messages, so the failed comparison also shows what came back.
    static std::string error_of(const Result<Json>& result) {
        return result ? "resolved: " + result->dump() : result.error().message;
    }
    // The output's state once its thread has done what it was asked.
    deskview::MixerOutput::State output_state() const {
        // The output works on its own thread, so reading the state straight after a command could
        // still show the one before it. Running out of time is reported as a failure, but the
        // state is read all the same.
        EXPECT_TRUE(output->wait_until_done(std::chrono::seconds(20)));
        return output->state();
    }
    // For states that come only after a delay, such as Suspended once silence has lasted
    // kIdleAfter. A single output_state() would see just the moment of the call.
    bool output_becomes(deskview::MixerOutput::State state) const {
        return facility_test::pump_until([&] { return output_state() == state; });
    }

    // No sound server: the output falls back to a sink that only keeps time.
    ScopedEnv no_server{"PULSE_SERVER", "unix:/nonexistent/pulse/native"};
    // Declared before app because members are built in order and destroyed in reverse: the fake
    // decoder exists before the app does and is still there while the app is torn down.
    std::shared_ptr<FakeDecoder> decoder = std::make_shared<FakeDecoder>();
    FakeApp app{config()};
    std::shared_ptr<deskview::LoopMix> mix;
    std::shared_ptr<deskview::MixerOutput> output;
};

TEST_F(MixerFacilityTest, LoadResolvesTheFiguresAndALoadedIdAnswersAtOnce) {
    EXPECT_EQ(app.call("mixer|load", {{"id", "rain"}, {"src", "/sounds/rain.m4a"}}).value(),
              figures(400));
    EXPECT_TRUE(mix->is_loaded("rain"));
    EXPECT_EQ(app.call("mixer|load", {{"id", "rain"}, {"src", "/sounds/rain.m4a"}}).value(),
              figures(400));
    EXPECT_EQ(decoder->calls(), 1) << "a loaded id is not decoded again";
}

// A decode reads the whole sound file; its pages are no use until the next decode.
TEST_F(MixerFacilityTest, ADecodedFilesPagesLeaveTheProcess) {
    const unsigned char* file = resident_pages::kFilePages.bytes;
    // The fake decoder copies every byte of the asset into a string, so each page has been read by
    // the time the load answers. Finding them absent afterwards shows that the mixer gave them up,
    // while the decoded samples stay loaded.
    ASSERT_TRUE(app.call("mixer|load", {{"id", "pages"}, {"src", "/sounds/pages.m4a"}}));
    EXPECT_TRUE(mix->is_loaded("pages"));
    for (std::size_t page = 0; page < resident_pages::kPages; ++page)
        EXPECT_FALSE(resident_pages::present(file + page * resident_pages::page_size()))
            << "page " << page;
}

TEST_F(MixerFacilityTest, LoadsOfALoadingIdJoinAndAnUnloadDiscardsThem) {
    // Holding the decoder first keeps the first load unfinished while the second arrives.
    // Otherwise the second might find the sound already loaded and the joining would go untested.
    decoder->hold();
    auto first = start("mixer|load", {{"id", "rain"}, {"src", "/sounds/rain.m4a"}});
    auto joined = start("mixer|load", {{"id", "rain"}, {"src", "/sounds/rain.m4a"}});
    ASSERT_TRUE(facility_test::pump_until([&] { return decoder->calls() == 1; }));
    decoder->release();
    EXPECT_EQ(answer(first).value(), figures(400));
    EXPECT_EQ(answer(joined).value(), figures(400));
    EXPECT_EQ(decoder->calls(), 1);

    // Unloaded while decoding: the decode is stopped, the load rejects and nothing is loaded.
    decoder->hold();
    auto discarded = start("mixer|load", {{"id", "fire"}, {"src", "/sounds/fire.m4a"}});
    // The unload must meet a decode that is really running, so the test waits for the second call
    // to enter the decoder before it sends it.
    ASSERT_TRUE(facility_test::pump_until([&] { return decoder->calls() == 2; }));
    EXPECT_TRUE(app.call("mixer|unload", {{"id", "fire"}}));
    EXPECT_EQ(error_of(answer(discarded)), "Unloaded fire");
    // The load is rejected without waiting for the decoder, which notices the stop in its own time
    // on its own thread. Hence a wait here instead of a plain comparison.
    EXPECT_TRUE(facility_test::pump_until([&] { return decoder->stopped() == 1; }));
    // Loaded again: a decode of its own, the stopped one is gone.
    auto again = start("mixer|load", {{"id", "fire"}, {"src", "/sounds/fire.m4a"}});
    // The decoder is still held and its count goes from 2 to 3, so the new load did not join the
    // stopped decode. Once released it yields 500 frames from the 5 bytes of "fire!".
    ASSERT_TRUE(facility_test::pump_until([&] { return decoder->calls() == 3; }));
    decoder->release();
    EXPECT_EQ(answer(again).value(), figures(500));
    EXPECT_TRUE(mix->is_loaded("fire"));

    // Closed while decoding: the same.
    decoder->hold();
    // "rain" is still loaded from the first part, and a load of it would be answered at once.
    // Unloading it forces a fourth decode that the close can interrupt.
    EXPECT_TRUE(app.call("mixer|unload", {{"id", "rain"}}));
    auto closed = start("mixer|load", {{"id", "rain"}, {"src", "/sounds/rain.m4a"}});
    ASSERT_TRUE(facility_test::pump_until([&] { return decoder->calls() == 4; }));
    EXPECT_EQ(app.call("mixer|close").value(), Json({{"state", "closed"}}));
    EXPECT_EQ(error_of(answer(closed)), "Unloaded rain");
    EXPECT_TRUE(facility_test::pump_until([&] { return decoder->stopped() == 2; }));
    decoder->release();
    EXPECT_FALSE(mix->is_loaded("rain"));
    // This one had finished loading before the close, so a close drops loaded sounds as well as
    // the ones still being decoded.
    EXPECT_FALSE(mix->is_loaded("fire"));
}

// Ids of one file share its decode and its samples; the decode stops only when no id waits.
TEST_F(MixerFacilityTest, IdsOfOneFileShareOneDecodeThatStopsWhenNoneWaits) {
    decoder->hold();
    // Three loads cover two ids and one repeated id, all of the same file. The count of one decode
    // below shows that requests are joined by file and not just by id.
    const std::vector<Pending> loads = {
        start("mixer|load", {{"id", "rain"}, {"src", "/sounds/rain.m4a"}}),
        start("mixer|load", {{"id", "rain-2"}, {"src", "/sounds/rain.m4a"}}),
        start("mixer|load", {{"id", "rain"}, {"src", "/sounds/rain.m4a"}}),
    };
    ASSERT_TRUE(facility_test::pump_until([&] { return decoder->calls() == 1; }));
    decoder->release();
    for (const Pending& load : loads) EXPECT_EQ(answer(load).value(), figures(400));
    EXPECT_EQ(app.call("mixer|load", {{"id", "rain-3"}, {"src", "/sounds/rain.m4a"}}).value(),
              figures(400))
        << "a file held for another id is not decoded again";
    EXPECT_EQ(decoder->calls(), 1);
    for (const char* id : {"rain", "rain-2", "rain-3"}) EXPECT_TRUE(mix->is_loaded(id)) << id;
    ASSERT_TRUE(app.call("mixer|unload", {{"id", "rain"}}));
    EXPECT_TRUE(app.call("mixer|play", {{"id", "rain-2"}, {"gain", 1}}))
        << "unloading one id leaves the others of its file loaded";

    // Two ids now wait for one decode. Unloading the first rejects only its own load. Unloading
    // the second leaves nobody waiting, and that is when the decode is told to stop.
    decoder->hold();
    auto fire = start("mixer|load", {{"id", "fire"}, {"src", "/sounds/fire.m4a"}});
    auto fire_2 = start("mixer|load", {{"id", "fire-2"}, {"src", "/sounds/fire.m4a"}});
    ASSERT_TRUE(facility_test::pump_until([&] { return decoder->calls() == 2; }));
    ASSERT_TRUE(app.call("mixer|unload", {{"id", "fire"}}));
    EXPECT_EQ(error_of(answer(fire)), "Unloaded fire");
    EXPECT_EQ(decoder->stopped(), 0) << "fire-2 still waits for the decode";
    ASSERT_TRUE(app.call("mixer|unload", {{"id", "fire-2"}}));
    EXPECT_EQ(error_of(answer(fire_2)), "Unloaded fire-2");
    EXPECT_TRUE(facility_test::pump_until([&] { return decoder->stopped() == 1; }));
    decoder->release();
    EXPECT_FALSE(mix->is_loaded("fire"));
    EXPECT_FALSE(mix->is_loaded("fire-2"));
}

// A mixer that holds two files at most.
class MixerHoldingTwoTest : public MixerFacilityTest {
  protected:
    std::size_t loops_held() const override { return 2; }
    Result<Json> load(const std::string& id, const std::string& file) {
        return app.call("mixer|load", {{"id", id}, {"src", "/sounds/" + file + ".m4a"}});
    }
    // The message names the file that was refused, so it fits only loads of wind. The other test
    // of this fixture writes out the same text for fire.
    static constexpr const char* kFull = "Too many sounds loaded (at most 2): /sounds/wind.m4a";
};

// The bound counts files, not ids. With rain and fire held there are two, so wind is refused. The
// id rain-2 adds no file, but it keeps rain's place taken after the id rain has gone, and only
// unloading both makes room.
TEST_F(MixerHoldingTwoTest, HoldsNoMoreFilesDecodedOrDecodingThanItsBound) {
    ASSERT_TRUE(load("rain", "rain"));
    ASSERT_TRUE(load("fire", "fire"));
    EXPECT_EQ(error_of(load("wind", "wind")), kFull);
    EXPECT_TRUE(load("rain-2", "rain")) << "another id of a held file costs nothing";
    ASSERT_TRUE(app.call("mixer|unload", {{"id", "rain"}}));
    EXPECT_EQ(error_of(load("wind", "wind")), kFull) << "rain-2 still holds the file";
    ASSERT_TRUE(app.call("mixer|unload", {{"id", "rain-2"}}));
    EXPECT_TRUE(load("wind", "wind"));

    // Running decodes count as well.
    ASSERT_TRUE(app.call("mixer|close"));
    decoder->hold();
    auto rain = start("mixer|load", {{"id", "rain"}, {"src", "/sounds/rain.m4a"}});
    auto fire = start("mixer|load", {{"id", "fire"}, {"src", "/sounds/fire.m4a"}});
    // The decoder is held, so this answer can come only from a check made before decoding. Two
    // running decodes fill the bound exactly as two loaded files do.
    EXPECT_EQ(error_of(load("wind", "wind")), kFull);
    ASSERT_TRUE(app.call("mixer|unload", {{"id", "fire"}}));
    // Accepted while the decoder is still held: unloading fire freed its place at once, leaving
    // rain and wind as the two that count.
    auto wind = start("mixer|load", {{"id", "wind"}, {"src", "/sounds/wind.m4a"}});
    decoder->release();
    EXPECT_EQ(answer(rain).value(), figures(400));
    EXPECT_EQ(error_of(answer(fire)), "Unloaded fire");
    EXPECT_EQ(answer(wind).value(), figures(400));
}

// A decoder that finishes in spite of the stop: its loop is dropped, not held.
TEST_F(MixerHoldingTwoTest, ADecodeThatEndsAfterItsUnloadIsNotHeld) {
    decoder->ignore_stops();
    ASSERT_TRUE(load("rain", "rain"));
    decoder->hold();
    auto fire = start("mixer|load", {{"id", "fire"}, {"src", "/sounds/fire.m4a"}});
    ASSERT_TRUE(facility_test::pump_until([&] { return decoder->calls() == 2; }));
    ASSERT_TRUE(app.call("mixer|unload", {{"id", "fire"}}));
    EXPECT_EQ(error_of(answer(fire)), "Unloaded fire");
    // The decode of fire is still stuck in the decoder, yet wind gets the second place beside
    // rain. An abandoned decode does not count, and it does not keep another from starting, as the
    // third call shows.
    auto wind = start("mixer|load", {{"id", "wind"}, {"src", "/sounds/wind.m4a"}});
    ASSERT_TRUE(facility_test::pump_until([&] { return decoder->calls() == 3; }));
    decoder->release();
    EXPECT_EQ(answer(wind).value(), figures(400));
    // Both decodes have ended; only rain and wind are held, so fire does not fit.
    EXPECT_EQ(error_of(load("fire", "fire")),
              "Too many sounds loaded (at most 2): /sounds/fire.m4a");
    // The refused load above is what proves the drop. Had the late loop of fire been kept, that
    // load would have been answered with 500 frames instead of being refused.
    EXPECT_FALSE(mix->is_loaded("fire"));
}

// A mixer that releases a file once its loops have been off for a short while.
class MixerReleasingTest : public MixerFacilityTest {
  protected:
    // The waits in these tests are fractions or multiples of this: a third (50 ms) is well inside
    // the delay, and three times (450 ms) is well past it.
    static constexpr std::chrono::milliseconds kReleaseAfter{150};
    std::chrono::milliseconds release_after() const override { return kReleaseAfter; }

    // Here a false is_loaded means only that the samples are gone. The id is still known: a load
    // of it answers with the same figures, and a play brings the samples back instead of failing.
    bool released(const std::string& id) const {
        return facility_test::pump_until([&] { return !mix->is_loaded(id); });
    }
    Result<Json> load(const std::string& id, const std::string& file) {
        return app.call("mixer|load", {{"id", id}, {"src", "/sounds/" + file + ".m4a"}});
    }

    // An operation kept as data, so that a table can list what to do before anything is loaded.
    // The helpers below only build steps, and nothing is sent until run() is called.
    struct Step {
        const char* operation;
        Json args;
    };
    static Step play(const std::string& id, double gain) {
        return {"mixer|play", {{"id", id}, {"gain", gain}}};
    }
    static Step gain(const std::string& id, double gain, bool glide) {
        return {"mixer|gain", {{"id", id}, {"gain", gain}, {"glide", glide}}};
    }
    static Step stop(const std::string& id) { return {"mixer|stop", {{"id", id}}}; }
    Result<Json> run(const Step& step) { return app.call(step.operation, step.args); }
};

TEST_F(MixerReleasingTest, AFileIsReleasedOnceNoneOfItsLoopsCouldBeHeardForTheDelay) {
    struct Case {
        const char* name;
        std::vector<Step> switch_off;
        std::vector<Step> before_the_delay;  // run a third of the delay later
        bool released;
    };
    // A file goes when all of its loops are off, whether stopped, set to 0 or on the way down to
    // 0. It stays while another id of the same file is heard, and a loop turned up again before
    // the delay has passed cancels the release.
    const Case cases[] = {
        {"stopped", {stop("rain")}, {}, true},
        {"set to 0", {gain("rain", 0, false)}, {}, true},
        {"gliding to 0", {gain("rain", 0, true)}, {}, true},
        {"still playing", {}, {}, false},
        {"another id of the file heard",
         {{"mixer|load", {{"id", "rain-2"}, {"src", "/sounds/rain.m4a"}}},
          play("rain-2", 0.5),
          stop("rain")},
         {},
         false},
        {"off, then heard again before the delay",
         {gain("rain", 0, false)},
         {gain("rain", 1, false)},
         false},
    };
    for (const Case& c : cases) {
        // Every case starts from an empty mixer, so that voices and extra ids such as rain-2
        // cannot keep the file loaded in the next one.
        ASSERT_TRUE(app.call("mixer|close"));
        ASSERT_TRUE(load("rain", "rain")) << c.name;
        ASSERT_TRUE(app.call("mixer|play", {{"id", "rain"}, {"gain", 1}})) << c.name;
        for (const Step& step : c.switch_off) ASSERT_TRUE(run(step)) << c.name;
        if (!c.before_the_delay.empty()) {
            facility_test::pump_for(kReleaseAfter / 3);
            for (const Step& step : c.before_the_delay) ASSERT_TRUE(run(step)) << c.name;
        }
        if (c.released) {
            EXPECT_TRUE(released("rain")) << c.name;
        } else {
            // That something does not happen can only be judged by waiting well beyond the moment
            // it would have. The pump also lets a release that is due really run.
            facility_test::pump_for(3 * kReleaseAfter);
            EXPECT_TRUE(mix->is_loaded("rain")) << c.name;
        }
        // Released or not, the page sees the same loaded sound.
        EXPECT_EQ(load("rain", "rain").value(), figures(400)) << c.name;
    }
}

TEST_F(MixerReleasingTest, APlayOfAReleasedLoopWaitsForItsNewDecodeAndNeverStartsSilent) {
    ASSERT_TRUE(load("rain", "rain"));
    ASSERT_TRUE(load("fire", "fire"));
    ASSERT_TRUE(app.call("mixer|play", {{"id", "rain"}, {"gain", 1}}));
    // Never having been played counts as being off, so fire is released after the delay while the
    // audible rain stays. The two decodes so far are the first loads of each.
    ASSERT_TRUE(released("fire")) << "fire never played";
    EXPECT_TRUE(mix->is_loaded("rain"));
    ASSERT_EQ(decoder->calls(), 2);

    decoder->hold();
    auto play = start("mixer|play", {{"id", "fire"}, {"gain", 0.5}});
    ASSERT_TRUE(facility_test::pump_until([&] { return decoder->calls() == 3; }));
    EXPECT_FALSE(play->has_value()) << "the play waits for the samples";
    EXPECT_EQ(mix->voice_gain("fire"), std::nullopt) << "no voice plays what is not there";
    // Although the samples are away and the decoder is held, the load is answered: the figures are
    // remembered from the first decode, and a page need not know about the release.
    EXPECT_EQ(load("fire", "fire").value(), figures(500)) << "a load answers at once";
    // A second play joins the decode that the first one started. Both are answered when it ends,
    // and the voice starts with the later gain, 0.25 instead of 0.5.
    auto again = start("mixer|play", {{"id", "fire"}, {"gain", 0.25}});
    decoder->release();
    EXPECT_EQ(answer(play).value(), Json(nullptr));
    EXPECT_EQ(answer(again).value(), Json(nullptr));
    EXPECT_EQ(mix->voice_gain("fire"), 0.25) << "the latest play counts";
    EXPECT_EQ(decoder->calls(), 3) << "one decode for both";
    EXPECT_EQ(output_state(), deskview::MixerOutput::State::Playing);
}

// What the page does to a released loop's voice while the file is away is what it hears once
// the samples are back; only what can be heard brings them back.
TEST_F(MixerReleasingTest, AReleasedVoiceComesBackAsThePageLeftIt) {
    using Gain = std::optional<double>;
    struct Case {
        const char* name;
        bool voice_when_released;  // at gain 0, else stopped
        std::vector<Step> steps;
        bool decodes;
        Gain gain;  // of the voice once the samples are back; none: no voice
    };
    // A play at a gain above 0 is answered only once the samples are back, so in the last two rows
    // the stop or the gain to 0 meets a voice that is already there. Where nothing is decoded the
    // expected gain is none, even after a play at 0, because a voice without samples is not
    // reported.
    const Case cases[] = {
        {"a gain up on a voice left at 0", true, {gain("rain", 0.5, false)}, true, 0.5},
        {"a glide up starts where the voice was", true, {gain("rain", 0.8, true)}, true, 0.0},
        {"a play at 0 brings nothing back", true, {play("rain", 0)}, false, {}},
        {"a play at 0, then a glide up",
         false,
         {play("rain", 0), gain("rain", 0.8, true)},
         true,
         0.0},
        {"a gain without a voice starts nothing", false, {gain("rain", 1, false)}, false, {}},
        {"a play, then a stop", false, {play("rain", 1), stop("rain")}, true, {}},
        {"a play, then a gain to 0", false, {play("rain", 1), gain("rain", 0, false)}, true, 0.0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(app.call("mixer|close"));
        ASSERT_TRUE(load("rain", "rain")) << c.name;
        ASSERT_TRUE(app.call("mixer|play", {{"id", "rain"}, {"gain", 1}}));
        // The two ways of switching off leave different things behind: a gain of 0 keeps the
        // voice, which a later gain can raise again, while a stop removes it, so a later gain
        // alone has nothing to act on.
        ASSERT_TRUE(run(c.voice_when_released ? gain("rain", 0, false) : stop("rain")));
        ASSERT_TRUE(released("rain")) << c.name;
        // Taken after the release, because the count keeps growing over the cases. Only the
        // difference tells whether this case's steps caused a decode.
        const int calls = decoder->calls();
        for (const Step& step : c.steps) ASSERT_TRUE(run(step)) << c.name;
        if (c.decodes) {
            EXPECT_TRUE(facility_test::pump_until([&] { return mix->is_loaded("rain"); }))
                << c.name;
            EXPECT_EQ(decoder->calls(), calls + 1) << c.name;
        } else {
            // Gives an unwanted decode time to start, so that the unchanged count below means
            // something.
            facility_test::pump_for(kReleaseAfter);
            EXPECT_EQ(decoder->calls(), calls) << c.name;
        }
        EXPECT_EQ(mix->voice_gain("rain"), c.gain) << c.name;
    }
}

TEST_F(MixerReleasingTest, AnUnloadOrACloseDuringTheNewDecodeAnswersThePlayAndStopsTheDecode) {
    const char* const ends[] = {"mixer|unload", "mixer|close"};
    for (const char* end : ends) {
        ASSERT_TRUE(app.call("mixer|close"));
        ASSERT_TRUE(load("rain", "rain"));
        // The sound was loaded but never played, so it is released by itself, and the play below
        // needs a new decode that the unload or close can interrupt.
        ASSERT_TRUE(released("rain"));
        decoder->hold();
        const int calls = decoder->calls();
        auto play = start("mixer|play", {{"id", "rain"}, {"gain", 1}});
        ASSERT_TRUE(facility_test::pump_until([&] { return decoder->calls() == calls + 1; }));
        const int stopped = decoder->stopped();
        // A close takes no arguments, while an unload has to name its sound. Both must reject the
        // waiting play with the same message.
        ASSERT_TRUE(app.call(
            end, std::string(end) == "mixer|close" ? Json::object() : Json{{"id", "rain"}}));
        EXPECT_EQ(error_of(answer(play)), "Unloaded rain") << end;
        EXPECT_TRUE(facility_test::pump_until([&] { return decoder->stopped() == stopped + 1; }))
            << end;
        // Must happen before the next round, whose first load would otherwise wait in a decoder
        // that is still held.
        decoder->release();
        EXPECT_EQ(error_of(app.call("mixer|play", {{"id", "rain"}, {"gain", 1}})),
                  "Sound not loaded: rain")
            << end;
    }
}

// The system's low-memory warning releases what is off at once, without waiting for the delay.
TEST_F(MixerFacilityTest, ALowMemoryWarningReleasesEveryLoopThatIsOff) {
    ASSERT_TRUE(app.call("mixer|load", {{"id", "rain"}, {"src", "/sounds/rain.m4a"}}));
    ASSERT_TRUE(app.call("mixer|load", {{"id", "fire"}, {"src", "/sounds/fire.m4a"}}));
    ASSERT_TRUE(app.call("mixer|play", {{"id", "rain"}, {"gain", 1}}));
    // GLib hands out one shared default monitor, so a signal emitted on it reaches whoever is
    // connected to that same object. The call returns a new reference, which the pointer gives
    // back at the end.
    const deskview::GObjectPtr<GMemoryMonitor> monitor(g_memory_monitor_dup_default());
    ASSERT_TRUE(monitor);
    // Signal handlers run inside the emit call, so the checks can follow directly without running
    // the main loop. Any release by the ordinary delay would need the loop to run.
    g_signal_emit_by_name(monitor.get(), "low-memory-warning", G_MEMORY_MONITOR_WARNING_LEVEL_LOW);
    EXPECT_FALSE(mix->is_loaded("fire"));
    EXPECT_TRUE(mix->is_loaded("rain")) << "a loop that is heard stays";
    // The warning took only the samples, not the id. The play fetches them again and answers once
    // the voice is there at its full gain.
    ASSERT_TRUE(app.call("mixer|play", {{"id", "fire"}, {"gain", 1}}));
    EXPECT_EQ(mix->voice_gain("fire"), 1.0);
}

TEST_F(MixerFacilityTest, RefusesBadCallsWithTheirReasons) {
    struct Case {
        std::string operation;
        Json args;
        std::string label;
        std::string error;  // the whole message, or a part of the router's own
    };
    // One letter over the limit. The 40 letters at the end of the test are accepted, which pins
    // the boundary from both sides.
    const std::string too_long(41, 'a');
    // The paths are compared as written: "/sounds/../sounds/rain.m4a" is refused although it would
    // resolve to an existing asset. For a fade, both the target and the duration have limits and
    // share one message; 601 seconds is just over, since another test has 600 accepted.
    const std::vector<Case> cases = {
        {"mixer|load", {{"id", "Rain"}, {"src", "/sounds/rain.m4a"}}, "main", "Invalid sound id"},
        {"mixer|play", {{"id", ""}, {"gain", 1}}, "main", "Invalid sound id"},
        {"mixer|stop", {{"id", too_long}}, "main", "Invalid sound id"},
        {"mixer|gain", {{"id", "a_b"}, {"gain", 1}, {"glide", true}}, "main", "Invalid sound id"},
        {"mixer|unload", {{"id", "../rain"}}, "main", "Invalid sound id"},
        {"mixer|play", {{"id", "rain"}, {"gain", "loud"}}, "main", "gain"},
        {"mixer|gain", {{"id", "rain"}, {"gain", true}, {"glide", true}}, "main", "gain"},
        {"mixer|gain", {{"id", "rain"}, {"gain", 0.5}}, "main", "glide"},
        {"mixer|load",
         {{"id", "rain"}, {"src", "/sounds/none.m4a"}},
         "main",
         "No such sound file: /sounds/none.m4a"},
        {"mixer|load",
         {{"id", "rain"}, {"src", "/etc/passwd"}},
         "main",
         "No such sound file: /etc/passwd"},
        {"mixer|load",
         {{"id", "rain"}, {"src", "/sounds/../sounds/rain.m4a"}},
         "main",
         "No such sound file: /sounds/../sounds/rain.m4a"},
        {"mixer|load",
         {{"id", "bad"}, {"src", "/sounds/bad.m4a"}},
         "main",
         "Failed to decode /sounds/bad.m4a: not an audio file"},
        {"mixer|play", {{"id", "fire"}, {"gain", 1}}, "main", "Sound not loaded: fire"},
        {"mixer|close", Json::object(), "settings",
         "mixer|close is not allowed for window settings"},
        {"mixer|fade", {{"to", 1.5}, {"seconds", 1}}, "main", "A fade goes to 0..1"},
        {"mixer|fade", {{"to", -0.1}, {"seconds", 1}}, "main", "A fade goes to 0..1"},
        {"mixer|fade", {{"to", 0}, {"seconds", -1}}, "main", "A fade goes to 0..1"},
        {"mixer|fade", {{"to", 0}, {"seconds", 601}}, "main", "A fade goes to 0..1"},
        {"mixer|fade", {{"to", 0}}, "main", "seconds"},
        {"mixer|fade", {{"to", 0}, {"seconds", 1}}, "settings", "not allowed"},
    };
    for (const Case& c : cases) {
        auto result = app.call(c.operation, c.args, c.label);
        ASSERT_FALSE(result) << c.operation << " " << c.args.dump();
        // A search instead of an equality check, because for wrong or absent arguments the table
        // gives only the name that the router's message must mention.
        EXPECT_NE(result.error().message.find(c.error), std::string::npos)
            << c.operation << " " << c.args.dump() << ": " << result.error().message;
    }
    // Several rows tried to load rain and one tried bad, so these show that a failed load leaves
    // nothing behind.
    EXPECT_FALSE(mix->is_loaded("rain"));
    EXPECT_FALSE(mix->is_loaded("bad"));
    const std::string longest(40, 'a');
    EXPECT_EQ(app.call("mixer|stop", {{"id", longest}}).value(), Json(nullptr))
        << "40 letters are a valid id; stopping what does not play is fine";
}

TEST_F(MixerFacilityTest, PlayGainAndStopDriveTheVoice) {
    ASSERT_TRUE(app.call("mixer|load", {{"id", "rain-2"}, {"src", "/sounds/rain.m4a"}}));
    EXPECT_EQ(app.call("mixer|play", {{"id", "rain-2"}, {"gain", 7}}).value(), Json(nullptr));
    EXPECT_DOUBLE_EQ(*mix->voice_gain("rain-2"), 1.0) << "gains are clamped to 1";
    ASSERT_TRUE(app.call("mixer|gain", {{"id", "rain-2"}, {"gain", -3}, {"glide", false}}));
    EXPECT_DOUBLE_EQ(*mix->voice_gain("rain-2"), 0.0) << "and to 0";
    ASSERT_TRUE(app.call("mixer|gain", {{"id", "rain-2"}, {"gain", 0.25}, {"glide", false}}));
    EXPECT_DOUBLE_EQ(*mix->voice_gain("rain-2"), 0.25);
    ASSERT_TRUE(app.call("mixer|gain", {{"id", "rain-2"}, {"gain", 1}, {"glide", true}}));
    EXPECT_DOUBLE_EQ(*mix->voice_gain("rain-2"), 0.25) << "a glide moves with the samples";
    constexpr std::size_t kTenth = 4410;  // frames in 0.1 s
    // Two floats for each frame, as render() writes both stereo channels into one block.
    std::vector<float> block(kTenth * 2);
    mix->render(block.data(), kTenth);
    // Rendering is what advances a glide, and its distance to the target shrinks by a factor of e
    // in each 0.1 s. From 0.25 to 1 the distance is 0.75, so after 4410 frames 0.75 / e = 0.276 is
    // left and the gain is about 0.724.
    EXPECT_NEAR(*mix->voice_gain("rain-2"), 1 - 0.75 * std::exp(-1.0), 1e-9);

    EXPECT_EQ(app.call("mixer|stop", {{"id", "rain-2"}}).value(), Json(nullptr));
    EXPECT_EQ(mix->voice_count(), 0u);
    ASSERT_TRUE(app.call("mixer|gain", {{"id", "rain-2"}, {"gain", 1}, {"glide", false}}));
    EXPECT_EQ(mix->voice_count(), 0u) << "a gain without a voice starts nothing";
    EXPECT_TRUE(mix->is_loaded("rain-2")) << "a stopped loop stays loaded";
}

TEST_F(MixerFacilityTest, TheFadeMovesTheWholeMixAndNoVoicesGain) {
    ASSERT_TRUE(app.call("mixer|load", {{"id", "rain"}, {"src", "/sounds/rain.m4a"}}));
    ASSERT_TRUE(app.call("mixer|play", {{"id", "rain"}, {"gain", 0.5}}));
    EXPECT_EQ(app.call("mixer|fade", {{"to", 0}, {"seconds", 600}}).value(), Json(nullptr));
    // A fade over zero seconds takes effect at once and replaces the ten-minute one just started,
    // which is why the value can be compared exactly without rendering anything.
    EXPECT_EQ(app.call("mixer|fade", {{"to", 0.5}, {"seconds", 0}}).value(), Json(nullptr));
    EXPECT_DOUBLE_EQ(mix->fade_gain(), 0.5);
    EXPECT_DOUBLE_EQ(*mix->voice_gain("rain"), 0.5);
    ASSERT_TRUE(app.call("mixer|close", Json::object()));
    EXPECT_DOUBLE_EQ(mix->fade_gain(), 1.0) << "the next play is at full volume";
}

TEST_F(MixerFacilityTest, TheOutputPlaysWhileAVoiceCanBeHeardAndSleepsThroughSilence) {
    using State = deskview::MixerOutput::State;
    ASSERT_TRUE(app.call("mixer|load", {{"id", "rain"}, {"src", "/sounds/rain.m4a"}}));
    ASSERT_TRUE(app.call("mixer|play", {{"id", "rain"}, {"gain", 0}}));
    EXPECT_EQ(output_state(), State::Closed) << "a silent voice starts no output";
    ASSERT_TRUE(app.call("mixer|gain", {{"id", "rain"}, {"gain", 0.5}, {"glide", true}}));
    EXPECT_EQ(output_state(), State::Playing) << "a glide up from silence starts it";

    // A glide down counts as silence from its start, and ends at its target while asleep.
    ASSERT_TRUE(app.call("mixer|gain", {{"id", "rain"}, {"gain", 0}, {"glide", true}}));
    EXPECT_EQ(output_state(), State::Playing) << "not before the silence has lasted";
    EXPECT_TRUE(output_becomes(State::Suspended));
    // Exactly 0 although the output has gone to sleep: a glide that is cut off by the suspension
    // is finished and not left part of the way down.
    EXPECT_EQ(mix->voice_gain("rain"), 0.0) << "the voice keeps its place, at its silent target";

    struct Silence {
        const char* name;
        const char* operation;
        Json args;
    };
    const Silence silences[] = {
        {"a stop", "mixer|stop", {{"id", "rain"}}},
        {"an unload", "mixer|unload", {{"id", "rain"}}},
        {"a gain set to 0", "mixer|gain", {{"id", "rain"}, {"gain", 0}, {"glide", false}}},
        {"a restart at 0", "mixer|play", {{"id", "rain"}, {"gain", 0}}},
    };
    for (const Silence& silence : silences) {
        // Needed after the unload case, which removes the sound. In the other rounds it is
        // answered at once from what is loaded.
        ASSERT_TRUE(app.call("mixer|load", {{"id", "rain"}, {"src", "/sounds/rain.m4a"}}));
        ASSERT_TRUE(app.call("mixer|play", {{"id", "rain"}, {"gain", 1}})) << silence.name;
        // Each round ends suspended, so from the second one on this also checks that a new voice
        // wakes a sleeping output.
        EXPECT_EQ(output_state(), State::Playing) << silence.name << ": a voice wakes it";
        ASSERT_TRUE(app.call(silence.operation, silence.args)) << silence.name;
        EXPECT_TRUE(output_becomes(State::Suspended)) << silence.name;
    }

    // Silent for a moment, audible again before the delay ends: still playing afterwards.
    ASSERT_TRUE(app.call("mixer|play", {{"id", "rain"}, {"gain", 1}}));
    ASSERT_TRUE(app.call("mixer|gain", {{"id", "rain"}, {"gain", 0}, {"glide", false}}));
    ASSERT_TRUE(app.call("mixer|gain", {{"id", "rain"}, {"gain", 1}, {"glide", false}}));
    ASSERT_EQ(output_state(), State::Playing);
    // Three times the idle delay: a countdown begun by the short silence would have run out by now
    // if the return to gain 1 had not ended it.
    facility_test::pump_for(3 * kIdleAfter);
    EXPECT_EQ(output_state(), State::Playing) << "a silence cut short ends nothing";

    EXPECT_EQ(app.call("mixer|close").value(), Json({{"state", "closed"}}));
    // Closed is a different state from Suspended: silence alone only suspends the output, while a
    // close ends it and also forgets the sounds, so the play below fails.
    EXPECT_EQ(output_state(), State::Closed);
    EXPECT_EQ(mix->voice_count(), 0u);
    EXPECT_EQ(error_of(app.call("mixer|play", {{"id", "rain"}, {"gain", 1}})),
              "Sound not loaded: rain");
    ASSERT_TRUE(app.call("mixer|load", {{"id", "rain"}, {"src", "/sounds/rain.m4a"}}));
    ASSERT_TRUE(app.call("mixer|play", {{"id", "rain"}, {"gain", 1}}));
    EXPECT_EQ(output_state(), State::Playing) << "a voice after a close makes a new output";
}

TEST_F(MixerFacilityTest, TheAppsEndClosesTheMixer) {
    ASSERT_TRUE(app.call("mixer|load", {{"id", "rain"}, {"src", "/sounds/rain.m4a"}}));
    ASSERT_TRUE(app.call("mixer|play", {{"id", "rain"}, {"gain", 1}}));
    ASSERT_EQ(output_state(), deskview::MixerOutput::State::Playing);
    // Stands in for the end of the app. The same three things are checked as for a close: the
    // output, the voices and the loaded sounds.
    app.run_exit_listeners();
    EXPECT_EQ(output_state(), deskview::MixerOutput::State::Closed);
    EXPECT_EQ(mix->voice_count(), 0u);
    EXPECT_FALSE(mix->is_loaded("rain"));
}

// The mixer belongs to the page that drives it: sound never outlives its document.
TEST(MixerPage, ANewDocumentOrACrashedWebProcessClosesTheMixer) {
    using deskview::gtk_test::pump_until;
    const ScopedEnv no_server("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        void (*end_document)(WebKitWebView*);
    };
    const Case cases[] = {
        {"reload", [](WebKitWebView* view) { webkit_web_view_reload(view); }},
        {"web process crash",
         [](WebKitWebView* view) { webkit_web_view_terminate_web_process(view); }},
    };
    for (const Case& c : cases) {
        deskview::AppConfig config;
        config.product_name = "Deskview Test";
        config.identifier = "org.deskview.test";
        config.scheme = deskview::gtk_test::kScheme;
        config.content_security_policy = deskview::gtk_test::kPolicy;
        config.assets = deskview::AssetTable(deskview::gtk_test::test_assets());
        config.capabilities = facility_test::main_window_may_call(kMixerOperations);
        auto created = deskview::App::create(std::move(config));
        ASSERT_TRUE(created.ok()) << created.error().message;
        auto& app = static_cast<deskview::GtkApp&>(**created);
        // The test page calls report once each time it loads, so 1 means that the first document
        // is running and 2 that a new one has taken its place.
        int page_loads = 0;
        app.commands().add("report", {{"seq", deskview::ArgType::Integer}},
                           [&page_loads](const deskview::Invocation&) -> Result<Json> {
                               ++page_loads;
                               return Json(nullptr);
                           });
        auto decoder = std::make_shared<FakeDecoder>();
        ASSERT_TRUE(deskview::install_mixer(app, decoder_of(decoder)));
        auto mix = app.state().get<deskview::LoopMix>();
        auto output = app.state().get<deskview::MixerOutput>();
        ASSERT_TRUE(app.create_window(deskview::gtk_test::window_config("main")).ok());
        ASSERT_TRUE(pump_until([&] { return page_loads == 1; })) << c.name;

        const auto call = [&app](const std::string& operation, const Json& args) {
            std::optional<Result<Json>> answer;
            app.commands().dispatch(operation, args, "main", [&answer](const Result<Json>& result) {
                answer.emplace(result);
            });
            EXPECT_TRUE(pump_until([&] { return answer.has_value(); })) << operation;
            // If no answer came in time, the caller gets an error in place of an empty optional,
            // so its own assertion fails cleanly.
            return answer.value_or(deskview::make_error("no answer"));
        };
        // Any asset of the page will do as a sound here, since the fake decoder turns whatever
        // bytes it gets into samples unless they spell "bad".
        ASSERT_TRUE(call("mixer|load", {{"id", "page"}, {"src", "/app.js"}})) << c.name;
        ASSERT_TRUE(call("mixer|play", {{"id", "page"}, {"gain", 1}})) << c.name;
        // Makes sure that there is a voice to lose, otherwise a count of 0 after the document's
        // end would prove nothing.
        ASSERT_EQ(mix->voice_count(), 1u);

        c.end_document(app.gtk_window("main")->web_view().view());
        // The reload and the crash are only requested by the call above and take effect while the
        // main loop runs. The output closes on its own thread, so its state is part of the
        // condition.
        EXPECT_TRUE(pump_until([&] {
            return mix->voice_count() == 0 &&
                   output->state() == deskview::MixerOutput::State::Closed;
        })) << c.name;
        EXPECT_FALSE(mix->is_loaded("page")) << c.name;
        // Holds for the crash as well as the reload: the app brings the page back by itself, and
        // only then is the mixer tried again.
        EXPECT_TRUE(pump_until([&] { return page_loads == 2; })) << c.name << ": page back";
        // The new document starts from nothing and can use the mixer again.
        ASSERT_TRUE(call("mixer|load", {{"id", "page"}, {"src", "/app.js"}})) << c.name;
        EXPECT_TRUE(call("mixer|play", {{"id", "page"}, {"gain", 1}})) << c.name;
    }
}

}  // namespace
