// Whether a page of this process is mapped in, from /proc/self/pagemap.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

namespace resident_pages {

inline std::uintptr_t page_size() {
    return static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
}

// The kernel's "present" bit of the page holding address; false when pagemap cannot be read.
inline bool present(const void* address) {
    const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::uint64_t entry = 0;
    const auto offset =
        static_cast<off_t>(reinterpret_cast<std::uintptr_t>(address) / page_size() * 8);
    const bool read = pread(fd, &entry, sizeof entry, offset) == sizeof entry;
    close(fd);
    return read && (entry >> 63U) != 0;
}

// A few whole pages of read-only data, compiled into the test executable.
inline constexpr std::size_t kPages = 4;
struct alignas(4096) FilePages {
    unsigned char bytes[kPages * 4096];
};
inline constexpr FilePages kFilePages = [] {
    FilePages pages{};
    for (std::size_t n = 0; n < sizeof pages.bytes; ++n)
        pages.bytes[n] = static_cast<unsigned char>(n % 251 + 1);
    return pages;
}();

}  // namespace resident_pages
