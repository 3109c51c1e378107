// The self-check's hand in the panel page: it makes the calls the check asks for through the page's
// own runtime, and so through the web view's message handler, and reports each answer with the time
// it took on the page's clock. A large result is reported by its size alone.
import(new URL("/_shell/runtime.js", location.href).href).then(({ call, on }) => {
  const report = (answer) => call("orvik.Check.Done", JSON.stringify(answer)).catch(() => {});
  const summary = (result) => {
    const text = JSON.stringify(result);
    return text.length > 65536 ? { bytes: new TextEncoder().encode(text).length } : result;
  };
  on("check.call", async ({ id, method, args }) => {
    call("orvik.Check.Mark", `call ${id}`).catch(() => {});
    const start = performance.now();
    try {
      const result = await call(method, ...args);
      report({ id, ok: true, ms: performance.now() - start, result: summary(result) });
    } catch (e) {
      report({ id, ok: false, ms: performance.now() - start, error: String(e?.message ?? e) });
    }
  });
  // The navigation began in the web process at the page's time origin.
  call("orvik.Check.Mark", "web process up", performance.timeOrigin);
  call("orvik.Check.Mark", "script ready");
});
