"""A desktop for the real program: Xvfb with a window manager (openbox) and a tray host (trayer), the
program's windows as X sees them, and one run of the program. Used by the window tests and the
benchmarks that start the program."""
import contextlib
import os
import queue
import random
import re
import shutil
import subprocess
import tempfile
import threading
import time

BUILD = os.environ.get("ORVIK_BUILD_DIR", os.path.join(os.path.dirname(__file__), "../../build/default"))
PROGRAM = os.path.join(BUILD, "orvik-desktop")
TEST_TARGET = os.path.join(BUILD, "orvik-desktop-test-target")  # told it runs on darwin/arm64
SHOTS = os.path.join(BUILD, "screenshots")
SCREEN = (1280, 800)
# The panel's size as the program sets it.
PANEL_SIZE = tuple(int(n) for n in subprocess.run([TEST_TARGET, "--panel-size"], capture_output=True, text=True,
                                                  check=True).stdout.split("x"))

background = []


def run(*cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, env=os.environ, **kw)


def wait_for(check, timeout=30.0, what="condition"):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = check()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


def free_display_number():
    """A display number no server here uses: no lock file, and no socket (abstract ones included:
    a server in another mount namespace, a sandboxed browser's, leaves no lock file we can see)."""
    with open("/proc/net/unix") as f:
        taken = {int(m) for m in re.findall(r"X11-unix/X(\d+)", f.read())}
    while True:
        number = random.randrange(100, 30000)
        if number not in taken and not os.path.exists(f"/tmp/.X{number}-lock"):
            return number


def start_display():
    """Xvfb on a free display, answering, with openbox and trayer on it; None if any of them failed."""
    with contextlib.ExitStack() as logs:  # what the servers said, kept only until they are up
        return display_with_tray(logs)


def display_with_tray(logs):
    read_fd, write_fd = os.pipe()
    xvfb_log = logs.enter_context(tempfile.TemporaryFile(mode="w+"))
    xvfb = subprocess.Popen(["Xvfb", f":{free_display_number()}", "-displayfd", str(write_fd), "-nolisten", "tcp",
                             "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24"], pass_fds=[write_fd], stderr=xvfb_log)
    os.close(write_fd)
    number = b""
    while not number.endswith(b"\n"):  # written once the server listens; the newline comes apart
        chunk = os.read(read_fd, 16)
        if not chunk:
            break
        number += chunk
    number = number.decode().strip()
    os.close(read_fd)
    background.append(xvfb)
    if not number:
        xvfb_log.seek(0)
        print(f"Xvfb did not start: {xvfb_log.read()[-1500:]}", flush=True)
        return None
    os.environ["DISPLAY"] = f":{number}"
    try:
        wait_for(lambda: xvfb.poll() is not None or run("xdpyinfo").returncode == 0, timeout=10, what="the display")
    except AssertionError:
        return None
    if xvfb.poll() is not None:
        xvfb_log.seek(0)
        print(f"Xvfb on :{number} exited: {xvfb_log.read()[-1500:]}", flush=True)
        return None
    openbox = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    background.append(openbox)
    # A window manager announces itself on the root window once it manages the screen.
    wait_for(lambda: openbox.poll() is not None or "window id" in run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout,
             what="the window manager")
    tray_log = logs.enter_context(tempfile.TemporaryFile(mode="w+"))
    tray = subprocess.Popen(
        ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
         "--SetDockType", "true", "--SetPartialStrut", "true", "--transparent", "false"],
        stdout=subprocess.DEVNULL, stderr=tray_log)
    background.append(tray)
    wait_for(lambda: tray.poll() is not None or "trayer" in run("xwininfo", "-root", "-tree").stdout,
             what="the tray host")
    if tray.poll() is not None:
        tray_log.seek(0)
        print(f"trayer exited on :{number}: {tray_log.read()}", flush=True)
        return None
    return number


def start_desktop():
    """A display with its tray host, trying a few times (a free display number can be taken meanwhile)."""
    for attempt in range(5):
        if start_display():
            return
        stop_background()
        time.sleep(attempt)
    raise RuntimeError("could not start Xvfb with a tray host")


def stop_background():
    for p in reversed(background):
        p.terminate()
        p.wait()
    background.clear()


def windows_named_orvik():
    """(id, x, y, width, height, viewable) of every window titled Orvik."""
    found = []
    for line in run("xwininfo", "-root", "-tree").stdout.splitlines():
        m = re.match(r'\s*(0x[0-9a-f]+) "Orvik".*?(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)', line)
        if m:
            wid = m.group(1)
            info = run("xwininfo", "-id", wid).stdout
            found.append((wid, int(m.group(4)), int(m.group(5)), int(m.group(2)), int(m.group(3)),
                          "IsViewable" in info))
    return found


def grab(wid, path):
    """The window as it is drawn now, into a PNG."""
    run("import", "-window", wid, path)
    return path


def differing_pixels(a, b, region="", fuzz="0%"):
    """How many pixels of two pictures (within `region`, "[WxH+X+Y]") differ by more than `fuzz`."""
    return run("compare", "-metric", "AE", "-fuzz", fuzz, a + region, b + region, "null:").stderr.strip()


def black_share(path):
    """The share of pure black pixels: what X shows of a window nobody has drawn yet."""
    return float(run("convert", path, "-alpha", "off", "-fill", "white", "+opaque", "#000000", "-format",
                     "%[fx:1-mean]", "info:").stdout)


def top_level(wid):
    parent = re.search(r"Parent window id: .*", run("xwininfo", "-children", "-id", wid).stdout)
    return parent is not None and "(the root window)" in parent.group(0)


class Program:
    """One run of the program with a fresh home folder."""

    def __init__(self, binary=PROGRAM, home=None, env=None, stdout=subprocess.DEVNULL, marks=False):
        """marks: what the test build prints is read as it comes, for await_mark."""
        self.home = home or tempfile.mkdtemp(prefix="orvik-window-")
        self.started = time.monotonic()
        self.proc = subprocess.Popen([binary], env={**os.environ, "HOME": self.home, **(env or {})},
                                     stdout=subprocess.PIPE if marks else stdout, stderr=subprocess.DEVNULL, text=True)
        self.lines = queue.Queue()
        if marks:
            threading.Thread(target=lambda: [self.lines.put(line) for line in self.proc.stdout], daemon=True).start()

    def await_mark(self, prefix, timeout=60):
        """The text of the next mark that begins with `prefix` (the test build's "mark: TEXT MS")."""
        end = time.monotonic() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(end - time.monotonic(), 0))
            except queue.Empty:
                raise AssertionError(f"no mark {prefix!r} came")
            if line.startswith("mark: " + prefix):
                return line[len("mark: "):].rsplit(" ", 1)[0]

    def icon(self):
        """The tray icon: small, shown, and embedded in the tray host (its tooltip, also titled Orvik,
        is a top-level window that appears when the pointer rests on the icon)."""
        icons = [w for w in windows_named_orvik() if w[3] < 64 and w[5] and not top_level(w[0])]
        return icons[0] if icons else None

    def panel(self):
        panels = [w for w in windows_named_orvik() if (w[3], w[4]) == PANEL_SIZE]
        return panels[0] if panels else None

    def menu_shown(self):
        return any(w[5] and w[3] >= 40 and (w[3], w[4]) != PANEL_SIZE for w in windows_named_orvik())

    def panel_shown(self):
        p = self.panel()
        return p if p and p[5] else None

    def panel_hidden(self):
        p = self.panel()
        return p is not None and not p[5]

    def click_icon(self, button=1):
        _, x, y, w, h, _ = wait_for(self.icon, what="the tray icon")
        run("xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", str(button))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(5)
        shutil.rmtree(self.home, ignore_errors=True)




def process_tree(pid):
    """pid and every process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                children.setdefault(int(fields[1]), []).append(int(entry))
            except OSError:
                pass
    tree, todo = [], [pid]
    while todo:
        p = todo.pop()
        tree.append(p)
        todo.extend(children.get(p, []))
    return tree


def memory(pid):
    """{name: (pss_kib, rss_kib)} for the process tree under pid (names made unique with the pid)."""
    out = {}
    for p in process_tree(pid):
        try:
            with open(f"/proc/{p}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{p}/smaps_rollup") as f:
                rollup = dict(line.split(":", 1) for line in f if ":" in line and not line.startswith(" "))
        except OSError:
            continue
        kib = lambda key: int(rollup.get(key, "0 kB").split()[0])
        out[f"{name}[{p}]"] = (kib("Pss"), kib("Rss"))
    return out


def print_memory(title, figures):
    print(title)
    for name, (pss, rss) in sorted(figures.items()):
        print(f"  {name:32} PSS {pss / 1024:7.1f} MiB   RSS {rss / 1024:7.1f} MiB")
    pss = sum(v[0] for v in figures.values())
    rss = sum(v[1] for v in figures.values())
    print(f"  {'all':32} PSS {pss / 1024:7.1f} MiB   RSS {rss / 1024:7.1f} MiB")
    return pss, rss
