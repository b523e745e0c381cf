"""The programs measured: their process trees, memory and renderers."""

import array
import os
import re
import signal
import subprocess
import time


def stop_process(proc):
    """Asks a child process to end, and kills it if it has not within 5 s."""
    proc.terminate()
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


# ---------------------------------------------------------------------------
# Processes.


def can_drop_caches():
    return os.geteuid() == 0 and os.access("/proc/sys/vm/drop_caches", os.W_OK)


def drop_caches():
    """Empties the page cache, so that the next program starts from the disk."""
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def proc_table():
    """{pid: (ppid, session, cmdline)} of every process."""
    table = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
            with open(f"/proc/{name}/cmdline", "rb") as f:
                cmdline = f.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        table[int(name)] = (int(fields[1]), int(fields[3]), cmdline, int(fields[11]) + int(fields[12]))
    return table


class Program:
    """A program under measurement, started in a session of its own. Its tree is
    every process of that session, every descendant, and every process whose
    command line names marker (for helpers that leave the session)."""

    def __init__(self, name, argv, env, logfile, marker=None, cwd=None):
        self.name = name
        self.marker = marker
        self.log = open(logfile, "ab")
        self.started = time.monotonic_ns()
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=self.log,
                                     stderr=self.log, start_new_session=True, cwd=cwd)

    def tree(self, table=None):
        table = table or proc_table()
        root = self.proc.pid
        members = {pid for pid, (ppid, sid, cmd, _) in table.items()
                   if pid == root or sid == root or (self.marker and self.marker in cmd)}
        grew = True
        while grew:
            grew = False
            for pid, (ppid, _, _, _) in table.items():
                if ppid in members and pid not in members:
                    members.add(pid)
                    grew = True
        return {pid: table[pid] for pid in members}

    def cpu_ticks(self):
        return sum(entry[3] for entry in self.tree().values())

    def pss(self):
        """The tree's proportional set size in KiB, and a breakdown by process kind."""
        total = 0
        parts = {}
        tree = self.tree()
        for pid, (_, _, cmd, _) in tree.items():
            try:
                with open(f"/proc/{pid}/smaps_rollup") as f:
                    kib = next(int(line.split()[1]) for line in f if line.startswith("Pss:"))
            except (OSError, StopIteration):
                continue
            total += kib
            kind = re.search(r"--type=(\S+)", cmd)
            utility = re.search(r"--utility-sub-type=(\S+)", cmd)
            label = os.path.basename(cmd.split(" ")[0]) or "?"
            if is_renderer(pid, tree):
                label += ":renderer"
            elif kind:
                label += ":" + kind.group(1) + (":" + utility.group(1).split(".")[-1] if utility else "")
            parts[label] = parts.get(label, 0) + kib
        return total, parts

    def memory(self, label):
        total, parts = self.pss()
        return {f"pss_{label}": total, f"pss_{label}_parts": parts, f"footprint_{label}": self.footprint(),
                f"sharers_{label}": outside_qt_mappers(set(self.tree())), f"renderers_{label}": self.renderers()}

    def sample(self):
        """The tree's PSS in KiB and its renderers, from one reading of the process table."""
        tree = self.tree()
        total = 0
        for pid in tree:
            try:
                with open(f"/proc/{pid}/smaps_rollup") as f:
                    total += next(int(line.split()[1]) for line in f if line.startswith("Pss:"))
            except (OSError, StopIteration):
                continue
        return total, sum(1 for pid in tree if is_renderer(pid, tree))

    def renderers(self):
        """How many of the tree's processes are the engine's page renderers."""
        tree = self.tree()
        return sum(1 for pid in tree if is_renderer(pid, tree))

    def footprint(self):
        """The tree's resident memory in KiB with every physical page counted
        once: what its PSS would be if no process outside it shared its pages
        (PSS falls when, say, another Qt program maps the same libraries)."""
        pages = set()
        for pid in self.tree():
            pages |= resident_pages(pid)
        return len(pages) * os.sysconf("SC_PAGE_SIZE") // 1024

    def footprint_by_kind(self):
        """The footprint split by the tree's kinds of process (the program,
        renderers, the GPU process, other helpers), in KiB: each page counted
        once, for the first kind in that order that has it resident."""
        table = self.tree()
        kinds = {}
        for pid, (_, _, cmd, _) in table.items():
            if pid == self.proc.pid:
                kind = "program"
            elif is_renderer(pid, table):
                kind = "renderers"
            elif "--type=gpu-process" in cmd:
                kind = "gpu"
            else:
                kind = "helpers"
            kinds.setdefault(kind, set()).update(resident_pages(pid))
        seen, out = set(), {}
        for kind in ("program", "renderers", "gpu", "helpers"):
            pages = kinds.get(kind, set()) - seen
            seen |= pages
            out[kind] = len(pages) * os.sysconf("SC_PAGE_SIZE") // 1024
        return out

    def wait_idle(self, at_least_s, limit_s, quiet_ticks=1, window_s=0.2):
        """Waits at least at_least_s, then until the tree has used at most
        quiet_ticks of CPU time over window_s, or limit_s has passed. Returns the wait."""
        begin = time.monotonic()
        time.sleep(at_least_s)
        last = self.cpu_ticks()
        while time.monotonic() - begin < limit_s:
            time.sleep(window_s)
            now = self.cpu_ticks()
            if now - last <= quiet_ticks:
                break
            last = now
        return time.monotonic() - begin

    def stop(self):
        pids = list(self.tree())
        for pid in pids:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and any(os.path.exists(f"/proc/{p}") and not zombie(p) for p in pids):
            time.sleep(0.05)
        for pid in pids:
            if os.path.exists(f"/proc/{pid}") and not zombie(pid):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
        self.log.close()


def is_renderer(pid, tree):
    """Whether a process of the tree is a page renderer: one that says so, or
    (Qt WebEngine) a child of the zygote, which keeps the zygote's command line."""
    ppid, _, cmd, _ = tree[pid]
    if "--type=renderer" in cmd:
        return True
    return "--type=zygote" in cmd and ppid in tree and "--type=zygote" in tree[ppid][2]


def outside_qt_mappers(tree):
    """How many processes outside tree map Qt's core library: while there are
    any, the PSS of a Qt program is lowered by what they share with it."""
    count = 0
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) in tree:
            continue
        try:
            with open(f"/proc/{name}/maps") as f:
                if "libQt6Core.so" in f.read():
                    count += 1
        except OSError:
            pass
    return count


def resident_pages(pid):
    """The physical page frames a process has resident (needs root to see them)."""
    page = os.sysconf("SC_PAGE_SIZE")
    frames = set()
    try:
        with open(f"/proc/{pid}/smaps") as f:
            smaps = f.read()
        pagemap = os.open(f"/proc/{pid}/pagemap", os.O_RDONLY)
    except OSError:
        return frames
    try:
        # Only the mappings that have something resident are read.
        for m in re.finditer(r"^([0-9a-f]+)-([0-9a-f]+) .*\n(?:(?![0-9a-f]+-).*\n)*?Rss:\s+(\d+) kB", smaps, re.M):
            if m.group(3) == "0":
                continue
            start, end = int(m.group(1), 16) // page, int(m.group(2), 16) // page
            data = os.pread(pagemap, 8 * (end - start), 8 * start)
            entries = array.array("Q", data)
            for entry in entries:
                if entry >> 63:  # present
                    frames.add(entry & ((1 << 55) - 1))
    except OSError:
        pass
    finally:
        os.close(pagemap)
    return frames


def zombie(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
        return stat[stat.rindex(")") + 2] == "Z"
    except OSError:
        return True
