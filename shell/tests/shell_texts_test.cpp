#include "shell_texts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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
        EXPECT_EQ(placeholders(text(id, true)), english) << name(id);
    }
}

TEST(ShellTexts, TheValueFillsThePlaceholderAsItIs) {
    EXPECT_EQ(text(TextId::AutostartEnableFailed, false, "no {} here"),
              "Failed to enable autostart: no {} here");
    EXPECT_EQ(text(TextId::VersionLabel, true, "0.4.5"), "버전 0.4.5");
    EXPECT_EQ(text(TextId::Done, false, "ignored"), "Done");
    EXPECT_EQ(text(TextId::CallWrongType, false, {"volume", "d", "{}"}),
              "the action volume takes a parameter of type d, not {}");
    EXPECT_EQ(text(TextId::CallWrongType, true, {"volume", "d"}),
              "volume은(는) d 형식의 인자를 받습니다 (받은 형식: {})")
        << "a value left out leaves its {} as it is";
}

// Whether a line holds Hangul (U+AC00 to U+D7A3: UTF-8 lead bytes 0xEA to 0xED) before any
// comment.
bool korean_outside_comments(const std::string& line) {
    const std::string code = line.substr(0, line.find("//"));
    return std::any_of(code.begin(), code.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0xEA && byte <= 0xED;
    });
}

// A Korean text written beside the code that shows it is missing from the tables, and the
// English one beside it from the English table.
TEST(ShellTexts, NoOtherShellSourceWritesAKoreanText) {
    const std::filesystem::path shell = std::filesystem::path(MURMEL_SOURCE_DIR) / "shell";
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(shell)) {
        const auto& path = entry.path();
        if (path.extension() != ".cpp" && path.extension() != ".hpp") continue;
        if (path.filename() == "shell_texts.cpp") continue;
        ++files;
        std::ifstream source(path);
        int number = 0;
        for (std::string line; std::getline(source, line);) {
            ++number;
            // The language menu names Korean in Korean whatever the tray's language.
            if (line.find("\"한국어\"") != std::string::npos) continue;
            EXPECT_FALSE(korean_outside_comments(line))
                << path.filename().string() << ":" << number << ": " << line;
        }
    }
    EXPECT_GT(files, 10U) << "the shell's sources were not found in " << shell;
}

}  // namespace
}  // namespace murmel
