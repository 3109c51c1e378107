"""The real program under Xvfb, with a tray host (trayer) and a window manager (openbox), driven with
xdotool. Each test starts orvik-desktop afresh in a home folder of its own."""
import os
import subprocess
import tempfile
import time
import unittest

from cloud import CloudTest, signed_in_home
from desktop import (PANEL_SIZE, PROGRAM, SCREEN, SHOTS, TEST_TARGET, Program, black_share, differing_pixels, grab,
                     run, start_desktop, stop_background, wait_for)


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
        self.assertEqual((w, h), PANEL_SIZE)
        # The icon sits at the right end of the 24-pixel top bar: centred under it the panel would
        # overhang, so it keeps to the screen's edge, 6 below the bar.
        self.assertEqual((x, y), (SCREEN[0] - w, 30))
        os.makedirs(SHOTS, exist_ok=True)
        run("import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", os.path.join(SHOTS, "window-panel.png"))

    def test_left_click_toggles_and_the_page_keeps_its_state(self):
        # The page tells what its user-name field holds as it changes, and again each time it shows.
        with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False) as script:
            script.write("""
import(new URL("/_shell/runtime.js", location.href).href).then(({ call }) => {
  const field = document.getElementById("username");
  field.addEventListener("input", () => call("orvik.Test.Mark", "typed:" + field.value));
  document.addEventListener("visibilitychange", () => {
    if (!document.hidden) call("orvik.Test.Mark", "shown:" + field.value);
  });
});
""")
        self.addCleanup(os.unlink, script.name)
        program = self.start(binary=TEST_TARGET, env={"ORVIK_TEST_PAGE_SCRIPT": script.name}, marks=True)
        # The shell took the runtime module's word for it, as the module really sends it.
        self.assertEqual(program.await_mark("first view"), "first view ready", "not the fallback a second late")
        _, x, y, _, _, _ = program.panel_shown()
        run("xdotool", "mousemove", str(x + 170), str(y + 135), "click", "1")
        run("xdotool", "type", "--delay", "20", "kept-text")
        program.await_mark("typed:kept-text")

        program.click_icon()
        wait_for(program.panel_hidden, what="the panel to hide")
        program.click_icon()
        wait_for(program.panel_shown, what="the panel to show again")
        # A reload would have emptied the field.
        self.assertEqual(program.await_mark("shown:"), "shown:kept-text", "the page was not reloaded")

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
        program = Program(binary=TEST_TARGET, env={"ORVIK_TEST_PAGE_SCRIPT": script.name}, marks=True)
        self.addCleanup(program.stop)
        wid = wait_for(program.panel_shown, what="the panel")[0]
        program.await_mark("switched")
        os.makedirs(SHOTS, exist_ok=True)
        switched, fresh = os.path.join(SHOTS, "window-switched.png"), os.path.join(SHOTS, "window-fresh.png")
        grab(wid, switched)
        program.click_icon()
        wait_for(program.panel_hidden, what="the panel to hide")
        program.click_icon()
        wait_for(program.panel_shown, what="the panel to show again")
        # Drawn again as it comes (a busy machine takes a while): the last picture is the one judged.
        # Within a few levels: the corners of the field's ring are smoothed a shade differently.
        try:
            wait_for(lambda: differing_pixels(switched, grab(wid, fresh), fuzz="3%") == "0", timeout=10,
                     what="the key view drawn again")
        except AssertionError:
            pass
        self.assertEqual(differing_pixels(switched, fresh, fuzz="3%"), "0",
                         "the key view drawn over the password view is the key view alone")

    def test_under_load_the_panel_is_never_black(self):
        # Both cores busy, as at a login where much else starts too: the first picture of the panel as
        # it maps is the page's (its ground, or the page drawn on it), never a window nobody drew.
        for _ in range(2):
            loop = subprocess.Popen(["sh", "-c", "while :; do :; done"])
            self.addCleanup(loop.wait)
            self.addCleanup(loop.kill)
        os.makedirs(SHOTS, exist_ok=True)
        for start in range(5):
            program = Program(binary=TEST_TARGET)
            self.addCleanup(program.stop)
            wid = wait_for(program.panel, what="the panel window")[0]
            deadline = time.monotonic() + 60
            while "IsViewable" not in run("xwininfo", "-id", wid).stdout:  # no pause: right as it maps
                self.assertLess(time.monotonic(), deadline, "the panel never mapped")
            shot = grab(wid, os.path.join(SHOTS, f"window-mapped-{start}.png"))
            program.stop()
            self.assertLess(black_share(shot), 0.01, f"start {start}: black where the page should be ({shot})")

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
        program = Program(binary=TEST_TARGET, home=signed_in_home(info), env={"SSL_CERT_FILE": info["ca"]})
        self.addCleanup(program.stop)
        # The page asks for the status (the saved login's whoami), then the home page lists the spaces.
        self.assertIn("request: GET /api/v2/whoami", self.await_request(cloud, "/api/v2/ns"))

    def test_alt_left_goes_back_a_page(self):
        cloud, info = self.cloud()
        # The page opens a space once the home page lists it, and tells when it is there and when the
        # home page is back.
        with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False) as script:
            script.write("""
import(new URL("/_shell/runtime.js", location.href).href).then(({ call }) => {
  const when = (check, then) => (check() ? then() : setTimeout(() => when(check, then), 50));
  const title = () => document.querySelector("#v-list .nav b")?.textContent;
  const space = () => [...document.querySelectorAll("#v-list .row-item")].find((r) => r.textContent.includes("builder"));
  when(space, () => {
    space().click();
    when(title, () => {
      call("orvik.Test.Mark", "space page");
      when(() => !title(), () => call("orvik.Test.Mark", "home page"));
    });
  });
});
""")
        self.addCleanup(os.unlink, script.name)
        program = Program(binary=TEST_TARGET, home=signed_in_home(info),
                          env={"SSL_CERT_FILE": info["ca"], "ORVIK_TEST_PAGE_SCRIPT": script.name}, marks=True)
        self.addCleanup(program.stop)
        wid = wait_for(program.panel_shown, what="the panel")[0]
        program.await_mark("space page")
        run("xdotool", "windowactivate", "--sync", wid)
        run("xdotool", "key", "alt+Left")  # real key input: the shell hands it to the page
        program.await_mark("home page")
        self.assertIsNotNone(program.panel_shown(), "the panel stays")

    def test_quitting_during_an_install_leaves_the_old_tool_whole(self):
        cloud, info = self.cloud("--slow-download", "32")
        old = b"#!/bin/sh\necho old\n"
        home = signed_in_home(info, tool=old)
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
