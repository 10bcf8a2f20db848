// Verification of minisign signatures, stricter than the tool's defaults: only prehashed
// (BLAKE2b-512, algorithm "ED") signatures are accepted, the key id must match, the global
// signature over the signature and its trusted comment must verify, and the trusted comment
// must name what it signs: "version:X.Y.Z platform:linux-x86_64 file:<package name>", so a
// release host cannot serve a signed package under another version, platform or name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "../result.hpp"

namespace deskview::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct Signature {
    std::string algorithm;  // "ED" (prehashed) or "Ed" (legacy)
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;  // the text after "trusted comment: "
    std::array<std::uint8_t, 64> global_signature{};
};

// The text of a minisign public key file (an untrusted comment line and the key line).
Result<PublicKey> parse_public_key(std::string_view file_text);
// The same, given as the base64 of the whole file, as the build settings carry it.
Result<PublicKey> decode_public_key(std::string_view file_base64);

// The text of a .minisig file.
Result<Signature> parse_signature(std::string_view file_text);
Result<Signature> decode_signature(std::string_view file_base64);

// What a release signature must name in its trusted comment.
struct SignedRelease {
    std::string version;   // without a leading 'v'
    std::string platform;  // e.g. "linux-x86_64"
    std::string file;      // the package's file name
};

// The value of the trusted comment's "<name>:" field (fields are separated by blanks or tabs);
// nullopt when there is none or more than one.
std::optional<std::string> comment_field(std::string_view trusted_comment, std::string_view name);

// Checks the global signature over the signature and its trusted comment, and that the comment
// names exactly the expected release. Needs no package, so a manifest can be checked before
// anything is downloaded.
Result<void> verify_release_comment(const PublicKey& key, const Signature& signature,
                                    const SignedRelease& expected);

// The same, and that signature covers the whole file open at package_fd (read from its start,
// in chunks, so its size does not matter).
Result<void> verify_package(const PublicKey& key, const Signature& signature, int package_fd,
                            const SignedRelease& expected);

}  // namespace deskview::updater
