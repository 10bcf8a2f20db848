"""A test host's HTTP server, served from a daemon thread until it is stopped."""

import threading
from http.server import ThreadingHTTPServer


class LoopbackHttpServer(ThreadingHTTPServer):
    # Tests start one host after another on the same fixed port.
    allow_reuse_address = True
    daemon_threads = True


class BackgroundServer:
    def __init__(self, server):
        self.server = server
        self._thread = threading.Thread(target=server.serve_forever, daemon=True)
        self._thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self._thread.join(timeout=5)
