/*
 * Checks the rules for sounds a user adds, using fixed inputs and without touching a file. The
 * tests follow a sound through import: limits, name, extension and id, then gain, and last the
 * list that stores it. One hash constant ties id, file name and stored entry together, so the list
 * tests can damage one of them and expect the whole text to be refused.
 */
#include "../own_sounds.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace deskview {
namespace {

// Sixty-four hex digits; the first twelve come back in the id expected below, custom-0123456789ab.
const std::string kSha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(OwnSoundLimits, TheFirstLimitPassedIsTheReason) {
    struct Case {
        std::uint64_t bytes;
        std::optional<double> seconds;
        std::size_t count;
        std::optional<ImportFailure> expected;
    };
    // Values equal to the size and length limits pass. The count is taken before the import, so
    // one below the maximum passes and the maximum itself is refused. Row four breaks three limits
    // and yields TooBig.
    const Case cases[] = {
        {1, 1.0, 0, std::nullopt},
        {kOwnSoundMaxBytes, kOwnSoundMaxSeconds, kOwnSoundsMax - 1, std::nullopt},
        {kOwnSoundMaxBytes + 1, 1.0, 0, ImportFailure::TooBig},
        {kOwnSoundMaxBytes + 1, kOwnSoundMaxSeconds + 1, kOwnSoundsMax, ImportFailure::TooBig},
        {0, std::nullopt, 0, ImportFailure::NoAudio},
        {1000, kOwnSoundMaxSeconds + 0.1, 0, ImportFailure::TooLong},
        {1000, std::nullopt, kOwnSoundsMax, ImportFailure::Limit},
        {1000, 10.0, kOwnSoundsMax + 5, ImportFailure::Limit},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exceeded_limit(c.bytes, c.seconds, c.count), c.expected)
            << c.bytes << " bytes, " << c.seconds.value_or(-1) << " s, " << c.count << " sounds";
    }
}

TEST(OwnSoundNames, ComeFromTheFileAndAreCheckedWhenTyped) {
    EXPECT_EQ(name_from_file("/music/Rain on tin.FLAC"), "Rain on tin");
    EXPECT_EQ(name_from_file("/music/  padded .wav"), "padded");
    EXPECT_EQ(name_from_file("/music/.wav"), ".wav") << "a dot file's name is its stem";
    // The invalid byte 0xFF becomes U+FFFD (EF BF BD) and the control byte 0x01 becomes a space.
    EXPECT_EQ(name_from_file("/music/bad\xff\x01name.mp3"), "bad\xEF\xBF\xBD name");
    EXPECT_EQ(name_from_file("/m/" + std::string(100, 'a') + ".ogg"), std::string(80, 'a'));
    // 81 two-byte characters are cut to 80, never in the middle of one.
    std::string umlauts;
    for (int i = 0; i < 81; ++i) umlauts += "\xC3\xBC";
    EXPECT_EQ(name_from_file("/m/" + umlauts + ".ogg").size(), 160U);

    EXPECT_EQ(*checked_name("  Rain  "), "Rain");
    // Dropping two bytes removes one character, and the 80 left are accepted. With 81 a typed name
    // is refused, where a file's name is cut.
    EXPECT_TRUE(checked_name(umlauts.substr(2)));
    EXPECT_FALSE(checked_name(umlauts));
    EXPECT_FALSE(checked_name("   "));
    EXPECT_FALSE(checked_name("a\nb"));
    EXPECT_FALSE(checked_name("\xff"));
}

// An extension that does not qualify gives an empty string, not an error. The text after the last
// dot counts, in lower case.
TEST(OwnSoundNames, TheCopyKeepsOnlyAPlainExtension) {
    EXPECT_EQ(copy_extension("a.FLAC"), "flac");
    EXPECT_EQ(copy_extension("a.tar.m4a"), "m4a");
    EXPECT_EQ(copy_extension("noext"), "");
    EXPECT_EQ(copy_extension("a.we/ird"), "");
    EXPECT_EQ(copy_extension("a.x-y"), "");
    EXPECT_EQ(copy_extension("a.waytoolongext"), "");
    EXPECT_EQ(own_sound_id(kSha), "custom-0123456789ab");
}

TEST(OwnSoundGain, BringsTheSoundToTheTargetAndKeepsItsPeakUnderTheCeiling) {
    // The target comes first: -20 - (-30) = 10 dB.
    EXPECT_DOUBLE_EQ(loudness_gain_db(-20, -30), 10);
    EXPECT_DOUBLE_EQ(loudness_gain_db(-20, -14), -6);
    // A quiet sound with a loud peak: the gain stops where the peak reaches -1 dBFS.
    EXPECT_NEAR(peak_limited_gain_db(10, 0.5), 20 * std::log10(0.891250938 / 0.5), 1e-9);
    // A peak of 0.1 raised by 3 dB reaches about 0.14, below the ceiling of 0.89, so the gain
    // stays whole.
    EXPECT_DOUBLE_EQ(peak_limited_gain_db(3, 0.1), 3);
    EXPECT_DOUBLE_EQ(peak_limited_gain_db(-6, 1.0), -6);
    EXPECT_DOUBLE_EQ(peak_limited_gain_db(12, 0.0), 12) << "silence has no peak to keep";
}

OwnSound sample_sound() {
    OwnSound sound;
    sound.id = own_sound_id(kSha);
    sound.name = "Rain on tin";
    sound.file = kSha + ".flac";
    sound.sha256 = kSha;
    sound.gain_db = -3.25;
    sound.loudness_lufs = -16.8;
    sound.duration_seconds = 612.4;
    sound.bytes = 48211000;
    sound.added_at = "2027-01-04T10:00:00+01:00";
    return sound;
}

TEST(OwnSoundList, RoundTripsThroughItsFile) {
    OwnSoundList list;
    list.sounds.push_back(sample_sound());
    list.removed["custom-aaaaaaaaaaaa"] = "Old name";
    auto parsed = parse_sound_list(serialize_sound_list(list));
    ASSERT_TRUE(parsed) << parsed.error().message;
    ASSERT_EQ(parsed->sounds.size(), 1U);
    // Comparing the serialized texts covers every field the file stores.
    EXPECT_EQ(serialize_sound_list(*parsed), serialize_sound_list(list));
    EXPECT_EQ(parsed->removed.at("custom-aaaaaaaaaaaa"), "Old name");
    // The JSON given out leaves out file, hash, loudness and size.
    EXPECT_EQ(list_json(*parsed).dump(),
              R"({"sounds":[{"id":"custom-0123456789ab","name":"Rain on tin","gainDb":-3.25,)"
              R"("durationSeconds":612.4,"addedAt":"2027-01-04T10:00:00+01:00"}],)"
              R"("removed":{"custom-aaaaaaaaaaaa":"Old name"}})");
}

TEST(OwnSoundList, AnythingButAWholeListIsUnreadable) {
    OwnSoundList list;
    list.sounds.push_back(sample_sound());
    const std::string good = serialize_sound_list(list);
    // If from is not in the text, replace throws, so a changed file format cannot turn these cases
    // into silent passes.
    const auto with = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string cases[] = {
        "",
        "[]",
        "{\"version\": 1}",
        "{\"sounds\": {}}",
        good.substr(0, good.size() / 2),
        with("\"name\"", "\"nom\""),
        with(kSha + ".flac", "../../.bashrc"),
        with(kSha + ".flac", kSha + ".fl/ac"),
        with("\"custom-0123456789ab\"", "\"custom-ffffffffffff\""),
        with("\"removed\": {}", "\"removed\": []"),
    };
    for (const std::string& text : cases) EXPECT_FALSE(parse_sound_list(text)) << text;
    // The unedited text parses, so the refusals above come from the edits.
    EXPECT_TRUE(parse_sound_list(good));
}

}  // namespace
}  // namespace deskview
