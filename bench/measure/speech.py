"""A speech-dispatcher of the benchmark's own, as tests/speech/session.sh makes
one for the tests: its own socket and configuration, ALSA's null device, one
output module (the generic one) that makes no sound but takes SENTENCE_S to
say each text. The reader reaches it through a proxy on another socket,
which notes on framegrab's clock when each text is asked to be spoken (the
end of an SSIP SPEAK) and when the service tells a text's end (702 END)."""

import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time

from measure.processes import stop_process

SENTENCE_S = 0.2  # how long the service takes to say each text


class SpeechService:
    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="talmeno-bench-speech-")
        os.chmod(self.work, 0o700)
        config = os.path.join(self.work, "config", "speech-dispatcher")
        os.makedirs(os.path.join(config, "modules"))
        self.socket = os.path.join(self.work, "speechd.sock")
        self.address = os.path.join(self.work, "proxy.sock")
        with open(os.path.join(config, "speechd.conf"), "w") as f:
            f.write(f'SocketPath "{self.socket}"\nAudioOutputMethod "alsa"\nAudioALSADevice "null"\n'
                    'AddModule "recorder" "sd_generic" "recorder.conf"\nDefaultModule "recorder"\n'
                    'DefaultLanguage "ru"\nLogLevel 2\n')
        # The text goes into the command in single quotes (the module escapes them).
        with open(os.path.join(config, "modules", "recorder.conf"), "w") as f:
            f.write(f'GenericExecuteSynth "printf \'%s\\\\n\' \'$DATA\' >> {self.work}/said; sleep {SENTENCE_S}"\n'
                    'GenericLanguage "ru" "ru" "utf-8"\nGenericLanguage "en" "en" "utf-8"\n'
                    'AddVoice "ru" "MALE1" "test-ru"\nAddVoice "en" "MALE1" "test-en"\nDefaultVoice "test-ru"\n'
                    'GenericMaxChunkLength 100000\nGenericDelimiters "\t"\n')
        # No client starts a service of its own: the one here is up.
        self.spawn = os.path.join(self.work, "spawn")
        with open(self.spawn, "w") as f:
            f.write("#!/bin/sh\nexit 1\n")
        os.chmod(self.spawn, 0o755)
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.work, "config"))
        argv = ["speech-dispatcher", "-s", "-C", config, "-S", self.socket, "-t", "0", "-L", self.work,
                "-P", os.path.join(self.work, "pid")]
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not os.path.exists(self.socket):
            if time.monotonic() > deadline or self.proc.poll() is not None:
                self.stop()
                raise RuntimeError("speech-dispatcher did not start")
            time.sleep(0.02)
        self.events = []  # (ns, "speak" | "end", text)
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.address)
        self.listener.listen(8)
        threading.Thread(target=self.accept, daemon=True).start()

    def env(self):
        """What the reader is started with to reach this service only."""
        return {"SPEECHD_ADDRESS": f"unix_socket:{self.address}", "SPEECHD_CMD": self.spawn,
                "XDG_CONFIG_HOME": os.path.join(self.work, "config")}

    def accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            server.connect(self.socket)
            threading.Thread(target=self.pump, args=(client, server, self.asked), daemon=True).start()
            threading.Thread(target=self.pump, args=(server, client, self.told), daemon=True).start()

    @staticmethod
    def pump(source, sink, note):
        """Passes one direction of a connection on, line by line to note()."""
        pending = b""
        state = {}
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                t = time.monotonic_ns()
                sink.sendall(data)
                pending += data
                *lines, pending = pending.split(b"\r\n")
                for line in lines:
                    note(t, line.decode(errors="replace"), state)
        except OSError:
            pass
        for s in (source, sink):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def asked(self, t, line, state):
        """The client's side: a text is asked for at the end of its data."""
        if "text" in state:
            if line == ".":
                self.events.append((t, "speak", " ".join(state.pop("text"))))
            else:
                state["text"].append(line)
        elif line.strip().upper() == "SPEAK":
            state["text"] = []

    def told(self, t, line, state):
        if line.startswith("702 "):
            self.events.append((t, "end", ""))

    def since(self, t):
        return [e for e in list(self.events) if e[0] >= t]

    def stop(self):
        if getattr(self, "listener", None):
            self.listener.close()
        stop_process(self.proc)
        shutil.rmtree(self.work, ignore_errors=True)
