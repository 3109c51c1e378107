// The panel page: state, navigation and every flow. Text from the cloud or the native side is
// only ever written with textContent; elements are made one by one.
import { call as callByName, on, ready } from "/_shell/runtime.js";

const state = {
  mode: "password", // "password" or "key"
  session: null, // SessionInfo of the signed-in member
  workdir: "", // the working directory the home page shows and opens
  stack: [], // pages of the list view, bottom first; each keeps the row it was left by (leftBy)
  home: "", // the member's home folder
  defaultServer: "", // the built-in cloud, or the one standing in for it
  settingUp: false, // a setup runs: its progress shows in the busy overlay
};

const SECTIONS = [
  { key: "projects", title: "项目", glyph: "▦" },
  { key: "tasks", title: "任务", glyph: "☑" },
  { key: "docs", title: "知识库", glyph: "❏" },
  { key: "notes", title: "经验", glyph: "✎" },
  { key: "overlay", title: "我发布的文件", glyph: "⇪" },
];

const $ = (id) => document.getElementById(id);

function call(method, ...args) {
  return callByName(`orvik.App.${method}`, ...args);
}

// ---- small helpers ----

function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined && text !== null) e.textContent = String(text);
  return e;
}

// Entering a view puts the keyboard on its first control, so that keys typed at once are not lost.
// The first view shown tells the shell the panel may appear: it is no longer empty.
let shownBefore = false;
function show(view) {
  for (const name of ["platform", "login", "setup", "list"]) $(`v-${name}`).hidden = name !== view;
  focusStart();
  if (!shownBefore) ready();
  shownBefore = true;
}

// While a login or a setup runs, the view beneath takes no input at all (inert): a second Enter or a
// Tab cannot reach a control under the overlay. The keyboard waits on the overlay itself, so that an
// impatient Enter cancels nothing; Tab reaches 取消. It goes back where it was when the overlay goes.
let focusBeforeBusy = null;

// The overlay's 取消, for a flow that can be stopped (`cancel`: how), and whether the member pressed
// it: the flow's failure is then the notice that it stopped, not an error.
const overlay = { cancel: null, cancelled: false };

function busy(msg, { cancel } = {}) {
  $("busy-msg").textContent = msg || "处理中…";
  $("busy").hidden = !msg;
  $("app").inert = !!msg;
  overlay.cancel = (msg && cancel) || null;
  if (msg) {
    overlay.cancelled = false;
    $("busy-cancel").hidden = !cancel;
    focusBeforeBusy = document.activeElement;
    focusStart();
    return;
  }
  for (const id of ["busy-detail", "busy-progress", "busy-cancel"]) $(id).hidden = true;
  const before = focusBeforeBusy;
  focusBeforeBusy = null;
  if (focusable(before)) before.focus();
  else focusStart(); // a login that opened the setup view, a setup that showed its result
}

// ---- where the keyboard goes ----

const focusable = (e) => !!e && e !== document.body && e.isConnected && e.getClientRects().length > 0;

// The control a member would use first in what is shown now.
function firstControl() {
  if (!$("busy").hidden) return $("busy");
  if (!$("v-login").hidden) return $(state.mode === "password" ? "username" : "apikey");
  if (!$("v-setup").hidden) {
    if (!$("setup-done").hidden) return $("btn-home");
    return $("workdir").value ? $("btn-setup") : $("workdir");
  }
  // A list page: the row it was left by, when one comes back to it; else its first row that does
  // something, else its back button.
  if (!$("v-list").hidden) {
    const rows = [...$("v-list").querySelectorAll("button.row-item")];
    const leftBy = state.stack.at(-1)?.leftBy;
    return rows.find((r) => rowKey(r) === leftBy) ?? rows[0] ?? $("v-list").querySelector(".back");
  }
  return null;
}

let landed = null; // where focusStart last put the keyboard

function focusStart() {
  landed = firstControl();
  landed?.focus();
}

// The focus is nowhere a person can see (the panel shown for the first time): it goes to the first
// control. Focus the member left on a control stays there.
function refocus() {
  if (!focusable(document.activeElement)) focusStart();
}

// Rows that arrive late take the keyboard from where the page put it, unless the member has moved
// it since or the page has been left (`late` is then out of the document).
function rowsArrived(late) {
  if (late.isConnected && document.activeElement === landed) focusStart();
}

// ---- a setup's progress ----

const PHASES = { verify: "校验…", install: "安装…", join: "初始化工作目录…", path: "写入 PATH…" };
const megabytes = (bytes) => (bytes / 1e6).toFixed(1);

function showProgress({ phase, done, total } = {}) {
  if (!state.settingUp) return; // a late event, or none of ours
  const bar = $("busy-progress");
  if (phase === "download") {
    $("busy-detail").textContent = total > 0 ? `下载 ${megabytes(done)} / ${megabytes(total)} MB` : `下载 ${megabytes(done)} MB`;
  } else {
    $("busy-detail").textContent = PHASES[phase] ?? "";
  }
  if (phase === "download" && total > 0) {
    bar.max = total;
    bar.value = done;
  } else {
    bar.removeAttribute("value"); // indeterminate
  }
  $("busy-detail").hidden = false;
  bar.hidden = false;
}

function errText(e) {
  return e && typeof e.message === "string" && e.message ? e.message : String(e);
}

// `notice`: the flow ended as the member asked (取消), which is no error.
function fail(box, e, { notice = false } = {}) {
  box.textContent = errText(e);
  box.classList.toggle("notice", notice);
  box.hidden = false;
}

// The late part of a page's build: `done` turns a call's answer into the page. A refused call shows
// its own text through `failed`; whatever throws while the answer is turned into the page (a record
// too deep to write out, say) shows "读取失败：…" there instead, so no wait hint is left standing.
function settle(answer, done, failed) {
  answer.then(done, (e) => failed(errText(e))).catch((e) => failed(`读取失败：${errText(e)}`));
}

const EXPIRED = "登录已失效，请重新登录";

// What a page offers once its call failed: 重试 asks again in the same place; an expired login is
// mended only by signing in again.
function nextStep(error, retry) {
  const expired = error === EXPIRED;
  const b = el("button", "sm again", expired ? "重新登录" : "重试");
  b.type = "button";
  b.addEventListener("click", () => {
    if (expired) return signInAgain();
    b.remove();
    retry();
    focusStart(); // the keyboard was on the button, now gone
  });
  return b;
}

function row({ icon, label, sub, value, chevron, action } = {}) {
  const r = el(action ? "button" : "div", "row-item");
  if (action) {
    r.type = "button";
    r.addEventListener("click", action);
  }
  if (icon) r.append(el("span", "ic", icon));
  const txt = el("span", "txt", label ?? "");
  if (sub) txt.append(el("small", null, sub));
  r.append(txt);
  if (value !== undefined && value !== null && value !== "") r.append(el("span", "val", value));
  if (chevron) r.append(el("span", "chev", "›"));
  return r;
}

function group(title, rows) {
  const out = document.createDocumentFragment();
  if (title) out.append(el("div", "gtitle", title));
  const g = el("div", "group");
  g.append(...rows);
  out.append(g);
  return out;
}

function shortPath(p) {
  p = p ?? "";
  const h = state.home;
  if (h && (p === h || p.startsWith(h + "/"))) return "~" + p.slice(h.length);
  return p;
}

// A row by its text (label and sub-line), the same each time its page is built.
const rowKey = (r) => r.querySelector(".txt").textContent;

// A text cut with "…" (a long path, a long name) shows whole under the pointer; what is not cut
// gets no title. A screen reader reads the text itself, which is never cut.
function titleIfCut(e) {
  if (e.scrollWidth > e.clientWidth) e.title = [...e.childNodes].map((n) => n.textContent).join(" ");
  else e.removeAttribute("title");
}

const list = (x) => (Array.isArray(x) ? x : []);
const obj = (x) => (x && typeof x === "object" ? x : {});

// ---- the page stack ----

function render(page) {
  const view = $("v-list");
  view.replaceChildren();
  if (state.stack.length > 1) {
    const nav = el("div", "nav");
    const back = el("button", "back", "‹");
    back.type = "button";
    back.setAttribute("aria-label", "返回");
    back.addEventListener("click", () => {
      state.stack.pop();
      render(state.stack[state.stack.length - 1]);
    });
    nav.append(back, el("b", null, page.title));
    view.append(nav);
  }
  page.build(view); // not awaited: a late result only touches elements this build made
  show("list"); // after the build, so that the keyboard lands on the rows it made at once
}

// The row a page is left by, so that coming back to it puts the keyboard there again: seen on its
// way down, before the row's own action pushes the next page.
function noteRowLeftBy(e) {
  const r = e.target.closest("button.row-item");
  if (r && state.stack.length) state.stack.at(-1).leftBy = rowKey(r);
}

function push(page) {
  state.stack.push(page);
  render(page);
}

function home() {
  state.stack = [];
  push(homePage());
}

// ---- pages ----

function homePage() {
  return {
    title: "Orvik",
    build(root) {
      const s = obj(state.session);
      const member = s.member ?? "";
      const me = el("div", "me");
      const first = Array.from(member)[0];
      me.append(el("div", "logo", first ? first.toUpperCase() : "?"));
      const who = el("div", "who", member);
      who.append(el("small", null, `key ${s.maskedKey ?? ""}`));
      if (s.server && !sameCloud(s.server, state.defaultServer)) who.append(el("small", null, `云端 ${partOf(s.server, "host")}`));
      me.append(who);

      const area = el("div");

      root.append(
        me,
        area,
        group("", [
          row({
            icon: "⌂",
            label: "工作目录",
            value: shortPath(state.workdir),
            action: () => call("OpenFolder", state.workdir).catch(() => {}),
          }),
          row({ icon: "↻", label: "安装 / 更新 orvik", chevron: true, action: enterSetup }),
        ]),
        group("", [
          row({ icon: "⎋", label: "退出登录", action: () => logout() }),
          row({ icon: "⏻", label: "退出 Orvik", action: () => call("Quit").catch(() => {}) }),
        ]),
      );

      const loadSpaces = () => {
        area.replaceChildren(el("p", "hint", "读取空间…"));
        settle(
          call("Spaces"),
          (namespaces) => {
            area.replaceChildren(...spaceGroups(namespaces));
            rowsArrived(area);
          },
          (text) => area.replaceChildren(el("p", "err", text), nextStep(text, loadSpaces)),
        );
      };
      loadSpaces();
    },
  };
}

// The home page's two groups of spaces: personal, and every other kind.
function spaceGroups(namespaces) {
  const personal = [];
  const team = [];
  for (const ns of list(namespaces)) {
    const mine = obj(ns).kind === "personal";
    for (const agent of list(obj(ns).agents)) {
      (mine ? personal : team).push(
        row({
          icon: mine ? "◉" : "◎",
          label: agent,
          sub: ns.ns,
          chevron: true,
          action: () => push(spacePage(ns.ns, agent)),
        }),
      );
    }
  }
  return [
    group("个人空间", personal.length ? personal : [row({ label: "还没有个人 agent" })]),
    group("团队空间", team.length ? team : [row({ label: "还没有加入团队" })]),
  ];
}

function sectionRows(key, record, ns, agent) {
  const fetched = (label, sub, kind, id) => ({ label, sub, kind, id, ns, agent });
  switch (key) {
    case "overlay":
      return list(obj(record.overlay).files).map((f) => fetched(obj(f).path, "", "file", obj(f).path));
    case "projects":
      return list(record.projects).map((p) => ({
        label: obj(p).name,
        sub: obj(p).base_branch ?? "",
        text: JSON.stringify(p, null, 2),
      }));
    case "tasks":
      return list(record.tasks).map((t) => fetched(obj(t).title, `${obj(t).id} · ${obj(t).status}`, "task", obj(t).id));
    case "docs":
      return list(record.docs).map((d) => fetched(obj(d).path, `v${obj(d).version}`, "doc", obj(d).path));
    case "notes":
      return list(record.notes).map((n) => fetched(obj(n).title, obj(n).id, "note", obj(n).id));
    default:
      return [];
  }
}

// A space's sections, each with the number of its entries.
function sectionGroup(record, ns, agent) {
  const rows = SECTIONS.map((section) => {
    const entries = sectionRows(section.key, record, ns, agent);
    return row({
      icon: section.glyph,
      label: section.title,
      value: String(entries.length),
      chevron: entries.length > 0,
      action: entries.length > 0 ? () => push(listPage(section.title, entries)) : null,
    });
  });
  return group("", rows);
}

function spacePage(ns, agent) {
  return {
    title: `${ns}/${agent}`,
    build(root) {
      const slot = el("div");
      root.append(slot);
      const load = () => {
        slot.replaceChildren(el("p", "hint", "读取中…"));
        settle(
          call("Space", ns, agent),
          (record) => {
            slot.replaceChildren(sectionGroup(obj(record), ns, agent));
            rowsArrived(slot);
          },
          (text) => slot.replaceChildren(el("p", "err", text), nextStep(text, load)),
        );
      };
      load();
    },
  };
}

function listPage(title, entries) {
  return {
    title,
    build(root) {
      root.append(
        group(
          "",
          entries.map((entry) =>
            row({ label: entry.label, sub: entry.sub, chevron: true, action: () => push(itemPage(entry)) }),
          ),
        ),
      );
    },
  };
}

function itemPage(entry) {
  return {
    title: entry.label ?? "",
    build(root) {
      const ready = "text" in entry;
      const doc = el("pre", "doc", ready ? entry.text : "读取中…");
      root.append(doc);
      if (ready) return;
      const load = () => {
        doc.textContent = "读取中…";
        call("Item", entry.ns, entry.agent, entry.kind, entry.id)
          .then((text) => (doc.textContent = text))
          .catch((e) => {
            doc.textContent = `读取失败：${errText(e)}`;
            doc.after(nextStep(errText(e), load));
          });
      };
      load();
    },
  };
}

// ---- flows ----

function setMode(mode) {
  state.mode = mode;
  for (const tab of document.querySelectorAll(".tab")) {
    const on = tab.dataset.mode === mode;
    tab.classList.toggle("on", on);
    tab.setAttribute("aria-selected", String(on)); // the chosen mode, for a screen reader
    tab.tabIndex = on ? 0 : -1; // the two tabs are one Tab stop: the chosen one
  }
  $("f-password").hidden = mode !== "password";
  $("f-key").hidden = mode !== "key";
  $("login-hint").textContent =
    mode === "password"
      ? "会为这台电脑单独发一把 key，不影响其他设备。"
      : "注册时显示过一次的 key；忘了可到网站「我的」页面轮换。";
}

// The arrow keys (and Home, End) choose the tab beside, and the keyboard stays on the tabs.
function moveAlongTabs(e) {
  const tabs = [...document.querySelectorAll(".tab")];
  const at = tabs.indexOf(e.target);
  const to = { ArrowLeft: at - 1, ArrowRight: at + 1, Home: 0, End: tabs.length - 1 }[e.key];
  if (at < 0 || to === undefined) return;
  e.preventDefault();
  const tab = tabs[(to + tabs.length) % tabs.length];
  setMode(tab.dataset.mode);
  tab.focus();
}

// A name for one login or setup, new each time: a cancel that reaches the native side before its
// call still finds it.
const newId = () => [...crypto.getRandomValues(new Uint32Array(4))].map((n) => n.toString(16)).join("-");

// 取消 brings the login view back at once, as it was typed and without an error; the login ends
// natively, and whatever it answers later is dropped.
async function login() {
  $("login-err").hidden = true;
  const secret = state.mode === "password" ? $("password").value : $("apikey").value;
  const id = newId();
  let cancelled = false;
  const cancel = () => {
    cancelled = true;
    call("CancelLogin", id).catch(() => {});
    busy("");
  };
  busy("正在登录…", { cancel });
  try {
    const session = await call("Login", state.mode, $("server").value, $("username").value, secret, id);
    if (cancelled) return;
    state.session = session;
    $("password").value = "";
    $("apikey").value = "";
    enterSetup();
  } catch (e) {
    if (!cancelled) fail($("login-err"), e);
  } finally {
    if (!cancelled) busy("");
  }
}

function enterSetup() {
  const s = obj(state.session);
  $("setup-who").textContent = `已登录 ${s.member} · ${s.ns}/${s.agent}`;
  $("setup-done").hidden = true;
  $("setup-err").hidden = true;
  $("btn-setup").hidden = false;
  show("setup");
}

async function setup() {
  $("setup-err").hidden = true;
  const id = newId();
  // The setup then ends with "已取消安装".
  busy("下载并校验 orvik、初始化工作目录…", { cancel: () => call("CancelSetup", id).catch(() => {}) });
  state.settingUp = true;
  try {
    const r = await call("Setup", $("workdir").value, $("addpath").checked, id);
    $("setup-kv").replaceChildren(
      row({ label: "orvik 版本", value: r.version }),
      row({ label: "位置", value: r.orvikPath }),
      row({ label: "工作目录", value: r.workdir }),
      row({ label: "终端 PATH", value: r.pathAdded ? "已加入（新开终端生效）" : "未改动" }),
    );
    state.workdir = r.workdir;
    $("setup-done").hidden = false;
    $("btn-setup").hidden = true;
  } catch (e) {
    fail($("setup-err"), e, { notice: overlay.cancelled });
  } finally {
    state.settingUp = false;
    busy("");
  }
}

function chooseFolder() {
  call("ChooseFolder", $("workdir").value).then(
    (chosen) => {
      if (chosen) $("workdir").value = chosen;
    },
    (e) => fail($("setup-err"), e),
  );
}

// `server`: the address the login view then offers.
function logout({ server } = {}) {
  call("Logout").then(
    () => {
      if (server) $("server").value = server;
      state.session = null;
      state.stack = [];
      show("login");
    },
    () => {},
  );
}

// An expired login: the login view again, on the cloud the member was on.
const signInAgain = () => logout({ server: obj(state.session).server });

// A part of a server's address ("hostname", "host", "href"), or the text itself when it is no URL.
function partOf(server, part) {
  try {
    return new URL(server)[part];
  } catch {
    return server;
  }
}

// Two addresses of one cloud: case, a default port and slashes at the end make no difference.
const sameCloud = (a, b) => partOf(a, "href").replace(/\/+$/, "") === partOf(b, "href").replace(/\/+$/, "");

// The Intel Mac's way in ends the platform message: a terminal command, shown apart to copy whole.
function showPlatform(message) {
  const [, sentence, command] = /^(.*：)(curl .+)$/s.exec(message) ?? [];
  $("platform-msg").textContent = command ? sentence : message;
  $("platform-cmd").querySelector("code").textContent = command ?? "";
  $("platform-cmd").hidden = !command;
  show("platform");
}

async function boot() {
  try {
    const st = await call("GetStatus");
    if (st.platformError) {
      showPlatform(st.platformError);
      return;
    }
    $("server").value = st.defaultServer;
    $("workdir").value = st.defaultWork;
    $("reg-domain").textContent = partOf(st.defaultServer, "hostname");
    state.defaultServer = st.defaultServer;
    state.workdir = st.defaultWork;
    state.home = st.home;
    if (st.session) {
      state.session = st.session;
      if (st.installed) home();
      else enterSetup();
    } else {
      show("login");
    }
  } catch (e) {
    $("platform-msg").textContent = errText(e);
    show("platform");
  }
}

// 拷贝: the command alone goes to the clipboard, and stays selected, so that ⌘C still works should
// the engine refuse the copy. A quiet word answers, for a moment.
const sayTimers = new WeakMap();
function copyCommand(chip) {
  const code = chip.querySelector("code");
  getSelection().selectAllChildren(code);
  const put = (e) => {
    e.clipboardData.setData("text/plain", code.textContent);
    e.preventDefault();
  };
  document.addEventListener("copy", put);
  const copied = document.execCommand("copy");
  document.removeEventListener("copy", put);
  const said = chip.querySelector(".said");
  said.textContent = copied ? "已拷贝" : "没能拷贝：命令已选中，请按 ⌘C";
  clearTimeout(sayTimers.get(chip));
  sayTimers.set(chip, setTimeout(() => (said.textContent = ""), copied ? 2000 : 6000));
}

// Back a page as on a Mac: ⌘[, or ⌥← outside a field (in one it moves the caret a word).
function isBackKey(e) {
  if (e.ctrlKey || e.shiftKey || e.metaKey === e.altKey) return false;
  if (e.metaKey) return e.key === "[";
  return e.key === "ArrowLeft" && !e.target.closest?.("input, textarea");
}

// ---- wiring ----

// A click on a tab (Enter, Space) chooses its mode and puts the keyboard in its field, where typing goes.
for (const tab of document.querySelectorAll(".tab")) {
  tab.addEventListener("click", () => {
    setMode(tab.dataset.mode);
    focusStart();
  });
}
document.querySelector(".seg").addEventListener("keydown", moveAlongTabs);
$("btn-login").addEventListener("click", login);
for (const id of ["username", "password", "apikey"]) {
  $(id).addEventListener("keydown", (e) => {
    // WebKit ends an input method's composition with an Enter of keyCode 229 and isComposing false.
    if (e.key === "Enter" && !e.isComposing && e.keyCode !== 229) login();
  });
}
$("btn-choose").addEventListener("click", chooseFolder);
$("btn-setup").addEventListener("click", setup);
$("setup-back").addEventListener("click", home);
$("btn-home").addEventListener("click", home);
$("btn-open").addEventListener("click", () => call("OpenFolder", state.workdir || $("workdir").value).catch(() => {}));
// 取消 asks once; the flow then ends in its own words.
$("busy-cancel").addEventListener("click", () => {
  if (!overlay.cancel || overlay.cancelled) return;
  overlay.cancelled = true;
  overlay.cancel();
});
$("v-list").addEventListener("click", noteRowLeftBy, { capture: true });
document.addEventListener("pointerover", (e) => {
  const cut = e.target.closest?.(".txt, .val, .nav b, .who small");
  if (cut) titleIfCut(cut);
});
on("orvik.setup.progress", showProgress);
// The panel shown: the page gets the window's focus, or becomes visible again.
addEventListener("focus", (e) => e.target === window && refocus());
document.addEventListener("visibilitychange", () => document.visibilityState === "visible" && refocus());
for (const chip of document.querySelectorAll(".cmd")) {
  chip.querySelector(".copy").addEventListener("click", () => copyCommand(chip));
}
// Wherever ‹ is shown, and never under the overlay. Escape is the shell's: it hides the panel.
document.addEventListener("keydown", (e) => {
  const back = $("busy").hidden && isBackKey(e) && document.querySelector(".view:not([hidden]) .back");
  if (!back) return;
  e.preventDefault();
  back.click();
});
// Tab keeps to the overlay while it is up: with the view beneath inert it would leave the page.
document.addEventListener("keydown", (e) => {
  if (e.key !== "Tab" || $("busy").hidden) return;
  e.preventDefault();
  ($("busy-cancel").hidden ? $("busy") : $("busy-cancel")).focus();
});

boot();
