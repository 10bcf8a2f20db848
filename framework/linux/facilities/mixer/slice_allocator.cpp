// GLib before 2.76 keeps the slices it frees in magazines and slabs of its own, which go back
// neither to malloc nor to the system: what the decodes took there (GStreamer's buffers and
// queue entries, some 25 MB after decoding the 18 loops) would stay in the process for good.
//
// GLib fixes its slice allocator when its own constructor takes the first slice, so the
// setting is made from the executable's preinit array, which runs before every library's
// constructor. The mixer calls slices_from_malloc(), which links this file into the executable.
#include "slice_allocator.hpp"

#include <glib.h>

namespace deskview {
namespace {

void take_slices_from_malloc(int /*argc*/, char** /*argv*/, char** /*envp*/) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    g_slice_set_config(G_SLICE_CONFIG_ALWAYS_MALLOC, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
[[gnu::used, gnu::section(".preinit_array")]] void (*take_slices_from_malloc_entry)(
    int, char**, char**) = take_slices_from_malloc;

}  // namespace

bool slices_from_malloc() {
    if (glib_check_version(2, 76, 0) == nullptr) return true;  // there it is malloc always
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    return g_slice_get_config(G_SLICE_CONFIG_ALWAYS_MALLOC) != 0;
    G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace deskview
