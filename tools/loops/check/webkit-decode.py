#!/usr/bin/python3
"""Decodes loop files in WebKitGTK (the engine the app plays them in) and prints the
measurements of decode.js as JSON. Needs a display (run under xvfb-run).

usage: webkit-decode.py DIR FILES_JSON [--samples]
"""
import functools
import http.server
import json
import os
import sys
import threading

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


class Handler(http.server.SimpleHTTPRequestHandler):
    """Serves the decode page from this folder and the loops from the loop folder."""

    def __init__(self, *args, loop_dir, **kwargs):
        self.loop_dir = loop_dir
        super().__init__(*args, directory=HERE, **kwargs)

    def translate_path(self, path):
        name = os.path.basename(path.split("?")[0])
        if name in ("decode.html", "decode.js"):
            return os.path.join(HERE, name)
        return os.path.join(self.loop_dir, name)

    def log_message(self, *args):
        pass


def main():
    loop_dir, files = sys.argv[1], json.loads(sys.argv[2])
    with_samples = "--samples" in sys.argv[3:]
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(Handler, loop_dir=os.path.abspath(loop_dir))
    )
    threading.Thread(target=server.serve_forever, daemon=True).start()

    outcome = {}
    manager = WebKit2.UserContentManager()
    manager.register_script_message_handler("result")

    def on_result(_manager, js_result):
        outcome["json"] = js_result.get_js_value().to_string()
        Gtk.main_quit()

    manager.connect("script-message-received::result", on_result)
    view = WebKit2.WebView.new_with_user_content_manager(manager)
    script = (
        "decodeAll(%s, %s).then(r => window.webkit.messageHandlers.result.postMessage("
        "JSON.stringify(r)));" % (json.dumps(files), "true" if with_samples else "false")
    )

    def on_load(_view, event):
        if event == WebKit2.LoadEvent.FINISHED:
            view.evaluate_javascript(script, -1, None, None, None, None, None)

    view.connect("load-changed", on_load)
    window = Gtk.OffscreenWindow()
    window.add(view)
    window.show_all()
    view.load_uri("http://127.0.0.1:%d/decode.html" % server.server_address[1])

    def on_timeout():
        outcome["json"] = json.dumps({"error": "timed out"})
        Gtk.main_quit()
        return False

    GLib.timeout_add_seconds(600, on_timeout)
    Gtk.main()
    server.shutdown()
    print(outcome["json"])


if __name__ == "__main__":
    main()
