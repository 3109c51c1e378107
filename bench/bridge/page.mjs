// The page's side of a large space record, in each engine: from call("orvik.App.Space") to the
// parsed object in the page (the development server, App and the cloud behind it), against the
// same record fetched from the cloud and parsed in this script, and against the engine's own floor:
// the same bytes, ready in memory, fetched and parsed by the same engine from a server of this
// script. Prints figures, judges nothing.
//   node page.mjs PANEL_URL SPACE_URL KEY      (NODE_EXTRA_CA_CERTS: the cloud's CA)
import http from "node:http";

import { launchEngine } from "../../tests/browser/engines.mjs";

const [panelUrl, spaceUrl, key] = process.argv.slice(2);
const RUNS = 7;
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

async function reference() {
  const t = performance.now();
  const response = await fetch(spaceUrl, { headers: { Authorization: `Bearer ${key}` } });
  JSON.parse(await response.text());
  return performance.now() - t;
}

console.log(`\nthe same record in a page, median of ${RUNS}`);
const ref = [];
for (let i = 0; i < RUNS; i++) ref.push(await reference());
console.log(`  the record fetched and parsed here (node):        ${median(ref).toFixed(0)} ms`);

// The floor: the record's bytes served at once, with a length, beside an empty page.
const record = Buffer.from(await (await fetch(spaceUrl, { headers: { Authorization: `Bearer ${key}` } })).arrayBuffer());
const floorServer = http.createServer((req, res) => {
  if (req.url !== "/space") return res.writeHead(200, { "Content-Type": "text/html" }).end("<!doctype html><title>floor</title>");
  res.writeHead(200, { "Content-Type": "application/json", "Content-Length": record.length }).end(record);
});
await new Promise((resolve) => floorServer.listen(0, "127.0.0.1", resolve));

const times = async (session, url, script) => {
  await session.send("POST", "/url", { url });
  const out = [];
  for (let i = 0; i < RUNS; i++) {
    const ms = await session.send("POST", "/execute/async", { script, args: [] });
    if (typeof ms !== "number" || ms < 0) throw new Error(String(ms));
    out.push(ms);
  }
  return median(out);
};

try {
  for (const name of ["chromium", "webkit"]) {
    const engine = await launchEngine(name);
    try {
      const session = await engine.session();
      const floor = await times(
        session,
        `http://127.0.0.1:${floorServer.address().port}/`,
        `const done = arguments[0];
        const t = performance.now();
        fetch("/space").then((r) => r.json()).then((o) => done(o.projects.length > 0 ? performance.now() - t : -1), (e) => done(String(e)));`,
      );
      const ours = await times(
        session,
        panelUrl,
        `const done = arguments[0];
        import("/_shell/runtime.js").then(async ({ call }) => {
          const t = performance.now();
          const record = await call("orvik.App.Space", "b", "a");
          done(record.projects.length > 0 ? performance.now() - t : -1);
        }, (e) => done(String(e)));`,
      );
      const r = (x) => (x / median(ref)).toFixed(2);
      console.log(`  ${name.padEnd(8)} the same bytes ready, fetched and parsed: ${floor.toFixed(0)} ms   ratio ${r(floor)}x (the engine's floor)`);
      console.log(`  ${name.padEnd(8)} page: call → parsed record:          ${ours.toFixed(0)} ms   ratio ${r(ours)}x (${(ours / floor).toFixed(2)}x the floor)`);
    } finally {
      await engine.close();
    }
  }
} finally {
  floorServer.close();
}
