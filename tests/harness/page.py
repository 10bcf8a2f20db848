"""The main window's page seen through WebDriver: bridge calls and recorded events."""

import json
import socket

from .wait import wait_until
from .webdriver import WebDriver


class BridgeRejected(AssertionError):
    """A bridge call that the shell answered with an error text."""

    def __init__(self, command, text):
        super().__init__(f"{command} rejected: {text}")
        self.command = command
        self.text = text


# Settles to {ok, value} or {ok: false, error}; an error text or an Error both become text.
# ARGS is replaced by the arguments' expression (WebDriver runs the text as a function body,
# so no eval under the page's content-security policy is needed).
_INVOKE = """
const [command, done] = arguments;
const args = (ARGS);
window.__DESKVIEW__.invoke(command, args).then(
  (value) => done({ ok: true, value: value === undefined ? null : value }),
  (error) => done({ ok: false, error: typeof error === "string" ? error
                                     : error && error.message !== undefined ? String(error.message)
                                     : String(error) }));
"""

_RECORD = """
const [events, done] = arguments;
const record = (window.__e2eRecord = window.__e2eRecord || []);
Promise.all(events.map((name) => window.__DESKVIEW__.listen(name, (e) => {
  record.push({ event: name, payload: e.payload === undefined ? null : e.payload });
}))).then(() => done(null), (error) => done(String(error)));
"""


class Page:
    def __init__(self, session):
        self.session = session

    def wait_ready(self, timeout=60):
        wait_until(
            lambda: self.session.execute(
                "return document.readyState === 'complete' && !!window.__DESKVIEW__"
            ),
            timeout=timeout,
            what="the page with the bridge globals",
        )
        return self

    def execute(self, script, *args):
        return self.session.execute(script, *args)

    def invoke_expression(self, command, args_expression=None, timeout=60):
        """Calls a command whose arguments are a JavaScript expression built in the page
        (for payloads too large or too odd to pass through WebDriver)."""
        script = _INVOKE.replace("ARGS", args_expression or "undefined")
        reply = self.session.execute_async(script, command, timeout=timeout)
        if not reply["ok"]:
            raise BridgeRejected(command, reply["error"])
        return reply["value"]

    def invoke(self, command, args=None, timeout=60):
        return self.invoke_expression(
            command, None if args is None else json.dumps(args), timeout=timeout
        )

    def record(self, *events):
        """Starts recording every occurrence of the events as {event, payload}."""
        failure = self.session.execute_async(_RECORD, list(events))
        if failure:
            raise AssertionError(f"listening to {events} failed: {failure}")

    def recorded(self, event=None):
        entries = self.session.execute("return window.__e2eRecord || []")
        return [e for e in entries if event is None or e["event"] == event]

    def wait_recorded(self, event, count=1, timeout=30):
        """The payloads of event once at least count of them arrived."""
        entries = wait_until(
            lambda: (found := self.recorded(event)) and len(found) >= count and found,
            timeout=timeout,
            what=f"{count} {event!r} event(s) in the page",
        )
        return [entry["payload"] for entry in entries]

    def wait_at_rest(self, timeout=60):
        """Returns once no transition runs and two more frames have been drawn."""
        self.session.execute_async(_AT_REST, timeout=timeout)


def _port_open(address):
    host, port = address.rsplit(":", 1)
    try:
        with socket.create_connection((host, int(port)), timeout=1):
            return True
    except OSError:
        return False


def attach(app, log_path, timeout=60):
    """WebDriver on the running app (started with automation=True); returns (driver, page)."""
    wait_until(
        lambda: app.assert_running() or _port_open(app.inspector_address),
        timeout=timeout,
        what=f"the app's remote inspector at {app.inspector_address}",
    )
    driver = WebDriver(app.inspector_address, env=app.environment(), log_path=log_path)
    try:
        session = driver.new_session(app.binary, timeout=timeout)
        return driver, Page(session).wait_ready(timeout=timeout)
    except BaseException:
        driver.close()
        raise


# Settles once no transition runs and two more frames have been drawn.
_AT_REST = """
const done = arguments[0];
const moving = () => document.getAnimations().some((a) => a.playState === "running");
(function check() {
  if (moving()) return setTimeout(check, 50);
  requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
})();
"""
