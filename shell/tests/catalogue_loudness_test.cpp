// The level own sounds are brought to is the built-in loops' own: measured here with the
// analysis an import runs, so the constant cannot drift from the catalogue it describes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "install_facilities.hpp"
#include "sound_analysis.hpp"

namespace murmel {
namespace {

TEST(CatalogueLoudness, IsTheMedianOfTheBuiltInLoops) {
    std::vector<double> loudness;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(MURMEL_SOURCE_DIR) + "/ui/sounds")) {
        if (entry.path().extension() != ".m4a") continue;
        const auto analysis = deskview::analyse_sound(entry.path(), 3600);
        ASSERT_FALSE(analysis.error) << entry.path() << ": " << analysis.error->message;
        loudness.push_back(analysis.loudness_lufs);
    }
    ASSERT_EQ(loudness.size(), 18U);
    std::sort(loudness.begin(), loudness.end());
    const double median = (loudness[8] + loudness[9]) / 2;
    EXPECT_NEAR(kCatalogueLoudnessLufs, median, 0.05) << "the median is " << median << " LUFS";
}

}  // namespace
}  // namespace murmel
