/*
 * Runs the Linux updater end to end against throwaway parts: a temporary installed tree, a freshly
 * made signing key and an HTTP server on loopback. A test publishes a package and a manifest as
 * routes, asks an updater built from the fixture's settings to check, and in the install tests
 * hands the release found to a second updater for download and install. The outcome is read from
 * outside: the error text, the paths the server was asked for, what the installed program prints
 * and which folders lie beside it. Routes and the installed tree are shared state within a test,
 * so loops over cases publish again, and reinstall where an earlier round replaced or removed the
 * tree.
 */
#include "updater_facility.hpp"

#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>

#include "../../core/json.hpp"
#include "../../core/updater/tests/updater_fixtures.hpp"
#include "facility_fake_app.hpp"
#include "loopback_http_server.hpp"

namespace facility_test {
namespace {

namespace fs = std::filesystem;
namespace fixtures = deskview::updater::fixtures;

// Bytes gzip cannot shrink, so the package arrives in many chunks.
std::string incompressible(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        // Unsigned arithmetic wraps at 2^32, which is the generator's modulus. From 12345 the
        // first product and sum give 21562465348, which wraps to 87628868.
        state = state * 1664525u + 1013904223u;
        // Takes the top eight bits, because the low bits of such a generator repeat after short
        // periods and gzip could find the pattern. State 87628868 gives 5 as the first byte.
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// An installed tree <tmp>/apps/murmel/murmel (prints "old", version 0.4.5), a release key made
// by minisign and a release server on loopback.
class UpdaterFacility : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to sign
        // with a key that was not made.
        ASSERT_TRUE(key_.ok());
        install_old_version();
    }

    // Can be called again after a test removed or updated the tree: it recreates the folder and
    // writes the script and the file list anew. Tests that install in a loop depend on this to
    // start each round from "old".
    void install_old_version() const {
        fs::create_directories(app_dir_);
        fixtures::write_file(app_dir_ / "murmel", "#!/bin/sh\necho old\n");
        // The script is run directly by its path, so it needs the executable bit.
        fs::permissions(app_dir_ / "murmel", fs::perms(0755));
        // This list marks the folder as installed from a release package. Without it the updater
        // refuses to replace the folder, which one of the tests below provokes by deleting it.
        fixtures::write_file(app_dir_ / ".release-files", "deskview release files 1\nmurmel\n");
    }

    // Publishes a package of version whose executable prints "new", signed by key with the
    // trusted comment a release carries (or comment, when given); returns the base64 of its
    // signature file.
    std::string publish_package(const std::string& version, const fixtures::MinisignKey& key,
                                const std::optional<std::string>& comment = std::nullopt,
                                CannedResponse response = {}) {
        const std::string name = "murmel-" + version + ".tar.gz";
        const fs::path package = folder_.path() / name;
        const std::string top = "murmel-" + version + "/";
        fixtures::write_tar_gz(
            package, {fixtures::script(top + "murmel", "new"),
                      fixtures::file(top + "share/loops.bin", incompressible(300000)),
                      fixtures::file(top + ".release-files",
                                     "deskview release files 1\nmurmel\nshare/loops.bin\n")});
        // The default comment names version, platform and file exactly as the manifest will offer
        // them, so check() accepts it. A test that wants a mismatch passes its own comment, while
        // the package bytes are still signed correctly.
        const std::string signature =
            key.sign(package, comment.value_or("timestamp:1738332309 version:" + version +
                                               " platform:linux-x86_64 file:" + name));
        // Overwrites whatever body the caller set; the other fields of the response, such as the
        // announced length or the trickle pace, stay and shape how the package is sent. The
        // archive also remains in folder_, where tests read its true size and bytes.
        response.body = fixtures::read_file(package);
        server_.route("/" + name, std::move(response));
        return fixtures::base64(signature);
    }

    // Builds a manifest with a single platform, the one the default signature comment names. It
    // takes the version as given, so a leading "v" reaches the updater unchanged.
    static std::string manifest(const std::string& version, const std::string& url,
                                const std::string& signature) {
        return deskview::Json{
            {"version", version},
            {"notes", "Release notes"},
            {"pub_date", "2025-01-31T14:05:09Z"},
            {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}}
            .dump();
    }

    void publish_manifest(const std::string& version, const std::string& url,
                          const std::string& signature) {
        server_.route("/api/update", {200, manifest(version, url, signature)});
    }

    // A complete release of version 2.0.0, as the release script publishes it.
    void publish_release(CannedResponse package_response = {}) {
        // Arguments are evaluated before the call, so the package is written, signed and routed
        // before the manifest that points to it appears. The file name in the URL must equal the
        // one publish_package signs.
        publish_manifest("2.0.0", server_.url("/murmel-2.0.0.tar.gz"),
                         publish_package("2.0.0", key_, std::nullopt, std::move(package_response)));
    }

    // The baseline that should be accepted as it stands; tests copy it and spoil or tune one part.
    // It reads running_version_ at the time of the call, so a change to that member affects only
    // updaters made afterwards.
    deskview::UpdaterSettings settings() const {
        deskview::UpdaterSettings settings;
        settings.endpoint = server_.url("/api/update");
        settings.public_key = key_.public_key_base64();
        settings.current_version = running_version_;
        settings.executable = app_dir_ / "murmel";
        return settings;
    }

    // Makes a new updater on each call, with change applied to a private copy of the settings. A
    // release found by one updater can therefore be installed by another with different limits, as
    // the download tests do.
    std::unique_ptr<deskview::Updater> updater(
        const std::function<void(deskview::UpdaterSettings&)>& change = {}) {
        auto config = settings();
        if (change) change(config);
        auto made = deskview::make_updater(config);
        // gtest's fatal assertions need a function returning void, so this records a failure and
        // the function returns null instead. The streamed message is evaluated only when the
        // expectation fails, so error() is not touched on success.
        EXPECT_TRUE(made) << made.error().message;
        return made ? std::move(*made) : nullptr;
    }

    // Starts the installed program and returns its output, which tells the two versions apart:
    // "old\n" or "new\n". The quotes keep a path with spaces in one piece, and the fallback text
    // matches neither version.
    std::string run_installed() const {
        return fixtures::run("'" + (app_dir_ / "murmel").string() + "'").value_or("(failed)");
    }

    // Lists what lies beside the installed folder. Tests expect exactly one entry, "murmel", which
    // shows that neither a finished nor a failed update left a work folder or backup there.
    // Directory order is unspecified, so comparing with a longer list would need sorting first.
    std::vector<std::string> apps_folder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(app_dir_.parent_path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // Must stay ahead of key_ and app_dir_, whose initialisers use its path: members are
    // initialised in declaration order. Destruction runs in reverse, so the server goes first and
    // the folder last.
    TempFolder folder_;
    std::string running_version_ = "0.4.5";
    fixtures::MinisignKey key_{folder_.path() / "key"};
    fs::path app_dir_ = folder_.path() / "apps" / "murmel";
    // Used only by the failed download test, which sets it before each case; the zero does not
    // reach an updater.
    std::uint64_t max_package_bytes_ = 0;
    LoopbackHttpServer server_;
};

// A stable version is offered newer stable releases only; a pre-release also newer
// pre-releases.
TEST_F(UpdaterFacility, OffersOnlyANewerVersionOfTheSameKind) {
    struct Case {
        std::string running;
        std::string offered;
        bool offered_to_it;
    };
    // The numbers are compared as numbers: 0.10.0 is newer than 0.4.5, though as text "10" sorts
    // before "4". A pre-release comes before its final version, so 0.4.5-rc.1 is older than 0.4.5,
    // and among pre-releases "beta" sorts before "rc".
    for (const Case& c : std::vector<Case>{{"0.4.5", "0.4.5", false},
                                           {"0.4.5", "v0.4.5", false},
                                           {"0.4.5", "0.4.4", false},
                                           {"0.4.5", "0.4.5-rc.1", false},
                                           {"0.4.5", "0.3.99", false},
                                           {"0.4.5", "0.4.6-beta", false},
                                           {"0.4.5", "2.0.0-rc.1", false},
                                           {"0.4.5", "0.4.6", true},
                                           {"0.4.5", "v0.10.0", true},
                                           {"0.4.5", "2.0.0", true},
                                           {"0.4.6-rc.1", "0.4.6-rc.2", true},
                                           {"0.4.6-rc.1", "0.4.6", true},
                                           {"0.4.6-rc.1", "0.4.6-beta", false}}) {
        running_version_ = c.running;
        // The package is named and signed without the "v" while the manifest keeps it. For
        // "v0.10.0" the offer must be accepted and reported as "0.10.0".
        const std::string version = deskview::updater::without_v_prefix(c.offered);
        publish_manifest(c.offered, server_.url("/murmel-" + version + ".tar.gz"),
                         publish_package(version, key_));
        auto checked = updater()->check();
        // Having nothing to offer is a success with an empty optional, not an error, so the two
        // levels are checked separately.
        ASSERT_TRUE(checked) << c.offered << ": " << checked.error().message;
        ASSERT_EQ(checked->has_value(), c.offered_to_it) << c.running << " <- " << c.offered;
        if (c.offered_to_it) {
            EXPECT_EQ((*checked)->version, version);
        }
    }
}

// What the release host serves must be what the release key signed: a signed package of
// another version, platform or name is refused before anything is downloaded.
TEST_F(UpdaterFacility, RefusesAReleaseWhoseSignatureNamesSomethingElse) {
    fixtures::MinisignKey other_key(folder_.path() / "other-key");
    const std::string url = server_.url("/murmel-2.0.0.tar.gz");
    struct Case {
        std::string name;
        std::string manifest_version;
        std::string url;
        // A function rather than a string, since the cases write the same package file and route.
        // Called from the loop, it puts its own package in place just before its check instead of
        // all running while the table is built.
        std::function<std::string()> signature;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"signed for another platform", "2.0.0", url,
         [&] {
             return publish_package("2.0.0", key_,
                                    "timestamp:1 version:2.0.0 platform:macos-aarch64 "
                                    "file:murmel-2.0.0.tar.gz");
         },
         "signs platform macos-aarch64, the manifest offers linux-x86_64"},
        {"signed under another file name", "2.0.0", url,
         [&] {
             return publish_package("2.0.0", key_,
                                    "timestamp:1 version:2.0.0 platform:linux-x86_64 "
                                    "file:murmel-2.0.0-debug.tar.gz");
         },
         "signs file murmel-2.0.0-debug.tar.gz, the manifest offers murmel-2.0.0.tar.gz"},
        {"an older signed release offered as a newer one", "2.0.0", url,
         [&] {
             return publish_package("2.0.0", key_,
                                    "timestamp:1 version:1.0.0 platform:linux-x86_64 "
                                    "file:murmel-2.0.0.tar.gz");
         },
         "signs version 1.0.0, the manifest offers 2.0.0"},
        {"a pre-release relabelled stable", "2.0.0", url,
         [&] {
             return publish_package("2.0.0", key_,
                                    "timestamp:1 version:2.0.0-rc.1 platform:linux-x86_64 "
                                    "file:murmel-2.0.0.tar.gz");
         },
         "signs version 2.0.0-rc.1"},
        {"the old comment without platform", "2.0.0", url,
         [&] {
             return publish_package("2.0.0", key_,
                                    "timestamp:1 file:murmel-2.0.0.tar.gz version:2.0.0");
         },
         "names no platform"},
        {"signed by another key", "2.0.0", url, [&] { return publish_package("2.0.0", other_key); },
         "made with key"},
        {"no signature file", "2.0.0", url, [] { return std::string("c2ln"); },
         "not a complete minisign signature file"},
    };
    for (const Case& c : cases) {
        publish_manifest(c.manifest_version, c.url, c.signature());
        // The request log keeps growing over the cases, so each one is measured against the count
        // before it. One more request means the manifest was fetched and the package was not.
        const std::size_t before = server_.requested().size();
        auto checked = updater()->check();
        ASSERT_FALSE(checked) << c.name;
        EXPECT_NE(checked.error().message.find(c.reason), std::string::npos)
            << c.name << " -> " << checked.error().message;
        EXPECT_EQ(server_.requested().size(), before + 1) << c.name << ": only the manifest";
    }
}

// A server that trickles the manifest cannot keep the check pending.
TEST_F(UpdaterFacility, TheManifestMustArriveWithinItsDeadline) {
    // A valid manifest: without a deadline the check would succeed, after half a minute.
    CannedResponse slow{200, manifest("2.0.0", server_.url("/murmel-2.0.0.tar.gz"),
                                      publish_package("2.0.0", key_))};
    // Four bytes each 250 ms is 16 bytes a second, so only a few dozen bytes at most can arrive
    // before the one second deadline set below.
    slow.trickle_bytes = 4;
    slow.trickle_pause = std::chrono::milliseconds(250);
    server_.route("/api/update", slow);
    auto checked = updater([](auto& s) { s.manifest_deadline = std::chrono::seconds(1); })->check();
    ASSERT_FALSE(checked);
    EXPECT_NE(checked.error().message.find("timed out"), std::string::npos)
        << checked.error().message;
}

// Both hops stay on loopback, where plain http is accepted, and the version is read from the
// manifest at the end of the redirect.
TEST_F(UpdaterFacility, FollowsRedirectsOnLoopback) {
    publish_release();
    server_.route("/moved", {302, "", {{"Location", server_.url("/api/update")}}});
    auto config = settings();
    config.endpoint = server_.url("/moved");
    auto checked = (*deskview::make_updater(config))->check();
    ASSERT_TRUE(checked) << checked.error().message;
    ASSERT_TRUE(checked->has_value());
    EXPECT_EQ((*checked)->version, "2.0.0");
}

// An IPv4 address of this machine other than loopback: to the redirect rule, a host elsewhere.
std::optional<std::string> address_besides_loopback() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return std::nullopt;
    std::optional<std::string> found;
    for (const ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
        // An interface may have no address at all, so the null test must come before the family is
        // read. Interfaces that are down are passed over because nothing could be served on them.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET ||
            !(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        // Copies the text into the result, so it stays valid after the list is freed. The first
        // address that converts also ends the loop through its condition.
        if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) found = text;
    }
    ::freeifaddrs(list);
    return found;
}

// A self-signed certificate for address, which is also the only certificate trusted.
TlsFiles make_certificate(const fs::path& folder, const std::string& address) {
    TlsFiles files{(folder / "host.pem").string(), (folder / "host.key").string()};
    // The address goes into subjectAltName because TLS clients match an IP address against that
    // entry. The key is left unencrypted so that the server can load it without a passphrase.
    fixtures::run("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=" + address +
                  " -addext subjectAltName=IP:" + address + " -keyout '" + files.key + "' -out '" +
                  files.certificate + "' 2>/dev/null");
    return files;
}

// However the redirect spells this machine, a host elsewhere cannot send the updater to the
// services listening here (the loopback server stands for them); a redirect elsewhere works.
// Two names lead here only through their lookup, as a name server may answer for any name.
TEST_F(UpdaterFacility, AHostElsewhereMayNotRedirectToThisMachine) {
    const auto elsewhere = address_besides_loopback();
    if (!elsewhere) GTEST_SKIP() << "this machine has no address besides loopback";
    const TlsFiles certificate = make_certificate(folder_.path(), *elsewhere);
    LoopbackHttpServer remote(*elsewhere, certificate);
    ASSERT_NE(remote.port(), 0);
    const std::string port = std::to_string(server_.port());
    const auto from_remote = [&](auto& s) {
        s.endpoint = remote.url("/api/update");
        s.ca_certificates = certificate.certificate;
        s.manifest_deadline = std::chrono::seconds(5);
        // Each entry has the form host:port:address and pins a name to loopback on the port of the
        // local server. The lookup thus succeeds without a name server, and the refusal has to
        // come from the address found rather than from the spelling of the name.
        s.resolve = {"localhost.:" + port + ":127.0.0.1", "here.example:" + port + ":127.0.0.1"};
    };
    // The spellings differ in what gives them away: a reserved name, short and full forms of the
    // zero address (which Linux connects to this machine), an IPv4 address mapped into IPv6, names
    // that need a lookup, and the plain forms.
    for (const std::string host : {"foo.localhost", "0", "0.0.0.0", "[::ffff:127.0.0.1]",
                                   "localhost.", "here.example", "127.0.0.1", "localhost"}) {
        // Uses https so that the ban on plain http cannot be what stops the redirect.
        std::string location = "https://" + host;
        location.append(":").append(port).append("/api/update");
        remote.route("/api/update", {302, "", {{"Location", location}}});
        auto checked = updater(from_remote)->check();
        ASSERT_FALSE(checked) << host;
        EXPECT_NE(checked.error().message.find("a remote host may not point at this machine"),
                  std::string::npos)
            << host << " -> " << checked.error().message;
    }
    // Counts connections rather than requests: an https client talking to this plain server would
    // connect without ever sending a readable request, and even that must not happen.
    EXPECT_EQ(server_.connections(), 0u);

    // The counterpart: the same remote host redirects to itself and is followed, so the refusals
    // above are not caused by the certificate or by redirects from a remote host as such. The
    // second route replaces the redirect left by the loop.
    remote.route("/moved", {302, "", {{"Location", remote.url("/api/update")}}});
    remote.route("/api/update", {200, manifest("2.0.0", server_.url("/murmel-2.0.0.tar.gz"),
                                               publish_package("2.0.0", key_))});
    auto checked = updater([&](auto& s) {
                       from_remote(s);
                       s.endpoint = remote.url("/moved");
                   })->check();
    ASSERT_TRUE(checked) << checked.error().message;
    EXPECT_TRUE(checked->has_value());
}

TEST_F(UpdaterFacility, CheckFailsWithTheReason) {
    struct Case {
        std::string name;
        CannedResponse response;
        std::string reason;
    };
    // 204 is not an HTTP error, yet it carries no manifest and has to be refused by its status.
    // The folder case leads to "/", for which no route is set, hence the 404. The oversized body
    // is 2 << 20 spaces, or 2 MiB, twice the limit.
    const std::vector<Case> cases = {
        {"server error", {500, "oops"}, "returned error: 500"},
        {"not found", {404, "gone"}, "returned error: 404"},
        {"no content", {204, ""}, "HTTP status 204"},
        {"malformed manifest", {200, R"({"version": "2.0.0", "platforms": )"}, "not valid JSON"},
        {"manifest without version", {200, R"({"platforms": {}})"}, "version is missing"},
        {"redirect to plain http elsewhere",
         {301, "", {{"Location", "http://releases.example.com/api/update"}}},
         "plain http only for loopback"},
        {"redirect to another protocol",
         {302, "", {{"Location", "ftp://127.0.0.1/api/update"}}},
         "only https"},
        {"redirect loop", {302, "", {{"Location", "/api/update"}}}, "too many redirects"},
        {"redirect to a folder instead of a manifest",
         {302, "", {{"Location", "/"}}},
         "returned error: 404"},
        {"manifest larger than 1 MiB", {200, std::string(2 << 20, ' ')}, "larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        server_.route("/api/update", c.response);
        auto checked = updater()->check();
        ASSERT_FALSE(checked) << c.name;
        EXPECT_NE(checked.error().message.find(c.reason), std::string::npos)
            << c.name << " -> " << checked.error().message;
    }
    // One request per case; the loop is given up after five redirects.
    EXPECT_EQ(server_.requested().size(), 5 + 1 + 1 + 6 + 2 + 1u);
}

TEST_F(UpdaterFacility, RefusesUnusableSettings) {
    struct Case {
        std::string name;
        std::function<void(deskview::UpdaterSettings&)> change;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"plain http endpoint",
         [](auto& s) { s.endpoint = "http://murmel.example.com/api/update"; },
         "plain http only for loopback"},
        {"no endpoint", [](auto& s) { s.endpoint = ""; }, "not a URL"},
        {"no public key", [](auto& s) { s.public_key = ""; }, "none configured"},
        {"public key not base64", [](auto& s) { s.public_key = "RWS!"; }, "not valid base64"},
        {"bad running version", [](auto& s) { s.current_version = "0.4"; }, "running version"},
    };
    for (const Case& c : cases) {
        auto config = settings();
        c.change(config);
        // Calls make_updater directly because the fixture's updater() counts a refusal as a test
        // failure. The settings are judged here, before any check is made.
        auto made = deskview::make_updater(config);
        ASSERT_FALSE(made) << c.name;
        EXPECT_NE(made.error().message.find(c.reason), std::string::npos)
            << c.name << " -> " << made.error().message;
    }
}

TEST_F(UpdaterFacility, DownloadsVerifiesAndInstallsWithProgressPerChunk) {
    // The second round differs only in the missing Content-Length, so the progress callback has no
    // total to pass on while the byte count must still add up.
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "with Content-Length" : "without Content-Length");
        install_old_version();
        CannedResponse response;
        response.send_length = announced;
        publish_release(response);
        auto release = updater()->check();
        ASSERT_TRUE(release && release->has_value());

        std::uint64_t received = 0;
        std::size_t chunks = 0;
        std::vector<std::optional<std::uint64_t>> totals;
        // The first star unwraps the result and the second the optional inside it; both were
        // asserted just above.
        auto installed = updater()->download_and_install(
            **release, [&](std::size_t length, std::optional<std::uint64_t> total) {
                received += length;
                ++chunks;
                totals.push_back(total);
            });
        ASSERT_TRUE(installed) << installed.error().message;
        const std::uint64_t size =
            fixtures::read_file(folder_.path() / "murmel-2.0.0.tar.gz").size();
        EXPECT_EQ(received, size);
        // More than one call shows that progress is reported while data arrives. It relies on the
        // 300000 bytes gzip cannot shrink, as a tiny package might come in a single chunk.
        EXPECT_GT(chunks, 1u);
        for (const auto& total : totals)
            EXPECT_EQ(total, announced ? std::optional(size) : std::nullopt);
        EXPECT_EQ(run_installed(), "new\n");
        EXPECT_EQ(apps_folder(), std::vector<std::string>{"murmel"});
        // Removes the new version so that the next round's install_old_version starts from an
        // empty place and "new" cannot be left over from this one.
        fs::remove_all(app_dir_);
    }
}

TEST_F(UpdaterFacility, AFailedDownloadOrCheckLeavesTheOldVersion) {
    struct Case {
        std::string name;
        std::function<void()> publish;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"package not found",
         [&] {
             publish_release();
             server_.route("/murmel-2.0.0.tar.gz", {404, "gone"});
         },
         "returned error: 404"},
        {"package larger than announced",
         [&] {
             CannedResponse response;
             // The body is some 300 kB, but a client stops reading at the announced 1000 bytes.
             // The transfer itself looks complete, so the signature is what catches the cut.
             response.announced_length = 1000;
             publish_release(response);
         },
         "does not match its signature"},
        {"package shorter than announced",
         [&] {
             CannedResponse response;
             // Announces 10 MiB and sends far less, so the transfer ends early and fails before
             // there is a whole package to verify.
             response.announced_length = 10 << 20;
             publish_release(response);
         },
         "cannot fetch"},
        {"package larger than the allowed size",
         [&] {
             publish_release();
             // The announced length alone exceeds 100000, so the size can be refused from the
             // header. The next case announces none, and the limit has to be enforced on the bytes
             // received; the two messages differ accordingly.
             max_package_bytes_ = 100000;
         },
         "more than the 100000 allowed"},
        {"package without length larger than the allowed size",
         [&] {
             CannedResponse response;
             response.send_length = false;
             publish_release(response);
             max_package_bytes_ = 100000;
         },
         "larger than the 100000 bytes allowed"},
        {"tampered package",
         [&] {
             publish_release();
             CannedResponse tampered{200,
                                     fixtures::read_file(folder_.path() / "murmel-2.0.0.tar.gz")};
             // Flips one bit in the middle and keeps the length, so only the signature can reveal
             // it. The manifest still carries the signature of the untouched package.
             tampered.body[tampered.body.size() / 2] ^= 1;
             server_.route("/murmel-2.0.0.tar.gz", tampered);
         },
         "does not match its signature"},
        {"package redirected to plain http elsewhere",
         [&] {
             publish_release();
             server_.route("/murmel-2.0.0.tar.gz",
                           {302, "", {{"Location", "http://cdn.example.com/murmel-2.0.0.tar.gz"}}});
         },
         "plain http only for loopback"},
        {"package URL on plain http elsewhere",
         [&] {
             // The file name still matches the signed one, so check() succeeds and the refusal
             // comes from the download step.
             publish_manifest("2.0.0", "http://cdn.example.com/murmel-2.0.0.tar.gz",
                              publish_package("2.0.0", key_));
         },
         "plain http only for loopback"},
    };
    for (const Case& c : cases) {
        // Resets the limit to 256 MiB before publish runs, since some cases lower it there. The
        // updater is built afterwards and reads the final value; in the other order a lowered
        // limit would leak into the next case.
        max_package_bytes_ = std::uint64_t{256} << 20;
        c.publish();
        auto release = updater()->check();
        ASSERT_TRUE(release && release->has_value()) << c.name;
        auto installed = updater([this](auto& s) {
                             s.max_package_bytes = max_package_bytes_;
                         })->download_and_install(**release, {});
        ASSERT_FALSE(installed) << c.name;
        EXPECT_NE(installed.error().message.find(c.reason), std::string::npos)
            << c.name << " -> " << installed.error().message;
        // The tree is not reinstalled between cases, so this also shows that it survived the
        // failures before it.
        EXPECT_EQ(run_installed(), "old\n") << c.name;
        EXPECT_EQ(apps_folder(), std::vector<std::string>{"murmel"}) << c.name;
    }
}

// A server trickling the package cannot keep the download going for ever: the time it gets
// grows with the length it announces, and is fixed when it announces none.
TEST_F(UpdaterFacility, ThePackageMustArriveWithinATimeThatGrowsWithItsLength) {
    using std::chrono::milliseconds;
    struct Case {
        std::string name;
        bool announced;
        milliseconds deadline;  // plus the length at the rate below, when announced
        std::uint64_t bytes_per_second;
        milliseconds deadline_unsized;
        bool arrives;
    };
    // The package (300 kB) takes about a second at this pace.
    const std::vector<Case> cases = {
        {"announced, slower than the rate", true, milliseconds(200), 1 << 20, milliseconds(60000),
         false},
        // The fixed limit applies only until the length is announced.
        {"announced, faster than the rate", true, milliseconds(200), 64 << 10, milliseconds(500),
         true},
        {"unannounced, past the fixed limit", false, milliseconds(60000), 1 << 30,
         milliseconds(300), false},
        {"unannounced, within the fixed limit", false, milliseconds(0), 1, milliseconds(60000),
         true},
    };
    for (const Case& c : cases) {
        install_old_version();
        CannedResponse slow;
        slow.send_length = c.announced;
        // 16 KiB each 50 ms is about 320 KiB a second, so 300 kB takes some 19 pieces, or roughly
        // 0.9 s. Changing the package size or this pace means recalculating the deadlines in the
        // table.
        slow.trickle_bytes = 16 << 10;
        slow.trickle_pause = milliseconds(50);
        // Only the package is slowed down; the manifest is served normally, so the check below is
        // not affected.
        publish_release(slow);
        auto release = updater()->check();
        ASSERT_TRUE(release && release->has_value()) << c.name;
        auto installed = updater([&c](auto& s) {
                             s.package_deadline = c.deadline;
                             s.package_min_bytes_per_second = c.bytes_per_second;
                             s.package_deadline_unsized = c.deadline_unsized;
                         })->download_and_install(**release, {});
        if (c.arrives) {
            EXPECT_TRUE(installed) << c.name << " -> " << installed.error().message;
            EXPECT_EQ(run_installed(), "new\n") << c.name;
        } else {
            ASSERT_FALSE(installed) << c.name;
            EXPECT_NE(installed.error().message.find("timed out"), std::string::npos)
                << c.name << " -> " << installed.error().message;
            EXPECT_EQ(run_installed(), "old\n") << c.name;
        }
        EXPECT_EQ(apps_folder(), std::vector<std::string>{"murmel"}) << c.name;
        fs::remove_all(app_dir_);
    }
}

// An update replaces only a folder a release package installed; it downloads nothing for any
// other and leaves every file there alone.
TEST_F(UpdaterFacility, RefusesAFolderNoReleaseInstalledBeforeDownloading) {
    publish_release();
    // Without its list the folder no longer counts as installed from a package, even though the
    // program in it is unchanged. The two extra files stand for things a replacement would
    // destroy.
    fs::remove(app_dir_ / ".release-files");
    fixtures::write_file(app_dir_ / "other-tool", "another program");
    fixtures::write_file(app_dir_ / "notes.txt", "notes");
    auto release = updater()->check();
    ASSERT_TRUE(release && release->has_value());
    // Asks the same question as the install without needing a release, so a caller can learn of
    // the refusal early. The check itself still succeeds, because it does not depend on the
    // folder.
    auto refused = updater()->check_installable();
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("not installed from a release package"),
              std::string::npos)
        << refused.error().message;
    auto installed = updater()->download_and_install(**release, {});
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message, refused.error().message);
    // The single request is the manifest fetched by check(); neither check_installable() nor the
    // refused install contacted the server.
    EXPECT_EQ(server_.requested(), std::vector<std::string>{"/api/update"});
    EXPECT_EQ(run_installed(), "old\n");
    EXPECT_EQ(fixtures::read_file(app_dir_ / "other-tool"), "another program");
    EXPECT_EQ(fixtures::read_file(app_dir_ / "notes.txt"), "notes");
}

// Tests the rule by itself on pairs of URLs, with no fixture, server or lookup, so it covers only
// hosts recognisable from their spelling. Loopback may redirect to itself or outwards over https.
// A remote host may redirect to another remote host, but not to any address of the loopback block,
// whatever the scheme, and not down to plain http.
TEST(UpdateRedirects, ARemoteHostMayNotPointAtThisMachine) {
    struct Case {
        std::string from, to;
        bool allowed;
    };
    for (const Case& c : std::vector<Case>{
             {"https://murmel.app/api/update", "https://cdn.murmel.app/u.json", true},
             {"http://127.0.0.1:8000/a", "http://localhost:8000/b", true},
             {"http://127.0.0.1:8000/a", "https://murmel.app/b", true},
             {"https://murmel.app/api/update", "http://127.0.0.1/api/update", false},
             {"https://murmel.app/api/update", "https://127.0.0.1/api/update", false},
             {"https://murmel.app/api/update", "https://localhost:631/", false},
             {"https://murmel.app/api/update", "https://[::1]/x", false},
             {"https://murmel.app/api/update", "https://127.1.2.3/x", false},
             {"https://murmel.app/api/update", "http://cdn.murmel.app/u.json", false}}) {
        EXPECT_EQ(deskview::check_update_redirect(c.from, c.to).ok(), c.allowed)
            << c.from << " -> " << c.to;
    }
}

}  // namespace
}  // namespace facility_test
