// Small fixtures shared by the core tests: a private temporary folder and an environment
// variable that is restored afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace deskview::test_support {

// Owns a fresh folder and deletes it with its contents on destruction. Copying is disabled because
// the first copy destroyed would remove the folder under the other.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "deskview-test-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer; the
        // folder gets mode 0700.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        // The error_code overload reports failure without throwing, since an exception leaving a
        // destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

class ScopedEnv {
  public:
    // value nullopt unsets the variable for the scope.
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        // The old value is copied before the change, which may invalidate the pointer from getenv.
        // old_ stays empty if the variable was unset, so the destructor unsets it again instead of
        // leaving an empty value.
        if (const char* old = ::getenv(name_.c_str())) old_ = old;
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// Binary mode keeps the bytes exact. A file that cannot be opened reads as an empty string.
inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
    // The stream is a temporary, so it is flushed and closed before the function returns.
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace deskview::test_support
