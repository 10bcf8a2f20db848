"""The real app for a benchmark: started by the e2e harness (PulseAudio null sink, stand-in tray
watcher, private folders), its main page driven through WebDriver, its processes read in /proc.

bench/player/run and bench/decode/run share this module."""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from contextlib import contextmanager
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
# The harness needs python3-gi, which only the system's interpreter has.
SYSTEM_PYTHON = "/usr/bin/python3"
try:
    import gi  # noqa: F401
except ImportError:
    if os.path.realpath(sys.executable) == os.path.realpath(SYSTEM_PYTHON):
        raise
    os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON, *sys.argv])
sys.path.insert(0, str(REPO / "tests"))

from harness import page as page_module  # noqa: E402
from harness.app import App, build_setting  # noqa: E402
from harness.session import Session  # noqa: E402

SCREEN = "1920x1080x24"
IN_SESSION_FLAG = "MURMEL_BENCH_IN_SESSION"
# What the session bus and the accessibility services it starts print on their own.
SESSION_CHATTER = re.compile(r"^(dbus-daemon\[\d+\]|SpiRegistry daemon is running)")
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


class CannotMeasure(Exception):
    pass


def check_build(build_dir):
    """The app binary of a build made with WebDriver automation, or CannotMeasure."""
    binary = build_dir / "murmel"
    if not os.access(binary, os.X_OK):
        raise CannotMeasure(f"{binary} is missing; build the app first")
    if not (build_dir / "ui-dist" / "index.html").is_file():
        raise CannotMeasure(f"{build_dir}/ui-dist/index.html is missing; build the app first")
    if build_setting("MURMEL_AUTOMATION", "OFF", binary).upper() not in ("ON", "TRUE", "1"):
        raise CannotMeasure(
            f"{build_dir} was configured without -DMURMEL_AUTOMATION=ON; WebDriver needs it"
        )
    return binary


def in_session():
    return os.environ.get(IN_SESSION_FLAG) == "1"


def rerun_in_session(script, args):
    """Runs `script args` again under xvfb-run and dbus-run-session; returns its status."""
    for tool in ("xvfb-run", "dbus-run-session", "pulseaudio", "parec", "pactl"):
        if shutil.which(tool) is None:
            raise CannotMeasure(f"{tool} is not installed")
    command = ["xvfb-run", "-a", "-s", f"-screen 0 {SCREEN}", "dbus-run-session", "--"]
    command += [SYSTEM_PYTHON, str(Path(script).resolve()), *args]
    env = dict(os.environ, **{IN_SESSION_FLAG: "1"})
    session = subprocess.Popen(
        command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True
    )
    for line in session.stdout:
        if not SESSION_CHATTER.match(line):
            sys.stdout.write(line)
            sys.stdout.flush()
    return session.wait()


@contextmanager
def bench_session():
    """The harness's shared services (PulseAudio with the null sink, tray watcher) in a
    temporary folder removed afterwards."""
    root = Path(tempfile.mkdtemp(prefix="murmel-abench-"))
    try:
        with Session(root / "session") as session:
            yield session, root
    finally:
        shutil.rmtree(root, ignore_errors=True)


class RunningApp:
    def __init__(self, app, driver, page):
        self.app = app
        self.driver = driver
        self.page = page

    def main_web_process(self):
        """The web process of the main page: the app's WebKit web process that plays to
        PulseAudio (the engine opens its audio output when the page mounts)."""
        family = set(descendants(self.app.pid))
        web = [pid for pid in family if command_name(pid).startswith("WebKitWebProces")]
        if len(web) == 1:
            return web[0]
        clients = subprocess.run(
            ["pactl", "list", "clients"],
            env={**os.environ, **self.app.session.env()},
            capture_output=True,
            text=True,
        ).stdout
        playing = {int(pid) for pid in re.findall(r'application\.process\.id = "(\d+)"', clients)}
        found = [pid for pid in web if pid in playing]
        if len(found) != 1:
            raise CannotMeasure(
                f"cannot tell the main page's web process among {web} (audio clients {playing})"
            )
        return found[0]


@contextmanager
def started_app(session, binary, folder, prepare=None, env=None):
    """The app with its main page attached through WebDriver; stopped when the block ends.
    prepare(app) runs before the start (to seed its data folder, for instance); env adds to
    the app's environment."""
    os.environ["MURMEL_BINARY"] = str(binary)  # where the harness's App finds the binary
    app = App(session, folder, env=env, automation=True)
    if prepare:
        prepare(app)
    app.start()
    driver = None
    try:
        try:
            driver, page = page_module.attach(app, folder / "webdriver.log")
        except Exception as error:
            raise CannotMeasure(f"WebDriver could not attach: {error}\n{app.output_tail()}")
        yield RunningApp(app, driver, page)
    finally:
        # No session delete: WebKitWebDriver then waits on the app to close its view.
        if driver:
            driver.close()
        app.stop()


# --- the anchor -------------------------------------------------------------------------------


def build_anchor(build_dir):
    """bench/anchor/anchor.c built into BUILD_DIR/bench/anchor (again when the source is newer)."""
    out = build_dir / "bench" / "anchor"
    out.parent.mkdir(parents=True, exist_ok=True)
    source = REPO / "bench" / "anchor" / "anchor.c"
    if out.exists() and out.stat().st_mtime >= source.stat().st_mtime:
        return out
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1"],
                           capture_output=True, text=True)
    if flags.returncode != 0:
        raise CannotMeasure(f"pkg-config webkit2gtk-4.1 failed: {flags.stderr}")
    result = subprocess.run(["gcc", "-std=gnu11", "-O2", "-o", str(out), str(source),
                             *flags.stdout.split()], capture_output=True, text=True)
    if result.returncode != 0:
        raise CannotMeasure(f"building the anchor failed:\n{result.stderr}")
    return out


ANCHOR_PAGE = (Path(__file__).resolve().parent / "anchor-page.html").read_text()


def anchor_web_folder(build_dir, folder, sounds):
    """A web folder for the anchor: a page that plays `sounds` ([(id, volume)], possibly
    none) the least way a page can, beside the app's sound files."""
    folder.mkdir(parents=True)
    loops = [{"src": f"/sounds/{sound}.m4a", "volume": volume} for sound, volume in sounds]
    (folder / "index.html").write_text(ANCHOR_PAGE.replace("/*SOUNDS*/[]", json.dumps(loops)))
    (folder / "sounds").symlink_to(build_dir / "ui-dist" / "sounds")
    return folder


class Anchor:
    """The anchor showing a web folder, in its own process group; stopped when the block ends."""

    def __init__(self, session, binary, web_folder, home, cache=None):
        home.mkdir(parents=True, exist_ok=True)
        self.env = {**os.environ, **session.env(), "HOME": str(home),
                    "XDG_CACHE_HOME": str(cache or home / "cache"),
                    "XDG_DATA_HOME": str(home / "data"), "GDK_BACKEND": "x11",
                    "NO_AT_BRIDGE": "1"}
        self.command = [str(binary), str(web_folder)]
        self.process = None
        self.started_at = None

    def __enter__(self):
        self.started_at = time.monotonic()
        self.process = subprocess.Popen(self.command, env=self.env, process_group=0,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self

    def __exit__(self, *exc):
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(self.process.pid, sig)
            except ProcessLookupError:
                return
            try:
                self.process.wait(timeout=5)
                return
            except subprocess.TimeoutExpired:
                continue

    def assert_running(self):
        if self.process.poll() is not None:
            raise CannotMeasure(f"the anchor exited with {self.process.returncode}")

    def web_processes(self):
        """The anchor's web processes (WebKit may start a spare one beside the page's)."""
        return [pid for pid in descendants(self.process.pid)
                if command_name(pid).startswith("WebKitWebProces")]


# --- /proc -------------------------------------------------------------------------------------


def command_name(pid):
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return ""


def descendants(root):
    """The root and every process below it, found by parent pid."""
    children = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        # The command name sits in parentheses and may itself hold spaces or parentheses.
        ppid = int(stat[stat.rindex(")") + 2 :].split()[1])
        children.setdefault(ppid, []).append(int(entry.name))
    found, queue = [], [root]
    while queue:
        pid = queue.pop()
        found.append(pid)
        queue.extend(children.get(pid, []))
    return found


def memory_kib(pid):
    """{"Rss": KiB, "Pss": KiB, ...} from /proc/<pid>/smaps_rollup."""
    values = {}
    for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines()[1:]:
        name, _, rest = line.partition(":")
        values[name] = int(rest.split()[0])
    return values


def _cpu_seconds(stat_path):
    stat = Path(stat_path).read_text()
    fields = stat[stat.rindex(")") + 2 :].split()
    # utime and stime are fields 14 and 15 of stat; fields[0] here is field 3.
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def cpu_seconds(pid):
    """utime + stime of the whole process."""
    return _cpu_seconds(f"/proc/{pid}/stat")


def thread_cpu_seconds(pid):
    """{thread id: (name, utime + stime)} of every thread of the process. Threads are told
    apart by id, not name: a thread that sets no name of its own carries its creator's, so the
    main thread's name is shared by workers that come and go."""
    threads = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            name = (task / "comm").read_text().strip()
            seconds = _cpu_seconds(task / "stat")
        except OSError:
            continue  # a thread that ended meanwhile
        threads[int(task.name)] = (name, seconds)
    return threads


def thread_cpu_spent(before, after):
    """{thread name: CPU seconds spent between two thread_cpu_seconds readings}, by thread id.
    A thread that started in between counts from 0; one that ended in between is left out,
    since its last figure is gone with it."""
    spent = {}
    for tid, (name, seconds) in after.items():
        _, earlier = before.get(tid, (name, 0.0))
        spent[name] = spent.get(name, 0.0) + seconds - earlier
    return spent
