// Fixtures for the updater tests: release packages written with libarchive (also the malformed
// ones no honest tool would produce) and keys and signatures made by the real minisign tool.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace deskview::updater::fixtures {

namespace fs = std::filesystem;

// One archive member as write_tar_gz will write it. The helpers below fill the fields by position,
// so their order matters; link is read only for the two link kinds.
struct TarEntry {
    enum class Kind { File, Folder, Symlink, Hardlink, Fifo };
    std::string path;
    Kind kind = Kind::File;
    std::string data;  // file contents
    std::string link;  // symlink or hard link target
    mode_t mode = 0644;
};

inline TarEntry folder(std::string path) {
    return {std::move(path), TarEntry::Kind::Folder, "", "", 0755};
}
inline TarEntry file(std::string path, std::string data, mode_t mode = 0644) {
    return {std::move(path), TarEntry::Kind::File, std::move(data), "", mode};
}
// The text after echo goes into the script unquoted, so the shell splits and expands it when the
// script runs.
inline TarEntry script(std::string path, const std::string& prints) {
    return file(std::move(path), "#!/bin/sh\necho " + prints + "\n", 0755);
}
inline TarEntry symlink(std::string path, std::string target) {
    return {std::move(path), TarEntry::Kind::Symlink, "", std::move(target), 0777};
}

// Writes the entries in the order given and with their paths unchanged, so a test can build
// duplicates or paths that lead out of the folder. The ASSERT macros return only from this
// function: a caller that must stop after a failure has to check for it itself.
inline void write_tar_gz(const fs::path& out, const std::vector<TarEntry>& entries) {
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(),
                                                                   archive_write_free);
    archive_write_add_filter_gzip(writer.get());
    archive_write_set_format_pax_restricted(writer.get());
    ASSERT_EQ(archive_write_open_filename(writer.get(), out.c_str()), ARCHIVE_OK);
    for (const TarEntry& item : entries) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                            archive_entry_free);
        archive_entry_set_pathname(entry.get(), item.path.c_str());
        archive_entry_set_perm(entry.get(), item.mode);
        switch (item.kind) {
            case TarEntry::Kind::File:
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                // The tar header comes before the contents and states their length, so the size
                // must be set before the header is written.
                archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.data.size()));
                break;
            case TarEntry::Kind::Folder:
                archive_entry_set_filetype(entry.get(), AE_IFDIR);
                break;
            case TarEntry::Kind::Symlink:
                archive_entry_set_filetype(entry.get(), AE_IFLNK);
                archive_entry_set_symlink(entry.get(), item.link.c_str());
                break;
            case TarEntry::Kind::Hardlink:
                // A hard link has no file type of its own in libarchive: it is a regular entry
                // with a link target set.
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                archive_entry_set_hardlink(entry.get(), item.link.c_str());
                break;
            case TarEntry::Kind::Fifo:
                archive_entry_set_filetype(entry.get(), AE_IFIFO);
                break;
        }
        ASSERT_EQ(archive_write_header(writer.get(), entry.get()), ARCHIVE_OK) << item.path;
        if (!item.data.empty()) {
            ASSERT_EQ(archive_write_data(writer.get(), item.data.data(), item.data.size()),
                      static_cast<la_ssize_t>(item.data.size()));
        }
    }
    // Closing explicitly writes the end of the archive and reports errors; the deleter that frees
    // the writer later would drop them.
    ASSERT_EQ(archive_write_close(writer.get()), ARCHIVE_OK);
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the text is flushed before the
// function returns. An existing file is replaced.
inline void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Standard base64 with padding and no line breaks. Three bytes become four characters; a rest of
// one byte ends in two '=' and a rest of two in one.
inline std::string base64(const std::string& bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts to unsigned char keep bytes from 0x80 up from being sign-extended over their
        // neighbours.
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(n >> shift) & 63];
    }
    // For the single byte "M" (77), n is 77 << 16: the top six bits give 19, 'T', the next six
    // give 16, 'Q', and the result is "TQ==".
    if (i < bytes.size()) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Runs a command line through the shell; its standard output, or nullopt when it failed.
inline std::optional<std::string> run(const std::string& command) {
    // Input comes from /dev/null, so a command that asks for something sees the end of input
    // instead of waiting on the terminal.
    std::unique_ptr<FILE, decltype(&pclose)> pipe(::popen((command + " </dev/null").c_str(), "r"),
                                                  pclose);
    if (!pipe) return std::nullopt;
    std::string out;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        out.append(buffer, got);
    // release() takes the pipe from its owner so that it is closed once only, here, where the exit
    // status can be read. A nonzero status discards the output already read.
    const int status = pclose(pipe.release());
    if (status != 0) return std::nullopt;
    return out;
}

// A key pair made with `minisign -G -W` (no password) in a folder of the caller.
class MinisignKey {
  public:
    // Never throws for a failing minisign: ok_ records the outcome, so a test should check ok()
    // before it uses the key. Paths are put in single quotes for the shell and must not contain
    // one.
    explicit MinisignKey(const fs::path& folder)
        : public_file_(folder / "key.pub"), secret_file_(folder / "key.sec") {
        fs::create_directories(folder);
        // With -f a second key made in the same folder replaces the first.
        ok_ = run("minisign -G -W -f -p '" + public_file_.string() + "' -s '" +
                  secret_file_.string() + "' >/dev/null")
                  .has_value();
    }

    bool ok() const { return ok_; }
    std::string public_key_file() const { return read_file(public_file_); }
    // Encodes the whole text of the key file, comment line included, not just the key inside it.
    std::string public_key_base64() const { return base64(public_key_file()); }

    // The text of the .minisig file for file; trusted_comment nullopt keeps minisign's default.
    std::string sign(const fs::path& file, const std::optional<std::string>& trusted_comment,
                     bool legacy = false) const {
        // The signature stays on disk beside the signed file, with .minisig added to the full
        // name: a.tar.gz gives a.tar.gz.minisig.
        const fs::path signature = file.string() + ".minisig";
        std::string command = "minisign -S " + std::string(legacy ? "-l " : "") + "-s '" +
                              secret_file_.string() + "' -m '" + file.string() + "' -x '" +
                              signature.string() + "'";
        // An empty comment is still passed on as an empty argument; only nullopt leaves the option
        // out.
        if (trusted_comment) command += " -t '" + *trusted_comment + "'";
        // ADD_FAILURE is used because the ASSERT macros need a function that returns void. The
        // test goes on with an empty signature.
        if (!run(command + " >/dev/null")) {
            ADD_FAILURE() << "minisign failed: " << command;
            return {};
        }
        return read_file(signature);
    }

  private:
    fs::path public_file_;
    fs::path secret_file_;
    bool ok_ = false;
};

}  // namespace deskview::updater::fixtures
