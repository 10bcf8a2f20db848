#include "updater_facility.hpp"

#include <gtest/gtest.h>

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
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// An installed tree <tmp>/apps/murmel/murmel (prints "old", version 0.4.5), a release key made
// by minisign and a release server on loopback.
class UpdaterFacility : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(key_.ok());
        install_old_version();
    }

    void install_old_version() const {
        fs::create_directories(app_dir_);
        fixtures::write_file(app_dir_ / "murmel", "#!/bin/sh\necho old\n");
        fs::permissions(app_dir_ / "murmel", fs::perms(0755));
    }

    // Publishes a package of version whose executable prints "new", signed for signed_version
    // by key; returns the base64 of its signature file.
    std::string publish_package(const std::string& version, const fixtures::MinisignKey& key,
                                const std::string& signed_version, CannedResponse response = {}) {
        const fs::path package = folder_.path() / ("murmel-" + version + ".tar.gz");
        fixtures::write_tar_gz(package, {fixtures::script("murmel-" + version + "/murmel", "new"),
                                         fixtures::file("murmel-" + version + "/share/loops.bin",
                                                        incompressible(300000))});
        const std::string signature =
            key.sign(package, "timestamp:1738332309 file:" + package.filename().string() +
                                  " version:" + signed_version);
        response.body = fixtures::read_file(package);
        server_.route("/murmel-" + version + ".tar.gz", std::move(response));
        return fixtures::base64(signature);
    }

    void publish_manifest(const std::string& version, const std::string& url,
                          const std::string& signature) {
        const deskview::Json manifest = {
            {"version", version},
            {"notes", "Release notes"},
            {"pub_date", "2025-01-31T14:05:09Z"},
            {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}};
        server_.route("/api/update", {200, manifest.dump()});
    }

    // A complete release of version 2.0.0, as the release script publishes it.
    void publish_release(CannedResponse package_response = {}) {
        publish_manifest("2.0.0", server_.url("/murmel-2.0.0.tar.gz"),
                         publish_package("2.0.0", key_, "2.0.0", std::move(package_response)));
    }

    deskview::UpdaterSettings settings() const {
        return {server_.url("/api/update"), key_.public_key_base64(), "0.4.5", "linux-x86_64",
                app_dir_ / "murmel"};
    }

    std::unique_ptr<deskview::Updater> updater() {
        auto made = deskview::make_updater(settings());
        EXPECT_TRUE(made) << made.error().message;
        return made ? std::move(*made) : nullptr;
    }

    std::string run_installed() const {
        return fixtures::run("'" + (app_dir_ / "murmel").string() + "'").value_or("(failed)");
    }

    std::vector<std::string> apps_folder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(app_dir_.parent_path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    TempFolder folder_;
    fixtures::MinisignKey key_{folder_.path() / "key"};
    fs::path app_dir_ = folder_.path() / "apps" / "murmel";
    LoopbackHttpServer server_;
};

TEST_F(UpdaterFacility, OffersOnlyANewerVersion) {
    struct Case {
        std::string offered;
        bool newer;
    };
    for (const Case& c : std::vector<Case>{{"0.4.5", false},
                                           {"v0.4.5", false},
                                           {"0.4.4", false},
                                           {"0.4.5-rc.1", false},
                                           {"0.3.99", false},
                                           {"0.4.6-beta", true},
                                           {"0.4.6", true},
                                           {"v0.10.0", true},
                                           {"2.0.0", true}}) {
        publish_manifest(c.offered, server_.url("/p.tar.gz"), "c2ln");
        auto checked = updater()->check();
        ASSERT_TRUE(checked) << c.offered << ": " << checked.error().message;
        ASSERT_EQ(checked->has_value(), c.newer) << c.offered;
        if (c.newer) {
            EXPECT_EQ((*checked)->version, deskview::updater::without_v_prefix(c.offered));
        }
    }
}

TEST_F(UpdaterFacility, FollowsRedirectsOnLoopback) {
    publish_manifest("2.0.0", server_.url("/p.tar.gz"), "c2ln");
    server_.route("/moved", {302, "", {{"Location", server_.url("/api/update")}}});
    auto config = settings();
    config.endpoint = server_.url("/moved");
    auto checked = (*deskview::make_updater(config))->check();
    ASSERT_TRUE(checked) << checked.error().message;
    ASSERT_TRUE(checked->has_value());
    EXPECT_EQ((*checked)->version, "2.0.0");
}

TEST_F(UpdaterFacility, CheckFailsWithTheReason) {
    struct Case {
        std::string name;
        CannedResponse response;
        std::string reason;
    };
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
    EXPECT_EQ(server_.requested().size(), 5 + 1 + 1 + 6 + 1u);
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
        auto made = deskview::make_updater(config);
        ASSERT_FALSE(made) << c.name;
        EXPECT_NE(made.error().message.find(c.reason), std::string::npos)
            << c.name << " -> " << made.error().message;
    }
}

TEST_F(UpdaterFacility, DownloadsVerifiesAndInstallsWithProgressPerChunk) {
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
        EXPECT_GT(chunks, 1u);
        for (const auto& total : totals)
            EXPECT_EQ(total, announced ? std::optional(size) : std::nullopt);
        EXPECT_EQ(run_installed(), "new\n");
        EXPECT_EQ(apps_folder(), std::vector<std::string>{"murmel"});
        fs::remove_all(app_dir_);
    }
}

TEST_F(UpdaterFacility, AFailedDownloadOrCheckLeavesTheOldVersion) {
    fixtures::MinisignKey other_key(folder_.path() / "other-key");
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
             response.announced_length = 1000;
             publish_release(response);
         },
         "does not match its signature"},
        {"package shorter than announced",
         [&] {
             CannedResponse response;
             response.announced_length = 10 << 20;
             publish_release(response);
         },
         "cannot fetch"},
        {"package signed by another key",
         [&] {
             publish_manifest("2.0.0", server_.url("/murmel-2.0.0.tar.gz"),
                              publish_package("2.0.0", other_key, "2.0.0"));
         },
         "made with key"},
        {"signature of another version",
         [&] {
             publish_manifest("2.0.0", server_.url("/murmel-2.0.0.tar.gz"),
                              publish_package("2.0.0", key_, "2.0.1"));
         },
         "signs version 2.0.1"},
        {"tampered package",
         [&] {
             publish_release();
             CannedResponse tampered{200,
                                     fixtures::read_file(folder_.path() / "murmel-2.0.0.tar.gz")};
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
             publish_manifest("2.0.0", "http://cdn.example.com/murmel-2.0.0.tar.gz",
                              publish_package("2.0.0", key_, "2.0.0"));
         },
         "plain http only for loopback"},
    };
    for (const Case& c : cases) {
        c.publish();
        auto release = updater()->check();
        ASSERT_TRUE(release && release->has_value()) << c.name;
        auto installed = updater()->download_and_install(**release, {});
        ASSERT_FALSE(installed) << c.name;
        EXPECT_NE(installed.error().message.find(c.reason), std::string::npos)
            << c.name << " -> " << installed.error().message;
        EXPECT_EQ(run_installed(), "old\n") << c.name;
        EXPECT_EQ(apps_folder(), std::vector<std::string>{"murmel"}) << c.name;
    }
}

}  // namespace
}  // namespace facility_test
