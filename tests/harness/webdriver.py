"""A small W3C WebDriver client for WebKitWebDriver attached to a running app.

The harness starts the app itself (so it keeps the app's environment, output and exit
status) with WEBKIT_INSPECTOR_SERVER=<address>; WebKitWebDriver --target=<address> then
connects to that remote inspector instead of launching a browser, and a new session drives
the web view that the app hands to automation (its main window)."""

import base64
import json
import os
import socket
import subprocess
import urllib.error
import urllib.request

from .wait import wait_until

DRIVER = "/usr/bin/WebKitWebDriver"
ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf"


class WebDriverError(AssertionError):
    def __init__(self, status, error, message):
        super().__init__(f"WebDriver {status} {error}: {message}")
        self.error = error
        self.message = message


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Element:
    def __init__(self, session, element_id):
        self.session = session
        self.id = element_id

    def _path(self, suffix=""):
        return f"/element/{self.id}{suffix}"

    def click(self):
        self.session.command("POST", self._path("/click"), {})

    def send_keys(self, text):
        self.session.command("POST", self._path("/value"), {"text": text})

    @property
    def text(self):
        return self.session.command("GET", self._path("/text"))

    def attribute(self, name):
        return self.session.command("GET", self._path(f"/attribute/{name}"))


class Session:
    """One WebDriver session; the script helpers hand the element references through."""

    def __init__(self, driver, session_id, capabilities):
        self.driver = driver
        self.id = session_id
        self.capabilities = capabilities

    def command(self, method, path, body=None, timeout=30):
        return self.driver.request(method, f"/session/{self.id}{path}", body, timeout)

    def execute(self, script, *args):
        """Runs a function body (use `arguments[i]`, `return ...`); returns its value."""
        return self._decode(
            self.command("POST", "/execute/sync", {"script": script, "args": list(args)})
        )

    def execute_async(self, script, *args, timeout=30):
        """Runs a function body whose last argument is the callback that finishes it."""
        self.set_timeouts(script=int(timeout * 1000))
        return self._decode(
            self.command(
                "POST",
                "/execute/async",
                {"script": script, "args": list(args)},
                timeout=timeout + 10,
            )
        )

    def set_timeouts(self, **timeouts):
        self.command("POST", "/timeouts", timeouts)

    def find(self, css):
        found = self.command("POST", "/element", {"using": "css selector", "value": css})
        return Element(self, found[ELEMENT_KEY])

    def find_all(self, css):
        found = self.command("POST", "/elements", {"using": "css selector", "value": css})
        return [Element(self, item[ELEMENT_KEY]) for item in found]

    def url(self):
        return self.command("GET", "/url")

    def title(self):
        return self.command("GET", "/title")

    def window_handles(self):
        return self.command("GET", "/window/handles")

    def screenshot(self, path):
        data = base64.b64decode(self.command("GET", "/screenshot"))
        with open(path, "wb") as out:
            out.write(data)
        return path

    def delete(self):
        try:
            self.command("DELETE", "", timeout=10)
        except (WebDriverError, OSError):
            pass  # the app may already be gone

    def _decode(self, value):
        if isinstance(value, dict) and ELEMENT_KEY in value and len(value) == 1:
            return Element(self, value[ELEMENT_KEY])
        if isinstance(value, list):
            return [self._decode(item) for item in value]
        if isinstance(value, dict):
            return {key: self._decode(item) for key, item in value.items()}
        return value


class WebDriver:
    """The WebKitWebDriver process, attached to the remote inspector at target."""

    def __init__(self, target, env=None, log_path=None):
        if not os.access(DRIVER, os.X_OK):
            raise RuntimeError(f"{DRIVER} missing (apt webkit2gtk-driver)")
        self.port = free_port()
        self.base = f"http://127.0.0.1:{self.port}"
        self.log = open(log_path, "wb") if log_path else subprocess.DEVNULL
        self.process = subprocess.Popen(
            [DRIVER, "--host=127.0.0.1", f"--port={self.port}", f"--target={target}"],
            env=env,
            stdin=subprocess.DEVNULL,
            stdout=self.log,
            stderr=subprocess.STDOUT,
        )
        wait_until(self._ready, timeout=30, what="WebKitWebDriver to listen")

    def _ready(self):
        if self.process.poll() is not None:
            raise RuntimeError(f"WebKitWebDriver exited with {self.process.returncode}")
        return self.request("GET", "/status", timeout=2).get("ready") is True

    def request(self, method, path, body=None, timeout=30):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + path, data=data, method=method)
        if data is not None:
            request.add_header("Content-Type", "application/json; charset=utf-8")
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                payload = json.loads(response.read() or b"{}")
        except urllib.error.HTTPError as error:
            payload = json.loads(error.read() or b"{}")
            value = payload.get("value", {})
            raise WebDriverError(error.code, value.get("error"), value.get("message")) from None
        return payload.get("value")

    def new_session(self, binary, timeout=30):
        """A session on the running app; binary names it for the driver's capability checks."""
        capabilities = {
            "capabilities": {
                "alwaysMatch": {
                    "webkitgtk:browserOptions": {"binary": str(binary), "args": []},
                }
            }
        }
        value = self.request("POST", "/session", capabilities, timeout=timeout)
        return Session(self, value["sessionId"], value.get("capabilities", {}))

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.log is not subprocess.DEVNULL:
            self.log.close()
