"""The fake cloud for window tests (tests/fake-cloud in the build), and a home folder in which its demo
member is signed in."""
import os
import subprocess
import tempfile
import unittest

from desktop import BUILD


class CloudTest(unittest.TestCase):
    """What tests that reach the fake cloud share; the tests are in the classes built on it."""

    def cloud(self, *args):
        """The fake cloud, logging each request it answers; its url, ca and key."""
        cloud = subprocess.Popen([os.path.join(BUILD, "tests/fake-cloud"), "--log", *args], stdout=subprocess.PIPE,
                                 text=True)
        self.addCleanup(cloud.stdout.close)
        self.addCleanup(cloud.wait)
        self.addCleanup(cloud.terminate)
        info = dict(cloud.stdout.readline().strip().split(": ", 1) for _ in range(3))
        return cloud, info

    def await_request(self, cloud, target):
        """Reads the cloud's log until `target` was asked for; the lines read."""
        seen = []
        while not any(line.split()[-1] == target for line in seen):
            line = cloud.stdout.readline()
            self.assertTrue(line, "the cloud stopped")
            seen.append(line.strip())
        return seen


def signed_in_home(info, tool=b"#!/bin/sh\n"):
    """A home folder with the demo member's saved login and an installed tool (none if tool is None)."""
    home = tempfile.mkdtemp(prefix="orvik-window-")
    state = os.path.join(home, ".config/kyv")
    os.makedirs(os.path.join(state, "agents/demo"))
    with open(os.path.join(state, "orvik.json"), "w") as f:
        f.write(f'{{"server":"{info["url"]}","ns":"demo","agent":"main"}}')
    with open(os.path.join(state, "agents/demo/main.auth"), "w") as f:
        f.write(info["key"])
    if tool is not None:
        os.makedirs(os.path.join(home, ".local/bin"))
        with open(os.path.join(home, ".local/bin/orvik"), "wb") as f:
            f.write(tool)
        os.chmod(os.path.join(home, ".local/bin/orvik"), 0o755)
    return home
