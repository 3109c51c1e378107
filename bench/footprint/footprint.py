"""The program's start and its memory: the real program (test target) under Xvfb with a tray host,
timed from launch to its panel shown and to the page's first paint after that, and the proportional
(PSS) and resident (RSS) memory of its whole process tree once the panel shows, beside the engine's
own MiniBrowser showing an empty page. Median and spread of several runs; judges nothing.

    python3 bench/footprint/footprint.py [--runs N]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../../tests/window"))
from desktop import TEST_TARGET, Program, memory, print_memory, start_desktop, stop_background, wait_for  # noqa: E402

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"

# Marks from the page: "visible" when it is first shown, "painted" when the frame after that has
# been drawn with a view of the page in it.
PAGE_SCRIPT = """
import(new URL("/_shell/runtime.js", location.href).href).then(({ call }) => {
  const mark = (what) => call("orvik.Test.Mark", what);
  const ready = () => !document.hidden && document.querySelector(".view:not([hidden])");
  const painted = () => requestAnimationFrame(() => requestAnimationFrame(() => mark("painted")));
  let done = false;
  const check = () => {
    if (done || !ready()) return;
    done = true;
    painted();
  };
  document.addEventListener("visibilitychange", () => {
    if (!document.hidden) mark("visible");
    check();
  });
  new MutationObserver(check).observe(document.body, { subtree: true, attributes: true });
  if (!document.hidden) mark("visible");
  check();
});
"""


def one_run(script):
    program = Program(binary=TEST_TARGET, env={"ORVIK_TEST_PAGE_SCRIPT": script}, stdout=subprocess.PIPE)
    launched_ms = program.started * 1000
    marks = {}
    reader = threading.Thread(
        target=lambda: [marks.setdefault(p[1], int(p[2]) - launched_ms) for p in (l.split() for l in program.proc.stdout)
                        if len(p) == 3], daemon=True)
    reader.start()
    try:
        mapped = (wait_for(program.panel_shown, what="the panel") and time.monotonic() - program.started) * 1000
        wait_for(lambda: "painted" in marks, what="the page's first paint")
        time.sleep(1.0)  # let the start settle before memory is read
        return marks.get("visible"), marks["painted"], mapped, memory(program.proc.pid), marks["main"]
    finally:
        program.stop()


def reference_memory():
    """MiniBrowser (the same engine, its own shell) showing an empty page."""
    browser = subprocess.Popen([MINIBROWSER, "about:blank"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(4)
        return memory(browser.pid)
    finally:
        browser.terminate()
        browser.wait(10)


def spread(values):
    return f"{statistics.median(values):5.0f} ms  (spread {min(values):.0f}–{max(values):.0f})"


def main():
    args = argparse.ArgumentParser()
    args.add_argument("--runs", type=int, default=5)
    runs = args.parse_args().runs
    start_desktop()
    with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False) as script:
        script.write(PAGE_SCRIPT)
    try:
        results = [one_run(script.name) for _ in range(runs)]
        print(f"launch → main (loading the program):    {spread([r[4] for r in results])}")
        print(f"launch → panel shown (page visible):    {spread([r[0] for r in results])}")
        print(f"launch → page's first paint after that: {spread([r[1] for r in results])}")
        print(f"launch → panel mapped, as X reports it: {spread([r[2] for r in results])}  (polled)")
        print(f"panel shown → page's first paint:       {spread([r[1] - r[0] for r in results])}")
        print("the panel is due 300 ms after launch, and waits for its page to have loaded\n")
        ours = print_memory("memory with the panel shown (the last run):", results[-1][3])
        totals = [(sum(v[0] for v in r[3].values()), sum(v[1] for v in r[3].values())) for r in results]
        print(f"  over {runs} runs: PSS {statistics.median(t[0] for t in totals) / 1024:.1f} MiB, "
              f"RSS {statistics.median(t[1] for t in totals) / 1024:.1f} MiB (medians)\n")
        ref = print_memory("MiniBrowser with an empty page (the same engine):", reference_memory())
        print(f"ratio: PSS {ours[0] / ref[0]:.2f}x, RSS {ours[1] / ref[1]:.2f}x")
    finally:
        os.unlink(script.name)
        stop_background()


if __name__ == "__main__":
    main()
