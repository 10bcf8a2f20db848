/*
 * Builds the script that connects a page to the shell, and the random token that its messages
 * carry. In the script invoke posts each command, and listen and emit are built on it; dispatch
 * goes the other way and runs the page handlers registered for an event. A handler that throws is
 * logged and the remaining ones still run.
 */
#include "bridge_script.hpp"

#include <sys/random.h>

#include <array>

#include "../../core/json.hpp"

namespace deskview {
namespace {

// Runs before any page script, so the references it captures (postMessage, JSON.stringify,
// JSON.parse) are the originals even if a page later replaces them. Each message is an object
// literal { token, message }: the shell reads the token before the message text, and the token
// is never handed to a page-reachable function.
constexpr const char* kTemplate = R"JS((function () {
  'use strict';
  const handler = window.webkit.messageHandlers.deskview;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const token = @TOKEN@;
  const label = @LABEL@;
  const listeners = new Map();
  let nextKey = 1;

  function errorText(error) {
    if (typeof error === 'string') return error;
    if (error && typeof error.message === 'string') return error.message;
    return String(error);
  }

  function invoke(cmd, args) {
    let text;
    try {
      const argsText = args === undefined ? '{}' : stringify(args);
      text = '{"cmd":' + stringify(String(cmd)) + ',"args":' + argsText + '}';
    } catch (error) {
      return Promise.reject(errorText(error));
    }
    // A reply is the result's JSON text.
    return post({ token, message: text }).then(
      (reply) => parse(reply),
      (error) => {
        throw errorText(error);
      },
    );
  }

  function listen(event, handlerFn) {
    if (typeof handlerFn !== 'function') return Promise.reject('handler must be a function');
    const key = nextKey++;
    const entry = { event: String(event), handler: handlerFn };
    listeners.set(key, entry);
    return invoke('event|listen', { event: entry.event }).then(
      (id) => () => {
        if (!listeners.delete(key)) return Promise.resolve();
        return invoke('event|unlisten', { event: entry.event, id }).then(() => undefined);
      },
      (error) => {
        listeners.delete(key);
        throw error;
      },
    );
  }

  function emit(event, payload) {
    return invoke('event|emit', { event: String(event), payload }).then(() => undefined);
  }

  function dispatch(event, payload) {
    for (const entry of Array.from(listeners.values())) {
      if (entry.event !== event) continue;
      try {
        entry.handler({ event, payload });
      } catch (error) {
        console.error(error);
      }
    }
  }

  const define = (name, value) =>
    Object.defineProperty(window, name, {
      value: Object.freeze(value),
      writable: false,
      configurable: false,
      enumerable: false,
    });
  define('__DESKVIEW__', { invoke, listen, emit, label });
  define('__DESKVIEW_INTERNALS__', { dispatch });
})();
)JS";

// Replaces the first occurrence alone. The marker must be present: find would otherwise return
// npos and replace would throw std::out_of_range.
void replace_once(std::string& text, const std::string& marker, const std::string& value) {
    text.replace(text.find(marker), marker.size(), value);
}

}  // namespace

// The label goes in last, so a label that happens to contain a marker is not searched again.
std::string bridge_script(const std::string& token, const std::string& window_label) {
    std::string script = kTemplate;
    // Dumping as JSON adds the quotes and escapes, so the value lands in the script as one string
    // literal: the label a"b becomes "a\"b" and cannot end the literal early.
    replace_once(script, "@TOKEN@", Json(token).dump());
    replace_once(script, "@LABEL@", Json(window_label).dump());
    return script;
}

// Each of the 16 bytes becomes two digits, so the token has 32 characters.
std::string new_bridge_token() {
    std::array<unsigned char, 16> bytes{};
    std::size_t filled = 0;
    // getrandom may deliver fewer bytes than asked for, or -1 when a signal interrupts it. The
    // loop goes on from filled, so bytes already received are kept.
    while (filled < bytes.size()) {
        ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got > 0) filled += static_cast<std::size_t>(got);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        // High half first: the byte 0xa7 gives index 10, a, and then index 7, so a7.
        token.push_back(kHex[byte >> 4]);
        token.push_back(kHex[byte & 0xf]);
    }
    return token;
}

}  // namespace deskview
