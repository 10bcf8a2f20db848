// Automation builds only: the web views trust one certificate for 127.0.0.1, so tests can
// serve HTTPS on loopback with a certificate made for their run. Product builds do not
// compile this (see CMakeLists.txt, DESKVIEW_TEST_CERTIFICATE_ENV).
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "../../core/result.hpp"

namespace deskview {

inline constexpr char kTestCertificateHost[] = "127.0.0.1";

// Trusts the PEM certificate at `pem_path` for kTestCertificateHost in `context`.
Result<void> trust_test_certificate(WebKitWebContext* context, const std::string& pem_path);

// The same for the path in the environment variable `variable`; false when it is not set.
Result<bool> trust_test_certificate_from_env(WebKitWebContext* context, const char* variable);

}  // namespace deskview
