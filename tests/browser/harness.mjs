// Starts the fake cloud and orvik-panel-dev for the browser tests, and opens the panel in an engine.
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";

import { startBridgeProxy } from "./bridge_proxy.mjs";
import { Page } from "./webdriver.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const BUILD = process.env.ORVIK_BUILD_DIR ?? path.resolve(here, "../../build/default");
const SHOTS = path.join(BUILD, "screenshots");

// The panel's size as the program sets it.
export const PANEL = (() => {
  const size = execFileSync(path.join(BUILD, "orvik-desktop-test-target"), ["--panel-size"], { encoding: "utf8" });
  const [width, height] = size.trim().split("x").map(Number);
  return { width, height };
})();

// Runs a program and resolves once it has printed `lines` lines, with those lines.
function start(program, args, env, lines) {
  const child = spawn(program, args, { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "inherit"] });
  const printed = [];
  return new Promise((resolve, reject) => {
    const rl = readline.createInterface({ input: child.stdout });
    rl.on("line", (line) => {
      printed.push(line);
      if (printed.length === lines) resolve({ child, printed });
    });
    child.on("exit", (code) => reject(new Error(`${program} exited with ${code} before it was ready`)));
  });
}

function stopper(child) {
  return () =>
    new Promise((resolve) => {
      if (child.exitCode !== null) return resolve();
      child.once("exit", resolve);
      child.kill("SIGTERM");
    });
}

// `slowDownload`: the tool's builds a few MiB, sent at that many KiB a second.
export async function startCloud({ slowDownload } = {}) {
  const args = ["--fixtures", ...(slowDownload ? ["--slow-download", String(slowDownload)] : [])];
  const { child, printed } = await start(path.join(BUILD, "tests/fake-cloud"), args, {}, 3);
  const field = (name) => printed.find((l) => l.startsWith(`${name}: `)).slice(name.length + 2);
  return { url: field("url"), ca: field("ca"), key: field("key"), stop: stopper(child) };
}

// A home folder; with `login`, a saved login for that key; with `installed`, a tool in place.
export function makeHome({ cloud, key, installed } = {}) {
  const home = mkdtempSync(path.join(tmpdir(), "orvik-browser-"));
  if (key) {
    const state = path.join(home, ".config/kyv");
    mkdirSync(path.join(state, "agents/demo"), { recursive: true });
    writeFileSync(path.join(state, "orvik.json"), JSON.stringify({ server: cloud.url, ns: "demo", agent: "main" }));
    writeFileSync(path.join(state, "agents/demo/main.auth"), `${key}\n`);
  }
  if (installed) {
    mkdirSync(path.join(home, ".local/bin"), { recursive: true });
    writeFileSync(path.join(home, ".local/bin/orvik"), "#!/bin/sh\n");
    chmodSync(path.join(home, ".local/bin/orvik"), 0o755);
  }
  return { home, remove: () => rmSync(home, { recursive: true, force: true }) };
}

// `defaultServer`: the cloud stands in for the built-in server, as in `make demo` (true), or under
// another address of it (the address).
export async function startPanel(cloud, home, { target = "darwin/arm64", defaultServer = false } = {}) {
  const standIn = defaultServer === true ? cloud.url : defaultServer;
  const { child, printed } = await start(
    path.join(BUILD, "tools/panel-dev/orvik-panel-dev"),
    ["--home", home, "--target", target, ...(standIn ? ["--default-server", standIn] : [])],
    { SSL_CERT_FILE: cloud.ca },
    1,
  );
  return { url: printed[0].replace(/^panel: /, ""), stop: stopper(child) };
}

// The panel in a page of the panel's size in the engine's `scheme` session, opened through a recording proxy.
// `prepare(bridge)` runs before the page loads, to hold or answer its first calls; without `token`
// the address loses its token, as when it is copied from the address bar.
export async function openPanel(engine, panelUrl, { scheme = "light", prepare, token = true } = {}) {
  const session = await engine.session(scheme);
  const bridge = await startBridgeProxy(panelUrl);
  const page = new Page(session, bridge, path.join(SHOTS, engine.name));
  page.close = async () => {
    // The next panel starts with no cookie of this one.
    await session.send("DELETE", "/cookie").catch(() => {});
    await session.send("POST", "/url", { url: "about:blank" }).catch(() => {});
    await bridge.close();
  };
  try {
    prepare?.(bridge);
    const url = new URL(panelUrl);
    await session.fitViewport(PANEL.width, PANEL.height);
    await session.send("POST", "/url", { url: bridge.origin + url.pathname + (token ? url.search : "") });
    await session.focusWindow?.();
    await page.eval(() => {
      window.__pageErrors = [];
      addEventListener("error", (e) => window.__pageErrors.push(String(e.message)));
      addEventListener("unhandledrejection", (e) => window.__pageErrors.push(String(e.reason)));
    });
  } catch (e) {
    await page.close();
    throw e;
  }
  return page;
}
