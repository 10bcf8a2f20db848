// The updater facility: reads the release manifest at the configured endpoint, downloads the
// package it names, verifies its minisign signature and installs it over the application tree
// (formats in core/updater/). Downloads stream to an unnamed file beside the installed tree.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../core/result.hpp"
#include "../core/updater/manifest.hpp"
#include "executable.hpp"

namespace deskview {

struct UpdaterSettings {
    std::string endpoint;         // manifest URL: https, or http on a loopback host
    std::string public_key;       // base64 of the minisign public key file
    std::string current_version;  // the running version
    std::string target = "linux-x86_64";
    std::filesystem::path executable;  // the installed executable; its folder is replaced
    // The manifest must arrive within this time, redirects included.
    std::chrono::milliseconds manifest_deadline = std::chrono::seconds(30);
    // A package is refused beyond its announced length and beyond this size.
    std::uint64_t max_package_bytes = std::uint64_t{256} << 20;
    // The package must arrive within package_deadline plus the time its announced length takes
    // at package_min_bytes_per_second; without an announced length, within
    // package_deadline_unsized. Redirects count too.
    std::chrono::milliseconds package_deadline = std::chrono::minutes(2);
    std::uint64_t package_min_bytes_per_second = std::uint64_t{32} << 10;
    std::chrono::milliseconds package_deadline_unsized = std::chrono::hours(1);
    // A PEM file of the certificates https hosts are verified against; empty: the system's.
    std::filesystem::path ca_certificates = {};
    // Addresses given to names instead of the system's lookup, as host:port:address entries
    // (libcurl's resolve list); empty: every name is looked up.
    std::vector<std::string> resolve = {};
};

// Called for every received chunk of the package: its length in bytes, and the total length
// when the server announced one.
using ChunkCallback = std::function<void(std::size_t length, std::optional<std::uint64_t> total)>;

class Updater {
  public:
    virtual ~Updater() = default;
    // The release the manifest offers when it is newer than the running version (a stable
    // version is offered stable releases only) and its signed trusted comment names the same
    // version, platform and file; else nullopt, or the error.
    virtual Result<std::optional<updater::Release>> check() = 0;
    // Whether the installed tree is one a release package installed, so an update may
    // replace it; the error says why not.
    virtual Result<void> check_installable() = 0;
    // Downloads the release's package, verifies its signature, then installs it. Nothing is
    // written to the application folder unless the signature holds.
    virtual Result<void> download_and_install(const updater::Release& release,
                                              const ChunkCallback& on_chunk) = 0;
};

// Fails when the settings are unusable: an endpoint that is not https (or loopback http), a
// missing or malformed public key, a running version that is not a semantic version.
Result<std::unique_ptr<Updater>> make_updater(UpdaterSettings settings);

// https anywhere, plain http only on a loopback host; with the reason when refused.
Result<void> check_update_url(const std::string& url);

// A redirect may go where check_update_url allows, but not from a remote host to loopback.
// This judges the names; a fetch also refuses to connect to this machine when the response
// that redirected there came from elsewhere, whatever the name.
Result<void> check_update_redirect(const std::string& from, const std::string& to);

}  // namespace deskview
