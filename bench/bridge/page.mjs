// The page's side of a large space record, in each engine: from call("orvik.App.Space") to the
// parsed object in the page (the development server, App and the cloud behind it), against the
// same record fetched from the cloud and parsed in this script. Prints figures, judges nothing.
//   node page.mjs PANEL_URL SPACE_URL KEY      (NODE_EXTRA_CA_CERTS: the cloud's CA)
import { launchEngine } from "../../tests/browser/engines.mjs";

const [panelUrl, spaceUrl, key] = process.argv.slice(2);
const RUNS = 5;
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

async function reference() {
  const t = performance.now();
  const response = await fetch(spaceUrl, { headers: { Authorization: `Bearer ${key}` } });
  JSON.parse(await response.text());
  return performance.now() - t;
}

const ref = [];
for (let i = 0; i < RUNS; i++) ref.push(await reference());
console.log(`  the record fetched and parsed here (node):        ${median(ref).toFixed(0)} ms`);

for (const name of ["chromium", "webkit"]) {
  const engine = await launchEngine(name);
  try {
    const session = await engine.session();
    await session.send("POST", "/url", { url: panelUrl });
    const ours = [];
    for (let i = 0; i < RUNS; i++) {
      const ms = await session.send("POST", "/execute/async", {
        script: `const done = arguments[0];
          import("/_shell/runtime.js").then(async ({ call }) => {
            const t = performance.now();
            const record = await call("orvik.App.Space", "b", "a");
            done(record.projects.length > 0 ? performance.now() - t : -1);
          }, (e) => done(String(e)));`,
        args: [],
      });
      if (typeof ms !== "number" || ms < 0) throw new Error(`${name}: ${ms}`);
      ours.push(ms);
    }
    console.log(`  ${name.padEnd(8)} page: call → parsed record:         ${median(ours).toFixed(0)} ms   ratio ${(median(ours) / median(ref)).toFixed(2)}x`);
  } finally {
    await engine.close();
  }
}
