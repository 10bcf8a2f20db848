// When the windows draw through GL: only with a GPU's render node to draw on.
#include "gl_rendering.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../core/tests/test_support.hpp"

namespace deskview {
namespace {

using test_support::ScopedEnv;
using test_support::TempFolder;

TEST(GlRendering, HardwareGlNeedsARenderNodeAndNoForcedSoftware) {
    struct Case {
        const char* what;
        std::vector<std::string> nodes;  // files in the dri folder; none: no folder at all
        bool folder;
        std::optional<std::string> software;  // LIBGL_ALWAYS_SOFTWARE
        bool expected;
    };
    // The rows change one thing at a time: card0 alone is not enough, adding renderD128 is. For
    // the variable, being set does not count by itself, as "1" turns hardware GL off while "0" and
    // an empty value leave it on.
    const Case cases[] = {
        {"no dri folder (no GPU, a container)", {}, false, std::nullopt, false},
        {"an empty dri folder", {}, true, std::nullopt, false},
        {"a display card without a render node", {"card0"}, true, std::nullopt, false},
        {"a render node", {"card0", "renderD128"}, true, std::nullopt, true},
        {"a render node, software GL forced", {"renderD128"}, true, "1", false},
        {"a render node, software GL forced off", {"renderD128"}, true, "0", true},
        {"a render node, the variable empty", {"renderD128"}, true, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Created anew for each row, so nodes of one case cannot leak into the next.
        const TempFolder root;
        const std::filesystem::path dri = root / "dri";
        if (c.folder) std::filesystem::create_directory(dri);
        // Plain one-byte files stand in for device nodes, so the expected results can only rest on
        // their names. A row with nodes needs folder set, because ofstream does not create the
        // directory.
        for (const std::string& node : c.nodes) std::ofstream(dri / node).put('\0');
        const ScopedEnv software("LIBGL_ALWAYS_SOFTWARE", c.software);
        EXPECT_EQ(hardware_gl_available(dri), c.expected);
    }
}

}  // namespace
}  // namespace deskview
