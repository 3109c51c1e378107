"""The self-check on this machine's virtual desktop, as a Mac runs it: scripts/self-check.sh starts the
test cloud and the self-check against it. Every fact this system has holds, but for the few its
window manager decides; those only a Mac has are skipped, and nothing else is."""
import os
import re
import subprocess
import unittest

from desktop import BUILD, start_desktop, stop_background

SCRIPT = os.path.join(os.path.dirname(__file__), "../../scripts/self-check.sh")
# Facts of a Mac alone: the PAC engine and the proxy settings of CFNetwork, autorelease pools, and the
# system's log the program writes to there.
MAC_ONLY = ["a PAC file on loopback, run for two URLs", "a worker's task drains its autorelease pool",
            "the program's lines reach the system's log", "the system's proxy settings read"]
# Where a window shown again, or another one, gets the keyboard only as openbox decides: it may keep
# it from a window that asks with no click behind it (its focus stealing prevention), and the
# self-check's own requests have none. On a Mac, AppKit gives the key window at once.
WINDOW_MANAGERS_CALL = ["losing the keyboard to another window hides the panel",
                        "the panel shows again at the icon, with the keyboard",
                        "the folder dialog opens with the keyboard",
                        "the folder dialog cancelled: no folder, the keyboard back in the panel"]


def setUpModule():
    unittest.addModuleCleanup(stop_background)
    start_desktop()


class SelfCheckTest(unittest.TestCase):
    def test_every_fact_this_system_has_holds(self):
        # GTK's folder dialog keeps its settings in memory: this desktop has no settings service.
        result = subprocess.run(["bash", SCRIPT, BUILD], capture_output=True, text=True, timeout=420,
                                env={**os.environ, "GSETTINGS_BACKEND": "memory"})
        print(result.stdout, end="")
        lines = result.stdout.splitlines()
        self.assertTrue(lines, result.stderr)
        facts = [line for line in lines if re.match(r"(pass|fail|skip)  ", line)]
        self.assertEqual(len(facts), len(lines) - 1, "one line per fact, then the count")
        fact = lambda line: line[6:].split(":")[0]
        failed = [fact(line) for line in facts if line.startswith("fail")]
        self.assertEqual([f for f in failed if f not in WINDOW_MANAGERS_CALL], [])
        self.assertEqual(lines[-1], f"{17 - len(failed)} passed, {len(failed)} failed", "every other fact checked")
        self.assertEqual(result.returncode, 1 if failed else 0, result.stderr)
        self.assertEqual(sorted(fact(line) for line in facts if line.startswith("skip")), MAC_ONLY)


if __name__ == "__main__":
    unittest.main()
