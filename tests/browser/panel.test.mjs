// The panel page against orvik-panel-dev and the fake cloud, in the engine named by ORVIK_BROWSER
// (chromium or webkit): one set of scenarios for both.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import net from "node:net";
import path from "node:path";
import { after, afterEach, before, describe, test } from "node:test";

import { audit } from "./audit.mjs";
import { launchEngine } from "./engines.mjs";
import { PANEL, makeHome, openPanel, startCloud, startPanel } from "./harness.mjs";

const ENGINE = process.env.ORVIK_BROWSER ?? "chromium";
const MARKUP_KEY = "kyvk_markup_0123456789";
const EMPTY_KEY = "kyvk_empty_0123456789";

let cloud;
let engine;
let cleanups = [];

before(async () => {
  cloud = await startCloud();
  engine = await launchEngine(ENGINE);
});
afterEach(async () => {
  for (const f of cleanups.reverse()) await f();
  cleanups = [];
});
after(async () => {
  await engine?.close();
  await cloud?.stop();
});

// A panel on a fresh home folder (see makeHome), opened in the engine. `saved` puts the demo
// member's login in the home folder; `via` is another cloud than the shared one; `defaultServer`
// and `token` as startPanel and openPanel take them.
async function panel({ saved, installed, target, scheme, prepare, via = cloud, defaultServer, token } = {}) {
  const home = makeHome({ cloud: via, key: saved ? via.key : undefined, installed });
  cleanups.push(home.remove);
  const dev = await startPanel(via, home.home, { target, defaultServer });
  cleanups.push(dev.stop);
  const page = await openPanel(engine, dev.url, { scheme, prepare, token });
  cleanups.push(page.close);
  page.home = home.home;
  return page;
}

const rowLabels = (p) =>
  p.eval(() => [...document.querySelectorAll("#v-list .row-item .txt")].map((e) => e.firstChild?.textContent ?? ""));
const homeDirRow = (p) =>
  p.eval(() => [...document.querySelectorAll("#v-list .row-item")].find((r) => r.textContent.includes("工作目录")).querySelector(".val")?.textContent);

// The server field sits in a closed disclosure.
async function setServer(p, url) {
  if (!(await p.eval(() => document.querySelector(".adv").open))) await p.click(".adv summary");
  await p.fill("#server", url);
}

// A panel at the login view with its password form filled in for the test cloud.
async function passwordForm(username, password) {
  const p = await panel();
  await p.visible("#v-login");
  await setServer(p, cloud.url);
  await p.fill("#username", username);
  await p.fill("#password", password);
  return p;
}

async function loginWithKey(p, key) {
  await p.click('.tab[data-mode="key"]');
  await setServer(p, cloud.url);
  await p.fill("#apikey", key);
  await p.click("#btn-login");
  await p.visible("#v-setup");
}

// The setup view's install, run to its result.
async function setupDone(p) {
  await p.click("#btn-setup");
  await p.visible("#setup-done");
}

async function homeFromSetup(p) {
  await p.click("#setup-back");
  await p.visible("#v-list .me");
}

async function openDoc(p, space, doc) {
  await p.click("#v-list .row-item", space);
  await p.click("#v-list .row-item", "知识库");
  await p.click("#v-list .row-item", doc);
}

// Whether the overlay shows a setup's byte count, bar and cancel button.
const progressShown = (p) =>
  p.eval(() => ["busy-detail", "busy-progress", "busy-cancel"].map((id) => !document.getElementById(id).hidden));

async function back(p, times = 1) {
  for (let i = 0; i < times; i++) await p.click("#v-list .nav .back");
}

// What has the keyboard focus: an id, a row by its label, a tab by its mode, "back", or "nothing".
const focused = (p) =>
  p.eval(() => {
    const e = document.activeElement;
    if (!e || e === document.body) return "nothing";
    if (e.id) return `#${e.id}`;
    if (e.matches(".row-item")) return `row ${e.querySelector(".txt").firstChild.textContent}`;
    if (e.matches(".tab")) return `tab ${e.dataset.mode}`;
    if (e.matches(".back")) return "back";
    return e.tagName.toLowerCase();
  });

// Waits until `what` (as `focused` names it) has the focus.
async function focusOn(p, what) {
  for (const end = Date.now() + 10_000; ; await new Promise((r) => setTimeout(r, 50))) {
    const now = await focused(p);
    if (now === what) return;
    if (Date.now() > end) assert.equal(now, what, "the focus");
  }
}

describe("start", () => {
  test("a platform error shows only the platform view", async () => {
    const p = await panel({ target: "linux/amd64" });
    await p.visible("#v-platform");
    assert.equal(await p.text("#platform-msg"), "目前只支持 Apple 芯片的 Mac（当前 linux/amd64）；Intel Mac 请用终端安装：");
    assert.equal(await p.text("#platform-cmd code"), "curl -fsSL https://orvik.cloud/j | sh", "the command apart, to copy");
    for (const v of ["#v-login", "#v-setup", "#v-list"]) assert.equal(await p.isHidden(v), true);
  });

  test("no saved login: the login view with the defaults", async () => {
    const p = await panel();
    await p.visible("#v-login");
    assert.equal(await p.value("#server"), "https://orvik.cloud");
    assert.equal(await p.value("#workdir"), `${p.home}/orvik`);
    assert.equal(await p.text("#reg-domain"), "orvik.cloud");
    assert.equal(await p.isHidden("#busy"), true);
  });

  test("a saved login opens the home page, or setup when the tool is missing", async () => {
    const installed = await panel({ saved: true, installed: true });
    await installed.visible("#v-list .me");
    assert.equal(await installed.count("#v-list .nav"), 0, "the home page has no navigation bar");

    const missing = await panel({ saved: true });
    await missing.visible("#v-setup");
    assert.equal(await missing.text("#setup-who"), "已登录 demo · demo/main");
  });

  test("the token stays in the tab: out of the address, never in a cookie, and a reload still works", async () => {
    const p = await panel({ saved: true, installed: true });
    await p.visible("#v-list .me");
    assert.equal(await p.eval(() => location.search), "");
    assert.deepEqual(await p.session.send("GET", "/cookie"), []);
    await p.session.send("POST", "/refresh", {});
    await p.calledTimes("GetStatus", 2);
    await p.visible("#v-list .me");
    assert.equal(await p.isHidden("#v-platform"), true, "the reloaded page's calls are answered");
    assert.deepEqual(await p.session.send("GET", "/cookie"), []);
  });
});

describe("the development server", () => {
  test("the address without its token says what it needs, and calls nothing", async () => {
    const p = await panel({ token: false });
    await p.visible(".note");
    assert.equal(await p.text(".note b"), "这个地址缺少 token");
    assert.match(await p.text(".note p"), /^开发服务器只回答带 token 的页面：请打开 make demo（或 orvik-panel-dev）打印的完整地址/);
    assert.equal(await p.count("#v-platform, #v-login, #busy"), 0, "no panel beside it");
    await p.settled();
    assert.deepEqual(p.bridge.calls, []);
    assert.deepEqual(await p.errors(), []);
    await p.screenshot("no-token");
  });

  test("a cloud standing in for the built-in server is where a login with no server goes", async () => {
    const p = await panel({ defaultServer: true });
    await p.visible("#v-login");
    assert.equal(await p.value("#server"), cloud.url, "shown as the default");
    await setServer(p, "");
    await p.fill("#username", "demo");
    await p.fill("#password", "demo-password");
    await p.click("#btn-login");
    await p.visible("#v-setup");
    assert.deepEqual(p.callsTo("Login").map((a) => a.slice(0, 4)), [["password", "", "demo", "demo-password"]]);
  });
});

describe("login", () => {
  test("switching modes keeps what was typed; key mode still sends the user name", async () => {
    const p = await panel();
    await p.visible("#v-login");
    await p.fill("#username", "demo");
    await p.fill("#password", "typed");
    await p.click('.tab[data-mode="key"]');
    assert.equal(await p.isHidden("#f-password"), true);
    assert.equal(await p.isHidden("#f-key"), false);
    assert.equal(await p.text("#login-hint"), "注册时显示过一次的 key；忘了可到网站「我的」页面轮换。");
    const tabs = () => p.eval(() => [...document.querySelectorAll(".tab")].map((t) => `${t.className} ${t.getAttribute("aria-selected")}`));
    assert.deepEqual(await tabs(), ["tab false", "tab on true"]);
    await p.fill("#apikey", "kyvk_wrong_0000000000");
    await p.click('.tab[data-mode="password"]');
    assert.equal(await p.text("#login-hint"), "会为这台电脑单独发一把 key，不影响其他设备。");
    assert.deepEqual(await tabs(), ["tab on true", "tab false"]);
    assert.equal(await p.value("#username"), "demo");
    assert.equal(await p.value("#password"), "typed");
    assert.equal(await p.value("#apikey"), "kyvk_wrong_0000000000");

    await p.click('.tab[data-mode="key"]');
    await setServer(p, cloud.url);
    await p.click("#btn-login");
    await p.visible("#login-err");
    assert.deepEqual(p.callsTo("Login").map((a) => a.slice(0, 4)), [["key", cloud.url, "demo", "kyvk_wrong_0000000000"]]);
  });

  test("a failed login keeps the fields and clears the overlay", async () => {
    const p = await passwordForm("demo", "wrong");
    await p.click("#btn-login");
    await p.visible("#login-err");
    assert.equal(await p.text("#login-err"), "用户名、密码或 apikey 不对");
    assert.equal(await p.value("#password"), "wrong");
    assert.equal(await p.value("#username"), "demo");
    assert.equal(await p.isHidden("#busy"), true);
  });

  test("取消 ends a login the cloud never answers: the view as typed, no error, the request ended", async () => {
    // A listener that takes the connection and never says a word (but reads, to see its end).
    const sockets = [];
    const silent = net.createServer((s) => sockets.push(s.resume()));
    await new Promise((resolve) => silent.listen(0, "127.0.0.1", resolve));
    cleanups.push(() => new Promise((resolve) => (sockets.forEach((s) => s.destroy()), silent.close(resolve))));
    const ended = new Promise((resolve) => silent.once("connection", (s) => s.once("close", resolve)));
    const p = await panel();
    await p.visible("#v-login");
    await p.click('.tab[data-mode="key"]');
    await setServer(p, `https://127.0.0.1:${silent.address().port}`);
    await p.fill("#apikey", "kyvk_silent_0123456789");
    await p.click("#btn-login");
    await p.visible("#busy-cancel");
    await p.click("#busy-cancel");
    await p.visible("#v-login");
    assert.equal(await p.isHidden("#busy"), true);
    assert.equal(await p.isHidden("#login-err"), true, "no error sentence");
    assert.equal(await p.value("#apikey"), "kyvk_silent_0123456789", "what was typed is kept");
    const [login] = await p.calledTimes("Login", 1);
    assert.deepEqual((await p.calledTimes("CancelLogin", 1))[0], [login[4]], "取消 names the login it ends");
    await ended; // the native side closed the connection: the transfer was ended, not left running
    assert.equal(existsSync(path.join(p.home, ".config")), false, "nothing written to the state folder");
  });

  test("a login answered after 取消 is dropped", async () => {
    const p = await passwordForm("demo", "demo-password");
    const release = p.bridge.hold("Login");
    await p.click("#btn-login");
    await p.calledTimes("Login", 1);
    await p.click("#busy-cancel");
    release();
    await p.settled();
    assert.equal(await p.isHidden("#v-login"), false, "still the login view");
    assert.equal(await p.isHidden("#login-err"), true);
    assert.equal(await p.value("#password"), "demo-password");
  });

  test("a login empties the secrets and opens setup", async () => {
    const p = await passwordForm(" demo ", "demo-password");
    await p.click("#btn-login");
    await p.visible("#v-setup");
    assert.equal(await p.value("#password"), "");
    assert.equal(await p.value("#apikey"), "");
    assert.equal(await p.value("#username"), " demo ");
    assert.equal(await p.value("#server"), cloud.url);
    assert.equal(await p.text("#setup-who"), "已登录 demo · demo/main");
    assert.equal(await p.isHidden("#busy"), true);
  });

  test("Enter logs in from the user name, password and key fields, not from the server field", async () => {
    const p = await panel();
    await p.visible("#v-login");
    await setServer(p, cloud.url);
    // [field, mode, logs in]
    const cases = [
      ["server", "password", false],
      ["username", "password", true],
      ["password", "password", true],
      ["apikey", "key", true],
    ];
    let logins = 0;
    for (const [field, mode, logsIn] of cases) {
      await p.click(`.tab[data-mode="${mode}"]`);
      await p.press(`#${field}`, "Enter");
      // A real login from the user name afterwards shows whether this Enter started one as well.
      if (!logsIn) await p.press("#username", "Enter");
      await p.calledTimes("Login", ++logins);
      await p.settled();
      assert.equal(p.callsTo("Login").length, logins, `Enter in ${field}`);
      await p.click('.tab[data-mode="password"]');
    }
  });

  test("Enter that only ends an input method's composition does not log in", async () => {
    const p = await panel();
    await p.visible("#v-login");
    const release = p.bridge.hold("Login");
    // [what the keydown carries, logs in]; WebKit ends a composition with keyCode 229 and
    // isComposing false, Chromium with isComposing true.
    const cases = [
      [{ keyCode: 229 }, false],
      [{ isComposing: true }, false],
      [{ keyCode: 13 }, true],
    ];
    for (const [init, logsIn] of cases) {
      const started = await p.eval((init) => {
        const e = new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true });
        Object.defineProperty(e, "keyCode", { value: init.keyCode ?? 13 });
        Object.defineProperty(e, "isComposing", { value: !!init.isComposing });
        document.getElementById("password").dispatchEvent(e);
        return !document.getElementById("busy").hidden;
      }, init);
      assert.equal(started, logsIn, JSON.stringify(init));
    }
    release();
    await p.calledTimes("Login", 1);
  });
});

describe("setup", () => {
  test("done form, PATH row, Finder target and the home page's short path", async () => {
    const p = await panel({ saved: true });
    const home = p.home;
    await p.visible("#v-setup");

    await p.setChecked("#addpath", false);
    await p.fill("#workdir", "~/proj");
    await p.click("#btn-setup");
    await p.visible("#setup-done");
    assert.equal(await p.isHidden("#btn-setup"), true);
    assert.deepEqual(await progressShown(p), [false, false, false], "the overlay took its progress with it");
    const kv = await p.eval(() =>
      [...document.querySelectorAll("#setup-kv .row-item")].map((r) => [r.querySelector(".txt").textContent, r.querySelector(".val")?.textContent]),
    );
    assert.deepEqual(kv, [
      ["orvik 版本", "1.4.2"],
      ["位置", `${home}/.local/bin/orvik`],
      ["工作目录", `${home}/proj`],
      ["终端 PATH", "未改动"],
    ]);
    await p.click("#btn-open");
    assert.deepEqual(await p.calledTimes("OpenFolder", 1), [[`${home}/proj`]], "the folder the service reported");

    await p.click("#btn-home");
    await p.visible("#v-list .gtitle");
    assert.equal(await homeDirRow(p), "~/proj");

    // Again, with PATH, into a sibling of the home folder and then the home folder itself.
    const cases = [
      [`${home}2/w`, `${home}2/w`],
      [home, "~"],
    ];
    for (const [typed, shown] of cases) {
      await p.click("#v-list .row-item", "安装 / 更新 orvik");
      await p.visible("#v-setup");
      assert.equal(await p.isHidden("#setup-done"), true, "every entry shows the ready form");
      await p.setChecked("#addpath", true);
      await p.fill("#workdir", typed);
      await p.click("#btn-setup");
      await p.visible("#setup-done");
      await p.click("#btn-home");
      await p.visible("#v-list .gtitle");
      assert.equal(await homeDirRow(p), shown);
    }
    assert.equal(await p.text("#setup-kv .row-item:last-child"), "终端 PATH未改动", "the line was added the first time only");
  });

  test("a slow install shows how far it is, and 取消 ends it", async () => {
    const slow = await startCloud({ slowDownload: 256 });
    cleanups.push(slow.stop);
    const p = await panel({ saved: true, via: slow });
    await p.visible("#v-setup");
    await p.click("#btn-setup");
    await p.visible("#busy-progress");
    assert.deepEqual(await progressShown(p), [true, true, true]);
    const reading = () =>
      p.eval(() => [document.getElementById("busy-detail").textContent, document.getElementById("busy-progress").value]);
    const [text, value] = await reading();
    assert.match(text, /^下载 \d+\.\d \/ \d+\.\d MB$/);
    await p.waitFor((v) => document.getElementById("busy-progress").value > v + 200_000, value);
    const [later] = await reading();
    assert.notEqual(later, text, "the byte count moves with the bar");
    assert.equal(await p.text("#busy-msg"), "下载并校验 orvik、初始化工作目录…", "the overlay's message stays");
    await p.screenshot("busy-setup");

    await p.click("#busy-cancel");
    await p.visible("#setup-err");
    assert.equal(await p.text("#setup-err"), "已取消安装");
    const colour = () => p.eval(() => getComputedStyle(document.getElementById("setup-err")).color);
    assert.equal(await colour(), "rgb(110, 110, 115)", "a notice in --muted, no error");
    assert.equal(await p.isHidden("#busy"), true);
    assert.equal(await p.isHidden("#btn-setup"), false, "the form is back for another try");
    assert.deepEqual(await progressShown(p), [false, false, false]);
    const [[id]] = await p.calledTimes("CancelSetup", 1);
    assert.match(id, /^[0-9a-f-]+$/);
    assert.equal(id, (await p.calledTimes("Setup", 1))[0][2], "取消 names the setup it stops");

    // A setup that fails on its own shows an error again.
    p.bridge.answer("Setup", { error: "云端出错" });
    await p.click("#btn-setup");
    await p.waitFor(() => document.getElementById("setup-err").textContent === "云端出错");
    assert.equal(await colour(), "rgb(215, 0, 21)", "an error in --err");
  });

  test("the folder chooser: cancel changes nothing, no shell shows the reason", async () => {
    const p = await panel({ saved: true });
    await p.visible("#v-setup");
    await p.fill("#workdir", "~/kept");
    p.bridge.answer("ChooseFolder", { result: "" });
    await p.click("#btn-choose");
    await p.calledTimes("ChooseFolder", 1);
    await p.settled();
    assert.equal(await p.value("#workdir"), "~/kept");
    assert.equal(await p.isHidden("#setup-err"), true);

    await p.click("#btn-choose");
    await p.visible("#setup-err");
    assert.equal(await p.text("#setup-err"), "这里不能弹出选择框，请直接输入路径");
    assert.equal(await p.value("#workdir"), "~/kept");
  });
});

describe("browsing", () => {
  test("home, space, list and item pages, and going back rebuilds them", async () => {
    const p = await panel({ saved: true, installed: true });
    await p.visible("#v-list .gtitle");
    assert.equal(await p.text(".me .logo"), "D");
    assert.equal(await p.eval(() => document.querySelector(".me .who").firstChild.textContent), "demo");
    assert.equal(await p.text(".me .who small"), "key kyvk_…cdef");
    assert.deepEqual(await p.eval(() => [...document.querySelectorAll(".gtitle")].map((e) => e.textContent)), ["个人空间", "团队空间"]);
    assert.deepEqual(await rowLabels(p), ["main", "builder", "reviewer", "工作目录", "安装 / 更新 orvik", "退出登录", "退出 Orvik"]);
    assert.equal(await p.eval(() => [...document.querySelectorAll(".row-item")].find((r) => r.textContent.includes("builder")).querySelector("small").textContent), "acme");

    await p.click("#v-list .row-item", "builder");
    await p.visible("#v-list .nav");
    assert.equal(await p.text("#v-list .nav b"), "acme/builder");
    await p.visible("#v-list .group");
    const counts = await p.eval(() =>
      [...document.querySelectorAll("#v-list .row-item")].map((r) => [r.querySelector(".txt").textContent, r.querySelector(".val").textContent, !!r.querySelector(".chev")]),
    );
    assert.deepEqual(counts, [
      ["项目", "2", true],
      ["任务", "2", true],
      ["知识库", "2", true],
      ["经验", "1", true],
      ["我发布的文件", "1", true],
    ]);

    await p.click("#v-list .row-item", "项目");
    assert.deepEqual(await rowLabels(p), ["shop-web", "shop-api"]);
    const spaceCalls = p.callsTo("Space").length;
    await p.click("#v-list .row-item", "shop-api");
    await p.visible("pre.doc");
    const project = await p.text("pre.doc");
    assert.deepEqual(JSON.parse(project), { name: "shop-api", base_branch: "develop", stars: 12 });
    assert.match(project, /\n  "base_branch": "develop"/, "indented by two spaces");
    assert.equal(p.callsTo("Item").length, 0, "a project needs no call");

    await back(p);
    await p.visible("#v-list .row-item", "shop-web");
    assert.deepEqual(await rowLabels(p), ["shop-web", "shop-api"]);
    assert.equal(p.callsTo("Space").length, spaceCalls, "the list page makes no call");
    await back(p);
    await p.visible("#v-list .group");
    assert.equal(p.callsTo("Space").length, spaceCalls + 1, "the space page fetches again");

    // An item that has to be fetched shows the wait text first.
    const release = p.bridge.hold("Item");
    await p.click("#v-list .row-item", "知识库");
    await p.click("#v-list .row-item", "guide/入门.md");
    await p.calledTimes("Item", 1);
    assert.equal(await p.text("pre.doc"), "读取中…");
    release();
    await p.waitFor(() => document.querySelector("pre.doc").textContent.startsWith("# 入门"));
    assert.deepEqual(p.callsTo("Item").at(-1), ["acme", "builder", "doc", "guide/入门.md"]);
    assert.equal(await p.text("#v-list .nav b"), "guide/入门.md");

    const spacesCalls = p.callsTo("Spaces").length;
    await back(p, 3);
    await p.visible("#v-list .gtitle");
    assert.equal(p.callsTo("Spaces").length, spacesCalls + 1, "the home page fetches again");
    assert.deepEqual(await p.errors(), []);
  });

  test("markup from the cloud is shown as text, and a late record changes nothing", async () => {
    const p = await panel();
    await p.visible("#v-login");
    await loginWithKey(p, MARKUP_KEY);
    await homeFromSetup(p);
    await p.visible("#v-list .gtitle");
    assert.equal(await p.text(".me .logo"), "<");
    assert.equal(await p.eval(() => document.querySelector(".me .who").firstChild.textContent), "<b>bob</b>");
    assert.deepEqual((await rowLabels(p)).slice(0, 2), ["<script>x</script>", "slow"], "a namespace without agents adds no row");

    await p.click("#v-list .row-item", "<script>x</script>");
    await p.visible("#v-list .group");
    assert.equal(await p.text("#v-list .nav b"), "<i>me</i>/<script>x</script>");
    await p.click("#v-list .row-item", "项目");
    await p.visible("#v-list .row-item", "<img");
    assert.deepEqual(await rowLabels(p), ["<img src=x onerror=alert(1)>"]);
    assert.equal(await p.text("#v-list .row-item small"), "&amp;");
    await back(p);
    await p.click("#v-list .row-item", "知识库");
    await p.click("#v-list .row-item", "<b>doc</b>.md");
    await p.waitFor(() => document.querySelector("pre.doc").textContent !== "读取中…");
    assert.equal(await p.text("pre.doc"), "<h1>not a heading</h1> &lt;kept&gt;");
    assert.equal(await p.count("#v-list img, #v-list h1, #v-list b b, #v-list i, #v-list script"), 0);

    // Leave the slow space before its record arrives.
    await back(p, 3);
    await p.visible("#v-list .gtitle");
    await p.click("#v-list .row-item", "slow");
    assert.equal(await p.text("#v-list .hint"), "读取中…");
    await back(p);
    await p.visible("#v-list .gtitle");
    const shown = await p.eval(() => document.getElementById("v-list").innerHTML);
    await p.settled();
    assert.equal(await p.eval(() => document.getElementById("v-list").innerHTML), shown);
    assert.deepEqual(await p.errors(), []);
  });

  test("the home page names the cloud when it is not the built-in one", async () => {
    const other = new URL(cloud.url);
    // [the built-in cloud the panel is given (none: https://orvik.cloud), the member's lines]
    const cases = [
      [undefined, ["key kyvk_…cdef", `云端 ${other.host}`]],
      [true, ["key kyvk_…cdef"]],
      [`${cloud.url.replace("https", "HTTPS")}/`, ["key kyvk_…cdef"]], // the same cloud, written otherwise
    ];
    for (const [defaultServer, lines] of cases) {
      const p = await panel({ saved: true, installed: true, defaultServer });
      await p.visible("#v-list .gtitle");
      assert.deepEqual(await p.eval(() => [...document.querySelectorAll(".me .who small")].map((e) => e.textContent)), lines, String(defaultServer));
    }
  });

  test("no namespaces: both placeholders, which do nothing", async () => {
    const p = await panel();
    await p.visible("#v-login");
    await loginWithKey(p, EMPTY_KEY);
    await homeFromSetup(p);
    await p.visible("#v-list .gtitle");
    assert.equal(await p.text(".me .logo"), "?");
    assert.deepEqual(await p.eval(() => [...document.querySelectorAll("#v-list div.row-item")].map((e) => e.textContent)), [
      "还没有个人 agent",
      "还没有加入团队",
    ]);
    await p.click("#v-list div.row-item");
    assert.equal(await p.count("#v-list .nav"), 0);
  });

  test("logout, then a new login starts over", async () => {
    const p = await panel({ saved: true, installed: true });
    await p.visible("#v-list .gtitle");
    await p.click("#v-list .row-item", "退出登录");
    await p.visible("#v-login");
    assert.equal(await p.value("#server"), "https://orvik.cloud");
    await loginWithKey(p, cloud.key);
    await homeFromSetup(p);
    assert.equal(await p.count("#v-list .nav"), 0, "a new home page on an empty stack");
    assert.deepEqual(p.callsTo("Logout"), [[]]);
  });
});

describe("keyboard", () => {
  // Where the focus is once a view or a page is entered: [where, panel, how the page gets there,
  // what has the focus].
  const entries = [
    ["the login view", {}, (p) => p.visible("#v-login"), "#username"],
    [
      "the login view after a logout in key mode",
      {},
      async (p) => {
        await loginWithKey(p, cloud.key);
        await homeFromSetup(p);
        await p.click("#v-list .row-item", "退出登录");
        await p.visible("#v-login");
      },
      "#apikey",
    ],
    ["the setup view with a working folder: install", { saved: true }, (p) => p.visible("#v-setup"), "#btn-setup"],
    [
      "the setup view without one: the folder field",
      { saved: true },
      async (p) => {
        await p.fill("#workdir", "");
        await homeFromSetup(p);
        await p.click("#v-list .row-item", "安装 / 更新 orvik");
        await p.visible("#v-setup");
      },
      "#workdir",
    ],
    ["the setup's result", { saved: true }, setupDone, "#btn-home"],
    ["the home page, once its spaces are in", { saved: true, installed: true }, (p) => p.visible("#v-list .gtitle"), "row main"],
    [
      "a space page, once its record is in",
      { saved: true, installed: true },
      (p) => p.click("#v-list .row-item", "builder"),
      "row 项目",
    ],
    [
      "a list page",
      { saved: true, installed: true },
      async (p) => {
        await p.click("#v-list .row-item", "builder");
        await p.click("#v-list .row-item", "项目");
      },
      "row shop-web",
    ],
    ["an item page", { saved: true, installed: true }, (p) => openDoc(p, "builder", "guide/入门.md"), "back"],
    // Back on a page, the keyboard is on the row that page was left by.
    [
      "a list page again, back from an item",
      { saved: true, installed: true },
      async (p) => {
        await openDoc(p, "builder", "guide/入门.md");
        await back(p);
      },
      "row guide/入门.md",
    ],
    [
      "a space page again, back from a list that is not its first",
      { saved: true, installed: true },
      async (p) => {
        await p.click("#v-list .row-item", "builder");
        await p.click("#v-list .row-item", "知识库");
        await back(p);
        await p.visible("#v-list .row-item", "项目");
      },
      "row 知识库",
    ],
    [
      "the home page again, back from a space that is not its first",
      { saved: true, installed: true },
      async (p) => {
        await p.click("#v-list .row-item", "reviewer");
        await back(p);
        await p.visible("#v-list .gtitle");
      },
      "row reviewer",
    ],
  ];
  for (const [where, options, reach, expected] of entries) {
    test(`focus on entering ${where}`, async () => {
      const p = await panel(options);
      await reach(p);
      await focusOn(p, expected);
    });
  }

  test("late rows take the focus from where the page put it, not from where the member moved it", async () => {
    let releaseSpaces;
    const p = await panel({ saved: true, installed: true, prepare: (bridge) => (releaseSpaces = bridge.hold("Spaces")) });
    await focusOn(p, "row 工作目录");
    await p.keys("Tab");
    releaseSpaces();
    await p.visible("#v-list .gtitle");
    await p.settled();
    assert.equal(await focused(p), "row 安装 / 更新 orvik");

    const release = p.bridge.hold("Space");
    await p.click("#v-list .row-item", "builder");
    await focusOn(p, "back");
    release();
    await focusOn(p, "row 项目");
  });

  test("the panel shown again: the first control when the focus is nowhere, else where it was left", async () => {
    const p = await panel();
    await p.visible("#v-login");
    // [how the panel comes back, where the focus was, where it is after]
    const cases = [
      ["focus", null, "#username"],
      ["visibilitychange", null, "#username"],
      ["focus", "#password", "#password"],
    ];
    for (const [event, left, expected] of cases) {
      await p.eval(
        (event, left) => {
          document.activeElement.blur();
          if (left) document.querySelector(left).focus();
          (event === "focus" ? window : document).dispatchEvent(new Event(event));
        },
        event,
        left,
      );
      await focusOn(p, expected);
    }
  });

  test("a click on a tab puts the keyboard in its mode's field", async () => {
    const p = await panel();
    await p.visible("#v-login");
    // A script's click takes no focus, as a click on a button does not in WebKit on the Mac.
    await p.eval(() => document.querySelector('.tab[data-mode="key"]').click());
    await focusOn(p, "#apikey");
    await p.eval(() => document.querySelector('.tab[data-mode="password"]').click());
    await focusOn(p, "#username");
    await p.click('.tab[data-mode="key"]');
    await focusOn(p, "#apikey");
    await p.keys("k");
    assert.equal(await p.value("#apikey"), "k", "typing goes into the field");
  });

  test("the mode tabs are one Tab stop; the arrow keys choose between them and keep the keyboard there", async () => {
    const p = await panel();
    await p.visible("#v-login");
    await focusOn(p, "#username");
    await p.keys("Shift+Tab");
    // [key, the tab focused and chosen, the field shown]
    const cases = [
      ["ArrowRight", "key", "#apikey"],
      ["ArrowRight", "password", "#username"],
      ["ArrowLeft", "key", "#apikey"],
      ["Home", "password", "#username"],
      ["End", "key", "#apikey"],
    ];
    for (const [key, mode, field] of cases) {
      await p.keys(key);
      assert.equal(await focused(p), `tab ${mode}`, key);
      const chosen = await p.eval(() =>
        [...document.querySelectorAll(".tab")].map((t) => [t.dataset.mode, t.getAttribute("aria-selected"), t.tabIndex]),
      );
      assert.deepEqual(chosen, [
        ["password", String(mode === "password"), mode === "password" ? 0 : -1],
        ["key", String(mode === "key"), mode === "key" ? 0 : -1],
      ]);
      assert.equal(await p.isHidden(field), false, `${key}: ${field} shown`);
    }
    await p.keys("Tab");
    assert.equal(await focused(p), "#apikey", "Tab leaves the tabs for the field");
    await p.keys("Shift+Tab");
    assert.equal(await focused(p), "tab key", "and comes back to the chosen tab");
  });

  // The accent ring on every kind of control the keyboard reaches, walked by keys alone.
  for (const [scheme, accent] of [
    ["light", "rgb(15, 107, 85)"],
    ["dark", "rgb(79, 197, 158)"],
  ]) {
    test(`a keyboard focus shows the accent ring on every control in ${scheme}`, async () => {
      const p = await panel({ saved: true, installed: true, scheme });
      await p.visible("#v-list .gtitle");
      const seen = [];
      const look = async (...keys) => {
        if (keys.length) await p.keys(...keys);
        const ring = await p.eval(() => {
          const s = getComputedStyle(document.activeElement);
          return `${s.outlineWidth} ${s.outlineStyle} ${s.outlineColor} ${s.outlineOffset}`;
        });
        seen.push([await focused(p), ring]);
      };
      await focusOn(p, "row main");
      await look(); // a row
      await p.screenshot(`focus-row-${scheme}`);
      await p.keys("Tab", "Tab", "Tab", "Tab", "Enter"); // 安装 / 更新 orvik
      await focusOn(p, "#btn-setup");
      await look(); // a primary button
      await look("Shift+Tab"); // the check box
      await look("Shift+Tab"); // a small button
      await look("Shift+Tab"); // a field
      await look("Shift+Tab"); // the back button
      await p.keys("Enter");
      await focusOn(p, "row main");
      await p.keys("Tab", "Enter"); // the space builder
      await focusOn(p, "row 项目");
      await look("Shift+Tab"); // a page's back button
      await p.keys("Enter");
      await focusOn(p, "row builder");
      await p.keys("Tab", "Tab", "Tab", "Tab", "Enter"); // 退出登录
      await focusOn(p, "#username");
      await look("Shift+Tab"); // a tab
      await p.screenshot(`focus-tab-${scheme}`);
      await look("Tab", "Tab", "Tab"); // the 云端地址 summary
      await look("Tab"); // the login button
      const ring = `2px solid ${accent} 0px`;
      assert.deepEqual(
        seen,
        [
          "row main",
          "#btn-setup",
          "#addpath",
          "#btn-choose",
          "#workdir",
          "#setup-back",
          "back",
          "tab password",
          "summary",
          "#btn-login",
        ].map((what) => [what, ring]),
      );
    });
  }

  // Tab from the first control, then Shift+Tab back: [view, panel, how the page gets there, order].
  const orders = [
    ["the login view", {}, (p) => p.visible("#v-login"), ["#username", "#password", "summary", "#btn-login"]],
    ["the login view, backwards", {}, (p) => p.visible("#v-login"), ["#username", "tab password"], "Shift+Tab"],
    ["the setup view", { saved: true }, (p) => p.visible("#v-setup"), ["#btn-setup", "#addpath", "#btn-choose", "#workdir", "#setup-back"], "Shift+Tab"],
    [
      "the home page",
      { saved: true, installed: true },
      (p) => p.visible("#v-list .gtitle"),
      ["row main", "row builder", "row reviewer", "row 工作目录", "row 安装 / 更新 orvik", "row 退出登录", "row 退出 Orvik"],
    ],
  ];
  for (const [view, options, reach, order, key = "Tab"] of orders) {
    test(`${key} order in ${view}`, async () => {
      const p = await panel(options);
      await reach(p);
      await focusOn(p, order[0]);
      const reached = [await focused(p)];
      for (let i = 1; i < order.length; i++) {
        await p.keys(key);
        reached.push(await focused(p));
      }
      assert.deepEqual(reached, order);
    });
  }

  test("Enter under the login overlay sends one login; the focus stays on the overlay, then comes back", async () => {
    const p = await passwordForm("demo", "wrong");
    const release = p.bridge.hold("Login");
    await p.keys("Enter", "Enter", "Enter");
    await p.calledTimes("Login", 1);
    const held = [await focused(p), await p.eval(() => document.getElementById("app").inert)];
    await p.keys("Shift+Tab");
    const tabbed = await focused(p);
    release();
    await p.visible("#login-err");
    await p.settled();
    assert.equal(p.callsTo("Login").length, 1);
    assert.deepEqual(held, ["#busy", true], "the overlay holds the focus; the view beneath takes no input");
    assert.equal(tabbed, "#busy-cancel", "Tab reaches 取消, nothing beneath");
    assert.deepEqual(p.callsTo("CancelLogin"), []);
    await focusOn(p, "#password");
    assert.equal(await p.eval(() => document.getElementById("app").inert), false);
  });

  test("during a setup the keyboard waits on the overlay: an impatient Enter cancels nothing, Tab reaches 取消", async () => {
    const p = await panel({ saved: true });
    await p.visible("#v-setup");
    // [working folder, where the focus goes when the setup ends]
    const cases = [
      ["/dev/null/w", "#btn-setup"], // fails
      ["~/w", "#btn-home"],
    ];
    for (const [workdir, after] of cases) {
      await p.fill("#workdir", workdir);
      await p.eval(() => document.getElementById("btn-setup").focus());
      const release = p.bridge.hold("Setup");
      const setups = p.callsTo("Setup").length;
      await p.keys("Enter");
      await p.calledTimes("Setup", setups + 1);
      await focusOn(p, "#busy");
      await p.keys("Enter", "Enter", "Meta+[", "Alt+ArrowLeft");
      assert.equal(await focused(p), "#busy", "neither Enter nor a key for back did anything");
      await p.keys("Tab");
      assert.equal(await focused(p), "#busy-cancel", "Tab reaches 取消");
      await p.keys("Shift+Tab", "Shift+Tab", "Tab");
      assert.equal(await focused(p), "#busy-cancel", "Tab keeps to the overlay");
      assert.equal(await p.eval(() => (document.getElementById("btn-setup").focus(), document.activeElement.id)), "busy-cancel");
      assert.equal(await p.eval(() => document.getElementById("app").inert), true, "the view beneath takes no input");
      release();
      await focusOn(p, after);
      assert.equal(p.callsTo("Setup").length, setups + 1);
    }
    assert.deepEqual(p.callsTo("CancelSetup"), []);
    assert.equal(await p.isHidden("#setup-done"), false, "still the setup view, with its result");
  });

  test("⌘[ and ⌥← go back a page wherever ‹ does; in a field ⌥← is the field's", async () => {
    const p = await panel({ saved: true, installed: true });
    await p.visible("#v-list .gtitle");
    await openDoc(p, "builder", "guide/入门.md");
    await focusOn(p, "back");
    const title = () => p.eval(() => document.querySelector("#v-list:not([hidden]) .nav b")?.textContent ?? "no title");
    // [keys, the page's title then ("no title": the home page), what has the focus]
    const cases = [
      ["Meta+[", "知识库", "row guide/入门.md"],
      ["Alt+ArrowLeft", "acme/builder", "row 知识库"],
      ["Meta+[", "no title", "row builder"],
      ["Meta+[", "no title", "row builder"], // nothing further back
    ];
    for (const [key, shown, focus] of cases) {
      await p.keys(key);
      await focusOn(p, focus);
      assert.equal(await title(), shown, key);
    }

    await p.click("#v-list .row-item", "安装 / 更新 orvik");
    await focusOn(p, "#btn-setup");
    await p.eval(() => document.getElementById("workdir").focus());
    await p.keys("Alt+ArrowLeft");
    assert.deepEqual([await focused(p), await p.isHidden("#v-setup")], ["#workdir", false], "⌥← in the field stays there");
    await p.keys("Meta+[");
    await focusOn(p, "row main");
    assert.equal(await p.isHidden("#v-setup"), true, "⌘[ leaves the setup view, as ‹ does");
  });
});

// An error text as a cloud might send it: markup that must show as text and never run.
const HOSTILE = `云端出错：<img src=x onerror="document.title='injected'">`;
// A value nested deeper than the page can turn into text.
const DEEP = `${"[".repeat(100_000)}${"]".repeat(100_000)}`;

describe("errors", () => {
  // Each place an error shows: the panel it starts from, the call that fails (answered with
  // HOSTILE unless `reply` says otherwise), how the flow gets there, where the text shows (no
  // `display`: nowhere) and what it reads; `also` checks what else must hold. `again` starts the
  // flow over with `retry`'s next call held, checks that the error is gone meanwhile (`cleared`),
  // and waits until the real answer, let through, shows (`recovered`).
  // Setup's error box, whichever call filled it, is hidden again when a setup starts.
  const setupError = {
    panel: { saved: true },
    display: "#setup-err",
    shows: HOSTILE,
    retry: "Setup",
    again: (p) => p.click("#btn-setup"),
    cleared: (p) => p.isHidden("#setup-err"),
    recovered: (p) => p.visible("#setup-done"),
  };
  const rows = [
    {
      name: "a failed start",
      method: "GetStatus",
      reach: async () => {},
      display: "#platform-msg",
      shows: HOSTILE,
      also: async (p) => {
        for (const v of ["#v-login", "#v-setup", "#v-list"]) assert.equal(await p.isHidden(v), true, `${v} stays hidden`);
      },
    },
    {
      name: "login",
      method: "Login",
      reach: (p) => p.click("#btn-login"),
      display: "#login-err",
      shows: HOSTILE,
      retry: "Login",
      again: async (p) => {
        await p.click('.tab[data-mode="key"]');
        await setServer(p, cloud.url);
        await p.fill("#apikey", cloud.key);
        await p.click("#btn-login");
      },
      cleared: (p) => p.isHidden("#login-err"),
      recovered: (p) => p.visible("#v-setup"),
    },
    { name: "setup", method: "Setup", reach: (p) => p.click("#btn-setup"), ...setupError },
    { name: "the folder chooser", method: "ChooseFolder", reach: (p) => p.click("#btn-choose"), ...setupError },
    {
      name: "the home page's spaces",
      panel: { saved: true, installed: true },
      method: "Spaces",
      reach: async () => {},
      display: "#v-list p.err",
      shows: HOSTILE,
      retry: "Spaces",
      again: (p) => p.click("#v-list .again", "重试"),
      cleared: async (p) => (await p.count("#v-list .err, .again")) === 0 && (await p.text("#v-list .hint")) === "读取空间…",
      recovered: async (p) => {
        await p.visible("#v-list .gtitle");
        await focusOn(p, "row main");
      },
    },
    {
      name: "a space",
      panel: { saved: true, installed: true },
      method: "Space",
      reach: (p) => p.click("#v-list .row-item", "builder"),
      display: "#v-list p.err",
      shows: HOSTILE,
      retry: "Space",
      again: (p) => p.click("#v-list .again", "重试"),
      cleared: async (p) => (await p.count("#v-list .err, .again")) === 0 && (await p.text("#v-list .hint")) === "读取中…",
      recovered: async (p) => {
        await p.visible("#v-list .row-item", "我发布的文件");
        await focusOn(p, "row 项目");
      },
    },
    {
      name: "spaces that cannot be turned into text",
      panel: { saved: true, installed: true },
      method: "Spaces",
      reply: `{"result":[{"ns":"deep","kind":"personal","agents":[${DEEP}]}]}`,
      reach: async () => {},
      display: "#v-list p.err",
      shows: /^读取失败：\S/,
    },
    {
      name: "a space record that cannot be turned into text",
      panel: { saved: true, installed: true },
      method: "Space",
      reply: `{"result":{"tasks":[{"title":"deep","id":${DEEP},"status":"x"}]}}`,
      reach: (p) => p.click("#v-list .row-item", "builder"),
      display: "#v-list p.err",
      shows: /^读取失败：\S/,
    },
    {
      name: "a space record found faulty after much of it came",
      panel: { saved: true, installed: true },
      method: "Space",
      // As the development server sends it: the record's beginning, then the error on a line of its own.
      reply: `{"result":{"projects":[${'{"name":"p"},'.repeat(20_000)}\n${JSON.stringify({ error: HOSTILE })}`,
      reach: (p) => p.click("#v-list .row-item", "builder"),
      display: "#v-list p.err",
      shows: HOSTILE,
    },
    {
      name: "an item",
      panel: { saved: true, installed: true },
      method: "Item",
      reach: (p) => openDoc(p, "builder", "guide/入门.md"),
      display: "pre.doc",
      shows: `读取失败：${HOSTILE}`,
      retry: "Item",
      again: (p) => p.click("#v-list .again", "重试"),
      cleared: async (p) => (await p.count(".again")) === 0 && (await p.text("pre.doc")) === "读取中…",
      recovered: (p) => p.waitFor(() => document.querySelector("pre.doc").textContent.startsWith("# 入门")),
    },
    {
      name: "an item that cannot be turned into text",
      panel: { saved: true, installed: true },
      method: "Item",
      reply: `{"result":${DEEP}}`,
      reach: (p) => openDoc(p, "builder", "guide/入门.md"),
      display: "pre.doc",
      shows: /^读取失败：\S/,
    },
    {
      name: "a failed logout",
      panel: { saved: true, installed: true },
      method: "Logout",
      reach: async (p) => {
        await p.visible("#v-list .gtitle");
        await p.click("#v-list .row-item", "退出登录");
        await p.calledTimes("Logout", 1);
      },
      also: async (p) => assert.equal(await p.isHidden("#v-list .me"), false, "still signed in, on the home page"),
      retry: "Logout",
      again: (p) => p.click("#v-list .row-item", "退出登录"),
      recovered: (p) => p.visible("#v-login"),
    },
  ];

  for (const row of rows) {
    test(row.name, async () => {
      const p = await panel({
        ...row.panel,
        prepare: (bridge) => bridge.answer(row.method, row.reply ?? { error: HOSTILE }),
      });
      await p.visible(".view");
      await row.reach(p);
      if (row.display) {
        const text = await p.waitFor(
          (sel) => {
            const e = pick(sel);
            return e && e.textContent && e.textContent !== "读取中…" && e.textContent;
          },
          row.display,
        );
        if (row.shows instanceof RegExp) assert.match(text, row.shows);
        else assert.equal(text, row.shows);
      } else {
        await p.settled();
        assert.equal(await p.eval((t) => document.body.textContent.includes(t), HOSTILE), false, "shown nowhere");
      }
      assert.deepEqual(await p.eval(() => [document.querySelectorAll("img").length, document.title]), [0, "Orvik"]);
      assert.equal(await p.isHidden("#busy"), true);
      await row.also?.(p);
      if (!row.retry) return;

      const release = p.bridge.hold(row.retry);
      const calls = p.callsTo(row.retry).length;
      await row.again(p);
      await p.calledTimes(row.retry, calls + 1);
      if (row.cleared) assert.equal(await row.cleared(p), true, "the error is gone once the flow starts over");
      release();
      await row.recovered(p);
      assert.deepEqual(await p.errors(), []);
    });
  }

  // Each page that reads from the cloud: [page, the call, how the page gets there].
  const reads = [
    ["the home page", "Spaces", (p) => p.visible("#v-list .me")],
    ["a space", "Space", (p) => p.click("#v-list .row-item", "builder")],
    ["an item", "Item", (p) => openDoc(p, "builder", "guide/入门.md")],
  ];
  for (const [page, method, reach] of reads) {
    test(`an expired login on ${page} offers 重新登录: the login view, on the cloud the member was on`, async () => {
      const p = await panel({ saved: true, installed: true, prepare: (bridge) => bridge.answer(method, { error: "登录已失效，请重新登录" }) });
      await reach(p);
      await p.visible("#v-list .again");
      assert.deepEqual(await p.eval(() => [...document.querySelectorAll(".again")].map((b) => b.textContent)), ["重新登录"], "no 重试: it cannot help");
      assert.equal(await p.value("#server"), "https://orvik.cloud");
      await p.click("#v-list .again");
      await p.visible("#v-login");
      await focusOn(p, "#username");
      assert.equal(await p.value("#server"), cloud.url, "the saved login's cloud, not the built-in one");
      assert.deepEqual(p.callsTo("Logout"), [[]]);
      await loginWithKey(p, cloud.key);
      assert.equal(p.callsTo("Login").at(-1)[1], cloud.url);
    });
  }
});

// The colour tokens, each through an element that uses it, light and dark.
const TOKENS = [
  // [token, element, property, light, dark]
  ["--bg", "html", "backgroundColor", "rgba(242, 242, 244, 0.88)", "rgba(40, 40, 42, 0.86)"],
  ["--ink", "body", "color", "rgb(29, 29, 31)", "rgb(242, 242, 247)"],
  ["--muted", "#login-hint", "color", "rgb(110, 110, 115)", "rgb(161, 161, 166)"],
  ["--accent", "#btn-login", "backgroundColor", "rgb(15, 107, 85)", "rgb(79, 197, 158)"],
  ["--card", ".form", "backgroundColor", "rgba(255, 255, 255, 0.72)", "rgba(255, 255, 255, 0.07)"],
  ["--line", "#username", "borderTopColor", "rgba(0, 0, 0, 0.08)", "rgba(255, 255, 255, 0.08)"],
  ["--hover", ".seg", "backgroundColor", "rgba(0, 0, 0, 0.05)", "rgba(255, 255, 255, 0.07)"],
  ["--err", "#login-err", "color", "rgb(215, 0, 21)", "rgb(255, 105, 97)"],
  ["--field", "#username", "backgroundColor", "rgb(255, 255, 255)", "rgba(255, 255, 255, 0.08)"],
  // The busy overlay's contents on a second layer of it; 取消 as the panel's secondary buttons.
  ["--bg", ".busy-card", "backgroundColor", "rgba(242, 242, 244, 0.88)", "rgba(40, 40, 42, 0.86)"],
  ["--hover", "#busy-cancel", "backgroundColor", "rgba(0, 0, 0, 0.05)", "rgba(255, 255, 255, 0.07)"],
  ["--ink", "#busy-cancel", "color", "rgb(29, 29, 31)", "rgb(242, 242, 247)"],
  // The check box keeps the engine's own look; the progress bar takes the accent.
  ["none", "#addpath", "accentColor", "auto", "auto"],
  ["--accent", "#busy-progress", "accentColor", "rgb(15, 107, 85)", "rgb(79, 197, 158)"],
];

describe("look", () => {
  for (const [scheme, opacity] of [
    ["light", 0.88],
    ["dark", 0.86],
  ]) {
    test(`tokens, page size, translucency and the busy overlay in ${scheme}; screenshots`, async () => {
      // The cloud as the built-in one, as `make demo` shows the panel: the README shows its home page.
      const p = await panel({ scheme, defaultServer: true });
      await p.visible("#v-login");
      const colours = await p.eval(
        (rows) => rows.map(([sel, prop]) => getComputedStyle(document.querySelector(sel))[prop]),
        TOKENS.map(([, sel, prop]) => [sel, prop]),
      );
      const use = ([token, sel, prop]) => `${token} ${sel} ${prop}`;
      assert.deepEqual(
        Object.fromEntries(TOKENS.map((row, i) => [use(row), colours[i]])),
        Object.fromEntries(TOKENS.map((row) => [use(row), scheme === "light" ? row[3] : row[4]])),
      );
      // The engine draws native controls (check box, progress bar, scroll bars) in the appearance.
      assert.equal(await p.eval(() => getComputedStyle(document.documentElement).colorScheme), "light dark");

      const geometry = await p.eval(() => {
        const r = document.getElementById("v-login").getBoundingClientRect();
        // Background layers that the window behind the page shows through, top to bottom.
        const alpha = (e) => {
          const m = getComputedStyle(e).backgroundColor.match(/rgba?\(([^)]+)\)/)[1].split(",");
          return m.length === 4 ? Number(m[3]) : 1;
        };
        const opacity = 1 - (1 - alpha(document.documentElement)) * (1 - alpha(document.body));
        return { view: [r.x, r.y, r.width, r.height], page: [innerWidth, innerHeight], scrolls: document.scrollingElement.scrollHeight > innerHeight, opacity: Math.round(opacity * 1000) / 1000 };
      });
      const { width, height } = PANEL;
      assert.deepEqual(geometry, { view: [0, 0, width, height], page: [width, height], scrolls: false, opacity });
      await p.screenshot(`login-${scheme}`);

      const release = p.bridge.hold("Login");
      await p.click("#btn-login");
      await p.visible("#busy");
      assert.deepEqual(await progressShown(p), [false, false, true], "a login shows no progress, only 取消");
      const busy = await p.eval(() => {
        const r = document.getElementById("busy").getBoundingClientRect();
        const hit = document.elementFromPoint(innerWidth / 2, innerHeight - 20);
        return [r.x, r.y, r.width, r.height, document.getElementById("busy").contains(hit)];
      });
      assert.deepEqual(busy, [0, 0, width, height, true], "the overlay covers the whole page and takes the pointer");
      await p.screenshot(`busy-${scheme}`);
      release();
      await p.visible("#login-err");

      await loginWithKey(p, cloud.key);
      await p.setChecked("#addpath", false);
      await p.click("#btn-setup");
      await p.visible("#setup-done");
      await p.screenshot(`setup-done-${scheme}`);
      await p.click("#btn-home");
      await p.visible("#v-list .gtitle");
      await p.screenshot(`home-${scheme}`);
      await openDoc(p, "builder", "guide/入门.md");
      await p.waitFor(() => document.querySelector("pre.doc").textContent.startsWith("# 入门"));
      await p.screenshot(`item-${scheme}`);

      // A word longer than the document view breaks instead of widening it; indentation stays.
      p.bridge.answer("Item", { result: `${"长".repeat(20)}${"x".repeat(300)}\n    indented` });
      await back(p);
      await p.click("#v-list .row-item", "guide/入门.md");
      await p.waitFor(() => document.querySelector("pre.doc").textContent.endsWith("indented"));
      const doc = await p.eval(() => {
        const d = document.querySelector("pre.doc");
        return { overflows: d.scrollWidth > d.clientWidth, lines: Math.round(d.clientHeight / parseFloat(getComputedStyle(d).lineHeight)) > 4 };
      });
      assert.deepEqual(doc, { overflows: false, lines: true });
    });
  }
});

describe("cut texts", () => {
  test("a text cut with … shows whole under the pointer, and is whole for a screen reader", async () => {
    const p = await panel({ saved: true });
    await p.visible("#v-setup");
    await p.setChecked("#addpath", false);
    await p.fill("#workdir", "~/a-working-folder");
    await p.click("#btn-setup");
    await p.visible("#setup-done");
    const titleOf = async (sel, text) => {
      await p.hover(sel, text);
      return p.eval((s, t) => pick(s, t).getAttribute("title"), sel, text);
    };
    const tool = `${p.home}/.local/bin/orvik`;
    assert.equal(await titleOf("#setup-kv .val", "/.local/bin/orvik"), tool, "位置, cut");
    assert.equal(await titleOf("#setup-kv .val", "a-working-folder"), `${p.home}/a-working-folder`, "工作目录, cut, right after");
    assert.equal(await titleOf("#setup-kv .val", "1.4.2"), null, "a version, whole: no title");
    assert.equal(await titleOf("#setup-kv .txt", "位置"), null);

    const ns = "a-team-whose-name-goes-on-and-on";
    const agent = "an-agent-with-a-name-far-too-long-for-one-row";
    p.bridge.answer("Spaces", { result: [{ ns, kind: "team", agents: [agent] }] });
    await p.click("#btn-home");
    assert.equal(await titleOf("#v-list .txt", agent), `${agent} ${ns}`, "a long space, its namespace after it");
    const name = await p.eval(
      (a) => [...document.querySelectorAll("#v-list button.row-item")].find((r) => r.textContent.includes(a)).textContent,
      agent,
    );
    assert.equal(name, `◎${agent}${ns}›`, "the row's text, from which its name comes, is whole");
    p.bridge.answer("Space", { result: {} });
    await p.click("#v-list .row-item", agent);
    assert.equal(await titleOf("#v-list .nav b"), `${ns}/${agent}`, "the page's title, cut");
    await p.screenshot("cut-title");

    const far = `https://a-cloud-whose-name-goes-on.and-on.example:8443`;
    const status = { platformError: "", home: "/h", defaultServer: "https://orvik.cloud", defaultWork: "/h/orvik", installed: true };
    const session = { server: far, member: "ann", ns: "team", agent: "bot", maskedKey: "kyvk_…cdef" };
    const elsewhere = await panel({ prepare: (bridge) => bridge.answer("GetStatus", { result: { ...status, session } }) });
    await elsewhere.visible("#v-list .me");
    await elsewhere.hover(".who small", "云端");
    assert.equal(await elsewhere.eval(() => pick(".who small", "云端").title), `云端 ${new URL(far).host}`, "the cloud's name, cut");
  });

});

describe("copying", () => {
  // Where a command stands: [where, panel, how the page gets there, the command's block, the command].
  const commands = [
    ["the platform view", { target: "linux/amd64" }, (p) => p.visible("#v-platform"), "#platform-cmd", "curl -fsSL https://orvik.cloud/j | sh"],
    ["the setup's result", { saved: true }, setupDone, "#setup-done .cmd", "orvik begin"],
  ];
  for (const [where, options, reach, block, command] of commands) {
    test(`the command in ${where}: one click or three selects it alone, 拷贝 copies it and says so`, async () => {
      const p = await panel(options);
      await reach(p);
      const selected = () => p.eval(() => getSelection().toString());
      for (const clicks of [1, 3]) {
        await p.eval(() => getSelection().removeAllRanges());
        await p.hover(`${block} code`, null, clicks);
        assert.equal(await selected(), command, `${clicks} clicks: no line break with it`);
      }
      await p.eval(() => getSelection().removeAllRanges());
      // What the copy puts on the clipboard, and what the page says, as they happen.
      await p.eval((b) => {
        window.__copied = [];
        addEventListener("copy", (e) => window.__copied.push(e.clipboardData.getData("text/plain")));
        const said = document.querySelector(`${b} .said`);
        new MutationObserver(() => window.__copied.push(said.textContent)).observe(said, { childList: true });
      }, block);
      await p.click(`${block} .copy`);
      await p.waitFor(() => window.__copied.length >= 2);
      assert.deepEqual(await p.eval(() => window.__copied.slice(0, 2)), [command, "已拷贝"]);
      assert.equal(await selected(), command, "left selected, for ⌘C");
      assert.equal(await p.eval((b) => document.querySelector(`${b} .said`).getAttribute("role"), block), "status", "a screen reader hears it");
    });
  }

  test("a value of the setup's result is taken whole, without a line break", async () => {
    const p = await panel({ saved: true });
    await setupDone(p);
    for (const clicks of [1, 3]) {
      await p.eval(() => getSelection().removeAllRanges());
      await p.hover("#setup-kv .val", `${p.home}/orvik`, clicks);
      assert.equal(await p.eval(() => getSelection().toString()), `${p.home}/orvik`, `${clicks} clicks`);
    }
  });
});

// Contrast findings that come from the look's own colours, which the audit lets pass:
// [scheme, foreground on background as axe computes it, where, why]. axe lays the translucent
// page over white; the panel window shows the desktop's own backdrop behind it, so in dark most of
// these read better in the panel than here (the ratio over a black backdrop in brackets).
const LOOK_CONTRAST = [
  ["light", "#6e6e73 on #e7e7e9", "the tab not chosen", "--muted on the --hover track over --bg: 4.1:1"],
  ["dark", "#a1a1a6 on #464648", "hints, group titles, the tagline, the disclosure", "--muted on --bg: 3.7:1 (6.2:1)"],
  ["dark", "#a1a1a6 on #535355", "row sub-lines and values, field labels, the tab not chosen", "--muted on --card or --hover over --bg: 3.0:1 (5.1:1)"],
  ["dark", "#ff6961 on #464648", "error texts", "--err on --bg: 3.3:1 (5.6:1)"],
  ["dark", "#ffffff on #4fc59e", "primary buttons", "the look's white on the dark --accent: 2.1:1 whatever lies behind"],
];

// Each view the audit sees, walked in a few panels: [panel, [[what is shown, how the page gets there]]].
const AUDITED = [
  [{ target: "linux/amd64" }, [["the platform view", (p) => p.visible("#v-platform")]]],
  [
    { saved: true, installed: true, prepare: (bridge) => bridge.answer("Spaces", { error: "云端出错" }) },
    [["the home page, its spaces failed, with 重试", (p) => p.visible("#v-list .again")]],
  ],
  [
    {},
    [
      ["the login view", (p) => p.visible("#v-login")],
      [
        "the overlay during a login",
        async (p) => {
          p.releaseLogin = p.bridge.hold("Login");
          await p.click("#btn-login");
          await p.visible("#busy");
        },
      ],
      [
        "the login view in key mode, with its error and the server field",
        async (p) => {
          p.releaseLogin();
          await p.visible("#login-err");
          await p.click(".adv summary");
          await p.click('.tab[data-mode="key"]');
        },
      ],
    ],
  ],
  [
    { saved: true, slow: true },
    [
      ["the setup view", (p) => p.visible("#v-setup")],
      [
        "the overlay during a setup, with its progress and 取消",
        async (p) => {
          await p.click("#btn-setup");
          await p.visible("#busy-progress");
        },
      ],
      [
        "the setup view with its error",
        async (p) => {
          await p.click("#busy-cancel");
          await p.visible("#setup-err");
        },
      ],
    ],
  ],
  [
    { saved: true, installed: true },
    [
      ["the home page", (p) => p.visible("#v-list .gtitle")],
      [
        "the setup's result",
        async (p) => {
          await p.click("#v-list .row-item", "安装 / 更新 orvik");
          await p.click("#btn-setup");
          await p.visible("#setup-done");
        },
      ],
      [
        "a space page",
        async (p) => {
          await p.click("#btn-home");
          await p.click("#v-list .row-item", "builder");
          await p.visible("#v-list .row-item", "我发布的文件");
        },
      ],
      ["a list page", (p) => p.click("#v-list .row-item", "任务")],
      [
        "an item page",
        async (p) => {
          await p.click("#v-list .row-item", "修复登录超时");
          await p.waitFor(() => document.querySelector("pre.doc").textContent !== "读取中…");
        },
      ],
    ],
  ],
];

describe("accessibility", () => {
  for (const scheme of ["light", "dark"]) {
    test(`every view in ${scheme}: nothing serious or critical but the look's own colours`, async () => {
      let slow;
      const found = [];
      for (const [options, views] of AUDITED) {
        if (options.slow) {
          slow ??= await startCloud({ slowDownload: 256 });
          cleanups.push(slow.stop);
        }
        const p = await panel({ ...options, scheme, via: options.slow ? slow : cloud });
        for (const [what, reach] of views) {
          await reach(p);
          for (const f of await audit(p)) found.push({ what, ...f });
        }
      }
      const excused = (f) => f.rule === "color-contrast" && LOOK_CONTRAST.some(([s, colours]) => s === scheme && colours === f.colours);
      assert.deepEqual(found.filter((f) => !excused(f)), []);
      const stale = LOOK_CONTRAST.filter(([s, colours]) => s === scheme && !found.some((f) => f.colours === colours));
      assert.deepEqual(stale, [], "a finding let pass that no longer occurs: take it off the list");
    });
  }
});
