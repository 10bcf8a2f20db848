/*
 * Runs the JSON key-value store against real files in throwaway folders: opening by name, changing
 * values, delayed saving, corrupt files, links, threads and killed processes. Most tests put a
 * StoreManager on a TempFolder, open a store from it, and compare the bytes or the folder listing
 * on disk with what was set. A manager built without a scheduler saves during set, so the file can
 * be read right after the call. With a ManualScheduler the save is merely collected, and the test
 * decides whether run_all, flush_all or an explicit save writes it.
 */
#include "store.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "test_support.hpp"

namespace deskview {
namespace {

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::TempFolder;
using test_support::write_text;

// directory_iterator gives entries in no specified order, so the names are sorted before tests
// compare them with exact lists. Such a comparison also catches a temporary file left behind.
std::vector<std::string> folder_entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Collects scheduled saves instead of running them, so tests decide when time passes.
struct ManualScheduler {
    // The requested delay is kept beside its callback, so a test can check the delay without
    // waiting for it.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> pending;
    StoreManager::Scheduler scheduler() {
        // The lambda captures this, so the ManualScheduler has to outlive the manager that holds
        // the function. The tests declare it before the manager, which makes it the later of the
        // two to be destroyed.
        return [this](std::chrono::milliseconds delay, std::function<void()> fn) {
            pending.emplace_back(delay, std::move(fn));
        };
    }
    void run_all() {
        // The list is moved out before anything runs: a callback that schedules again then appends
        // to pending without disturbing the loop, and its entry waits for the next run_all.
        auto due = std::move(pending);
        // A moved-from vector is valid but its contents are unspecified; clear makes it surely
        // empty.
        pending.clear();
        for (auto& [delay, fn] : due) fn();
    }
};

TEST(StoreName, AcceptsPlainFileNamesOnly) {
    for (std::string name : {"settings.json", "a.b.c", ".hidden", "x"}) {
        EXPECT_TRUE(check_store_name(name).ok()) << name;
    }
    // Refused are the empty name, separators of either kind, and two dots in a row anywhere:
    // "x..y" fails although "a.b.c" passes above.
    for (std::string name : {"", ".", "..", "a/b", "../x", "/abs", "a\\b", "x..y", "x/", "a.."}) {
        EXPECT_FALSE(check_store_name(name).ok()) << name;
    }
    // The explicit length keeps the NUL byte in the name. Built from the literal alone, the string
    // would stop after "a", which is a valid name.
    EXPECT_FALSE(check_store_name(std::string("a\0b", 3)).ok());
}

TEST(StoreManager, RefusesBadNamesWithoutTouchingTheDisk) {
    TempFolder temp;
    StoreManager manager(temp / "data");
    // The file really exists one level above the data folder, so a lookup that followed
    // "../outside.json" would find it; the refusal has to come from the name itself.
    write_text(temp / "outside.json", R"({"a":1})");
    for (std::string name : {"../outside.json", "..", ""}) {
        auto store = manager.open(name);
        ASSERT_FALSE(store.ok()) << name;
        EXPECT_NE(store.error().message.find("invalid store name"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(temp / "data"));
}

TEST(StoreManager, MissingFileIsEmptyAndFirstSaveCreatesPrivateFolder) {
    TempFolder temp;
    // Two levels are missing, so the mode checks below cover a created parent as well as the last
    // folder.
    fs::path folder = temp / "share/app";
    StoreManager manager(folder);
    auto store = manager.open("settings.json");
    ASSERT_TRUE(store.ok()) << store.error().message;
    EXPECT_EQ((*store)->length(), 0U);
    EXPECT_FALSE(fs::exists(folder));

    (*store)->set("volume", 0.5);  // no scheduler: saved at once

    ASSERT_TRUE(fs::exists(folder / "settings.json"));
    // The exact bytes pin the file format: two-space indentation and a newline at the end.
    EXPECT_EQ(read_text(folder / "settings.json"), "{\n  \"volume\": 0.5\n}\n");
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode; what remains must grant access to the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0700U);
    ASSERT_EQ(stat((temp / "share").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U);
    EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"settings.json"});
}

TEST(StoreManager, SharesOneStorePerNameAndReadsWhatWasSaved) {
    TempFolder temp;
    {
        // The manager and both handles go away at the end of this scope, so the second manager
        // below has to get its values from the file.
        StoreManager manager(temp.path());
        auto a = manager.open("s.json");
        auto b = manager.open("s.json");
        ASSERT_TRUE(a.ok() && b.ok());
        // Compares the handles, not the contents: both opens yield the same store, which is why a
        // value set through a is visible through b.
        EXPECT_EQ(*a, *b);
        (*a)->set("list", Json::array({1, 2}));
        (*a)->set("name", "rain");
        EXPECT_EQ((*b)->get("name"), "rain");
    }
    StoreManager again(temp.path());
    auto store = again.open("s.json");
    ASSERT_TRUE(store.ok());
    EXPECT_EQ((*store)->keys(), (std::vector<std::string>{"list", "name"}));
    EXPECT_EQ((*store)->values(), Json::parse(R"([[1,2],"rain"])"));
    EXPECT_EQ((*store)->entries(), Json::parse(R"([["list",[1,2]],["name","rain"]])"));
}

TEST(Store, OperationsChangeTheValues) {
    TempFolder temp;
    StoreManager manager(temp.path());
    auto store = *manager.open("ops.json");
    // A default Json is null. get returns it for an absent key, and the first set returns it
    // because there was no earlier value.
    EXPECT_EQ(store->get("missing"), Json());
    // set hands back what the store no longer holds, for the caller to free.
    EXPECT_EQ(store->set("a", 0), Json());
    EXPECT_EQ(store->set("a", 1), Json(0));
    // Setting an equal value also returns 1, so the result does not tell the caller whether
    // anything changed.
    EXPECT_EQ(store->set("a", 1), Json(1));
    store->set("b", Json::object({{"c", true}}));
    EXPECT_EQ(store->get("a"), Json(1));
    EXPECT_TRUE(store->has("a"));
    EXPECT_EQ(store->get("b"), Json::object({{"c", true}}));
    EXPECT_TRUE(store->remove("a"));
    // The result says whether the key was there, so a second removal gives false rather than an
    // error.
    EXPECT_FALSE(store->remove("a"));
    EXPECT_FALSE(store->has("a"));
    EXPECT_EQ(store->length(), 1U);
    store->clear();
    EXPECT_EQ(store->length(), 0U);
    store->set("z", 1);
    store->reset();
    EXPECT_EQ(store->length(), 0U);
    // reset leaves a file holding an empty object; it does not delete the file.
    EXPECT_EQ(read_text(temp / "ops.json"), "{}\n");
}

TEST(StoreManager, AutosaveCoalescesABurstIntoOneSave) {
    TempFolder temp;
    ManualScheduler clock;
    StoreManager manager(temp.path(), clock.scheduler(), std::chrono::milliseconds(250));
    auto store = *manager.open("s.json");

    for (int i = 0; i < 5; ++i) store->set("n", i);
    // The first set schedules a save and the next four rely on it. The file read below holds 4,
    // not 0, so the callback writes the values of the moment it runs, not those of the moment it
    // was scheduled.
    ASSERT_EQ(clock.pending.size(), 1U);
    EXPECT_EQ(clock.pending[0].first, std::chrono::milliseconds(250));
    EXPECT_FALSE(fs::exists(temp / "s.json"));

    clock.run_all();
    EXPECT_EQ(Json::parse(read_text(temp / "s.json")), (Json{{"n", 4}}));

    store->set("n", 4);  // unchanged: nothing to save
    EXPECT_TRUE(clock.pending.empty());
    store->set("m", 1);
    // A finished save has to allow a new one to be scheduled; otherwise changes after the first
    // burst would stay in memory.
    EXPECT_EQ(clock.pending.size(), 1U);
}

TEST(StoreManager, FlushAllWritesUnsavedChanges) {
    TempFolder temp;
    // These callbacks are collected but not run, so the files checked below can come from
    // flush_all alone.
    ManualScheduler never;
    StoreManager manager(temp.path(), never.scheduler());
    (*manager.open("a.json"))->set("k", "a");
    (*manager.open("b.json"))->set("k", "b");
    manager.flush_all();
    EXPECT_EQ(Json::parse(read_text(temp / "a.json")), (Json{{"k", "a"}}));
    EXPECT_EQ(Json::parse(read_text(temp / "b.json")), (Json{{"k", "b"}}));
}

// Depth 2 gives {"a":{"a":1}}: the text is valid JSON however deep it gets, so depth is its one
// unusual trait.
std::string nested_objects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
    return text + "1" + std::string(depth, '}');
}

TEST(StoreManager, CorruptFileIsKeptAsideAndReported) {
    // The cases are a truncated object, valid JSON whose top level is not an object, an empty
    // file, and 100000 nested levels, which could exhaust the stack of a parser that recurses once
    // per level.
    const std::string cases[] = {"{\"volume\": 0.5",    "[1, 2]", "42", "", "\"text\"",
                                 nested_objects(100000)};
    for (const std::string& bytes : cases) {
        // The trace is cut to 40 characters because the nested case is 600001 long: five for each
        // opening, one for each closing brace, and the 1.
        SCOPED_TRACE(bytes.substr(0, 40));
        TempFolder temp;
        write_text(temp / "s.json", bytes);
        StoreManager manager(temp.path());

        auto store = manager.open("s.json");
        ASSERT_FALSE(store.ok());
        auto names = folder_entries(temp.path());
        // One entry means the bad file was moved away rather than copied, so the original name is
        // free again.
        ASSERT_EQ(names.size(), 1U);
        // rfind with position 0 tests for a prefix, since it can match at the start only.
        EXPECT_EQ(names[0].rfind("s.json.corrupt-", 0), 0U);
        // The time in the literal is a sample. Lengths are compared because the real time differs
        // on each run.
        EXPECT_EQ(names[0].size(), std::string("s.json.corrupt-20250131T140509Z").size());
        EXPECT_NE(store.error().message.find((temp / "s.json").string()), std::string::npos);
        EXPECT_NE(store.error().message.find((temp / names[0]).string()), std::string::npos);

        // The next open starts empty; its saves never reach the kept copy.
        auto fresh = manager.open("s.json");
        ASSERT_TRUE(fresh.ok());
        (*fresh)->set("volume", 1);
        EXPECT_EQ(read_text(temp / names[0]), bytes);
    }
}

// Both corruptions usually fall within one second, the resolution of the time in the kept name, so
// the second copy must get a name of its own instead of replacing the first.
TEST(StoreManager, EveryCorruptCopyIsKept) {
    TempFolder temp;
    StoreManager manager(temp.path());
    write_text(temp / "s.json", "first{");
    ASSERT_FALSE(manager.open("s.json").ok());
    // The bad file has been moved aside, so this open succeeds with an empty store, whose reload
    // then meets the second bad file.
    auto store = *manager.open("s.json");
    write_text(temp / "s.json", "second{");
    ASSERT_FALSE(store->reload().ok());
    auto names = folder_entries(temp.path());
    ASSERT_EQ(names.size(), 2U);
    std::vector<std::string> kept{read_text(temp / names[0]), read_text(temp / names[1])};
    // The order of the names need not be the order in which the copies were made, so the contents
    // are sorted before comparing.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"first{", "second{"}));
}

TEST(Store, ReloadReadsTheFileAndKeepsValuesWhenItIsCorrupt) {
    TempFolder temp;
    StoreManager manager(temp.path());
    auto store = *manager.open("s.json");
    store->set("a", 1);

    // Changes the file behind the store's back. The reload replaces the values instead of merging
    // them: "a" is gone and "b" is the one key left.
    write_text(temp / "s.json", R"({"b": 2})");
    ASSERT_TRUE(store->reload().ok());
    EXPECT_EQ(store->keys(), std::vector<std::string>{"b"});

    write_text(temp / "s.json", "{oops");
    auto reloaded = store->reload();
    ASSERT_FALSE(reloaded.ok());
    EXPECT_NE(reloaded.error().message.find("corrupt"), std::string::npos);
    // A failed reload leaves the values of the last good read in place.
    EXPECT_EQ(store->get("b"), 2);
}

TEST(Store, SaveIntoAnUnwritableFolderFails) {
    TempFolder temp;
    write_text(temp / "file", "x");  // a folder below a regular file cannot exist, even for root
    ManualScheduler never;
    StoreManager manager(temp / "file/sub", never.scheduler());
    auto store = manager.open("s.json");
    // A folder that cannot exist looks like a missing store here, so opening succeeds and the
    // error shows up at the first save.
    ASSERT_TRUE(store.ok()) << store.error().message;
    (*store)->set("a", 1);

    auto saved = (*store)->save();
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().message.find("s.json"), std::string::npos);
    EXPECT_FALSE((*store)->save().ok());  // still unsaved, so it is tried again
}

// Pages choose store names; saving one store must never write over another one's file.
TEST(StoreManager, ASaveNeverTouchesAnotherStoresFile) {
    TempFolder temp;
    StoreManager manager(temp.path());
    // The temporary file of a store named "a" is ".a..tmp". Two dots in a row are refused in store
    // names, so no store can own that file; ".a.tmp" is a near miss that must stay a separate
    // store.
    auto hidden = manager.open(".a.tmp");
    ASSERT_TRUE(hidden.ok()) << hidden.error().message;
    (*hidden)->set("mine", 1);
    auto plain = manager.open("a");
    ASSERT_TRUE(plain.ok()) << plain.error().message;
    (*plain)->set("other", 2);

    // A second manager has no open stores yet, so it reads the files instead of the values held in
    // memory.
    StoreManager reader(temp.path());
    EXPECT_EQ((*reader.open(".a.tmp"))->get("mine"), 1);
    EXPECT_EQ((*reader.open("a"))->get("other"), 2);
}

TEST(WriteFileDurably, ReplacesTheFileAndLeavesNoTemporary) {
    TempFolder temp;
    ASSERT_TRUE(write_file_durably(temp / "f", "one").ok());
    ASSERT_TRUE(write_file_durably(temp / "f", "two").ok());
    EXPECT_EQ(read_text(temp / "f"), "two");
    EXPECT_EQ(folder_entries(temp.path()), std::vector<std::string>{"f"});
    // The function does not create parent folders; a missing one is an error for the caller.
    EXPECT_FALSE(write_file_durably(temp / "missing/f", "x").ok());
}

// Another user of a shared folder may plant links where the store reads and writes.
TEST(StoreLinks, SavesAndReadsNeverGoThroughALink) {
    TempFolder temp;
    write_text(temp / "victim", "keep");

    // A link at the temporary name: the save replaces the link, not the file it names.
    fs::create_symlink(temp / "victim", temp / ".s.json..tmp");
    StoreManager manager(temp.path());
    auto store = manager.open("s.json");
    ASSERT_TRUE(store.ok()) << store.error().message;
    (*store)->set("a", 1);
    ASSERT_TRUE((*store)->save().ok());
    EXPECT_EQ(read_text(temp / "victim"), "keep");
    EXPECT_EQ(Json::parse(read_text(temp / "s.json")), (Json{{"a", 1}}));
    EXPECT_FALSE(fs::is_symlink(temp / "s.json"));

    // A store file that is a link is not read, whatever it names.
    write_text(temp / "elsewhere.json", R"({"secret": 1})");
    fs::create_symlink(temp / "elsewhere.json", temp / "linked.json");
    auto linked = manager.open("linked.json");
    ASSERT_FALSE(linked.ok());
    EXPECT_NE(linked.error().message.find("symbolic link"), std::string::npos)
        << linked.error().message;
    // A refused link stays where it is, unlike a corrupt file, which is moved aside.
    EXPECT_TRUE(fs::is_symlink(temp / "linked.json"));

    // Writing over a link replaces the link itself.
    fs::create_symlink(temp / "victim", temp / "target");
    ASSERT_TRUE(write_file_durably(temp / "target", "new").ok());
    EXPECT_EQ(read_text(temp / "victim"), "keep");
    EXPECT_EQ(read_text(temp / "target"), "new");
    EXPECT_FALSE(fs::is_symlink(temp / "target"));
}

// Writers on many threads: the file must end with the last values, not an older copy that a
// slower save wrote after a newer one.
TEST(Store, ConcurrentChangesEndWithTheLatestValuesOnDisk) {
    TempFolder temp;
    StoreManager manager(temp.path());
    auto store = *manager.open("s.json");
    store->set("padding", std::string(200000, 'p'));  // slow writes make overtaking likely
    std::vector<std::thread> writers;
    writers.reserve(4);
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run. The store is
        // captured by reference, which holds because every thread is joined before the test ends.
        writers.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) store->set("t" + std::to_string(t), i);
        });
    }
    for (auto& writer : writers) writer.join();
    // There is no flush before this read: without a scheduler each set has to have the latest
    // values on disk by the time it returns.
    auto saved = Json::parse(read_text(temp / "s.json"));
    saved.erase("padding");
    ASSERT_EQ(saved.size(), 4u);
    // Each thread counts from 0 to 24, so 24 is its final value.
    for (int t = 0; t < 4; ++t) EXPECT_EQ(saved["t" + std::to_string(t)], 24) << t;
}

// The value the child writes as its n-th version in a round; big enough that a kill often lands
// in the middle of a write.
Json version(int round, int n) {
    // The value depends on nothing but round and n, so the parent can rebuild it from the two
    // numbers found in the file. n = 1 gives 8919 letters b and n = 8 gives 4352 letters i: a
    // newer value can be shorter, so bytes left over from an older one would show.
    return Json{{"round", round},
                {"n", n},
                {"blob", std::string(static_cast<std::size_t>(1000 + (n * 7919) % 60000),
                                     static_cast<char>('a' + n % 26))}};
}

TEST(StoreDurability, FileSurvivesKillsAtRandomMoments) {
    TempFolder temp;
    std::random_device seed_source;
    unsigned seed = seed_source();
    // The seed is random but traced, so the kill delays of a failing run can be repeated.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay_us(500, 30000);
    bool saved_once = false;

    for (int round = 0; round < 30; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child does not leave this block: its loop runs until the kill, and a failed open
        // calls _exit, which runs no destructors. Returning would let the child delete the shared
        // TempFolder and go on with the test run.
        if (child == 0) {
            StoreManager manager(temp.path());
            auto store = manager.open("state.json");
            if (!store.ok()) _exit(3);
            for (int n = 0;; ++n) {
                (*store)->set("data", version(round, n));
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        kill(child, SIGKILL);
        int status = 0;
        // Waiting makes sure the child is gone, so nothing writes to the folder while it is
        // inspected.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child that called _exit(3) ended normally rather than by a signal, so a failed open is
        // noticed here.
        ASSERT_TRUE(WIFSIGNALED(status)) << "child could not open the store in round " << round;

        SCOPED_TRACE("round " + std::to_string(round));
        // A kill before the first finished save may leave no file. Once a round has seen one, a
        // later round must see it too.
        if (!fs::exists(temp / "state.json")) {
            ASSERT_FALSE(saved_once) << "the file vanished";
            continue;
        }
        saved_once = true;
        // The bytes are checked before a manager opens the file, because opening would move a
        // corrupt one aside.
        auto parsed = parse_store_file(read_text(temp / "state.json"));
        ASSERT_TRUE(parsed.ok()) << parsed.error().message;
        const Json& data = (*parsed)["data"];
        ASSERT_TRUE(data.is_object());
        int written_round = data["round"];
        // An earlier round is fine: this child may have been killed before it finished its first
        // save.
        ASSERT_LE(written_round, round);
        EXPECT_EQ(data, version(written_round, data["n"]));

        StoreManager reader(temp.path());
        auto reopened = reader.open("state.json");
        ASSERT_TRUE(reopened.ok()) << reopened.error().message;
        EXPECT_EQ((*reopened)->get("data"), data);
        for (const auto& name : folder_entries(temp.path())) {
            // A kill in the middle of a write may leave the temporary file. Its name is fixed, so
            // leftovers do not pile up over the 30 rounds.
            EXPECT_TRUE(name == "state.json" || name == ".state.json..tmp") << name;
        }
    }
    // Without this check the test would pass even if no round had ever produced a file.
    EXPECT_TRUE(saved_once);
}

}  // namespace
}  // namespace deskview
