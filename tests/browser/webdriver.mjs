// A small W3C WebDriver client and the page operations the scenarios use, the same for every engine.
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const KEYS = {
  Enter: "\uE007",
  Tab: "\uE004",
  Shift: "\uE008",
  Alt: "\uE00A",
  Meta: "\uE03D",
  End: "\uE010",
  Home: "\uE011",
  ArrowLeft: "\uE012",
  ArrowRight: "\uE014",
};
const WAIT_MS = 10_000;
const COMMAND_MS = 60_000;

export async function newSession(driverUrl, capabilities) {
  const response = await fetch(`${driverUrl}/session`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ capabilities: { alwaysMatch: capabilities } }),
  });
  const { value } = await response.json();
  if (!response.ok) throw new Error(`no WebDriver session: ${value.error}: ${value.message}`);
  return new Session(`${driverUrl}/session/${value.sessionId}`);
}

class Session {
  constructor(base) {
    this.base = base;
  }

  async send(method, route, body) {
    const response = await fetch(this.base + route, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(COMMAND_MS), // a browser that stops answering fails the test, not the run
    });
    const { value } = await response.json();
    if (!response.ok) throw new Error(`WebDriver ${method} ${route}: ${value.error}: ${value.message}`);
    return value;
  }

  close() {
    return this.send("DELETE", "");
  }

  // Sizes the window so that the page itself gets width × height, whatever the browser's own frame.
  // A resize reaches the page a moment after the window, so the page is measured until it settles.
  async fitViewport(width, height) {
    const settle = `const [w, h, done] = arguments, end = Date.now() + 3000;
      (function poll() {
        if ((innerWidth === w && innerHeight === h) || Date.now() > end) done([innerWidth, innerHeight]);
        else setTimeout(poll, 20);
      })();`;
    for (let tries = 0; tries < 5; tries++) {
      const [w, h] = await this.send("POST", "/execute/async", { script: settle, args: [width, height] });
      if (w === width && h === height) return;
      const frame = await this.send("GET", "/window/rect");
      await this.send("POST", "/window/rect", {
        width: Math.max(width, frame.width + width - w),
        height: Math.max(height, frame.height + height - h),
      });
    }
    throw new Error(`the page cannot be sized to ${width} × ${height}`);
  }
}

// Polls a check on this side until it holds.
async function until(check, failure) {
  for (const end = Date.now() + WAIT_MS; !check(); await new Promise((r) => setTimeout(r, 20)))
    if (Date.now() > end) throw new Error(failure());
}

// In-page helpers, prefixed to every script: `shown` is what a person can see, `pick` the first shown
// element that matches a selector and, when given, contains a text, and `steady` that element once
// its box has stayed put since the last poll (a late answer can still push it aside).
const HELPERS = `
const shown = (e) => !!e && e.getClientRects().length > 0 && getComputedStyle(e).visibility !== "hidden";
const pick = (sel, text) =>
  [...document.querySelectorAll(sel)].find((e) => shown(e) && (text == null || e.textContent.includes(text))) ?? null;
const steady = (sel, text) => {
  const e = pick(sel, text);
  if (!e) return null;
  const box = JSON.stringify(e.getBoundingClientRect());
  const same = e.__lastBox === box;
  e.__lastBox = box;
  return same ? e : null;
};
`;

// One panel page in a session's window. `bridge` is the recording proxy it was opened through.
export class Page {
  constructor(session, bridge, shots) {
    this.session = session;
    this.bridge = bridge;
    this.shots = shots;
  }

  // fn(...args) evaluated in the page; elements come back as references.
  eval(fn, ...args) {
    return this.session.send("POST", "/execute/sync", { script: `${HELPERS} return (${fn})(...arguments);`, args });
  }

  // Polls fn(...args) in the page until it is truthy and answers its value.
  async waitFor(fn, ...args) {
    const script = `${HELPERS}
      const done = arguments[arguments.length - 1];
      const args = [...arguments].slice(0, -1);
      const fn = (${fn});
      const until = Date.now() + ${WAIT_MS};
      (function poll() {
        let v = null;
        try { v = fn(...args); } catch (e) {}
        if (v || Date.now() > until) done(v || null);
        else setTimeout(poll, 20);
      })();`;
    const value = await this.session.send("POST", "/execute/async", { script, args });
    if (!value) throw new Error(`timed out waiting for ${fn} with ${JSON.stringify(args)}`);
    return value;
  }

  element(sel, text) {
    return this.waitFor((s, t) => pick(s, t), sel, text ?? null);
  }

  visible(sel, text) {
    return this.element(sel, text).then(() => undefined);
  }

  async click(sel, text) {
    const el = await this.waitFor((s, t) => steady(s, t), sel, text ?? null);
    await this.session.send("POST", `/element/${el[ELEMENT]}/click`, {});
  }

  // The pointer moved onto the element, as a person's mouse is, and pressed `clicks` times in a row
  // there (a double or triple click).
  async hover(sel, text, clicks = 0) {
    const el = await this.waitFor((s, t) => steady(s, t), sel, text ?? null);
    const actions = [{ type: "pointerMove", x: 0, y: 0, origin: { [ELEMENT]: el[ELEMENT] } }];
    for (let i = 0; i < clicks; i++) actions.push({ type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 });
    const pointer = { type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions };
    await this.session.send("POST", "/actions", { actions: [pointer] });
    await this.session.send("DELETE", "/actions");
  }

  async fill(sel, value) {
    const el = await this.element(sel);
    await this.session.send("POST", `/element/${el[ELEMENT]}/clear`, {});
    if (value) await this.session.send("POST", `/element/${el[ELEMENT]}/value`, { text: value });
  }

  async press(sel, key) {
    const el = await this.element(sel);
    await this.session.send("POST", `/element/${el[ELEMENT]}/value`, { text: KEYS[key] });
  }

  // Keys pressed as a person presses them, into whatever has the focus: "Shift+Tab" holds Shift.
  async keys(...presses) {
    const actions = [];
    for (const press of presses) {
      const held = press.split("+").map((k) => KEYS[k] ?? k);
      actions.push(...held.map((value) => ({ type: "keyDown", value })));
      actions.push(...held.reverse().map((value) => ({ type: "keyUp", value })));
    }
    await this.session.send("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
    await this.session.send("DELETE", "/actions");
  }

  async setChecked(sel, checked) {
    if ((await this.eval((s) => document.querySelector(s).checked, sel)) !== checked) await this.click(sel);
  }

  text(sel) {
    return this.eval((s) => document.querySelector(s)?.textContent ?? null, sel);
  }

  value(sel) {
    return this.eval((s) => document.querySelector(s).value, sel);
  }

  isHidden(sel) {
    return this.eval((s) => !shown(document.querySelector(s)), sel);
  }

  count(sel) {
    return this.eval((s) => document.querySelectorAll(s).length, sel);
  }

  // Errors the page left uncaught since it was opened.
  errors() {
    return this.eval(() => window.__pageErrors);
  }

  async screenshot(name) {
    mkdirSync(this.shots, { recursive: true });
    const png = await this.session.send("GET", "/screenshot");
    writeFileSync(path.join(this.shots, `${name}.png`), Buffer.from(png, "base64"));
  }

  // Each bridge call of `method` so far, by its arguments.
  callsTo(method) {
    return this.bridge.calls.filter((c) => c.name === `orvik.App.${method}`).map((c) => c.args);
  }

  // Waits until every bridge call so far has been answered and the page has had the answer.
  async settled() {
    await until(() => this.bridge.pending() === 0, () => "a bridge call is still waiting for its answer");
    await this.waitFor(
      (n) => performance.getEntriesByType("resource").filter((e) => e.name.endsWith("/_shell/call")).length >= n,
      this.bridge.calls.length,
    );
    // The answer's body is read and handled in the tasks that follow its arrival.
    await this.session.send("POST", "/execute/async", { script: "setTimeout(arguments[0], 50, true)", args: [] });
  }

  // Waits until `method` has been called `n` times in all.
  async calledTimes(method, n) {
    await until(
      () => this.callsTo(method).length >= n,
      () => `${method} was called ${this.callsTo(method).length} times, not ${n}`,
    );
    return this.callsTo(method);
  }
}
