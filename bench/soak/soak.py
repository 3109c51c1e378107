"""A menu-bar program runs for days: the real program (test target) under Xvfb makes 10,000 page calls
through its web view while the panel is shown and hidden 1,000 times from the tray icon. Prints the
process tree's memory after a warm-up and at the end. Judges nothing.

    python3 bench/soak/soak.py [--calls N] [--toggles N]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../../tests/window"))
from desktop import TEST_TARGET, Program, memory, print_memory, start_desktop, stop_background, wait_for  # noqa: E402

# Calls in batches of 1,000, each batch marked, through the page's own runtime module.
PAGE_SCRIPT = """
(async () => {
  // A user script has no base URL of its own: name the module in full.
  const { call } = await import(new URL("/_shell/runtime.js", location.href).href);
  for (let done = 0; done < %(calls)d; ) {
    for (let i = 0; i < 500; i++, done += 2) {
      await call("orvik.App.GetStatus");
      await call("orvik.App.Spaces").catch(() => {});
    }
    await call("orvik.Test.Mark", `calls ${done}`);
  }
})();
"""


def main():
    args = argparse.ArgumentParser()
    args.add_argument("--calls", type=int, default=10_000)
    args.add_argument("--toggles", type=int, default=1_000)
    opts = args.parse_args()
    start_desktop()
    with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False) as script:
        script.write(PAGE_SCRIPT % {"calls": opts.calls})
    program = Program(binary=TEST_TARGET, env={"ORVIK_TEST_PAGE_SCRIPT": script.name}, stdout=subprocess.PIPE)
    marks = []
    reader = threading.Thread(target=lambda: marks.extend(line.split()[1:3] for line in program.proc.stdout), daemon=True)
    reader.start()
    try:
        wait_for(program.panel_shown, what="the panel")
        calls_done = lambda n: any(m == ["calls", str(n)] for m in marks)

        def toggle(times):
            for _ in range(times):
                shown = program.panel_shown() is not None
                program.click_icon()
                wait_for(program.panel_hidden if shown else program.panel_shown, what="the toggle")

        warm_toggles = max(opts.toggles // 10, 2)
        wait_for(lambda: calls_done(1000), timeout=300, what="the first 1,000 calls")
        toggle(warm_toggles)
        started = time.monotonic()
        warm = print_memory(f"after warm-up (1,000 calls, {warm_toggles} toggles):", memory(program.proc.pid))
        toggle(opts.toggles - warm_toggles)
        wait_for(lambda: calls_done(opts.calls), timeout=1800, what=f"{opts.calls} calls")
        end = print_memory(f"at the end ({opts.calls} calls, {opts.toggles} toggles, "
                           f"{time.monotonic() - started:.0f} s later):", memory(program.proc.pid))
        print(f"growth: PSS {(end[0] - warm[0]) / 1024:+.1f} MiB, RSS {(end[1] - warm[1]) / 1024:+.1f} MiB "
              f"over {opts.calls - 1000} calls and {opts.toggles - warm_toggles} toggles")
    finally:
        program.stop()
        stop_background()
        os.unlink(script.name)


if __name__ == "__main__":
    main()
