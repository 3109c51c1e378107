"""What a screen reader hears from the real panel: its accessibility tree, read through AT-SPI (the
interface Linux screen readers use) as the program runs under Xvfb. GTK exposes the window and
WebKitGTK the page inside it, on the accessibility bus that at-spi2-core's launcher starts for a
session D-Bus of the test's own. Controls are pressed through AT-SPI too, as a screen reader's user
would press them. Run with Debian's python3, which has its Atspi bindings."""
import contextlib
import os
import subprocess
import unittest

from cloud import CloudTest, signed_in_home
from desktop import TEST_TARGET, Program, background, start_desktop, stop_background, wait_for

try:
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib
except (ImportError, ValueError) as e:
    raise ImportError(f"AT-SPI is not readable from this Python ({e}): run Debian's /usr/bin/python3 with "
                      "python3-gi and gir1.2-atspi-2.0 installed (scripts/install-deps.sh installs them)") from e


def setUpModule():
    unittest.addModuleCleanup(stop_background)
    start_desktop()
    start_session_bus()
    Atspi.init()


def start_session_bus():
    """A session bus of our own, started once the test's display is set: the accessibility bus its
    launcher starts is named on that display, and nothing reaches the desktop this may run on."""
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True)
    background.append(bus)
    address = bus.stdout.readline().strip()
    bus.stdout.close()
    if not address:
        raise RuntimeError("dbus-daemon gave no session bus address")
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
    for name in ("AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE"):  # another accessibility bus, or none for GTK
        os.environ.pop(name, None)


# What a member operates, what the page announces (role="alert") and the busy overlay with its
# progress, as a screen reader names them: its role, the text it speaks, and the states it says with
# it. Left out: the server address's <summary>, to which WebKitGTK gives no role ("unknown").
HEARD = {"page tab", "entry", "password text", "check box", "push button", "notification", "dialog", "progress bar"}
STATES = ("focused", "selected", "checked")


class Panel:
    """The panel's page in the accessibility tree of one run of the program."""

    def __init__(self, pid):
        self.pid = pid

    def document(self):
        """The page, inside the panel's window (a frame named for the program); None until both are there."""
        for app in children(Atspi.get_desktop(0)):
            if app.get_process_id() != self.pid:
                continue
            app.clear_cache()  # read afresh, not from what libatspi kept
            for frame in children(app):
                if (frame.get_role_name(), frame.get_name()) == ("frame", "Orvik"):
                    return next(descendants(frame, "document web"), None)
        return None

    def read(self, what):
        """what(the page), or None while the page is not there or changes under the reading."""
        try:
            document = self.document()
            return None if document is None else what(document)
        except GLib.Error:  # an object went while it was read
            return None

    def heard(self):
        """(role, text, states…) of each control in reading order."""
        return self.read(lambda document: [(a.get_role_name(), spoken(a), *said_states(a))
                                           for a in descendants(document, *HEARD)])

    def press(self, role, name):
        """What a screen reader does with a control: its first action ("press" for a button)."""
        def pressed(document):
            control = next((a for a in descendants(document, role) if a.get_name() == name), None)
            return control is not None and control.do_action(0)

        wait_for(lambda: self.read(pressed), what=f"{name} to be pressed")


def children(accessible):
    return filter(None, (accessible.get_child_at_index(i) for i in range(accessible.get_child_count())))


def descendants(accessible, *roles):
    """Those below accessible whose role is one of roles, in the tree's (the reading) order."""
    for child in children(accessible):
        if child.get_role_name() in roles:
            yield child
        yield from descendants(child, *roles)


def spoken(accessible):
    """Its name, or for what has none (an alert) its text."""
    if accessible.get_name() or "Text" not in accessible.get_interfaces():
        return accessible.get_name()
    return accessible.get_text(0, accessible.get_character_count())


def said_states(accessible):
    states = {s.value_nick for s in accessible.get_state_set().get_states()}
    return [s for s in STATES if s in states]


class ScreenReaderTest(CloudTest):
    def panel(self, **kw):
        program = Program(binary=TEST_TARGET, **kw)
        self.addCleanup(program.stop)
        wait_for(program.panel_shown, what="the panel")
        return Panel(program.proc.pid)

    def assertHears(self, panel, expected, what):
        readings = []
        with contextlib.suppress(AssertionError):  # compared below, the last reading shows what differs
            wait_for(lambda: readings.append(panel.heard()) or readings[-1] == expected, what=what)
        self.assertEqual(readings[-1], expected, f"what a screen reader hears: {what}")

    def test_login_controls_and_the_chosen_mode(self):
        panel = self.panel()  # a new member: the login view
        self.assertHears(panel, [
            ("page tab", "账号密码", "selected"),
            ("page tab", "apikey"),
            ("entry", "用户名", "focused"),
            ("password text", "密码"),
            ("push button", "登录"),
        ], "the login view, typing into the user name")

        panel.press("page tab", "apikey")
        self.assertHears(panel, [
            ("page tab", "账号密码"),
            ("page tab", "apikey", "selected"),
            ("password text", "apikey", "focused"),  # where typing goes; the hidden fields are not heard
            ("push button", "登录"),
        ], "the key mode chosen")

    def test_setup_controls_and_the_overlay_that_covers_them(self):
        cloud, info = self.cloud("--slow-download", "32")  # a setup that stays busy until cancelled
        panel = self.panel(home=signed_in_home(info, tool=None), env={"SSL_CERT_FILE": info["ca"]})
        setup = [
            ("push button", "返回"),
            ("entry", "工作目录"),
            ("push button", "选择…"),
            ("check box", "加进终端 PATH（~/.zprofile）", "checked"),
        ]
        self.assertHears(panel, [*setup, ("push button", "安装并初始化", "focused")],
                         "the setup view of a signed-in member without the tool")

        panel.press("push button", "安装并初始化")
        self.await_request(cloud, "/api/v2/client/orvik/darwin-arm64.gz")
        # Only the overlay, a dialog named by what it waits for, with the keyboard: the view beneath is
        # inert, and so out of the tree.
        self.assertHears(panel, [
            ("dialog", "下载并校验 orvik、初始化工作目录…", "focused"),
            ("progress bar", "下载进度"),
            ("push button", "取消"),
        ], "the overlay of a running setup")

        panel.press("push button", "取消")
        self.assertHears(panel, [*setup, ("notification", "已取消安装"), ("push button", "安装并初始化", "focused")],
                         "the setup cancelled, the keyboard back where it was")


if __name__ == "__main__":
    unittest.main()
