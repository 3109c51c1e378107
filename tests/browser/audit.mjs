// The accessibility audit: axe-core (npm, locked in package.json here) run inside the page.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

let source;
function axeSource() {
  try {
    source ??= readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
  } catch (e) {
    throw new Error(`axe-core is not installed: scripts/install-deps.sh installs it (${e.message})`);
  }
  return source;
}

// The findings of impact serious or critical on the page as it is now, one per element:
// { rule, target, colours } (colours: "foreground on background", for a contrast finding).
export async function audit(page) {
  // The pointer rests in a corner, so that no row shows its hover fill to the audit. It moves there
  // each time: WebKit updates hover only when the pointer moves, and keeps the hover of a button in
  // a view made inert (the overlay covers it).
  const rest = [2, 1].map((at) => ({ type: "pointerMove", x: at, y: at, origin: "viewport" }));
  const pointer = { type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: rest };
  await page.session.send("POST", "/actions", { actions: [pointer] });
  await page.waitFor(() => [...document.querySelectorAll("button:hover")].every((b) => b.closest("[inert]")));
  if (!(await page.eval(() => typeof window.axe === "object"))) await page.session.send("POST", "/execute/sync", { script: axeSource(), args: [] });
  const script = `const done = arguments[0];
    axe.run(document, { resultTypes: ["violations"] }).then(
      (r) => done(r.violations.flatMap((v) => v.nodes.map((n) => ({ rule: v.id, impact: n.impact, target: n.target.join(" "), data: n.any[0]?.data ?? null })))),
      (e) => done({ error: String(e) }),
    );`;
  const found = await page.session.send("POST", "/execute/async", { script, args: [] });
  if (found.error) throw new Error(`axe failed: ${found.error}`);
  return found
    .filter((f) => f.impact === "serious" || f.impact === "critical")
    .map(({ rule, target, data }) => ({ rule, target, ...(data?.fgColor ? { colours: `${data.fgColor} on ${data.bgColor}` } : {}) }));
}
