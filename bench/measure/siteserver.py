#!/usr/bin/env python3
"""The benchmark's copy of the demo site: Python's http.server, serving as
`python -m http.server PORT --bind 127.0.0.1 --directory DIRECTORY` does (its
log of the requests on standard error), and besides:

- a path named in the file CONTROL ({"/Talm3.html": 2000}, read at every
  request) is answered only after that many ms, as by a site that takes its time;
- the end of each answer is written to CONTROL.done as "<path> <ns>", on
  CLOCK_MONOTONIC, the clock of framegrab's input and frames.

    siteserver.py PORT DIRECTORY CONTROL
"""

import functools
import http.server
import json
import sys
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    control = ""

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        try:
            with open(self.control) as f:
                delays = json.load(f)
        except (OSError, ValueError):
            delays = {}
        if path in delays:
            time.sleep(delays[path] / 1000)
        super().do_GET()
        with open(self.control + ".done", "a") as f:
            f.write(f"{path} {time.monotonic_ns()}\n")


def main():
    port, directory, Handler.control = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    Handler.protocol_version = "HTTP/1.0"
    handler = functools.partial(Handler, directory=directory)
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as httpd:
        host, port = httpd.socket.getsockname()[:2]
        print(f"Serving HTTP on {host} port {port} (http://{host}:{port}/) ...", flush=True)
        httpd.serve_forever()


if __name__ == "__main__":
    main()
