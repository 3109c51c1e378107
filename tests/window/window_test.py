"""The real program under Xvfb, with a tray host (trayer) and a window manager (openbox), driven with
xdotool. Each test starts orvik-desktop afresh in a home folder of its own."""
import os
import subprocess
import tempfile
import time
import unittest

from cloud import CloudTest
from desktop import PROGRAM, SHOTS, TEST_TARGET, Program, run, start_desktop, stop_background, wait_for


def setUpModule():
    unittest.addModuleCleanup(stop_background)
    start_desktop()


class ShellTest(unittest.TestCase):
    def start(self, **kw):
        program = Program(**kw)
        self.addCleanup(program.stop)
        wait_for(program.panel_shown, what="the panel")
        return program

    def test_no_display_is_one_line_and_status_1(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        result = subprocess.run([PROGRAM], env=env, capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr, r"\A\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} \S.*\n\Z")

    def test_start_shows_the_panel_under_the_icon(self):
        program = Program()
        self.addCleanup(program.stop)
        panel = wait_for(program.panel_shown, what="the panel")
        print(f"\nlaunch → panel mapped: {(time.monotonic() - program.started) * 1000:.0f} ms", flush=True)
        _, x, y, w, h, _ = panel
        self.assertEqual((w, h), (340, 520))
        # The icon sits at the right end of the 24-pixel top bar of a 1280-pixel screen: centred under
        # it the panel would overhang, so it keeps to the screen's edge, 6 below the bar.
        self.assertEqual((x, y), (940, 30))
        os.makedirs(SHOTS, exist_ok=True)
        run("import", "-window", "root", "-crop", f"340x520+{x}+{y}", os.path.join(SHOTS, "window-panel.png"))

    def test_left_click_toggles_and_the_page_keeps_its_state(self):
        program = self.start(binary=TEST_TARGET)  # the login view, with fields to type into
        wid, x, y, _, _, _ = program.panel_shown()
        time.sleep(0.5)  # let the page finish its first paint
        run("xdotool", "mousemove", str(x + 170), str(y + 135), "click", "1")
        run("xdotool", "type", "--delay", "20", "kept-text")
        off_the_field = ("mousemove", str(x + 300), str(y + 480), "click", "1")  # no caret
        run("xdotool", *off_the_field)
        time.sleep(0.3)
        before = os.path.join(SHOTS, "window-before.png")
        after = os.path.join(SHOTS, "window-after.png")
        os.makedirs(SHOTS, exist_ok=True)
        run("import", "-window", wid, before)

        program.click_icon()
        wait_for(program.panel_hidden, what="the panel to hide")
        program.click_icon()
        wait_for(program.panel_shown, what="the panel to show again")
        time.sleep(0.3)
        run("xdotool", *off_the_field)  # shown with the focus nowhere, the page put it in the field
        time.sleep(0.3)
        run("import", "-window", wid, after)
        # Inside the user-name field, which is opaque: the translucent rest shows whatever lies beneath.
        field = "[280x26+24+120]"
        diff = run("compare", "-metric", "AE", before + field, after + field, "null:")
        self.assertEqual(diff.stderr.strip(), "0", "the page was not reloaded: the typed text is still there")

    def test_a_new_view_leaves_nothing_of_the_old_one_behind(self):
        # No compositor runs here, so the panel cannot be translucent: a view drawn after another
        # must cover it whole, as the panel hidden and shown again draws it.
        with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False) as script:
            script.write("""
const frames = (n, then) => n ? requestAnimationFrame(() => frames(n - 1, then)) : then();
const style = document.createElement("style");
style.textContent = "* { caret-color: transparent !important; }";  // no blinking caret in the pictures
document.head.append(style);
import(new URL("/_shell/runtime.js", location.href).href).then(({ call }) => {
  const switchOnce = () => {
    if (document.hidden || switchOnce.done) return;
    switchOnce.done = true;
    frames(3, () => {
      document.querySelector('.tab[data-mode="key"]').click();
      frames(3, () => call("orvik.Test.Mark", "switched"));
    });
  };
  document.addEventListener("visibilitychange", switchOnce);
  switchOnce();
});
""")
        self.addCleanup(os.unlink, script.name)
        program = Program(binary=TEST_TARGET, env={"ORVIK_TEST_PAGE_SCRIPT": script.name}, stdout=subprocess.PIPE)
        self.addCleanup(program.stop)
        wid = wait_for(program.panel_shown, what="the panel")[0]
        while "switched" not in program.proc.stdout.readline():
            pass
        os.makedirs(SHOTS, exist_ok=True)
        switched, fresh = os.path.join(SHOTS, "window-switched.png"), os.path.join(SHOTS, "window-fresh.png")
        run("import", "-window", wid, switched)
        program.click_icon()
        wait_for(program.panel_hidden, what="the panel to hide")
        program.click_icon()
        wait_for(program.panel_shown, what="the panel to show again")
        time.sleep(0.3)  # its first paint
        run("import", "-window", wid, fresh)
        # Within a few levels: the corners of the field's ring are smoothed a shade differently.
        diff = run("compare", "-metric", "AE", "-fuzz", "3%", switched, fresh, "null:")
        self.assertEqual(diff.stderr.strip(), "0", "the key view drawn over the password view is the key view alone")

    def test_escape_hides(self):
        program = self.start()
        wid = program.panel_shown()[0]
        run("xdotool", "windowactivate", "--sync", wid)
        run("xdotool", "key", "Escape")  # real key input (GTK ignores synthetic events)
        wait_for(program.panel_hidden, what="Escape to hide the panel")
        self.assertIsNone(program.proc.poll())

    def test_close_request_hides_and_the_program_lives(self):
        program = self.start()
        run("wmctrl", "-i", "-c", program.panel_shown()[0])
        wait_for(program.panel_hidden, what="the close request to hide the panel")
        time.sleep(0.3)
        self.assertIsNone(program.proc.poll())
        program.click_icon()
        wait_for(program.panel_shown, what="the panel again")

    def test_focus_moving_elsewhere_hides(self):
        program = self.start()
        wid = program.panel_shown()[0]
        run("xdotool", "windowactivate", "--sync", wid)
        other = subprocess.Popen(["xmessage", "-name", "other", "another window"])
        self.addCleanup(other.kill)
        other_id = wait_for(lambda: run("xdotool", "search", "--name", "^other$").stdout.split(), what="xmessage")[0]
        run("xdotool", "windowactivate", other_id)
        wait_for(program.panel_hidden, what="losing focus to hide the panel")

    def test_menu_quit_ends_the_program(self):
        program = self.start()
        program.click_icon(button=3)
        wait_for(program.menu_shown, what="the menu")
        run("xdotool", "key", "Up", "Return")  # from the bottom: "退出 Orvik"
        self.assertEqual(program.proc.wait(30), 0)


class BridgeTest(CloudTest):
    def test_the_page_in_the_web_view_reaches_the_cloud(self):
        cloud, info = self.cloud()
        program = Program(binary=TEST_TARGET, home=self.home(info), env={"SSL_CERT_FILE": info["ca"]})
        self.addCleanup(program.stop)
        # The page asks for the status (the saved login's whoami), then the home page lists the spaces.
        self.assertIn("request: GET /api/v2/whoami", self.await_request(cloud, "/api/v2/ns"))

    def test_quitting_during_an_install_leaves_the_old_tool_whole(self):
        cloud, info = self.cloud("--slow-download", "32")
        old = b"#!/bin/sh\necho old\n"
        home = self.home(info, tool=old)
        with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False) as script:
            # The status first: it picks up the saved login the setup needs.
            script.write('import(new URL("/_shell/runtime.js", location.href).href).then(async ({ call }) => {'
                         '  await call("orvik.App.GetStatus"); await call("orvik.App.Setup", "~/work", true, "window-test"); });')
        self.addCleanup(os.unlink, script.name)
        program = Program(binary=TEST_TARGET, home=home,
                          env={"SSL_CERT_FILE": info["ca"], "ORVIK_TEST_PAGE_SCRIPT": script.name})
        self.addCleanup(program.stop)
        self.await_request(cloud, "/api/v2/client/orvik/darwin-arm64.gz")  # the build is on its way, slowly
        wait_for(program.panel_shown, what="the panel")
        program.click_icon(button=3)
        wait_for(program.menu_shown, what="the menu")
        run("xdotool", "key", "Up", "Return")  # "退出 Orvik"
        self.assertEqual(program.proc.wait(30), 0, "the program ended by itself, cleanly")
        bin_dir = os.path.join(home, ".local/bin")
        self.assertEqual(os.listdir(bin_dir), ["orvik"], "no temporary file")
        with open(os.path.join(bin_dir, "orvik"), "rb") as f:
            self.assertEqual(f.read(), old, "the old tool, whole")
        self.assertFalse(os.path.exists(os.path.join(home, ".zprofile")), "nothing after the install ran")

if __name__ == "__main__":
    unittest.main()
