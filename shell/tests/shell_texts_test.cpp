#include "shell_texts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace murmel {
namespace {

// Names a text in a failure by its number and its English text.
std::string name(TextId id) {
    return "text " + std::to_string(static_cast<std::size_t>(id)) + " (\"" + text(id, false) +
           "\")";
}

std::size_t placeholders(std::string_view text) {
    std::size_t count = 0;
    for (auto at = text.find("{}"); at != std::string_view::npos; at = text.find("{}", at + 2))
        ++count;
    return count;
}

TEST(ShellTexts, EachTableHoldsEveryTextOnceAndNoneEmpty) {
    for (const bool korean : {false, true}) {
        const auto table = text_table(korean);
        for (std::size_t index = 0; index < kTextCount; ++index) {
            const auto id = static_cast<TextId>(index);
            const auto entries = std::count_if(table.begin(), table.end(),
                                               [id](const TextEntry& e) { return e.id == id; });
            const char* in = korean ? " in Korean" : " in English";
            EXPECT_EQ(entries, 1) << name(id) << in;
            EXPECT_FALSE(text(id, korean).empty()) << name(id) << in;
        }
    }
}

// A translation that drops or adds the {} would lose the version or the error it shows.
TEST(ShellTexts, BothLanguagesTakeTheSameValues) {
    for (std::size_t index = 0; index < kTextCount; ++index) {
        const auto id = static_cast<TextId>(index);
        const std::size_t english = placeholders(text(id, false));
        EXPECT_LE(english, 1U) << name(id);
        EXPECT_EQ(placeholders(text(id, true)), english) << name(id);
    }
}

TEST(ShellTexts, TheValueFillsThePlaceholderAsItIs) {
    EXPECT_EQ(text(TextId::AutostartEnableFailed, false, "no {} here"),
              "Failed to enable autostart: no {} here");
    EXPECT_EQ(text(TextId::VersionLabel, true, "0.4.5"), "버전 0.4.5");
    EXPECT_EQ(text(TextId::Done, false, "ignored"), "Done");
}

}  // namespace
}  // namespace murmel
