/*
 * Loads a PEM certificate and has a web context accept it for one fixed host; the environment
 * variant finds the path and delegates to the loader.
 */
#include "test_certificate.hpp"

#include <cstdlib>

#include "gobject_ptr.hpp"

namespace deskview {

Result<void> trust_test_certificate(WebKitWebContext* context, const std::string& pem_path) {
    GErrorPtr error;
    GObjectPtr<GTlsCertificate> certificate(
        g_tls_certificate_new_from_file(pem_path.c_str(), GErrorOut(error)));
    if (!certificate) {
        return make_error("no test certificate from " + pem_path + ": " + error_message(error));
    }
    // The exception covers this host only, and nothing is registered when loading failed above.
    webkit_web_context_allow_tls_certificate_for_host(context, certificate.get(),
                                                      kTestCertificateHost);
    return {};
}

Result<bool> trust_test_certificate_from_env(WebKitWebContext* context, const char* variable) {
    const char* path = std::getenv(variable);
    // An empty variable counts as unset: false means nothing was tried, while an unloadable file
    // is an error.
    if (path == nullptr || *path == '\0') return false;
    if (auto trusted = trust_test_certificate(context, path); !trusted) return trusted.error();
    return true;
}

}  // namespace deskview
