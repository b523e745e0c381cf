"""The benchmark's own X display and loopback copy of the demo site."""

import json
import os
import shutil
import re
import select
import subprocess
import sys
import tempfile
import time

from measure.processes import stop_process

# The site's server.
SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "siteserver.py")


# ---------------------------------------------------------------------------
# The display, the site and the recordings.


class Xvfb:
    """An Xvfb of our own, on a display number it picks itself."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        data = b""
        deadline = time.monotonic() + 20
        while not data.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read_end, 32) if ready else b""
            if not chunk:
                self.stop()
                raise RuntimeError("Xvfb did not start")
            data += chunk
        os.close(read_end)
        self.display = ":" + data.decode().strip()

    def stop(self):
        stop_process(self.proc)


class Site:
    """The demo site on a loopback port: the one asked for if it is free, else any
    free one. Python's http.server logs each request it answers on its standard
    error, which goes to a file, so that the requests can be counted. Pages
    may be held back (delay()), and each answer's end is noted (answered())."""

    def __init__(self, directory, port=0):
        self.log = tempfile.NamedTemporaryFile(prefix="talmeno-bench-site-", suffix=".log")
        self.control = tempfile.mkdtemp(prefix="talmeno-bench-site-")
        self.delays = os.path.join(self.control, "delays.json")
        self.delay({})
        for attempt in ([port, 0] if port else [0]):
            self.proc = subprocess.Popen(
                [sys.executable, "-u", SERVER, str(attempt), directory, self.delays],
                stdout=subprocess.PIPE, stderr=self.log, text=True)
            ready, _, _ = select.select([self.proc.stdout], [], [], 10)
            line = self.proc.stdout.readline() if ready else ""
            m = re.search(r"port (\d+)", line)
            if m:
                self.port = int(m.group(1))
                return
            stop_process(self.proc)
        self.stop()
        raise RuntimeError("the demo site could not be served")

    def url(self, path=""):
        return f"http://127.0.0.1:{self.port}{path}"

    def log_mark(self):
        """Where the request log ends now."""
        return os.path.getsize(self.log.name)

    def pages_requested(self, since):
        """The pages (.html) asked for since the log's mark, in order."""
        with open(self.log.name, "rb") as f:
            f.seek(since)
            text = f.read().decode(errors="replace")
        return re.findall(r'"GET (/[^ "?]*\.html)[^"]*"', text)

    def delay(self, delays):
        """From now on these paths ({path: ms}) are answered only after that long."""
        with open(self.delays + ".new", "w") as f:
            json.dump(delays, f)
        os.replace(self.delays + ".new", self.delays)

    def answers(self):
        """[(path, ns)]: when each answer ended (CLOCK_MONOTONIC), in order."""
        try:
            with open(self.delays + ".done") as f:
                return [(p, int(t)) for p, t in (line.split() for line in f)]
        except OSError:
            return []

    def answered(self, path):
        """When each answer to path ended (ns), in order."""
        return [t for p, t in self.answers() if p == path]

    def stop(self):
        stop_process(self.proc)
        self.log.close()
        shutil.rmtree(self.control, ignore_errors=True)
