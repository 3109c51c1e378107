"""The program's start and its memory: the real program (test target) under Xvfb with a tray host,
timed from launch to its panel shown with the first view drawn, step by step, beside WebKit's own
MiniBrowser loading the same page from a file (the floor: the same engine with nothing of ours);
then the proportional (PSS) and resident (RSS) memory of its whole process tree once the panel
shows, beside MiniBrowser showing an empty page. Medians and spread of several runs; judges nothing.

    python3 bench/footprint/footprint.py [--runs N]

Two starts of ours: with a fresh home folder (the page shows the sign-in) and with a member signed
in against the test cloud on this machine (the page shows the member's home, after the saved
login's identity request). Where each step's time comes from: the program's own marks for the steps
of the shell ("toolkit up", "web context made", "page requested": our scheme handler asked for the
page, "first view ready": the page said so, "panel shown"); the page's own clock for the rest ("web
process up": the navigation starts in the web process, "page loaded": its load event ends, "first
paint": the second frame after the page is visible with a view in it).
"""
import argparse
import http.server
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../tests/window"))
from cloud import signed_in_home  # noqa: E402
from desktop import BUILD, TEST_TARGET, Program, memory, print_memory, process_tree, start_desktop, stop_background, wait_for  # noqa: E402

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
PAGE = os.path.join(HERE, "../../frontend/dist")

STEPS = ["main", "toolkit up", "web context made", "web process up", "page requested", "page loaded",
         "first view ready", "panel shown", "painted"]
NAMES = {"main": "libraries loaded (main)", "painted": "first paint"}

# The page's side, in either program: `send(what, at)` hands on a mark, `at` on the page's clock.
# "first view": a view of the page shown (in ours the shell is told so by the page itself); "painted"
# once the page is visible with a view in it and two frames have begun since.
PAGE_MARKS = """
const at = (ms) => performance.timeOrigin + ms;
send("web process up", at(0));
const loaded = () => send("page loaded", at(performance.getEntriesByType("navigation")[0].loadEventEnd));
if (document.readyState === "complete") loaded();
else addEventListener("load", () => setTimeout(loaded));
let viewShown = false, painted = false;
const check = () => {
  if (!viewShown && document.querySelector(".view:not([hidden])")) {
    viewShown = true;
    send("first view", at(performance.now()));
  }
  if (painted || !viewShown || document.hidden) return;
  painted = true;
  requestAnimationFrame(() => requestAnimationFrame(() => send("painted", at(performance.now()))));
};
document.addEventListener("visibilitychange", check);
new MutationObserver(check).observe(document.body, { subtree: true, attributes: true });
check();
"""

OURS_SCRIPT = """
import(new URL("/_shell/runtime.js", location.href).href).then(({ call }) => {
  const send = (what, when) => call("orvik.Test.Mark", what, when);
""" + PAGE_MARKS + "});"


def cpu_ms(pids):
    """Time on a CPU so far of each process, by name: /proc's schedstat, in nanoseconds."""
    out = {}
    for p in pids:
        try:
            with open(f"/proc/{p}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{p}/schedstat") as f:
                out[name] = out.get(name, 0) + int(f.read().split()[0]) / 1e6
        except OSError:
            pass
    return out


def one_run(script, home=None, env=None):
    program = Program(binary=TEST_TARGET, home=home, env={"ORVIK_TEST_PAGE_SCRIPT": script, **(env or {})},
                      stdout=subprocess.PIPE)
    launched_ms = program.started * 1000
    marks = {}

    def read():
        for line in program.proc.stdout:
            words = line.split()
            if words[:1] == ["mark:"]:
                marks.setdefault(" ".join(words[1:-1]), int(words[-1]) - launched_ms)
    threading.Thread(target=read, daemon=True).start()
    try:
        wait_for(lambda: "painted" in marks, what="the page's first paint")
        cpu = cpu_ms(process_tree(program.proc.pid))
        time.sleep(1.0)  # let the start settle before memory is read
        return marks, cpu, memory(program.proc.pid)
    finally:
        program.stop()


class Marks(http.server.BaseHTTPRequestHandler):
    """Where MiniBrowser's page sends its marks: GET /mark?what=…&at=…"""
    received = {}

    def do_GET(self):
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        Marks.received.setdefault(query["what"][0], float(query["at"][0]))
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


# In place of the shell's runtime: the status of a member not signed in, at once, with no native
# side behind it; the page then shows its sign-in, as ours does with a fresh home folder.
STUB_RUNTIME = """
export function ready() {}
export function on() {}
export async function call(name) {
  if (name === "GetStatus") return { home: "/home/m", defaultServer: "https://orvik.cloud", defaultWork: "~/orvik" };
  throw new Error("no native side");
}
"""


def page_from_files(folder, port):
    """The panel page as files, a stand-in runtime beside it, with the marks sent to `port`."""
    shutil.copytree(PAGE, folder, dirs_exist_ok=True)
    os.makedirs(os.path.join(folder, "_shell"), exist_ok=True)
    with open(os.path.join(folder, "_shell/runtime.js"), "w") as f:
        f.write(STUB_RUNTIME)
    app = os.path.join(folder, "app.js")
    with open(app) as f:
        text = f.read().replace('"/_shell/runtime.js"', '"./_shell/runtime.js"')
    with open(app, "w") as f:
        f.write(text)
    send = (f"const send = (what, when) => fetch(`http://127.0.0.1:{port}/mark?what=${{encodeURIComponent(what)}}"
            f"&at=${{when}}`, {{ mode: \"no-cors\" }});")
    index = os.path.join(folder, "index.html")
    with open(index) as f:
        requested = 'send("page requested", performance.timeOrigin + performance.getEntriesByType("navigation")[0].fetchStart);'
        text = f.read().replace("</body>", f"<script>{send}{requested}{PAGE_MARKS}</script>\n</body>")
    with open(index, "w") as f:
        f.write(text)
    return "file://" + index


def minibrowser_run(url):
    """MiniBrowser's marks, on the monotonic clock after its launch, and its CPU time at the first paint."""
    Marks.received = {}
    wall_offset = time.time() - time.monotonic()
    started = time.monotonic()
    browser = subprocess.Popen([MINIBROWSER, "--private", "--allow-file-access-from-file-urls=true",
                                "--allow-universal-access-from-file-urls=true", url],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for(lambda: "painted" in Marks.received, what="MiniBrowser's first paint")
        cpu = cpu_ms(process_tree(browser.pid))
        marks = {"first view ready" if k == "first view" else k: v / 1000 - wall_offset for k, v in Marks.received.items()}
        return {k: (v - started) * 1000 for k, v in marks.items()}, cpu
    finally:
        browser.terminate()
        browser.wait(10)


def reference_memory():
    """MiniBrowser (the same engine, its own shell) showing an empty page."""
    browser = subprocess.Popen([MINIBROWSER, "about:blank"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(4)
        return memory(browser.pid)
    finally:
        browser.terminate()
        browser.wait(10)


def figure(values):
    if not values:
        return f"{'—':>22}"
    return f"{statistics.median(values):5.0f} [{min(values):4.0f}–{max(values):4.0f}]".rjust(22)


def print_breakdown(columns):
    """One row for each step: ms after launch (median [spread]) and the step's own share (median)."""
    print(f"{'ms after launch':26}" + "".join(f"{title:>32}" for title, _ in columns))
    print(f"{'':26}" + "".join(f"{'median [spread]':>22}{'step':>10}" for _ in columns))
    for step in STEPS:
        row = f"{NAMES.get(step, step):26}"
        for _, runs in columns:
            values = [m[step] for m in runs if step in m]
            # Its share: from the latest of the steps before it that this program has.
            before = [s for s in STEPS[:STEPS.index(step)] if all(s in m for m in runs)]
            shares = [m[step] - max([0] + [m[s] for s in before]) for m in runs if step in m]
            row += figure(values) + (f"{statistics.median(shares):10.0f}" if shares else f"{'':10}")
        print(row)


def print_cpu(columns):
    """CPU time each program's processes had used by the first paint (medians)."""
    for title, runs in columns:
        names = sorted({n for r in runs for n in r})
        parts = [f"{n} {statistics.median(r.get(n, 0) for r in runs):.0f}" for n in names]
        total = statistics.median(sum(r.values()) for r in runs)
        print(f"  {title}: {total:.0f} ms in all ({', '.join(parts)})")


def main():
    args = argparse.ArgumentParser()
    args.add_argument("--runs", type=int, default=5)
    runs = args.parse_args().runs
    start_desktop()
    work = tempfile.mkdtemp(prefix="orvik-footprint-")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Marks)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    cloud = subprocess.Popen([os.path.join(BUILD, "tests/fake-cloud")], stdout=subprocess.PIPE, text=True)
    try:
        info = dict(cloud.stdout.readline().strip().split(": ", 1) for _ in range(3))
        script = os.path.join(work, "marks.js")
        with open(script, "w") as f:
            f.write(OURS_SCRIPT)
        url = page_from_files(os.path.join(work, "page"), server.server_address[1])

        fresh = [one_run(script) for _ in range(runs)]
        signed_in = [one_run(script, home=signed_in_home(info), env={"SSL_CERT_FILE": info["ca"]})
                     for _ in range(runs)]
        floor = [minibrowser_run(url) for _ in range(runs)]
        columns = [("ours, sign-in", [r[0] for r in fresh]), ("ours, signed in", [r[0] for r in signed_in]),
                   ("MiniBrowser, from a file", [r[0] for r in floor])]
        print_breakdown(columns)
        for title, results in (("sign-in", fresh), ("signed in", signed_in)):
            goal = [r[0]["painted"] for r in results]
            print(f"goal, launch → panel shown with its first view drawn ({title}): "
                  f"{statistics.median(goal):.0f} ms [{min(goal):.0f}–{max(goal):.0f}], "
                  f"{statistics.median(goal) / statistics.median(r[0]['painted'] for r in floor):.2f}x MiniBrowser's")
        print("\nCPU time used by the first paint, all processes (ms, medians; 2 cores share them):")
        print_cpu([("ours, sign-in", [r[1] for r in fresh]), ("ours, signed in", [r[1] for r in signed_in]),
                   ("MiniBrowser", [r[1] for r in floor])])
        print()

        ours = print_memory("memory with the panel shown (the last run, sign-in):", fresh[-1][2])
        totals = [(sum(v[0] for v in r[2].values()), sum(v[1] for v in r[2].values())) for r in fresh]
        print(f"  over {runs} runs: PSS {statistics.median(t[0] for t in totals) / 1024:.1f} MiB, "
              f"RSS {statistics.median(t[1] for t in totals) / 1024:.1f} MiB (medians)\n")
        ref = print_memory("MiniBrowser with an empty page (the same engine):", reference_memory())
        print(f"ratio: PSS {ours[0] / ref[0]:.2f}x, RSS {ours[1] / ref[1]:.2f}x")
    finally:
        cloud.terminate()
        cloud.wait()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)
        stop_background()


if __name__ == "__main__":
    main()
