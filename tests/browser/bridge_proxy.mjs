// A recording reverse proxy in front of orvik-panel-dev: the page is opened through it, so that in
// every engine the tests see each bridge call, and can hold one back or answer it themselves.
// The development server answers only requests that name its own address in Host and Origin, so
// those two are rewritten on the way.
import http from "node:http";

const CALL_PATH = "/_shell/call";

export async function startBridgeProxy(target) {
  const upstream = new URL(target);
  const calls = [];
  let answered = 0;
  const rules = []; // { method, answer?, held? }, each used once, first match first

  function forward(req, res, body) {
    const headers = { ...req.headers, host: upstream.host };
    if (headers.origin === origin) headers.origin = upstream.origin;
    delete headers.connection;
    delete headers["keep-alive"];
    // A connection of its own each time, closed after the reply: the server drops idle ones after a
    // second, and a reused one could be dropped under a request.
    const options = { host: upstream.hostname, port: upstream.port, method: req.method, path: req.url, headers, agent: false };
    const out = http.request(options, (reply) => {
      res.writeHead(reply.statusCode, reply.headers);
      reply.pipe(res);
    });
    out.on("error", () => res.destroy());
    out.end(body);
  }

  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", async () => {
      const body = Buffer.concat(chunks);
      if (req.method === "POST" && req.url === CALL_PATH) {
        let call = null;
        try {
          call = JSON.parse(body);
        } catch {}
        if (call) {
          calls.push(call);
          res.on("close", () => answered++);
          const i = rules.findIndex((r) => `orvik.App.${r.method}` === call.name);
          const rule = i < 0 ? null : rules.splice(i, 1)[0];
          if (rule?.held) await rule.held;
          if (rule?.answer !== undefined) {
            res.writeHead(200, { "Content-Type": "application/json", "Cache-Control": "no-store" });
            return res.end(typeof rule.answer === "string" ? rule.answer : JSON.stringify(rule.answer));
          }
        }
      }
      forward(req, res, body);
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;

  return {
    origin,
    calls,
    // How many requests still wait for their reply.
    pending: () => calls.length - answered,
    // The next call of `method` gets this reply ({ result } or { error }, or a ready JSON text).
    answer(method, reply) {
      rules.push({ method, answer: reply });
    },
    // The next call of `method` waits until the returned function is called.
    hold(method) {
      let release;
      rules.push({ method, held: new Promise((r) => (release = r)) });
      return release;
    },
    close() {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}
