// The page's one way to the native side: call a method by its qualified name with positional
// arguments, and hear the named events the program sends.
//
// call resolves to the method's result, or rejects with an Error whose message is the method's own
// text. In the desktop web view the shell installs a message handler with reply and delivers events
// by dispatching EVENT_NAME on the document; in a browser, the development server answers
// the calls over HTTP and streams the events.

// The protocol's names, as page/protocol.hpp writes them (a unit test holds the two together).
const MESSAGE_HANDLER = "orvik";
const EVENT_NAME = "orvik:event";
const CALL_PATH = "/_shell/call";
const EVENTS_PATH = "/_shell/events";
const READY_METHOD = "orvik.Shell.Ready";

const native = globalThis.webkit?.messageHandlers?.[MESSAGE_HANDLER];
const TOKEN_KEY = "orvik.token";

// The development server's token, from the address it printed. It is kept in this tab only
// (sessionStorage is per scheme, host and port, and outlives a reload) and leaves the address bar
// and history; it never goes into a cookie, which browsers send to every port of the host.
function devServerToken() {
  const params = new URLSearchParams(globalThis.location?.search ?? "");
  const given = params.get("token");
  if (given !== null) {
    params.delete("token");
    const query = params.toString();
    history.replaceState(history.state, "", `${location.pathname}${query ? `?${query}` : ""}${location.hash}`);
  }
  try {
    if (given !== null) sessionStorage.setItem(TOKEN_KEY, given);
    return given ?? sessionStorage.getItem(TOKEN_KEY);
  } catch {
    return given; // storage refused: this page works, a reload will not
  }
}
const token = native ? null : devServerToken();

// Over HTTP without the token every call would be refused (an address copied from the address bar,
// which the page cleans of it): the page says what it needs, in the panel page's own look, and the
// panel's script, which waits for this module, never starts.
if (!native && !token) {
  const note = document.createElement("div");
  note.className = "note";
  const heading = document.createElement("b");
  heading.textContent = "这个地址缺少 token";
  const text = document.createElement("p");
  text.className = "muted";
  text.textContent =
    "开发服务器只回答带 token 的页面：请打开 make demo（或 orvik-panel-dev）打印的完整地址，" +
    "即带 ?token=… 的那一个。页面打开后会把 token 从地址栏里去掉，所以从地址栏复制的地址里没有它。";
  note.append(heading, text);
  const view = document.createElement("section");
  view.className = "view";
  view.append(note);
  document.body.replaceChildren(view);
  await new Promise(() => {});
}

function headers() {
  const h = { "Content-Type": "application/json" };
  if (token) h["X-Orvik-Token"] = token;
  return h;
}

// Over HTTP a reply is {"result": R} or {"error": "text"}. A large result comes as it is made; a
// fault found after part of it went follows it as {"error": "text"} on a line of its own, and the
// whole is then no JSON (its opening is never closed).
async function overHttp(request) {
  const response = await fetch(CALL_PATH, { method: "POST", headers: headers(), body: request });
  if (!response.ok) throw new Error(`开发服务器拒绝了调用（HTTP ${response.status}）`);
  const text = await response.text();
  let body;
  try {
    body = JSON.parse(text);
  } catch (notJson) {
    const last = text.slice(text.lastIndexOf("\n") + 1);
    if (!last.startsWith('{"error":')) throw notJson;
    body = JSON.parse(last);
  }
  if ("error" in body) throw new Error(body.error);
  return body.result;
}

// The page shows its first view, laid out: the shell may show its window now without showing it
// empty. Nothing over HTTP, where the browser shows the page as it comes.
export function ready() {
  if (native) call(READY_METHOD).catch(() => {});
}

export function call(name, ...args) {
  const request = JSON.stringify({ name, args });
  // The web view's handler answers with the result's JSON, or rejects with the error's text.
  return native ? native.postMessage(request).then((result) => JSON.parse(result)) : overHttp(request);
}

const handlers = new Map();

function dispatch(name, data) {
  for (const handler of handlers.get(name) ?? []) {
    try {
      handler(data);
    } catch (e) {
      setTimeout(() => {
        throw e; // reported as the page's own error; the other handlers still run
      });
    }
  }
}

document.addEventListener(EVENT_NAME, (e) => dispatch(e.detail?.name, e.detail?.data));

// The development server's event stream (text/event-stream framing), reopened if it drops.
let streaming = false;
async function streamOverHttp() {
  if (streaming) return;
  streaming = true;
  for (;;) {
    try {
      const response = await fetch(EVENTS_PATH, { method: "POST", headers: headers() });
      if (response.ok && response.body) {
        const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
        let buffered = "";
        for (let chunk = await reader.read(); !chunk.done; chunk = await reader.read()) {
          buffered += chunk.value;
          for (let end = buffered.indexOf("\n\n"); end >= 0; end = buffered.indexOf("\n\n")) {
            const lines = buffered.slice(0, end).split("\n");
            buffered = buffered.slice(end + 2);
            const name = lines.find((l) => l.startsWith("event: "))?.slice(7);
            const data = lines.find((l) => l.startsWith("data: "))?.slice(6);
            if (name && data !== undefined) dispatch(name, JSON.parse(data));
          }
        }
      }
    } catch {
      // the server went away; try again below
    }
    await new Promise((resolve) => setTimeout(resolve, 1000));
  }
}

// Calls `handler(data)` for every event named `name`; returns a function that stops it.
export function on(name, handler) {
  if (!handlers.has(name)) handlers.set(name, new Set());
  handlers.get(name).add(handler);
  if (!native) streamOverHttp();
  return () => handlers.get(name).delete(handler);
}
