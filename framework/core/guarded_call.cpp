/*
 * Runs a callback behind a catch-all, turning whatever it throws into an error record and a false
 * result so the caller can carry on.
 */
#include "guarded_call.hpp"

#include <exception>
#include <string>

#include "log.hpp"

namespace deskview {

bool call_guarded(std::string_view source, const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        log(LogLevel::Error, source, std::string("callback failed: ") + e.what());
    } catch (...) {
        log(LogLevel::Error, source, "callback failed");
    }
    return false;
}

}  // namespace deskview
