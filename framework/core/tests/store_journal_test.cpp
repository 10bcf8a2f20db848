/*
 * Tests a store that keeps appended records in a journal beside its JSON file until a save folds
 * them into that file. Table tests write file and journal by hand, open them and compare the
 * merged list; later tests append through the store, reopen the folder with a new manager and look
 * for lost, doubled or misplaced records. Two kinds of list run through them: sessions matched by
 * id with new ones in front, and days matched by date with new ones at the end. The last two tests
 * put appends against concurrent saves and against a writer process killed at random moments.
 */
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

// The id is what a record is matched by; minutes lets a test tell two versions of the same id
// apart.
Json session(const std::string& id, int minutes = 25) {
    return {{"id", id}, {"minutes", minutes}};
}

// A journal line that names no placement, so the record is matched by id and a new one goes in
// front. The newline is part of the record: without it the line counts as torn.
std::string line(const std::string& key, const Json& record) {
    return Json{{"key", key}, {"record", record}}.dump() + "\n";
}

// A day of a history kept oldest first, named by its date.
Json day(const std::string& date, const std::vector<int>& sessions) {
    return {{"date", date}, {"sessions", sessions}};
}

// Matches on the date field and puts a date not yet in the list at its end; appends without a
// placement match on id and go in front.
const Placement kByDate{"date", Placement::NewAt::End};

// Unlike line(), this spells out the match field and the end to add to, as the reader needs both
// to file a day.
std::string day_line(const Json& record) {
    return Json{{"key", "records"}, {"match", "date"}, {"at", "end"}, {"record", record}}.dump() +
           "\n";
}

// An element without an id shows up as "?", so it makes a comparison fail instead of going
// unnoticed.
std::vector<std::string> ids(const Json& list) {
    std::vector<std::string> found;
    for (const auto& element : list) found.push_back(element.value("id", std::string("?")));
    return found;
}

// Only the middle of the name is compared, so whatever follows "corrupt-" does not matter.
bool has_aside_copy(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find("..journal.corrupt-") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Opens a store from file and journal and checks the list under key, the copy kept aside, and
// that the journal ends on a whole line again: the next record is read back after a launch that
// only reads file and journal, and a save writes the list into the file.
void expect_opened(const std::optional<Json>& stored, const std::string& journal,
                   const std::string& key, const Json& expected, bool kept_aside) {
    // An ASSERT that fails in here leaves this helper only; the caller's loop goes on with its
    // next row.
    TempFolder temp;
    // Without stored no file is written at all, which is the case of a journal that was never
    // folded.
    if (stored) write_text(temp / "history.json", stored->dump());
    write_text(temp / ".history.json..journal", journal);

    StoreManager manager(temp.path());
    auto store = manager.open("history.json");
    ASSERT_TRUE(store.ok()) << store.error().message;
    EXPECT_EQ((*store)->get(key), expected);
    EXPECT_EQ(has_aside_copy(temp.path()), kept_aside);

    // If a torn last line were still in the journal, this record would be glued to it and lost
    // with it. The separate key keeps the list under test unchanged.
    ASSERT_TRUE((*store)->append("extra", session("e")).ok());
    // Nothing has been saved yet, so a second manager can know the extra record only from the
    // journal.
    StoreManager relaunch(temp.path());
    auto reopened = relaunch.open("history.json");
    ASSERT_TRUE(reopened.ok());
    EXPECT_EQ((*reopened)->get(key), expected);
    EXPECT_EQ((*reopened)->get("extra"), Json::array({session("e")}));

    ASSERT_TRUE((*reopened)->save().ok());
    EXPECT_FALSE(fs::exists(temp / ".history.json..journal"));
    // The file is parsed without the store, and the journal is gone, so the list must have been
    // written into the file itself.
    auto file = parse_store_file(read_text(temp / "history.json"));
    ASSERT_TRUE(file.ok());
    EXPECT_EQ((*file)[key], expected);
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
    // A last line without its newline is dropped and no copy is kept aside, even if it parses; a
    // complete line that cannot be used is skipped and does cause a copy. Matching by id makes
    // replay repeatable: the file's b, a with journal lines a and b stays b, a, where plain
    // insertion would give b, a, b, a.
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
        // Names the table row in every failure reported from the helper.
        SCOPED_TRACE(c.what);
        expect_opened(c.file, c.journal, "sessions", c.expected, c.kept_aside);
    }
}

TEST(StoreJournal, DayRecordsReplaceTheirDayInPlaceOrGoAtTheEnd) {
    const Json stored = {{"records", Json::array({day("01-01", {1, 2}), day("01-02", {3})})}};
    // Elements that are no object, or whose date is no string, cannot match a day and must survive
    // the search for one unchanged.
    const Json unnamed = {{"records", Json::array({42, Json{{"date", 5}}, day("01-01", {1})})}};
    struct Case {
        const char* what;
        std::optional<Json> file;
        std::string journal;
        Json expected;
        bool kept_aside;
    };
    // Lines are applied in order, each replacing its day whole. In the row with several changes,
    // 01-03 is added with {4}, becomes {4, 5} and ends as {4, 5, 7}, while 01-02 changes in second
    // place. Where the file already holds {3, 4}, replaying {3} and then {3, 4} passes through the
    // older state and ends at the same list. The last row has an empty match field, an unknown
    // position and a day without a date.
    const std::vector<Case> cases = {
        {"a new day goes at the end", stored, day_line(day("01-03", {4})),
         Json::array({day("01-01", {1, 2}), day("01-02", {3}), day("01-03", {4})}), false},
        {"file and journal disagree on a day: the journal's, newer, takes its place", stored,
         day_line(day("01-01", {1, 2, 4})),
         Json::array({day("01-01", {1, 2, 4}), day("01-02", {3})}), false},
        {"a day changed several times: the last line wins, the day is there once", stored,
         day_line(day("01-03", {4})) + day_line(day("01-03", {4, 5})) +
             day_line(day("01-02", {3, 6})) + day_line(day("01-03", {4, 5, 7})),
         Json::array({day("01-01", {1, 2}), day("01-02", {3, 6}), day("01-03", {4, 5, 7})}), false},
        {"days the file holds already (a fold cut before the journal went)",
         Json{{"records", Json::array({day("01-01", {1, 2}), day("01-02", {3, 4})})}},
         day_line(day("01-02", {3})) + day_line(day("01-02", {3, 4})),
         Json::array({day("01-01", {1, 2}), day("01-02", {3, 4})}), false},
        {"a torn last line is left out", stored,
         day_line(day("01-03", {4})) + R"({"key":"records","match":"date","at":"end","rec)",
         Json::array({day("01-01", {1, 2}), day("01-02", {3}), day("01-03", {4})}), false},
        {"a journal without a file keeps the order its days came in", std::nullopt,
         day_line(day("01-02", {3})) + day_line(day("01-01", {1})) + day_line(day("01-02", {3, 4})),
         Json::array({day("01-02", {3, 4}), day("01-01", {1})}), false},
        {"elements without a date string are left alone", unnamed, day_line(day("01-01", {1, 2})),
         Json::array({42, Json{{"date", 5}}, day("01-01", {1, 2})}), false},
        {"lines that name their placement wrongly are skipped, the rest kept", stored,
         R"({"key":"records","match":"","record":{"":"x"}})"
         "\n"
         R"({"key":"records","match":"date","at":"middle","record":{"date":"01-05"}})"
         "\n" +
             day_line(Json{{"sessions", {9}}}) + day_line(day("01-03", {4})),
         Json::array({day("01-01", {1, 2}), day("01-02", {3}), day("01-03", {4})}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expect_opened(c.file, c.journal, "records", c.expected, c.kept_aside);
    }
}

TEST(StoreJournal, RecordsOfBothPlacementsShareOneJournal) {
    // The inner block ends the first manager before the folder is opened again, so the lists
    // checked afterwards come from disk.
    TempFolder temp;
    {
        StoreManager manager(temp.path());
        auto store = manager.open("history.json");
        ASSERT_TRUE(store.ok());
        ASSERT_TRUE((*store)->append("records", day("01-01", {1}), kByDate).ok());
        ASSERT_TRUE((*store)->append("sessions", session("a")).ok());
        ASSERT_TRUE((*store)->append("records", day("01-02", {2}), kByDate).ok());
        ASSERT_TRUE((*store)->append("sessions", session("b")).ok());
        ASSERT_TRUE((*store)->append("records", day("01-01", {1, 3}), kByDate).ok());
        // Refused because a session has no date to match on; the next append is refused because
        // its placement names no field.
        EXPECT_FALSE((*store)->append("records", session("c"), kByDate).ok());
        EXPECT_FALSE((*store)->append("records", day("01-03", {}), Placement{""}).ok());
        // The second version of 01-01 counts as a record of its own, as the journal only grows;
        // the two refused appends add nothing.
        EXPECT_EQ((*store)->journal_records(), 5u);
    }
    const Json days = Json::array({day("01-01", {1, 3}), day("01-02", {2})});
    StoreManager manager(temp.path());
    auto store = manager.open("history.json");
    ASSERT_TRUE(store.ok());
    EXPECT_EQ((*store)->get("records"), days);
    EXPECT_EQ(ids((*store)->get("sessions")), (std::vector<std::string>{"b", "a"}));
    ASSERT_TRUE((*store)->save().ok());
    auto file = parse_store_file(read_text(temp / "history.json"));
    ASSERT_TRUE(file.ok());
    EXPECT_EQ((*file)["records"], days);
}

TEST(StoreJournal, AppendLeavesTheFileAsItWasUntilASaveFoldsTheJournal) {
    TempFolder temp;
    // The element has an id and nothing else, which is enough to keep its place behind the
    // appended ones.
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
        // The whole text is compared, so even rewriting the file with equal content in another
        // layout would fail here.
        EXPECT_EQ(read_text(temp / "history.json"), before);
    }
    StoreManager manager(temp.path());
    auto store = manager.open("history.json");
    ASSERT_TRUE(store.ok());
    EXPECT_EQ(ids((*store)->get("sessions")), (std::vector<std::string>{"c", "b", "a"}));
    // This manager has appended nothing; the records it read from the journal are still folded by
    // its save.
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
    // A record needs a string id: one has none, one has a number, and the last is an array, not an
    // object.
    for (const Json& record : {Json{{"minutes", 1}}, Json{{"id", 7}}, Json::array({"id"})}) {
        EXPECT_FALSE((*store)->append("fresh", record).ok()) << record.dump();
    }
    EXPECT_FALSE((*store)->append("sessions", session("a")).ok());
    // A refused append must fail before it writes or stores anything, so neither a journal nor an
    // empty list under the new key is left.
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
        // Saves run back to back, so appends land at many points of a fold. One that came between
        // writing the file and removing the journal would be lost if the two were not kept apart.
        std::thread saver([&] {
            while (appending) EXPECT_TRUE((*store)->save().ok());
        });
        std::vector<std::thread> writers;
        writers.reserve(2);
        for (int t = 0; t < 2; ++t) {
            writers.emplace_back([&, t] {
                for (int n = 0; n < kPerThread; ++n) {
                    // Thread 0 writes ids 0 to 149 and thread 1 writes 1000 to 1149, so no id is
                    // used twice and a repeat can only come from the store.
                    EXPECT_TRUE(
                        (*store)->append("sessions", session(std::to_string(t * 1000 + n))).ok());
                }
            });
        }
        // The writers are joined before the flag is cleared, so saves go on during all of their
        // appends; joining the saver first would wait forever.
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
    // The list's size shows that none of the 300 records is lost, the set's that none stands in
    // for another.
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()).size(), 2u * kPerThread);
}

// Numbers filed into days of four, oldest first, as a history kept by date: every number from
// 0 on, each once, each day's in order. Returns how many there are; fails the test otherwise.
std::size_t count_filed(const Json& days) {
    // Runs on across days. Number 5 has to be on day 1, since 5 / 4 = 1, so a day left short
    // before the last one is noticed too.
    std::size_t next = 0;
    for (std::size_t at = 0; at < days.size(); ++at) {
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(days[at]["date"], "day-" + std::to_string(at)) << "day in place " << at;
        for (const auto& number : days[at]["sessions"]) {
            EXPECT_EQ(number, next) << "on day " << at;
            EXPECT_EQ(next / 4, at) << "number " << next;
            ++next;
        }
    }
    return next;
}

// A writer that appends numbered records, answered ones reported through a pipe, and folds
// the journal every few records, killed at random moments over and over: every answered
// record is there after each kill, none twice, and the numbers have no gaps. Each number goes
// to a list kept newest first by id and is filed into a day record of a list kept by date, so
// a day is written four times over before the next one starts.
TEST(StoreJournal, KillsDuringAppendsAndFoldsLoseAndDoubleNothing) {
    // One folder serves all rounds, so each writer goes on from what the killed one before it
    // left.
    TempFolder temp;
    std::random_device seed_source;
    unsigned seed = seed_source();
    // The seed repeats the delays, though not the exact instruction at which a kill lands.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay_us(2000, 40000);
    // One more than the highest number reported in any round so far, so a record lost in a later
    // round is noticed as well.
    int answered = 0;

    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child leaves by _exit or by the kill, never by returning, so it does not run the
        // parent's tests or remove the shared folder. Each exit code stands for one failing step.
        if (child == 0) {
            ::close(report[0]);
            StoreManager manager(temp.path());
            auto store = manager.open("history.json");
            if (!store.ok()) _exit(3);
            // The next number is the first one no day holds: a number whose session went in
            // but whose day did not is written again, in its place.
            Json days = (*store)->get("records");
            if (days.is_null()) days = Json::array();
            int next = 0;
            for (const auto& filed : days) next += static_cast<int>(filed["sessions"].size());
            for (;; ++next) {
                const std::string date = "day-" + std::to_string(next / 4);
                // A restart may find the last day partly filled. With six numbers filed, next is 6
                // and day-1 is continued; a new day starts at 8.
                if (days.empty() || days.back()["date"] != date) days.push_back(day(date, {}));
                days.back()["sessions"].push_back(next);
                // The session goes in before the day. The check after the kill relies on this
                // order: there may be one session more than numbers filed, never one fewer.
                if (!(*store)->append("sessions", session(std::to_string(next))).ok()) _exit(4);
                if (!(*store)->append("records", days.back(), kByDate).ok()) _exit(4);
                // Reported only after both appends have succeeded, so every number the parent
                // reads must be found in both lists.
                if (::write(report[1], &next, sizeof next) != sizeof next) _exit(5);
                // Folds after 4, 9, 14 and so on. As days hold four numbers, the folds fall on
                // each position within a day in turn.
                if (next % 5 == 4 && !(*store)->save().ok()) _exit(6);
            }
        }
        ::close(report[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A writer that ended by itself failed at one of its steps, and its exit code is shown.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed with " << WEXITSTATUS(status);
        // With the writer dead and the parent's own write end closed, read returns 0 once the pipe
        // is empty, which ends the loop.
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
            // The newest is in front, so number n is counted from the back; this finds gaps,
            // repeats and wrong order at once.
            ASSERT_EQ(found[found.size() - 1 - n], std::to_string(n)) << "in place " << n;
        }
        const std::size_t filed = count_filed((*store)->get("records"));
        // count_filed only records its failures, so the round is stopped here.
        ASSERT_FALSE(HasFailure());
        ASSERT_GE(filed, static_cast<std::size_t>(answered));
        // The kill may fall between a number's two appends.
        ASSERT_TRUE(found.size() == filed || found.size() == filed + 1)
            << found.size() << " sessions, " << filed << " filed";
    }
    // If every kill came before the first report, the checks above would have proved nothing.
    EXPECT_GT(answered, 0);
}

}  // namespace
}  // namespace deskview
