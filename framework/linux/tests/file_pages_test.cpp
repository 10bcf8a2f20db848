// Dropping the pages of data that a file backs, and leaving all other memory alone.
#include "file_pages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "resident_pages.hpp"

namespace {

using resident_pages::kFilePages;
using resident_pages::page_size;
using resident_pages::present;

std::span<const std::uint8_t> span_of(const void* data, std::size_t size) {
    return {static_cast<const std::uint8_t*>(data), size};
}

// Reads every byte, so that each page of the span is mapped in.
unsigned touch(std::span<const std::uint8_t> bytes) {
    unsigned sum = 0;
    for (const std::uint8_t byte : bytes) sum += byte;
    return sum;
}

TEST(FilePages, TheWholePagesOfReadOnlyFileDataLeaveAndReadBackTheSame) {
    const std::span<const std::uint8_t> all = span_of(kFilePages.bytes, sizeof kFilePages.bytes);
    const unsigned sum = touch(all);
    ASSERT_TRUE(present(all.data()));
    // Starting a byte in: the first page is only partly covered and stays, the others go.
    EXPECT_TRUE(deskview::drop_file_pages(all.subspan(1)));
    EXPECT_TRUE(present(all.data()));
    for (std::size_t page = 1; page < resident_pages::kPages; ++page)
        EXPECT_FALSE(present(all.data() + page * page_size())) << "page " << page;
    EXPECT_EQ(touch(all), sum) << "the file gives the same bytes again";
}

TEST(FilePages, OtherMemoryIsLeftAlone) {
    const std::size_t size = resident_pages::kPages * page_size();
    // Heap memory: dropping its pages would zero it.
    const std::vector<std::uint8_t> heap(size * 2, 7);
    // Writable data of the executable, written once so its pages are the process's own.
    static std::uint8_t writable[4 * 4096 * 2];
    std::memset(writable, 7, sizeof writable);
    const std::span<const std::uint8_t> file_bytes = span_of(kFilePages.bytes + 1, page_size() - 2);
    touch(file_bytes);
    struct Case {
        std::string what;
        std::span<const std::uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"heap", span_of(heap.data(), heap.size())},
        {"writable data", span_of(writable, sizeof writable)},
        {"less than a page of file data", file_bytes},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(deskview::drop_file_pages(c.bytes)) << c.what;
        EXPECT_TRUE(c.bytes.empty() || present(c.bytes.data())) << c.what;
    }
    EXPECT_EQ(heap, std::vector<std::uint8_t>(heap.size(), 7));
    EXPECT_EQ(std::count(writable, writable + sizeof writable, 7), sizeof writable);
}

}  // namespace
