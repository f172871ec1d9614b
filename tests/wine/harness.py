"""Drives Windows programs under Wine for the end-to-end tests (standard library only).

The same tests serve two tiers, which differ only in their environment: the program
(APP_EXE), the inspection tool (INSPECT_EXE), the Wine loader (WINE) and the place:

  - wine64 here, with the 64-bit build: scripts/test sources scripts/wine-env once
    (WINE=scripts/wine64, WINEPREFIX, an Xvfb DISPLAY of 1920x1080);
  - WoW64 in the qemu guest, with the shipped 32-bit exe and 32-bit tools, started by
    the guest's `wine`, which runs them under the 32-bit loader (tests/guest).

What the tests may use:

    exe = harness.app_exe()                      # the program under test
    with harness.Program(exe, args=(), cwd=None) as program:
        window = program.wait_window(TITLE)      # dict, as printed by inspect.exe
        button = harness.child(window, id=104)   # a control by id, class or text
        harness.click(button)                    # mouse click at the control's centre
        harness.click_client(window, 10, 20)     # ... or at client coordinates
        harness.press(window, "Tab", "shift+Tab")  # key presses (SendInput, see press)
        harness.activate(window)                 # click on its caption
        program.windows()                        # its visible top-level windows now
        program.window()                         # the first one again, fresh
        box = program.wait_window(cls="#32770")  # a message box or common dialog
        harness.texts(box)                       # texts of all its descendants
        harness.screenshot(window, "name.png")   # saved in the artifacts folder
        code = program.wait_exit(timeout=10)     # the process's exit code

Window dicts carry the fields described at the top of tools/inspect/inspect.cpp.

Key names are X keysyms as xdotool takes them ("Tab", "Return", "Escape", "space",
"shift+Tab", "alt+F4"). Keys and text are sent by inspect.exe inside the session with
SendInput, to the window given once it is the foreground window: the whole sequence,
modifiers included, is queued at once. Sent as X events by xdotool, a modifier pressed
before the key could reach a busy Wine process too late, and Esc alone closed the
window. Mouse clicks go through X (xdotool).

No window manager runs on Xvfb, so the X keyboard focus follows the pointer: press()
first moves the pointer into the client area of the window it is given, so that X
does not take the activation elsewhere.

Every Windows program that sets up or inspects a test starts through run() (once
more, logged, when Wine failed to start it); the program under test through run()
with under_test=True or through Program, never twice.
"""

import atexit
import json
import os
import re
import select
import shutil
import subprocess
import sys
import time
import unittest

# scripts/wine64: the loader without address space randomisation (it says why).
WINE = os.environ.get("WINE") or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                                               "wine64")
# How much slower than usual this machine runs Windows programs (the WoW64 guest sets it
# from what its first Wine start took): every time limit here grows by it.
TIME_SCALE = max(1.0, float(os.environ.get("TEST_TIME_SCALE") or 1))
WS_VISIBLE = 0x10000000
WS_CLIPSIBLINGS = 0x04000000
WS_EX_WINDOWEDGE = 0x00000100


class HarnessError(AssertionError):
    """A window did not appear, a process did not end, a tool failed."""


def scaled(seconds):
    """A time limit in seconds, grown for a slow machine."""
    return seconds * TIME_SCALE


def _required_env(name):
    value = os.environ.get(name)
    if not value:
        raise HarnessError(
            "%s is not set: run the tests through scripts/test, or source scripts/wine-env "
            "and run ctest with the win64 build's paths set" % name)
    return value


def app_exe():
    """Path of the program under test (the build of the tier), set by CMake."""
    return _required_env("APP_EXE")


def inspect_exe():
    return _required_env("INSPECT_EXE")


def artifacts_dir():
    path = os.environ.get("ARTIFACTS_DIR") or os.path.join(os.getcwd(), "artifacts")
    os.makedirs(path, exist_ok=True)
    return path


def check_environment():
    """Fails early, with a clear message, outside a Wine environment."""
    _required_env("DISPLAY")
    _required_env("WINEPREFIX")
    for tool in ("xdotool", "import"):
        if not shutil.which(tool):
            raise HarnessError("%s is missing: run scripts/setup" % tool)


# --- Looking at windows --------------------------------------------------------------

class _EndedWithoutAnswer(HarnessError):
    pass


class _Inspector:
    """One inspect.exe --serve for the whole test process: every look at the windows is
    a line on its standard input, not a Wine process of its own (under an emulated CPU
    each start costs seconds). Started at the first look, ended at exit; one that does
    not answer in time is killed, and the next look starts another."""

    def __init__(self):
        self.process = None
        self.pending = b""
        atexit.register(self.close)

    def start(self):
        check_environment()
        self.pending = b""
        self.process = spawn([inspect_exe(), "--serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)

    def ask(self, args, timeout):
        """The exit code and output lines of one call, as inspect.exe args... would give."""
        if self.process is None or self.process.poll() is not None:
            self.start()
            try:
                return self._exchange(args, timeout)
            except _EndedWithoutAnswer:
                # Ended before its first answer: Wine did not start it (the harness's
                # policy for the programs that inspect, once more).
                log("inspect.exe --serve ended before its first answer; starting it once more, as set-up")
                self.start()
        return self._exchange(args, timeout)

    def _exchange(self, args, timeout):
        fields = [str(a) for a in args]
        if any("\t" in f or "\n" in f for f in fields):
            raise HarnessError("inspect.exe cannot be asked %r: a tab or a line break" % (fields,))
        request = "\t".join(fields) + "\n"
        try:
            self.process.stdin.write(request.encode("utf-8"))
            self.process.stdin.flush()
        except OSError:
            self.close()
            raise _EndedWithoutAnswer("inspect.exe --serve ended")
        deadline = time.monotonic() + scaled(timeout)
        lines = []
        fd = self.process.stdout.fileno()
        while True:
            while b"\n" in self.pending:
                line, self.pending = self.pending.split(b"\n", 1)
                line = line.decode("utf-8").strip()
                if line.startswith('{"exit":'):
                    return json.loads(line)["exit"], lines
                lines.append(line)
            left = deadline - time.monotonic()
            ready = select.select([fd], [], [], max(left, 0))[0] if left > 0 else []
            if not ready:
                self.close(kill=True)
                raise subprocess.TimeoutExpired([inspect_exe()] + list(args), timeout)
            chunk = os.read(fd, 65536)
            if not chunk:
                self.close()
                raise _EndedWithoutAnswer("inspect.exe --serve ended without an answer to %r" % (args,))
            self.pending += chunk

    def close(self, kill=False):
        process, self.process = self.process, None
        if process is None:
            return
        try:
            if kill:
                process.kill()
            process.stdin.close()
            process.wait(timeout=30)
        except (OSError, subprocess.TimeoutExpired):
            process.kill()
            process.wait(timeout=30)
        process.stdout.close()


_inspector = _Inspector()


def inspect(*args, timeout=30):
    """Asks inspect.exe (see tools/inspect/inspect.cpp) with the given arguments; returns
    (exit code, list of dicts)."""
    code, lines = _inspector.ask(args, timeout)
    windows = [json.loads(line) for line in lines if line.startswith("{")]
    return code, windows


def foreground_window():
    """The system's foreground window, of any process, visible or not; None if none."""
    code, windows = inspect("--foreground")
    if code != 0:
        raise HarnessError("inspect.exe failed with exit code %d" % code)
    return windows[0] if windows else None


def top_windows(title=None, pid=None, cls=None, visible=True):
    """The top-level windows that match, in z-order (top first)."""
    args = []
    if title is not None:
        args += ["--title", title]
    if pid is not None:
        args += ["--pid", pid]
    if cls is not None:
        args += ["--class", cls]
    if visible:
        args.append("--visible")
    code, windows = inspect(*args)
    if code != 0:
        raise HarnessError("inspect.exe failed with exit code %d" % code)
    return windows


def wait_top_window(title, pid=None, cls=None, timeout=15):
    """Waits for a visible top-level window with that exact title."""
    args = ["--wait-title", title, "--timeout", int(scaled(timeout) * 1000)]
    if pid is not None:
        args += ["--pid", pid]
    if cls is not None:
        args += ["--class", cls]
    code, windows = inspect(*args, timeout=timeout + 30)
    if code != 0 or not windows:
        raise HarnessError("no visible window titled %r within %ss" % (title, timeout))
    return windows[0]


def descendants(window):
    """All windows below this one, depth first, each level in z-order."""
    for c in window.get("children", []):
        yield c
        yield from descendants(c)


def child(window, id=None, cls=None, text=None):
    """The first descendant with that control id, class and/or text (UTF-8)."""
    for c in descendants(window):
        if id is not None and c.get("id") != id:
            continue
        if cls is not None and c["class"].lower() != cls.lower():
            continue
        if text is not None and c["text"] != text:
            continue
        return c
    raise HarnessError("no child with id=%r class=%r text=%r in window %s" %
                       (id, cls, text, window["hwnd"]))


def texts(window, cls=None):
    """The non-empty texts of all descendants (a message box's text is its "Static" child)."""
    return [c["text"] for c in descendants(window)
            if c["text"] and (cls is None or c["class"].lower() == cls.lower())]


def focused_child(window):
    """The descendant that has the keyboard focus of the window's thread, or None."""
    for c in descendants(window):
        if c["hwnd"] == window.get("focus"):
            return c
    return None


def gbk_hex(text):
    """The code page 936 bytes of a text in hex, as inspect.exe reports text_hex."""
    return text.encode("gbk").hex()


# --- Input ----------------------------------------------------------------------------

def _xdotool(*args):
    check_environment()
    subprocess.run(["xdotool"] + [str(a) for a in args], check=True, timeout=30,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def move_to(x, y):
    # Not --sync: it waits ten seconds when the pointer is already there.
    _xdotool("mousemove", x, y)


def click_at(x, y, button=1):
    """A real mouse click at screen coordinates: the move and the click in one xdotool
    run, which the X server takes in order."""
    _xdotool("mousemove", x, y, "click", button)


def centre(window):
    left, top, right, bottom = window["rect"]
    return (left + right) // 2, (top + bottom) // 2


def click(window, button=1):
    """A mouse click at the centre of a window or control."""
    x, y = centre(window)
    click_at(x, y, button)


def click_client(window, x, y, button=1):
    """A mouse click at client coordinates of a window."""
    ox, oy = window["client_origin"]
    click_at(ox + x, oy + y, button)


def activate(window):
    """Activates a top-level window with a click in the middle of its caption. Without a
    window manager nothing activates a window when another one closes (a message box,
    a dialog), where Windows would activate the one below."""
    left, top, right, _ = window["rect"]
    click_at((left + right) // 2, top + max((window["client_origin"][1] - top) // 2, 1))


def point_at(window):
    """Puts the pointer inside the window's client area, 3 pixels from its top-left
    corner (clear of controls in the usual layouts), so that the keyboard reaches it:
    over the caption it would not."""
    ox, oy = window["client_origin"]
    move_to(ox + 3, oy + 3)


def press(window, *keys):
    """Key presses into a top-level window, one after the other. Each is sent from inside
    the session (inspect.exe --keys) once the window is the foreground one, the key and
    its modifiers in one piece: through X, a loaded machine can lose the modifier."""
    point_at(window)
    for key in keys:
        _send_input("--keys", window, key)


def type_text(window, text):
    """Types the characters into the window's focused control, as characters (any, the
    shifted ones included), in one piece like press()."""
    point_at(window)
    _send_input("--text", window, text)


def _send_input(option, window, what, timeout=10):
    def send(seconds):
        code, _ = inspect(option, window["hwnd"], what, "--timeout", int(scaled(seconds) * 1000),
                          timeout=seconds + 30)
        if code not in (0, 1):
            raise HarnessError("inspect.exe could not send %r (exit code %d)" % (what, code))
        return code == 0
    if send(2):
        return
    # Another process took the activation since the pointer came in (the console windows
    # of the reg processes a command starts do, even after the window appeared): X still
    # sends its keys to the window under the pointer, but Wine's input goes to its
    # foreground window. A user clicks on the window before typing, again if a console
    # took it once more; so does the harness, in an empty corner of the client area.
    # Nothing is sent until the window is the foreground one.
    deadline = time.monotonic() + scaled(timeout)
    while True:
        click_client(window, 3, 3)
        if send(2):
            return
        if time.monotonic() >= deadline:
            raise HarnessError("%s did not become the foreground window, even when clicked, within %ss, so %r "
                               "was not sent" % (window["hwnd"], timeout, what))


def screenshot(window, name):
    """Saves the window's outer rectangle as a PNG in the artifacts folder; returns the path."""
    left, top, right, bottom = window["rect"]
    path = name if os.path.isabs(name) else os.path.join(artifacts_dir(), name)
    subprocess.run(["import", "-window", "root", "-crop",
                    "%dx%d+%d+%d" % (right - left, bottom - top, left, top), "+repage", path],
                   check=True, timeout=30, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return path


def wait_until(condition, timeout=5, interval=0.1, message="condition"):
    """Polls condition() until it returns something true; returns that or fails."""
    deadline = time.monotonic() + scaled(timeout)
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise HarnessError("timed out after %ss waiting for %s" % (timeout, message))
        time.sleep(interval)


# --- Programs -------------------------------------------------------------------------

# What Wine itself says when it could not start a program: the program never ran.
_WINE_START_ERRORS = re.compile(rb"^(wine: |wine client error|[0-9a-f]{4}:err:module:)", re.M)


def wine_did_not_start(code, out, err):
    """Whether a run ended before the program itself started: a failure code with no
    output at all, or one of Wine's own messages about the start."""
    return code != 0 and (not out and not err or bool(_WINE_START_ERRORS.search(err)))


def log(text):
    """A line in the test's output that says what the harness did besides the test
    (and in the file HARNESS_EVENTS names, for scripts/soak, if it is set)."""
    line = "harness: %s\n" % text
    sys.stderr.write(line)
    sys.stderr.flush()
    if os.environ.get("HARNESS_EVENTS"):
        with open(os.environ["HARNESS_EVENTS"], "a", encoding="utf-8") as f:
            f.write(line)


def spawn(args, **options):
    """A Windows program started under $WINE, running beside the test (a server of
    the harness, or the program under test): subprocess.Popen's options."""
    options.setdefault("stdin", subprocess.DEVNULL)
    return subprocess.Popen([WINE] + [str(a) for a in args], **options)


def run(args, under_test=False, timeout=60, cwd=None, env=None, keep_output=True):
    """(exit code, output, error output) as bytes, of a Windows program run to its end
    under $WINE. The one way the tests start a Windows program that sets up or
    inspects: when Wine did not start it (wine_did_not_start), it is started once
    more and the line saying so is logged. The program under test (under_test=True)
    is started once, whatever happens: a start that failed is the test's failure.
    keep_output=False leaves its output to nobody, for a program that starts Wine's
    services: they outlive it and would keep a pipe open."""
    def once():
        piped = subprocess.PIPE if keep_output else subprocess.DEVNULL
        process = spawn(args, stdout=piped, stderr=piped, cwd=cwd, env=env)
        try:
            out, err = process.communicate(timeout=scaled(timeout))
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            raise HarnessError("%s did not end within %ss" % (" ".join(map(str, args)), timeout))
        return process.returncode, out or b"", err or b""
    code, out, err = once()
    if not under_test and wine_did_not_start(code, out, err):
        log("Wine did not start %s (exit code %d, error output %r); starting it once more, as set-up" %
            (" ".join(map(str, args)), code, err[-300:]))
        code, out, err = once()
    return code, out, err

class Program:
    """A Windows program started under Wine ($WINE). Use it as a context manager: a
    program that is still running at the end is killed."""

    def __init__(self, exe, args=(), cwd=None):
        check_environment()
        self.exe = os.path.abspath(exe)
        self.args = [str(a) for a in args]
        self.cwd = cwd
        self.pid = None  # the Windows process id, known once a window was seen
        self.process = None
        self._title = None

    def start(self):
        self._pids_before = {w["pid"] for w in top_windows()}
        self.process = spawn([self.exe] + self.args, cwd=self.cwd, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        return self

    def __enter__(self):
        if self.process is None:
            self.start()
        return self

    def __exit__(self, *exc):
        self.kill()
        return False

    def running(self):
        return self.process is not None and self.process.poll() is None

    def wait_window(self, title=None, cls=None, timeout=15):
        """Waits for a visible top-level window of this program. Until one was seen,
        the program's Windows process id is unknown: its first window must be found by
        its title, and is the one of a process that showed no window before start()."""
        deadline = time.monotonic() + scaled(timeout)
        if self.pid is None and title is None:
            raise HarnessError("the program's first window must be found by its title")
        while True:
            if self.pid is None:
                found = [w for w in top_windows(title=title, cls=cls) if w["pid"] not in self._pids_before]
            else:
                found = top_windows(title=title, pid=self.pid, cls=cls)
            if found:
                self.pid = found[0]["pid"]
                if self._title is None:
                    self._title = title
                return found[0]
            if not self.running():
                raise HarnessError("the program ended (exit code %s)" % self.process.returncode)
            if time.monotonic() >= deadline:
                raise HarnessError("no window title=%r class=%r within %ss" % (title, cls, timeout))
            time.sleep(0.05)

    def windows(self):
        """Its visible top-level windows, in z-order."""
        if self.pid is None:
            raise HarnessError("wait_window first")
        return top_windows(pid=self.pid)

    def window(self, title=None):
        """Its first visible top-level window (with that title), fresh."""
        title = title if title is not None else self._title
        found = top_windows(title=title, pid=self.pid)
        if not found:
            raise HarnessError("the program shows no window titled %r" % title)
        return found[0]

    def wait_exit(self, timeout=15):
        """Waits for the process to end; returns its exit code (the Windows exit code
        modulo 256: -1 reads as 255)."""
        try:
            return self.process.wait(timeout=scaled(timeout))
        except subprocess.TimeoutExpired:
            raise HarnessError("the program did not end within %ss" % timeout)

    def kill(self):
        if self.running():
            self.process.kill()
            self.process.wait(timeout=30)


class WineTestCase(unittest.TestCase):
    """Base class of the end-to-end tests: checks the environment once."""

    @classmethod
    def setUpClass(cls):
        check_environment()


# --- Architectures ---------------------------------------------------------------------

def pe_bits(path):
    """32 or 64: the machine a Windows exe is built for, from its PE header."""
    with open(path, "rb") as f:
        header = f.read(4096)
    pe = int.from_bytes(header[0x3C:0x40], "little")
    machine = int.from_bytes(header[pe + 4:pe + 6], "little")
    return {0x14C: 32, 0x8664: 64}.get(machine)


def host_process_bits(exe_name):
    """The ELF classes (32 or 64) of the host's processes whose command line names the
    file exe_name: the Wine loader that really runs the program. Under wine64 a 32-bit
    exe shows nothing (and its process still exits with 0), under WoW64 it is the
    32-bit loader."""
    found = set()
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                cmdline = f.read().decode("utf-8", "replace").lower()
            if exe_name.lower() not in cmdline or "python" in cmdline:
                continue
            with open("/proc/%s/exe" % pid, "rb") as f:
                elf = f.read(5)
        except OSError:
            continue
        if elf[:4] == b"\x7fELF":
            found.add({1: 32, 2: 64}.get(elf[4]))
    return found


# --- Pictures -------------------------------------------------------------------------

class Image:
    """An RGB picture read through ImageMagick: image.pixel(x, y) -> (r, g, b)."""

    def __init__(self, path):
        data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, timeout=30,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        # P6 header: magic, width, height, maximum value, each followed by white space.
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            start = pos
            while not data[pos:pos + 1].isspace():
                pos += 1
            fields.append(data[start:pos])
        self.width, self.height = int(fields[1]), int(fields[2])
        self.data = data[pos + 1:]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def pixels(self, left, top, width, height):
        for y in range(top, top + height):
            for x in range(left, left + width):
                yield self.pixel(x, y)
