// Imports into a library in a private folder: real files, real GStreamer decodes.
#include "sound_library.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "../../core/tests/test_support.hpp"
#include "wav_fixture.hpp"

namespace deskview {
namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

// Imports generated WAV files into a library in a temporary folder and holds the report, the list
// file and the folder of copies against each other. The fixture gives each test its own library
// with this target loudness, in LUFS, from which the gains follow. The rule behind most tests is
// that list and copies change together: a new sound appears in both, and a failed import leaves
// both as they were.
constexpr double kTarget = -20.0;

// A file that cannot be opened reads as an empty string, so comparing before and after needs no
// separate check for existence.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary, closed at the end of the statement, so the file is complete on
// return. It creates no folders: the parent must exist.
void write_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The files in the sounds folder, by name.
std::set<std::string> copies(const SoundLibrary& library) {
    std::set<std::string> names;
    std::error_code error;
    // The overloads with an error code do not throw, so a sounds folder that does not exist yet
    // counts as one without copies.
    for (fs::directory_iterator it(library.sounds_folder(), error), end; !error && it != end;
         it.increment(error))
        names.insert(it->path().filename().string());
    return names;
}

std::string sha256_of(const fs::path& path) {
    const std::string bytes = contents(path);
    // Gives lower-case hexadecimal in newly allocated memory, which is freed below once it has
    // been copied.
    gchar* sum = g_compute_checksum_for_data(
        G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string text = sum;
    g_free(sum);
    return text;
}

class SoundLibraryTest : public ::testing::Test {
  protected:
    // The order of these members matters: data and music are built from home, and library from
    // data. The data folder itself is not created here, so a test that puts a file there first has
    // to make it.
    TempFolder home;
    fs::path data = home / "data";
    fs::path music = home / "music";
    SoundLibrary library{data, kTarget};

    void SetUp() override { fs::create_directories(music); }

    ImportReport import_one(const fs::path& path, const ImportProgress& progress = {}) {
        return library.import({path.string()}, progress);
    }
};

TEST_F(SoundLibraryTest, ACopyNamedByItsContentIsListedWithTheGainToTheTarget) {
    const fs::path tone = music / "Quiet Tone.WAV";
    facility_test::write_tone(tone, 3, -30);
    const ImportReport report = import_one(tone);
    // The message after << is evaluated only when the check fails, so failed[0] is not touched on
    // an empty list.
    ASSERT_EQ(report.failed.size(), 0U) << report.failed[0].error.message;
    ASSERT_EQ(report.added.size(), 1U);
    const OwnSound& sound = report.added[0];
    const std::string sha = sha256_of(tone);
    // The id takes the first 12 hexadecimal digits of the checksum, while the file name below
    // takes all 64 and writes the extension in lower case, though the original ends in .WAV.
    EXPECT_EQ(sound.id, "custom-" + sha.substr(0, 12));
    EXPECT_EQ(sound.name, "Quiet Tone");
    EXPECT_EQ(sound.file, sha + ".wav");
    // A 1 kHz sine peaking at -30 dBFS in both channels measures -30 LUFS (EBU R128's own
    // reference), so it is raised by 10 dB to the target.
    EXPECT_NEAR(sound.loudness_lufs, -30, 0.3);
    // The gain is the target minus the measured loudness: -20 - (-30) = 10.
    EXPECT_NEAR(sound.gain_db, 10, 0.3);
    EXPECT_NEAR(sound.duration_seconds, 3, 0.01);
    EXPECT_EQ(copies(library), std::set<std::string>{sound.file});
    EXPECT_EQ(contents(library.copy_of(sound)), contents(tone));

    // The original goes before the list is read, so what follows can rest only on the library's
    // own copy.
    fs::remove(tone);
    auto list = library.list();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->sounds.size(), 1U);
    EXPECT_EQ(list->sounds[0].id, sound.id);
    EXPECT_TRUE(fs::exists(library.copy_of(list->sounds[0]))) << "the copy outlives the original";
    // A library made afresh (the next start) reads the same list.
    SoundLibrary again(data, kTarget);
    ASSERT_TRUE(again.list());
    EXPECT_EQ(again.list()->sounds.size(), 1U);
}

TEST_F(SoundLibraryTest, TheSameContentTwiceIsOneSound) {
    facility_test::write_tone(music / "a.wav", 1, -20);
    // The same bytes under another name: only the content can tell that this is the same sound.
    fs::copy_file(music / "a.wav", music / "copy of a.wav");
    facility_test::write_tone(music / "b.wav", 1, -26);
    const ImportReport first =
        library.import({(music / "a.wav").string(), (music / "b.wav").string()});
    ASSERT_EQ(first.added.size(), 2U);
    // The copy is given first and the original second, so both the new name and the known one have
    // to be matched to the existing sound.
    const ImportReport second =
        library.import({(music / "copy of a.wav").string(), (music / "a.wav").string()});
    EXPECT_TRUE(second.added.empty());
    ASSERT_EQ(second.already.size(), 2U);
    EXPECT_EQ(second.already[0].id, first.added[0].id);
    EXPECT_EQ(second.already[0].name, "a") << "the sound keeps the name it was added with";
    EXPECT_EQ(library.list()->sounds.size(), 2U);
    EXPECT_EQ(copies(library).size(), 2U);
}

TEST_F(SoundLibraryTest, FilesThatAreNoSoundFailWithTheirReasonAndChangeNothing) {
    // One good sound goes in first, so there is a list and a copy that the failing imports could
    // damage.
    facility_test::write_tone(music / "keep.wav", 1, -20);
    ASSERT_EQ(import_one(music / "keep.wav").added.size(), 1U);
    const std::string list_before = contents(library.list_file());
    const auto copies_before = copies(library);

    write_text(music / "notes.mp3", "This is a text file, not a sound at all.\n");
    write_text(music / "empty.wav", "");
    {
        // Past the size limit without writing 200 MB: a sparse file.
        std::ofstream huge(music / "huge.flac");
        huge.close();
        // One byte over the limit, the smallest size that has to be refused.
        fs::resize_file(music / "huge.flac", kOwnSoundMaxBytes + 1);
    }
    // 8 kHz mono keeps half an hour and a few seconds small (29 MB).
    facility_test::write_wav(music / "long.wav", 8000, 1, std::size_t{8000} * (30 * 60 + 5),
                             [](std::size_t f, int) { return f % 2 ? 0.1 : -0.1; });
    // A WAV file with a header but no frames, where empty.wav above has no bytes at all; both
    // count as no_audio.
    facility_test::write_wav(music / "nothing.wav", 44100, 2, 0,
                             [](std::size_t, int) { return 0.0; });
    fs::create_directories(music / "folder.wav");

    // The file gone.ogg is not created above, which is what makes it missing.
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"notes.mp3", "undecodable"}, {"empty.wav", "no_audio"},   {"huge.flac", "too_big"},
        {"long.wav", "too_long"},     {"nothing.wav", "no_audio"}, {"gone.ogg", "missing"},
    };
    for (const auto& c : cases) {
        const ImportReport report = import_one(music / c.file);
        EXPECT_TRUE(report.added.empty()) << c.file;
        ASSERT_EQ(report.failed.size(), 1U) << c.file;
        EXPECT_STREQ(failure_reason(report.failed[0].error.failure), c.reason) << c.file;
        EXPECT_NE(report.failed[0].error.message.find(c.file), std::string::npos)
            << "the message names the file: " << report.failed[0].error.message;
        // Compared byte for byte, so even rewriting the list with the same sounds in another form
        // would show.
        EXPECT_EQ(contents(library.list_file()), list_before) << c.file;
        EXPECT_EQ(copies(library), copies_before) << c.file << ": no copy is left behind";
    }
}

TEST_F(SoundLibraryTest, AFolderImportsItsAudioFilesAndCountsTheRest) {
    fs::create_directories(music / "sub");
    facility_test::write_tone(music / "one.wav", 1, -20);
    facility_test::write_tone(music / "two.wav", 1, -21);
    facility_test::write_tone(music / "sub" / "deeper.wav", 1, -22);
    write_text(music / "cover.jpg", "not audio");
    write_text(music / "notes.txt", "not audio");
    const ImportReport report = import_one(music);
    ASSERT_EQ(report.added.size(), 2U);
    EXPECT_EQ(report.added[0].name, "one");
    EXPECT_EQ(report.added[1].name, "two");
    // The two are cover.jpg and notes.txt. The tone in sub is neither added nor counted: the
    // import does not go down into folders.
    EXPECT_EQ(report.skipped, 2U);
    EXPECT_TRUE(report.failed.empty());
}

TEST_F(SoundLibraryTest, AnUnreadableListIsKeptAndNeverWrittenOver) {
    facility_test::write_tone(music / "a.wav", 1, -20);
    fs::create_directories(data);
    // Valid JSON up to the point where it breaks off, like a file whose writing was interrupted.
    const std::string broken = "{\"version\": 1, \"sounds\": [ {\"id\": ";
    write_text(library.list_file(), broken);

    // The first of several operations that meet the broken list; import, rename and remove follow,
    // and each has to fail without replacing it.
    EXPECT_FALSE(library.list());
    const ImportReport report = import_one(music / "a.wav");
    ASSERT_EQ(report.failed.size(), 1U);
    EXPECT_STREQ(failure_reason(report.failed[0].error.failure), "unreadable_list");
    EXPECT_FALSE(library.rename("custom-0123456789ab", "x"));
    EXPECT_FALSE(library.remove("custom-0123456789ab"));

    EXPECT_EQ(contents(library.list_file()), broken);
    EXPECT_TRUE(copies(library).empty());
    int kept = 0;
    for (const auto& entry : fs::directory_iterator(data)) {
        // With the start position 0, rfind matches only at the beginning of the name, so this is a
        // test for the prefix.
        if (entry.path().filename().string().rfind("sounds.json.corrupt-", 0) == 0) {
            EXPECT_EQ(contents(entry.path()), broken);
            ++kept;
        }
    }
    EXPECT_EQ(kept, 1) << "one copy aside, however often it is read";
}

TEST_F(SoundLibraryTest, AFileRemovedWhileItDecodesIsMissingAndLeavesNothing) {
    const fs::path tone = music / "vanishing.wav";
    // Twenty seconds of tone, so that the decoding has progress to tell before it is done.
    facility_test::write_tone(tone, 20, -20);
    bool removed = false;
    const ImportReport report = import_one(
        tone, [&](const std::string&, std::size_t index, std::size_t total, double fraction) {
            EXPECT_EQ(index, 1U);
            EXPECT_EQ(total, 1U);
            EXPECT_GE(fraction, 0.0);
            EXPECT_LE(fraction, 1.0);
            // Removes the file at the first report and leaves later ones alone. On Linux a file
            // that is already open stays readable after this, so a decode that runs through does
            // not prove that the file is still there.
            if (!removed) removed = fs::remove(tone);
        });
    // If the callback had not run, the file would still exist and the checks below would say
    // nothing about a vanished one.
    ASSERT_TRUE(removed) << "no progress was told";
    ASSERT_EQ(report.failed.size(), 1U);
    EXPECT_STREQ(failure_reason(report.failed[0].error.failure), "missing");
    EXPECT_TRUE(report.added.empty());
    EXPECT_TRUE(copies(library).empty());
    // As this was the first import, a failure must not even create an empty list.
    EXPECT_FALSE(fs::exists(library.list_file()));
}

TEST_F(SoundLibraryTest, AListThatCannotBeWrittenLeavesNoCopy) {
    facility_test::write_tone(music / "a.wav", 1, -20);
    // The list's temporary name taken by a folder: the write fails, as on a full disk.
    fs::create_directories(data / ".sounds.json..tmp");
    // The sound itself is good, so the import gets as far as saving the list; a copy made by then
    // has to be taken back.
    const ImportReport report = import_one(music / "a.wav");
    ASSERT_EQ(report.failed.size(), 1U);
    EXPECT_STREQ(failure_reason(report.failed[0].error.failure), "io");
    EXPECT_TRUE(copies(library).empty());
    EXPECT_FALSE(fs::exists(library.list_file()));
}

TEST_F(SoundLibraryTest, AtMostAHundredSounds) {
    OwnSoundList full;
    for (int i = 0; i < 100; ++i) {
        char sha[65];
        // Twelve digits for the number, 52 zeros and the closing null make 65. For i = 10 the text
        // starts with 00000000000a, and as the id is made from the first twelve digits, all
        // hundred ids differ.
        std::snprintf(sha, sizeof sha, "%012x%052x", i, 0);
        OwnSound sound;
        sound.sha256 = sha;
        sound.id = own_sound_id(sha);
        sound.name = "n";
        sound.file = sound.sha256 + ".wav";
        sound.added_at = "2027-01-04T10:00:00+01:00";
        full.sounds.push_back(sound);
    }
    fs::create_directories(data);
    // The list is written directly, without any copies in the sounds folder: the limit goes by the
    // entries in the list.
    write_text(library.list_file(), serialize_sound_list(full));
    facility_test::write_tone(music / "one more.wav", 1, -20);
    const ImportReport report = import_one(music / "one more.wav");
    ASSERT_EQ(report.failed.size(), 1U);
    EXPECT_STREQ(failure_reason(report.failed[0].error.failure), "limit");
    EXPECT_EQ(library.list()->sounds.size(), 100U);
}

TEST_F(SoundLibraryTest, RenameAndRemoveKeepTheListTrue) {
    facility_test::write_tone(music / "a.wav", 1, -20);
    // With at(0) an empty result throws and ends the test here, where [0] would be undefined.
    const OwnSound sound = import_one(music / "a.wav").added.at(0);

    // Blanks at both ends are cut off, while those between the words stay.
    auto renamed = library.rename(sound.id, "  Rain on tin ");
    ASSERT_TRUE(renamed) << renamed.error().message;
    EXPECT_EQ(renamed->name, "Rain on tin");
    // A name of 81 characters, a name with nothing but a blank, and an id that is not in the list
    // are all refused, and the name set above must survive them.
    EXPECT_FALSE(library.rename(sound.id, std::string(81, 'x')));
    EXPECT_FALSE(library.rename(sound.id, " "));
    EXPECT_FALSE(library.rename("custom-000000000000", "x"));
    EXPECT_EQ(library.list()->sounds.at(0).name, "Rain on tin");

    auto removed = library.remove(sound.id);
    ASSERT_TRUE(removed) << removed.error().message;
    EXPECT_EQ(removed->second, "Rain on tin");
    EXPECT_TRUE(copies(library).empty()) << "the copy is deleted";
    auto list = library.list();
    EXPECT_TRUE(list->sounds.empty());
    // A removed sound leaves its id and last name behind, so that a place still using the id can
    // be told what it was.
    EXPECT_EQ(list->removed.at(sound.id), "Rain on tin");
    // The entry among the removed does not count as a sound, so removing it a second time fails.
    EXPECT_FALSE(library.remove(sound.id));

    // Added again, it is a sound again, and no longer among the removed.
    ASSERT_EQ(import_one(music / "a.wav").added.size(), 1U);
    EXPECT_EQ(library.list()->removed.count(sound.id), 0U);
}

}  // namespace
}  // namespace deskview
