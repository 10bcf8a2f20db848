// Hands back the pages of data that a file backs.
#pragma once

#include <cstdint>
#include <span>

namespace deskview {

// Drops this process's copy of every whole page within bytes when they lie in a read-only
// segment of a loaded executable or library (the sounds compiled into the app): they count
// against the process once read, and a later read takes them from the file again, most often
// from the page cache. Bytes anywhere else are left alone. Returns whether pages were dropped.
bool drop_file_pages(std::span<const std::uint8_t> bytes);

}  // namespace deskview
