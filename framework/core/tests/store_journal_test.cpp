#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "store.hpp"
#include "test_support.hpp"

namespace deskview {
namespace {

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::TempFolder;
using test_support::write_text;

Json session(const std::string& id, int minutes = 25) {
    return {{"id", id}, {"minutes", minutes}};
}

std::string line(const std::string& key, const Json& record) {
    return Json{{"key", key}, {"record", record}}.dump() + "\n";
}

std::vector<std::string> ids(const Json& list) {
    std::vector<std::string> found;
    for (const auto& element : list) found.push_back(element.value("id", std::string("?")));
    return found;
}

bool has_aside_copy(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find("..journal.corrupt-") != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(StoreJournal, OpeningReadsFileThenJournalWithoutLossOrDuplicates) {
    const Json stored = {{"sessions", Json::array({session("b"), session("a")})}};
    struct Case {
        const char* what;
        std::optional<Json> file;
        std::string journal;
        Json expected;
        bool kept_aside;
    };
    const std::vector<Case> cases = {
        {"journal without a file", std::nullopt,
         line("sessions", session("a")) + line("sessions", session("b")),
         Json::array({session("b"), session("a")}), false},
        {"records go in front of the file's", stored, line("sessions", session("c")),
         Json::array({session("c"), session("b"), session("a")}), false},
        {"a torn last line is left out", stored,
         line("sessions", session("c")) + R"({"key":"sessions","record":{"id":"d","min)",
         Json::array({session("c"), session("b"), session("a")}), false},
        {"a torn line that parses is left out too", stored,
         line("sessions", session("c")) +
             Json{{"key", "sessions"}, {"record", session("d")}}.dump(),
         Json::array({session("c"), session("b"), session("a")}), false},
        {"records the file holds already (a fold cut before the journal went)", stored,
         line("sessions", session("a")) + line("sessions", session("b")), stored["sessions"],
         false},
        {"the journal's copy of an id replaces the file's in its place", stored,
         line("sessions", session("a", 50)), Json::array({session("b"), session("a", 50)}), false},
        {"a record written twice is one", stored,
         line("sessions", session("c")) + line("sessions", session("c")),
         Json::array({session("c"), session("b"), session("a")}), false},
        {"lines that are no record are skipped, the rest kept", stored,
         "not json\n" + line("sessions", Json{{"minutes", 5}}) + line("sessions", session("c")) +
             "\n",
         Json::array({session("c"), session("b"), session("a")}), true},
        {"a record for a key that holds no list is skipped", Json{{"sessions", "text"}},
         line("sessions", session("c")), "text", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        if (c.file) write_text(temp / "history.json", c.file->dump());
        write_text(temp / ".history.json..journal", c.journal);

        StoreManager manager(temp.path());
        auto store = manager.open("history.json");
        ASSERT_TRUE(store.ok()) << store.error().message;
        EXPECT_EQ((*store)->get("sessions"), c.expected);
        EXPECT_EQ(has_aside_copy(temp.path()), c.kept_aside);

        // The journal ends on a whole line again: the next record is read back after a save
        // and after a launch that only reads file and journal.
        ASSERT_TRUE((*store)->append("extra", session("e")).ok());
        StoreManager relaunch(temp.path());
        auto reopened = relaunch.open("history.json");
        ASSERT_TRUE(reopened.ok());
        EXPECT_EQ((*reopened)->get("sessions"), c.expected);
        EXPECT_EQ((*reopened)->get("extra"), Json::array({session("e")}));

        ASSERT_TRUE((*reopened)->save().ok());
        EXPECT_FALSE(fs::exists(temp / ".history.json..journal"));
        auto file = parse_store_file(read_text(temp / "history.json"));
        ASSERT_TRUE(file.ok());
        EXPECT_EQ((*file)["sessions"], c.expected);
    }
}

TEST(StoreJournal, AppendLeavesTheFileAsItWasUntilASaveFoldsTheJournal) {
    TempFolder temp;
    write_text(temp / "history.json", R"({"sessions":[{"id":"a"}],"other":1})");
    const std::string before = read_text(temp / "history.json");
    {
        StoreManager manager(temp.path());
        auto store = manager.open("history.json");
        ASSERT_TRUE(store.ok());
        ASSERT_TRUE((*store)->append("sessions", session("b")).ok());
        ASSERT_TRUE((*store)->append("sessions", session("c")).ok());
        EXPECT_EQ(ids((*store)->get("sessions")), (std::vector<std::string>{"c", "b", "a"}));
        EXPECT_EQ((*store)->journal_records(), 2u);
        EXPECT_EQ(read_text(temp / "history.json"), before);
    }
    StoreManager manager(temp.path());
    auto store = manager.open("history.json");
    ASSERT_TRUE(store.ok());
    EXPECT_EQ(ids((*store)->get("sessions")), (std::vector<std::string>{"c", "b", "a"}));
    ASSERT_TRUE((*store)->save().ok());
    EXPECT_EQ((*store)->journal_records(), 0u);
    EXPECT_FALSE(fs::exists(temp / ".history.json..journal"));
    auto file = parse_store_file(read_text(temp / "history.json"));
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(ids((*file)["sessions"]), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ((*file)["other"], 1);
}

TEST(StoreJournal, RefusedAppendsChangeNothing) {
    TempFolder temp;
    write_text(temp / "history.json", R"({"sessions":{"not":"a list"}})");
    StoreManager manager(temp.path());
    auto store = manager.open("history.json");
    ASSERT_TRUE(store.ok());
    for (const Json& record : {Json{{"minutes", 1}}, Json{{"id", 7}}, Json::array({"id"})}) {
        EXPECT_FALSE((*store)->append("fresh", record).ok()) << record.dump();
    }
    EXPECT_FALSE((*store)->append("sessions", session("a")).ok());
    EXPECT_FALSE(fs::exists(temp / ".history.json..journal"));
    EXPECT_FALSE((*store)->has("fresh"));
    EXPECT_EQ((*store)->get("sessions"), Json({{"not", "a list"}}));
}

TEST(StoreJournal, AppendsDuringSavesAreEachKeptOnce) {
    TempFolder temp;
    constexpr int kPerThread = 150;
    {
        StoreManager manager(temp.path());
        auto store = manager.open("history.json");
        ASSERT_TRUE(store.ok());
        std::atomic<bool> appending{true};
        std::thread saver([&] {
            while (appending) EXPECT_TRUE((*store)->save().ok());
        });
        std::vector<std::thread> writers;
        writers.reserve(2);
        for (int t = 0; t < 2; ++t) {
            writers.emplace_back([&, t] {
                for (int n = 0; n < kPerThread; ++n) {
                    EXPECT_TRUE(
                        (*store)->append("sessions", session(std::to_string(t * 1000 + n))).ok());
                }
            });
        }
        for (auto& writer : writers) writer.join();
        appending = false;
        saver.join();
    }
    // No save after the last appends: what they left in the journal comes back with the file.
    StoreManager manager(temp.path());
    auto store = manager.open("history.json");
    ASSERT_TRUE(store.ok());
    auto found = ids((*store)->get("sessions"));
    EXPECT_EQ(found.size(), 2u * kPerThread);
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()).size(), 2u * kPerThread);
}

// A writer that appends numbered records, answered ones reported through a pipe, and folds
// the journal every few records, killed at random moments over and over: every answered
// record is there after each kill, none twice, and the numbers have no gaps.
TEST(StoreJournal, KillsDuringAppendsAndFoldsLoseAndDoubleNothing) {
    TempFolder temp;
    std::random_device seed_source;
    unsigned seed = seed_source();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay_us(2000, 40000);
    int answered = 0;

    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(report[0]);
            StoreManager manager(temp.path());
            auto store = manager.open("history.json");
            if (!store.ok()) _exit(3);
            int next = static_cast<int>((*store)->get("sessions").size());
            for (;; ++next) {
                if (!(*store)->append("sessions", session(std::to_string(next))).ok()) _exit(4);
                if (::write(report[1], &next, sizeof next) != sizeof next) _exit(5);
                if (next % 5 == 4 && !(*store)->save().ok()) _exit(6);
            }
        }
        ::close(report[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed with " << WEXITSTATUS(status);
        for (int id = 0; ::read(report[0], &id, sizeof id) == sizeof id;) {
            answered = std::max(answered, id + 1);
        }
        ::close(report[0]);

        StoreManager reader(temp.path());
        auto store = reader.open("history.json");
        ASSERT_TRUE(store.ok()) << store.error().message;
        auto found = ids((*store)->get("sessions"));
        ASSERT_GE(found.size(), static_cast<std::size_t>(answered));
        for (std::size_t n = 0; n < found.size(); ++n) {
            ASSERT_EQ(found[found.size() - 1 - n], std::to_string(n)) << "in place " << n;
        }
    }
    EXPECT_GT(answered, 0);
}

}  // namespace
}  // namespace deskview
