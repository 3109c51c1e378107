// The two engines the panel page runs in, each behind its WebDriver server: Debian's Chromium
// through chromedriver, and WebKitGTK's MiniBrowser through WebKitWebDriver on an Xvfb display.
import { execFile, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";

import { newSession } from "./webdriver.mjs";

const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

const ENGINES = {
  chromium: {
    driver: process.env.CHROMEDRIVER ?? "chromedriver",
    capabilities: (dark) => ({
      browserName: "chrome",
      "goog:chromeOptions": {
        binary: process.env.CHROMIUM ?? "/usr/bin/chromium",
        args: [
          "--headless=new",
          "--no-sandbox",
          "--disable-gpu",
          "--no-first-run",
          "--disable-background-networking",
          "--disable-component-update",
          "--disable-sync",
          ...(dark ? ["--force-dark-mode"] : []),
        ],
      },
    }),
  },
  webkit: {
    driver: process.env.WEBKIT_WEBDRIVER ?? "WebKitWebDriver",
    needsDisplay: true,
    capabilities: (dark) => ({
      browserName: "MiniBrowser",
      "webkitgtk:browserOptions": {
        binary: process.env.MINIBROWSER ?? MINIBROWSER,
        args: ["--automation", ...(dark ? ["--dark-mode"] : [])],
      },
    }),
  },
};

const ENGINE_NAMES = Object.keys(ENGINES);

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer().listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

async function until(check, what) {
  for (let i = 0; i < 200; i++) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`${what} did not start`);
}

// SIGTERM, and SIGKILL for a process that has not gone a few seconds later.
function stop(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    const kill = setTimeout(() => child.kill("SIGKILL"), 5000);
    child.once("exit", () => {
      clearTimeout(kill);
      resolve();
    });
    child.kill("SIGTERM");
  });
}

// Xvfb on a free display number; MiniBrowser needs a display even when nobody looks.
async function startDisplay() {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1024x768x24"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const number = await new Promise((resolve, reject) => {
    let out = "";
    xvfb.stdio[3].on("data", (chunk) => {
      out += chunk;
      if (out.includes("\n")) resolve(out.trim());
    });
    xvfb.on("exit", (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
  return { display: `:${number}`, stop: () => stop(xvfb) };
}

// MiniBrowser's toolbar would keep its window wider than the panel; GTK's style sheet lets it shrink.
function gtkConfig() {
  const dir = mkdtempSync(path.join(tmpdir(), "orvik-gtk-"));
  mkdirSync(path.join(dir, "gtk-3.0"));
  writeFileSync(path.join(dir, "gtk-3.0/gtk.css"), "entry { min-width: 0; } button { min-width: 0; padding: 0; }\n");
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// The programs a process started, by their pids.
function childrenOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").split(" ").filter(Boolean);
  } catch {
    return [];
  }
}

function xdotool(env, ...args) {
  return new Promise((resolve, reject) =>
    execFile("xdotool", args, { env }, (e, out) => (e ? reject(new Error(`xdotool ${args[0]}: ${e.message}`)) : resolve(out))),
  );
}

// The keyboard to the browser's own window, as the panel has it when shown. WebKit shows focus (and
// matches :focus, :focus-visible) only in a window that has it, and on a display without a window
// manager nothing gives it one.
async function focusWindow(env, driver) {
  const browsers = childrenOf(driver.pid).filter((pid) => readFileSync(`/proc/${pid}/comm`, "utf8").trim() === "MiniBrowser");
  for (const pid of browsers) {
    const windows = (await xdotool(env, "search", "--onlyvisible", "--pid", pid)).split("\n").filter(Boolean);
    for (const id of windows) await xdotool(env, "windowfocus", "--sync", id);
  }
}

// An engine with one browser per appearance, each started on first use.
export async function launchEngine(name) {
  const engine = ENGINES[name];
  if (!engine) throw new Error(`unknown engine ${name}; one of ${ENGINE_NAMES.join(", ")}`);
  const env = { ...process.env };
  const teardown = [];
  if (engine.needsDisplay) {
    const display = await startDisplay();
    const gtk = gtkConfig();
    teardown.push(display.stop, gtk.remove);
    Object.assign(env, { DISPLAY: display.display, XDG_CONFIG_HOME: gtk.dir, GDK_BACKEND: "x11" });
  }
  const browsers = new Map();

  async function startBrowser(scheme) {
    const port = await freePort();
    const driver = spawn(engine.driver, [`--port=${port}`], { env, stdio: ["ignore", "ignore", "inherit"] });
    teardown.unshift(() => stop(driver));
    const url = `http://127.0.0.1:${port}`;
    await until(() => fetch(`${url}/status`).then((r) => r.ok, () => false), engine.driver);
    const session = await newSession(url, engine.capabilities(scheme === "dark"));
    teardown.unshift(() => session.close().catch(() => {}));
    if (engine.needsDisplay) session.focusWindow = () => focusWindow(env, driver);
    return session;
  }

  return {
    name,
    // The session whose system appearance is `scheme` ("light" or "dark").
    session(scheme = "light") {
      if (!browsers.has(scheme)) browsers.set(scheme, startBrowser(scheme));
      return browsers.get(scheme);
    },
    async close() {
      for (const f of teardown) await f();
    },
  };
}
