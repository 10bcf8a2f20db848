/*
 * Checks for, downloads and installs signed updates over HTTP or HTTPS with libcurl. make_updater
 * validates the settings and builds a CurlUpdater, whose check and download_and_install both go
 * through fetch. fetch follows redirects itself, one curl handle per hop, and passes the final
 * body to a sink piece by piece. The libcurl callbacks of a hop share one Transfer, where they
 * leave the reason for stopping so that fetch can report it. The manifest is gathered in memory;
 * the package goes to an unnamed file and is installed only after its signature has been verified.
 */
#include <curl/curl.h>
#include <fcntl.h>
#include <netdb.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "../../core/unique_fd.hpp"
#include "../../core/updater/minisign.hpp"
#include "../../core/updater/package_install.hpp"
#include "../../core/updater/semver.hpp"
#include "../../core/updater/transport_policy.hpp"
#include "updater_facility.hpp"

namespace deskview {

namespace {

namespace fs = std::filesystem;

// Counts redirects, not requests: hops 0 to 5 allow six requests, and a redirect in answer to the
// sixth ends the fetch with an error.
constexpr int kMaxRedirects = 5;
constexpr std::size_t kMaxManifestBytes = std::size_t{1} << 20;

// The deleters here tie each libcurl object to its own release function, so the early returns
// below free what they hold. unique_ptr skips the deleter for a null pointer.
struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

struct CurlUrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

// Text that curl_url_get hands out belongs to the caller and must go back through curl_free, not
// free or delete.
struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// Runs libcurl's global setup once per process, even when several threads fetch at the same time.
// The outcome is kept, so a failed setup is not retried and later fetches fail too.
bool curl_ready() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

// Receives the body of the final response, with the announced total length if any.
using BodySink =
    std::function<Result<void>(const char* data, std::size_t size, std::optional<std::uint64_t>)>;

// How long a whole fetch may take, redirects included, given the length its final response
// announces (nullopt until that response's headers arrive, and when they announce none). It
// never grows past its value for the largest length.
using TimeLimit = std::function<std::chrono::milliseconds(std::optional<std::uint64_t>)>;
using Clock = std::chrono::steady_clock;

// State of one hop, reached by the callbacks through their user pointer. It borrows the handle,
// the sink and the time limit, so all three must outlive curl_easy_perform. The optional fields
// start empty; a callback that stops something fills one in, because libcurl itself would report
// only a general error code.
struct Transfer {
    CURL* curl;
    const BodySink* sink;
    const TimeLimit* time_limit;
    // Taken once before the first hop and copied into each Transfer, so redirects do not restart
    // the clock.
    Clock::time_point start;
    std::optional<Error> failure = {};
    std::optional<std::chrono::milliseconds> exceeded = {};  // the time limit it ran past
    // Host of this hop's URL, kept for the redirect check made when a socket is opened.
    std::string host;
    // After a redirect: whether the response that redirected came from this machine.
    std::optional<bool> redirected_from_this_machine;
    std::optional<Error> refused = {};  // a connection the redirect rule did not allow
};

// The length the current response announces, unless it is a redirect (whose body is skipped).
std::optional<std::uint64_t> announced_length(CURL* curl) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Before any response has arrived the status is 0, which also ends here, so the time limit for
    // an unknown length applies while connecting.
    if (status < 200 || status >= 300) return std::nullopt;
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // libcurl reports -1 when the response has no Content-Length, as with a chunked body. An
    // announced 0 is a real length and is passed on.
    if (length < 0) return std::nullopt;
    return static_cast<std::uint64_t>(length);
}

// Whether the fetch ran past its time limit; remembers the limit when it did.
bool past_time_limit(Transfer& transfer, std::optional<std::uint64_t> announced) {
    // The limit is asked for anew each time because it can change once headers arrive. With a
    // limit of 30000 ms, a fetch at exactly 30000 ms goes on and one at 30001 ms is stopped.
    const std::chrono::milliseconds limit = (*transfer.time_limit)(announced);
    if (Clock::now() - transfer.start <= limit) return false;
    transfer.exceeded = limit;
    return true;
}

// libcurl calls this often while data flows and about once a second while it does not.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    return past_time_limit(*transfer, announced_length(transfer->curl)) ? 1 : 0;  // 1 aborts
}

// The numeric form of an address, as inet_ntop writes it.
std::string numeric_address(const sockaddr* address, socklen_t length) {
    char text[NI_MAXHOST] = {};
    // NI_NUMERICHOST keeps this to plain formatting, with no name lookup. On failure the result is
    // empty, and the caller passes that to the redirect check as it is.
    if (::getnameinfo(address, length, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
        return {};
    return text;
}

// Opens each socket libcurl connects with, once the address it will connect to is known.
curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* transfer = static_cast<Transfer*>(user);
    // Empty on the first hop, where no redirect has happened and there is nothing to compare. On
    // later hops the check uses the address about to be connected to, since a host name alone does
    // not tell where it resolves.
    if (transfer->redirected_from_this_machine) {
        auto allowed =
            updater::check_redirect_address(*transfer->redirected_from_this_machine, transfer->host,
                                            numeric_address(&address->addr, address->addrlen));
        if (!allowed) {
            transfer->refused = allowed.error();
            return CURL_SOCKET_BAD;  // libcurl tries the name's next address, if any
        }
    }
    // SOCK_CLOEXEC keeps the connection from leaking into programs the process starts while a
    // transfer runs.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// libcurl passes an element size of 1 and the byte count in the third argument, so that argument
// alone is the length of data. The data is not null-terminated.
std::size_t on_body(char* data, std::size_t, std::size_t size, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    long status = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    // Claiming the bytes as taken lets the redirect complete normally while the sink sees nothing
    // of them, so its byte counts cover the final response only.
    if (status >= 300 && status < 400) return size;  // a redirect's own body
    // The sink's error is stored before aborting, because libcurl would turn the 0 into a plain
    // write error and the real reason would be lost.
    if (auto taken = (*transfer->sink)(data, size, announced_length(transfer->curl)); !taken) {
        transfer->failure = taken.error();
        return 0;  // anything but size aborts the transfer
    }
    return size;
}

// One part of a URL (what names it in the error), or an error.
Result<std::string> url_part(const std::string& url, CURLUPart part, const char* what,
                             unsigned flags = 0) {
    CurlUrl parsed(curl_url());
    // With flags of 0 curl neither guesses nor adds a scheme, so text such as "example.com/app" is
    // refused rather than read as a web address.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return make_error("not a URL: " + url);
    char* text = nullptr;
    if (curl_url_get(parsed.get(), part, &text, flags) != CURLUE_OK)
        return make_error(std::string("no ") + what + " in " + url);
    const CurlText owned(text);
    return std::string(owned.get());
}

// The last segment of a URL's path, decoded: the name a package is published under.
Result<std::string> url_file_name(const std::string& url) {
    auto path = url_part(url, CURLUPART_PATH, "path", CURLU_URLDECODE);
    if (!path) return path.error();
    // "/files/app-1.2.tar" gives "app-1.2.tar". The path is decoded before it is split, so an
    // encoded slash separates too: "/files/a%2Fb.tar" gives "b.tar". A path ending in a slash
    // leaves an empty name, which is refused below.
    const std::string name = path->substr(path->rfind('/') + 1);
    if (name.empty()) return make_error("the package URL names no file: " + url);
    return name;
}

// GETs url, following redirects only to URLs the transport policy allows, and gives up when
// the whole fetch takes longer than time_limit allows.
Result<void> fetch(std::string url, const std::string& user_agent, const BodySink& sink,
                   const TimeLimit& time_limit, const UpdaterSettings& settings) {
    if (!curl_ready()) return make_error("libcurl failed to initialise");
    // libcurl does not copy option lists, so this one is declared outside the loop and stays alive
    // through every hop.
    CurlList resolve;
    for (const std::string& entry : settings.resolve) {
        // On failure the old list is untouched and still owned by resolve, so returning here frees
        // it.
        curl_slist* longer = curl_slist_append(resolve.get(), entry.c_str());
        if (longer == nullptr) return make_error("cannot set up a transfer");
        (void)resolve.release();
        // Appending to a non-empty list returns the same head. Without the release above, reset
        // would free the very list it is about to own.
        resolve.reset(longer);
    }
    const Clock::time_point start = Clock::now();
    // Captures url by reference, so the message names the URL of the hop that ran out of time, not
    // the one the fetch began with.
    const auto timed_out = [&url](std::chrono::milliseconds limit) -> Error {
        return make_error("cannot fetch " + url + ": timed out after " +
                          std::to_string(limit.count()) + " ms");
    };
    std::optional<bool> redirected_from_this_machine;
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        // Checked at the top of each hop, so the first URL and every redirect target pass the same
        // transport rule before any connection is made.
        if (auto allowed = check_update_url(url); !allowed) return allowed;
        auto host = url_part(url, CURLUPART_HOST, "host");
        if (!host) return host.error();
        // A fresh handle per hop has no connection left over from the previous one, so a socket
        // has to be opened again and on_open_socket gets to see its address.
        CurlHandle curl(curl_easy_init());
        if (!curl) return make_error("cannot set up a transfer");
        Transfer transfer{.curl = curl.get(),
                          .sink = &sink,
                          .time_limit = &time_limit,
                          .start = start,
                          .host = std::move(*host),
                          .redirected_from_this_machine = redirected_from_this_machine};
        // Catches time used up by earlier hops before another connection is started.
        if (past_time_limit(transfer, std::nullopt)) return timed_out(*transfer.exceeded);
        char message[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects come back as ordinary responses, so the loop can check each target before
        // going there. If libcurl followed them itself, those checks would be skipped.
        curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
        // Statuses of 400 and above become a curl error, so an error page does not reach the sink
        // as if it were a manifest or a package.
        curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
        // Keeps libcurl from using signals for its timeouts, which would affect the whole process
        // and is unsuitable with several threads.
        curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 30L);
        // A stalled server ends the transfer before the time limit does.
        curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Together with the line above: less than 1 byte per second on average for 60 seconds ends
        // the transfer.
        curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, 60L);
        // The progress callback applies the limit; this bounds the transfer should it not run.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(time_limit(std::nullopt), time_limit(UINT64_MAX)) - (Clock::now() - start));
        // The larger of the two limits is used because the length is not known yet. The extra
        // millisecond matters when exactly 0 is left, since libcurl reads a timeout of 0 as no
        // timeout.
        curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()) + 1);
        // libcurl calls the progress function only when this is 0; without it on_progress would
        // not run.
        curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &transfer);

        curl_easy_setopt(curl.get(), CURLOPT_OPENSOCKETFUNCTION, on_open_socket);
        curl_easy_setopt(curl.get(), CURLOPT_OPENSOCKETDATA, &transfer);
        if (!settings.ca_certificates.empty())
            curl_easy_setopt(curl.get(), CURLOPT_CAINFO, settings.ca_certificates.c_str());
        if (resolve) curl_easy_setopt(curl.get(), CURLOPT_RESOLVE, resolve.get());

        curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, user_agent.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, message);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);

        const CURLcode code = curl_easy_perform(curl.get());
        // The reasons recorded by the callbacks come before curl's own code, which would only say
        // that a write failed or a callback aborted.
        if (transfer.failure) return *transfer.failure;
        if (transfer.exceeded) return timed_out(*transfer.exceeded);
        // A refused address counts only if the transfer failed as a whole. When the host's first
        // address is refused and its second is allowed and answers, the fetch has succeeded.
        if (code != CURLE_OK && transfer.refused) return *transfer.refused;
        if (code != CURLE_OK) {
            return make_error("cannot fetch " + url + ": " +
                              (message[0] ? message : curl_easy_strerror(code)));
        }
        long status = 0;
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
        if (status >= 300 && status < 400) {
            char* location = nullptr;
            // This is the target libcurl would have gone to, already made absolute if the server
            // sent a relative one. The text belongs to the handle, so it is copied into url below
            // before the handle goes away at the end of this pass.
            curl_easy_getinfo(curl.get(), CURLINFO_REDIRECT_URL, &location);
            if (!location) return make_error("redirect without a location from " + url);
            if (auto allowed = check_update_redirect(url, location); !allowed) return allowed;
            char* answered_from = nullptr;
            curl_easy_getinfo(curl.get(), CURLINFO_PRIMARY_IP, &answered_from);
            // Uses the address that actually answered, not the host name. The next hop's Transfer
            // carries the result to on_open_socket.
            redirected_from_this_machine =
                answered_from && updater::is_this_machine_address(answered_from);
            url = location;
            continue;
        }
        // Other success codes are refused as well: a 206, for example, would carry only part of
        // the file.
        if (status != 200)
            return make_error("cannot fetch " + url + ": HTTP status " + std::to_string(status));
        return {};
    }
    return make_error("too many redirects");
}

// An unnamed file in folder: it disappears with its descriptor, also when the process dies.
Result<UniqueFd> unnamed_file(const fs::path& folder) {
    std::string pattern = (folder / ".update-download-XXXXXX").string();
    // mkostemp replaces the X's in pattern with the name it chose, which is why the buffer must be
    // writable and why the unlink below finds the right file.
    UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd) {
        return make_error("cannot create a download file in " + folder.string() + ": " +
                          std::strerror(errno));
    }
    ::unlink(pattern.c_str());
    return fd;
}

Result<void> write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // write may take fewer bytes than asked: if 4096 of 10000 are stored, data and size move
        // on and the next round offers the remaining 5904. An interrupted call stored nothing and
        // is simply repeated.
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0)
            return make_error(std::string("cannot store the download: ") + std::strerror(errno));
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return {};
}

// The key and the running version are parsed before construction, so the methods need not handle
// malformed ones. The unnamed download file lives only for one download_and_install call; nothing
// of a failed attempt is kept in the object.
class CurlUpdater : public Updater {
  public:
    CurlUpdater(UpdaterSettings settings, updater::PublicKey key, updater::SemVer running)
        : settings_(std::move(settings)),
          key_(key),
          running_(std::move(running)),
          user_agent_("deskview-updater/" + settings_.current_version) {}

    // An empty optional means there is nothing to offer, while an error means the check itself
    // failed. A newer release is returned only after its signature's comment matches the version,
    // target and file name; the package's own bytes are verified later, in download_and_install.
    Result<std::optional<updater::Release>> check() override {
        std::string manifest;
        auto fetched = fetch(
            settings_.endpoint, user_agent_,
            [&manifest](const char* data, std::size_t size, auto) -> Result<void> {
                // Tested before appending, so the string stays within the limit whatever length
                // the server announces. Exactly 1048576 bytes are still accepted.
                if (manifest.size() + size > kMaxManifestBytes)
                    return make_error("the manifest is larger than 1 MiB");
                manifest.append(data, size);
                return {};
            },
            [this](auto) { return settings_.manifest_deadline; }, settings_);
        if (!fetched) return fetched.error();
        auto release = updater::parse_manifest(manifest, settings_.target);
        if (!release) return release.error();
        if (updater::compare_precedence(release->semver, running_) != std::strong_ordering::greater)
            return std::optional<updater::Release>();
        // Pre-releases are for those who already run one.
        if (running_.prerelease.empty() && !release->semver.prerelease.empty())
            return std::optional<updater::Release>();
        // Done after the version tests, so a manifest with no newer version ends as no update
        // without its signature being decoded.
        auto signed_for = signed_release(*release);
        if (!signed_for) return signed_for.error();
        auto signature = updater::decode_signature(release->signature);
        if (!signature) return signature.error();
        if (auto matches = updater::verify_release_comment(key_, *signature, *signed_for); !matches)
            return matches.error();
        return std::optional<updater::Release>(std::move(*release));
    }

    Result<void> check_installable() override { return updater::check_install_target(target()); }

    Result<void> download_and_install(const updater::Release& release,
                                      const ChunkCallback& on_chunk) override {
        // What can fail without the network comes first: the install target, the signature text
        // and the file name are settled before any of the package is fetched.
        if (auto installable = check_installable(); !installable) return installable;
        auto signature = updater::decode_signature(release.signature);
        if (!signature) return signature.error();
        auto signed_for = signed_release(release);
        if (!signed_for) return signed_for.error();
        const fs::path app_dir = settings_.executable.parent_path();
        // For an executable /opt/app/run this creates the file in /opt, beside the app's folder
        // and not inside it.
        auto package = unnamed_file(app_dir.parent_path());
        if (!package) return package.error();

        const std::uint64_t max_bytes = settings_.max_package_bytes;
        std::uint64_t received = 0;
        std::optional<std::uint64_t> announced;
        auto fetched = fetch(
            release.url, user_agent_,
            [&](const char* data, std::size_t size,
                std::optional<std::uint64_t> total) -> Result<void> {
                // Kept for the comparison after the fetch. It stays empty if the server announces
                // no length or sends no body.
                announced = total;
                received += size;
                // An oversized package is refused at its first chunk, before anything is written.
                // The running total is also checked below, for servers that announce no length.
                if (total && *total > max_bytes) {
                    return make_error("the package announces " + std::to_string(*total) +
                                      " bytes, more than the " + std::to_string(max_bytes) +
                                      " allowed");
                }
                if (total && received > *total)
                    return make_error("the package is larger than the server announced");
                if (received > max_bytes) {
                    return make_error("the package is larger than the " +
                                      std::to_string(max_bytes) + " bytes allowed");
                }
                // Storing comes before on_chunk, so progress is reported only for bytes that
                // reached the file.
                if (auto stored = write_all(package->get(), data, size); !stored) return stored;
                if (on_chunk) on_chunk(size, total);
                return {};
            },
            [this](std::optional<std::uint64_t> total) { return package_time_limit(total); },
            settings_);
        if (!fetched) return fetched;
        // The sink can notice only too many bytes; too few show up once the transfer has ended.
        if (announced && received != *announced)
            return make_error("the package is shorter than the server announced");

        // Must stay ahead of install_package. Verification and installation use the same
        // descriptor, and the file has no name by which it could be swapped in between.
        if (auto verified = updater::verify_package(key_, *signature, package->get(), *signed_for);
            !verified) {
            return verified;
        }
        return updater::install_package(package->get(), target());
    }

  private:
    // Adds the time the package would take at the slowest accepted rate: 50000000 bytes at 100000
    // bytes per second add 500 seconds to the base deadline. Lengths above max_package_bytes count
    // as that maximum, so fetch can pass UINT64_MAX to learn the longest limit. A configured rate
    // of 0 counts as 1, which avoids dividing by zero.
    std::chrono::milliseconds package_time_limit(std::optional<std::uint64_t> announced) const {
        if (!announced) return settings_.package_deadline_unsized;
        const double bytes = static_cast<double>(std::min(*announced, settings_.max_package_bytes));
        const double rate =
            static_cast<double>(std::max<std::uint64_t>(settings_.package_min_bytes_per_second, 1));
        return settings_.package_deadline + std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::duration<double>(bytes / rate));
    }

    // The folder and the file name are kept apart: /opt/app/run becomes /opt/app and "run".
    // make_updater has already refused an executable without a parent folder.
    updater::InstallTarget target() const {
        return {settings_.executable.parent_path(), settings_.executable.filename().string()};
    }

    // What the release's signature must name: the manifest's version, this platform and the
    // file name the package is published under.
    Result<updater::SignedRelease> signed_release(const updater::Release& release) const {
        auto file = url_file_name(release.url);
        if (!file) return file.error();
        return updater::SignedRelease{release.version, settings_.target, *file};
    }

    // Must stay declared before user_agent_: members are initialised in this order, and
    // user_agent_ reads the version from settings_ after the constructor argument has been moved
    // from.
    UpdaterSettings settings_;
    updater::PublicKey key_;
    updater::SemVer running_;
    std::string user_agent_;
};

}  // namespace

// The rule covers scheme and host together. make_updater applies it to the endpoint, and fetch to
// each URL it is about to request, the package's included.
Result<void> check_update_url(const std::string& url) {
    auto scheme = url_part(url, CURLUPART_SCHEME, "scheme");
    if (!scheme) return scheme.error();
    auto host = url_part(url, CURLUPART_HOST, "host");
    if (!host) return host.error();
    return updater::check_transport(*scheme, *host);
}

// The target must be acceptable by itself and also in view of the host that sent us there. Only
// names are compared here; on_open_socket repeats the question for the resolved address.
Result<void> check_update_redirect(const std::string& from, const std::string& to) {
    if (auto allowed = check_update_url(to); !allowed) return allowed;
    auto from_host = url_part(from, CURLUPART_HOST, "host");
    if (!from_host) return from_host.error();
    auto to_host = url_part(to, CURLUPART_HOST, "host");
    if (!to_host) return to_host.error();
    return updater::check_redirect_hosts(*from_host, *to_host);
}

// Bad settings fail here, when the updater is made, and not at the first check. The messages get a
// prefix where the bare error would not say which setting was wrong.
Result<std::unique_ptr<Updater>> make_updater(UpdaterSettings settings) {
    if (auto allowed = check_update_url(settings.endpoint); !allowed)
        return make_error("update endpoint: " + allowed.error().message);
    auto key = updater::decode_public_key(settings.public_key);
    if (!key) return key.error();
    auto running = updater::parse_semver(settings.current_version);
    if (!running) return make_error("running version: " + running.error().message);
    // A bare name such as "app" has no parent path, and without one neither the install folder nor
    // a place for the download could be worked out.
    if (settings.executable.empty() || !settings.executable.has_parent_path())
        return make_error("the installed executable is unknown");
    return std::unique_ptr<Updater>(
        std::make_unique<CurlUpdater>(std::move(settings), *key, std::move(*running)));
}

}  // namespace deskview
