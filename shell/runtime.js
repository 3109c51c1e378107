// The page's one way to the native side: call a method by its qualified name with positional
// arguments. Resolves to the method's result, or rejects with an Error whose message is the
// method's own text.
//
// In the desktop web view the shell installs a message handler with reply; in a browser, the
// development server answers the same calls over HTTP.

const native = globalThis.webkit?.messageHandlers?.orvik;
const token = new URLSearchParams(globalThis.location?.search ?? "").get("token");

function unwrap(reply) {
  const body = typeof reply === "string" ? JSON.parse(reply) : reply;
  if (body && "error" in body) throw new Error(body.error);
  return body?.result;
}

async function overHttp(request) {
  const headers = { "Content-Type": "application/json" };
  if (token) headers["X-Orvik-Token"] = token;
  const response = await fetch("/_shell/call", {
    method: "POST",
    headers,
    body: JSON.stringify(request),
    credentials: "same-origin",
  });
  if (!response.ok) throw new Error(`开发服务器拒绝了调用（HTTP ${response.status}）`);
  return response.text();
}

export function call(name, ...args) {
  const request = { name, args };
  const sent = native ? native.postMessage(JSON.stringify(request)) : overHttp(request);
  return Promise.resolve(sent).then(unwrap);
}
