/*
 * Parses minisign key and signature texts into fixed-size structs and checks a release against
 * them with libsodium. The parsers split the text into lines, base64-decode the binary lines,
 * demand an exact byte length and then cut fields out by offset; the decode functions first strip
 * a base64 layer around the whole file. verify_package checks key and algorithm, hashes the file,
 * checks the package signature and ends in verify_release_comment, which can also run alone before
 * a package exists. Failures come back as error Results, and the one piece of shared state is
 * libsodium's initialisation.
 */
#include "minisign.hpp"

#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace deskview::updater {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// sodium_init gives 0 on first success, 1 when already initialised and -1 on failure, so >= 0
// takes both good cases. The static runs it once and remembers a failure for the life of the
// process.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    if (!sodium_ready()) return std::nullopt;
    // An upper bound: 4 characters hold 3 bytes, and the extra 3 cover an incomplete group. A
    // 56-character key line gets 56 / 4 * 3 + 3 = 45 bytes of room for its 42.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // The null argument means no characters are skipped, so a blank or line end inside the text
    // stops the decoder. With end passed in, stopping early is not an error by itself; the
    // comparison with the text's end is what refuses valid base64 followed by junk.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                          &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

// The lines of a small text file, without their line ends ("\n" or "\r\n").
std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into text, so the caller's buffer must outlive them. A final line end adds
    // no empty line: "a\nb\n" gives "a" and "b".
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// N comes from the target array and nothing here checks bounds: in must hold at least offset + N
// bytes. The parsers' exact size tests guarantee that.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, const std::vector<std::uint8_t>& in,
               std::size_t offset) {
    std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(offset), N, out.begin());
}

std::string hex(const KeyId& id) {
    // minisign prints key ids as the little-endian number.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // Runs from the last byte to the first, so an id stored as 01 02 .. 08 prints as
    // 0807060504030201.
    for (auto it = id.rbegin(); it != id.rend(); ++it) {
        out += kDigits[*it >> 4];
        out += kDigits[*it & 0xf];
    }
    return out;
}

// Hashes in 64 KiB chunks without a key. pread with its own offset ignores the descriptor's
// position and leaves it unchanged, so earlier reads of fd do not alter the digest.
Result<void> hash_package(int fd, std::array<std::uint8_t, crypto_generichash_BYTES_MAX>& digest) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, digest.size());
    std::vector<std::uint8_t> buffer(std::size_t{1} << 16);
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            return make_error(std::string("cannot read the package: ") + std::strerror(errno));
        if (got == 0) break;
        crypto_generichash_update(&state, buffer.data(), static_cast<std::size_t>(got));
        offset += got;
    }
    crypto_generichash_final(&state, digest.data(), digest.size());
    return {};
}

}  // namespace

Result<PublicKey> parse_public_key(std::string_view file_text) {
    const auto lines = lines_of(file_text);
    if (lines.size() < 2 || lines[0].substr(0, kUntrustedPrefix.size()) != kUntrustedPrefix)
        return make_error("public key: not a minisign public key file");
    const auto bytes = base64_decode(lines[1]);
    // 2 algorithm bytes, 8 of key id and 32 of key make 42, which gives the offsets 2 and 10
    // below.
    if (!bytes || bytes->size() != 42) return make_error("public key: bad key line");
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return make_error("public key: not an Ed25519 key");
    PublicKey key;
    copy_into(key.key_id, *bytes, 2);
    copy_into(key.key, *bytes, 10);
    return key;
}

Result<PublicKey> decode_public_key(std::string_view file_base64) {
    if (file_base64.empty()) return make_error("public key: none configured");
    const auto text = base64_decode(file_base64);
    if (!text) return make_error("public key: not valid base64");
    return parse_public_key(
        std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
}

Result<Signature> parse_signature(std::string_view file_text) {
    const auto lines = lines_of(file_text);
    // The size test must come first, as it makes lines[0] to lines[3] exist. Lines after the
    // fourth are ignored.
    if (lines.size() < 4 || lines[0].substr(0, kUntrustedPrefix.size()) != kUntrustedPrefix ||
        lines[2].substr(0, kTrustedPrefix.size()) != kTrustedPrefix) {
        return make_error("signature: not a complete minisign signature file");
    }
    const auto bytes = base64_decode(lines[1]);
    // 2 algorithm bytes, 8 of key id and 64 of signature make 74.
    if (!bytes || bytes->size() != 74) return make_error("signature: bad signature line");
    const auto global = base64_decode(lines[3]);
    if (!global || global->size() != 64) return make_error("signature: bad global signature");
    Signature signature;
    // Stored as read: a legacy "Ed" file parses and is turned down later by
    // check_key_and_algorithm.
    signature.algorithm.assign(reinterpret_cast<const char*>(bytes->data()), 2);
    copy_into(signature.key_id, *bytes, 2);
    copy_into(signature.signature, *bytes, 10);
    signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
    copy_into(signature.global_signature, *global, 0);
    return signature;
}

Result<Signature> decode_signature(std::string_view file_base64) {
    const auto text = base64_decode(file_base64);
    if (!text) return make_error("signature: not valid base64");
    return parse_signature(
        std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
}

std::optional<std::string> comment_field(std::string_view trusted_comment, std::string_view name) {
    // The colon belongs to the prefix, so looking up "file" does not match "filename:x".
    const std::string prefix = std::string(name) + ":";
    std::optional<std::string> found;
    std::size_t at = 0;
    while (at < trusted_comment.size()) {
        const std::size_t end = trusted_comment.find_first_of(" \t", at);
        const std::string_view field = trusted_comment.substr(at, end - at);
        if (field.substr(0, prefix.size()) == prefix) {
            // A repeated name fails the lookup even when both values agree, so no caller has to
            // choose between them.
            if (found) return std::nullopt;
            found = std::string(field.substr(prefix.size()));
        }
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return found;
}

namespace {

Result<void> check_key_and_algorithm(const PublicKey& key, const Signature& signature) {
    if (!sodium_ready()) return make_error("signature: libsodium failed to initialise");
    if (signature.algorithm == "Ed")
        return make_error("signature: legacy (not prehashed) signatures are not accepted");
    if (signature.algorithm != "ED") return make_error("signature: unknown algorithm");
    if (signature.key_id != key.key_id) {
        return make_error("signature: made with key " + hex(signature.key_id) + ", expected " +
                          hex(key.key_id));
    }
    return {};
}

}  // namespace

Result<void> verify_release_comment(const PublicKey& key, const Signature& signature,
                                    const SignedRelease& expected) {
    if (auto usable = check_key_and_algorithm(key, signature); !usable) return usable;
    // The global signature covers the 64 raw signature bytes followed directly by the comment
    // text, without its prefix or line end.
    std::vector<std::uint8_t> signed_comment(signature.signature.begin(),
                                             signature.signature.end());
    signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(),
                          signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), signed_comment.data(),
                                    signed_comment.size(), key.key.data()) != 0) {
        return make_error("signature: the trusted comment does not match its signature");
    }

    // The fields are read only after the global signature has matched, so their values come from
    // the key's holder.
    const std::pair<const char*, const std::string*> fields[] = {
        {"version", &expected.version},
        {"platform", &expected.platform},
        {"file", &expected.file},
    };
    for (const auto& [name, wanted] : fields) {
        const auto value = comment_field(signature.trusted_comment, name);
        if (!value) {
            return make_error(std::string("signature: the trusted comment names no ") + name +
                              " (or more than one)");
        }
        // Compared as plain strings: "v1.2.3" does not equal "1.2.3", so expected.version must
        // come without the 'v'.
        if (*value != *wanted) {
            return make_error(std::string("signature: signs ") + name + " " + *value +
                              ", the manifest offers " + *wanted);
        }
    }
    return {};
}

Result<void> verify_package(const PublicKey& key, const Signature& signature, int package_fd,
                            const SignedRelease& expected) {
    // Done first so that a wrong key or algorithm fails before the whole file is read.
    if (auto usable = check_key_and_algorithm(key, signature); !usable) return usable;
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    if (auto hashed = hash_package(package_fd, digest); !hashed) return hashed;
    // The signed message is the 64-byte digest, not the file itself.
    if (crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(),
                                    key.key.data()) != 0) {
        return make_error("signature: the package does not match its signature");
    }
    // The package signature alone does not tell version, platform or file name; this step ties the
    // package to the expected release.
    return verify_release_comment(key, signature, expected);
}

}  // namespace deskview::updater
