/*
 * Looks for a newer release at a configured endpoint, downloads its package and hands it to the
 * installer. make_updater checks and decodes the settings once, so the updater works with a
 * decoded key and version. Both the manifest and the package come through fetch, which passes each
 * chunk to a sink and applies the URL policy again at every redirect. The manifest is collected in
 * memory, while the package goes to an unnamed file whose descriptor is first verified against the
 * signature and then installed.
 */
#include "updater_facility.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "../core/unique_fd.hpp"
#include "../core/updater/minisign.hpp"
#include "../core/updater/package_install.hpp"
#include "../core/updater/semver.hpp"
#include "../core/updater/transport_policy.hpp"

namespace deskview {

namespace {

namespace fs = std::filesystem;

// The first request is not a redirect, so fetch makes at most six requests: hops 0 to 5.
constexpr int kMaxRedirects = 5;
// The error texts in check and download_and_install spell these limits out as 1 MiB and 1 GiB, so
// they have to change together.
constexpr std::size_t kMaxManifestBytes = std::size_t{1} << 20;
constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{1} << 30;

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

struct CurlUrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

// Strings that the URL API hands out belong to the caller and must be released with curl_free.
struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

// The global initialisation runs once, and concurrent first callers wait for it. A failure is
// remembered and not tried again.
bool curl_ready() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

// Receives the body of the final response, with the announced total length if any.
using BodySink =
    std::function<Result<void>(const char* data, std::size_t size, std::optional<std::uint64_t>)>;

// What on_body needs through libcurl's single user pointer. failure carries the sink's error out
// of the callback, which can only return a byte count.
struct Transfer {
    CURL* curl;
    const BodySink* sink;
    std::optional<Error> failure;
};

// libcurl always passes 1 as the element size, so the third parameter alone is the number of
// bytes.
std::size_t on_body(char* data, std::size_t, std::size_t size, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    long status = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300 && status < 400) return size;  // a redirect's own body
    // A length that the server did not announce is reported as -1 and becomes an empty optional.
    curl_off_t length = -1;
    curl_easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    const auto total = length >= 0
                           ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                           : std::nullopt;
    if (auto taken = (*transfer->sink)(data, size, total); !taken) {
        transfer->failure = taken.error();
        return 0;  // anything but size aborts the transfer
    }
    return size;
}

// GETs url, following redirects only to URLs the transport policy allows.
Result<void> fetch(std::string url, const std::string& user_agent, const BodySink& sink) {
    if (!curl_ready()) return make_error("libcurl failed to initialise");
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        // The check is inside the loop because a redirect's target is chosen by the server and
        // needs the same approval as the first URL.
        if (auto allowed = check_update_url(url); !allowed) return allowed;
        CurlHandle curl(curl_easy_init());
        if (!curl) return make_error("cannot set up a transfer");
        // Transfer and the error buffer are handed to libcurl as plain pointers, so they must stay
        // alive until the transfer has ended.
        Transfer transfer{curl.get(), &sink, std::nullopt};
        char message[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
        // libcurl must not follow redirects itself, or their targets would bypass the check at the
        // top of the loop.
        curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
        // Statuses from 400 on become an error code, so their bodies do not reach the sink.
        // Redirects are not affected and are handled below.
        curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 30L);
        // A stalled server ends the transfer instead of hanging the update for ever.
        curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, 60L);
        curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, user_agent.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, message);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);

        const CURLcode code = curl_easy_perform(curl.get());
        // The sink's own error goes first: libcurl would only report that writing failed, not
        // that, say, the manifest was too large.
        if (transfer.failure) return *transfer.failure;
        if (code != CURLE_OK) {
            return make_error("cannot fetch " + url + ": " +
                              (message[0] ? message : curl_easy_strerror(code)));
        }
        long status = 0;
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
        if (status >= 300 && status < 400) {
            char* location = nullptr;
            curl_easy_getinfo(curl.get(), CURLINFO_REDIRECT_URL, &location);
            if (!location) return make_error("redirect without a location from " + url);
            // The string belongs to the curl handle, which is destroyed at the end of this pass,
            // so it is copied into url first.
            url = location;
            continue;
        }
        // Only 200 counts as complete. A 204 or 206 ends in an error even though libcurl saw no
        // failure.
        if (status != 200)
            return make_error("cannot fetch " + url + ": HTTP status " + std::to_string(status));
        return {};
    }
    return make_error("too many redirects");
}

// An unnamed file in folder: it disappears with its descriptor, also when the process dies.
Result<UniqueFd> unnamed_file(const fs::path& folder) {
    // mkostemp replaces the six X characters in place, so the name needs a writable buffer, which
    // unlink then uses.
    std::string pattern = (folder / ".update-download-XXXXXX").string();
    UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd) {
        return make_error("cannot create a download file in " + folder.string() + ": " +
                          std::strerror(errno));
    }
    ::unlink(pattern.c_str());
    return fd;
}

// write may take fewer bytes than offered: if 4096 of 16384 are taken, the loop goes on with the
// remaining 12288. An interrupted call is simply repeated.
Result<void> write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0)
            return make_error(std::string("cannot store the download: ") + std::strerror(errno));
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return {};
}

class CurlUpdater : public Updater {
  public:
    // user_agent_ reads settings_ and not the parameter, which has been moved from by then. This
    // relies on settings_ being declared before it.
    CurlUpdater(UpdaterSettings settings, updater::PublicKey key, updater::SemVer running)
        : settings_(std::move(settings)),
          key_(key),
          running_(std::move(running)),
          user_agent_("deskview-updater/" + settings_.current_version) {}

    Result<std::optional<updater::Release>> check() override {
        std::string manifest;
        auto fetched = fetch(settings_.endpoint, user_agent_,
                             [&manifest](const char* data, std::size_t size, auto) -> Result<void> {
                                 // The size is checked before appending, so the text in memory
                                 // never exceeds the limit, whether or not a length was announced.
                                 if (manifest.size() + size > kMaxManifestBytes)
                                     return make_error("the manifest is larger than 1 MiB");
                                 manifest.append(data, size);
                                 return {};
                             });
        if (!fetched) return fetched.error();
        auto release = updater::parse_manifest(manifest, settings_.target);
        if (!release) return release.error();
        // An empty result means there is nothing to install: with 1.2.0 running, a manifest for
        // 1.2.0 or 1.1.9 gives none, and 1.2.1 gives a release.
        if (updater::compare_precedence(release->semver, running_) != std::strong_ordering::greater)
            return std::optional<updater::Release>();
        return std::optional<updater::Release>(std::move(*release));
    }

    Result<void> download_and_install(const updater::Release& release,
                                      const ChunkCallback& on_chunk) override {
        // Decoding comes first, so a malformed signature fails before anything is downloaded.
        auto signature = updater::decode_signature(release.signature);
        if (!signature) return signature.error();
        const fs::path app_dir = settings_.executable.parent_path();
        // The file is created beside the application's folder, not in it: for /opt/app/run it goes
        // into /opt, which must therefore be writable.
        auto package = unnamed_file(app_dir.parent_path());
        if (!package) return package.error();

        std::uint64_t received = 0;
        std::optional<std::uint64_t> announced;
        auto fetched =
            fetch(release.url, user_agent_,
                  [&](const char* data, std::size_t size,
                      std::optional<std::uint64_t> total) -> Result<void> {
                      announced = total;
                      received += size;
                      // Both limits are tested before the chunk is stored, so no byte beyond them
                      // reaches the file.
                      if (total && received > *total)
                          return make_error("the package is larger than the server announced");
                      if (received > kMaxPackageBytes)
                          return make_error("the package is larger than 1 GiB");
                      if (auto stored = write_all(package->get(), data, size); !stored)
                          return stored;
                      // Progress is told only for bytes already stored. The callback may be empty.
                      if (on_chunk) on_chunk(size, total);
                      return {};
                  });
        if (!fetched) return fetched;
        // Without an announced length this cannot be judged, and a package cut short is left to
        // the signature check.
        if (announced && received != *announced)
            return make_error("the package is shorter than the server announced");

        // Verification and installation use the same open descriptor, so no file is looked up by
        // name between them. The order matters: nothing is installed unless verification
        // succeeded.
        if (auto verified =
                updater::verify_package(key_, *signature, package->get(), release.version);
            !verified) {
            return verified;
        }
        return updater::install_package(package->get(),
                                        {app_dir, settings_.executable.filename().string()});
    }

  private:
    UpdaterSettings settings_;
    updater::PublicKey key_;
    updater::SemVer running_;
    std::string user_agent_;
};

}  // namespace

Result<void> check_update_url(const std::string& url) {
    CurlUrl parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return make_error("not a URL: " + url);
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
        return make_error("no scheme in " + url);
    // Each string gets its owner as soon as it is received, so the scheme is also freed when
    // reading the host fails.
    const CurlText scheme_text(scheme);
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK)
        return make_error("no host in " + url);
    const CurlText host_text(host);
    return updater::check_transport(scheme_text.get(), host_text.get());
}

Result<std::unique_ptr<Updater>> make_updater(UpdaterSettings settings) {
    // fetch would refuse the endpoint as well, but checking it here reports a bad setting when the
    // updater is made, not at the first check.
    if (auto allowed = check_update_url(settings.endpoint); !allowed)
        return make_error("update endpoint: " + allowed.error().message);
    auto key = updater::decode_public_key(settings.public_key);
    if (!key) return key.error();
    auto running = updater::parse_semver(settings.current_version);
    if (!running) return make_error("running version: " + running.error().message);
    // The install folder is derived from this path, so a bare file name without a folder is
    // refused too.
    if (settings.executable.empty() || !settings.executable.has_parent_path())
        return make_error("the installed executable is unknown");
    // settings is moved only here, after the key and version have been decoded from it.
    return std::unique_ptr<Updater>(
        std::make_unique<CurlUpdater>(std::move(settings), *key, std::move(*running)));
}

}  // namespace deskview
