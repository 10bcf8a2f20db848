#include "file_pages.hpp"

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

namespace deskview {
namespace {

struct Range {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    bool read_only_file = false;
};

// Whether the range lies in one loaded segment that is never written: its pages can only
// ever hold what the file holds, so dropping them loses nothing.
int find_segment(dl_phdr_info* info, std::size_t /*size*/, void* data) {
    auto* range = static_cast<Range*>(data);
    for (ElfW(Half) n = 0; n < info->dlpi_phnum; ++n) {
        const ElfW(Phdr)& header = info->dlpi_phdr[n];
        if (header.p_type != PT_LOAD || (header.p_flags & PF_W) != 0) continue;
        const std::uintptr_t first = info->dlpi_addr + header.p_vaddr;
        if (range->begin >= first && range->end <= first + header.p_memsz) {
            range->read_only_file = true;
            return 1;
        }
    }
    return 0;
}

}  // namespace

bool drop_file_pages(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return false;
    Range range;
    range.begin = reinterpret_cast<std::uintptr_t>(bytes.data());
    range.end = range.begin + bytes.size();
    dl_iterate_phdr(find_segment, &range);
    if (!range.read_only_file) return false;
    // Only the pages the bytes cover whole: the others hold neighbours' bytes too.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (range.begin + page - 1) / page * page;
    const std::uintptr_t last = range.end / page * page;
    if (last <= first) return false;
    // madvise takes a writable pointer; the pages are only let go, never written.
    void* start = const_cast<std::uint8_t*>(bytes.data() + (first - range.begin));
    return madvise(start, last - first, MADV_DONTNEED) == 0;
}

}  // namespace deskview
