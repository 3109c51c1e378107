// The panel page in headless Chromium, against orvik-panel-dev and the fake cloud.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { callsTo, launchBrowser, makeHome, openPanel, screenshot, startCloud, startPanel } from "./harness.mjs";

const MARKUP_KEY = "kyvk_markup_0123456789";
const EMPTY_KEY = "kyvk_empty_0123456789";
const WAIT = { timeout: 10_000 };

let cloud;
let browser;
const cleanups = [];

before(async () => {
  cloud = await startCloud();
  browser = await launchBrowser();
});
after(async () => {
  for (const f of cleanups.reverse()) await f();
  await browser?.close();
  await cloud?.stop();
});

// A panel on a fresh home folder (see makeHome), opened in the browser.
async function panel({ key, installed, target, colorScheme } = {}) {
  const home = makeHome({ cloud, key, installed });
  const dev = await startPanel(cloud, home.home, target);
  const page = await openPanel(browser, dev.url, colorScheme);
  cleanups.push(home.remove, dev.stop, () => page.context().close());
  return { page, home: home.home };
}

const visible = (page, sel) => page.locator(sel).first().waitFor({ state: "visible", ...WAIT });
const text = (page, sel) => page.locator(sel).textContent();
const rowLabels = (page, scope = "#v-list") =>
  page.locator(`${scope} .row-item .txt`).evaluateAll((els) => els.map((e) => e.firstChild?.textContent ?? ""));

// The server field sits in a closed disclosure.
async function setServer(page, url) {
  await page.click(".adv summary");
  await page.fill("#server", url);
}

async function loginWithKey(page, key) {
  await page.click('.tab[data-mode="key"]');
  await setServer(page, cloud.url);
  await page.fill("#apikey", key);
  await page.click("#btn-login");
  await visible(page, "#v-setup");
}

async function homeFromSetup(page) {
  await page.click("#setup-back");
  await visible(page, "#v-list .me");
}

describe("start", () => {
  test("a platform error shows only the platform view", async () => {
    const { page } = await panel({ target: "linux/amd64" });
    await visible(page, "#v-platform");
    assert.match(await text(page, "#platform-msg"), /^目前只支持 Apple 芯片的 Mac（当前 linux\/amd64）/);
    for (const v of ["#v-login", "#v-setup", "#v-list"]) assert.equal(await page.locator(v).isHidden(), true);
  });

  test("no saved login: the login view with the defaults", async () => {
    const { page, home } = await panel({});
    await visible(page, "#v-login");
    assert.equal(await page.inputValue("#server"), "https://orvik.cloud");
    assert.equal(await page.inputValue("#workdir"), `${home}/orvik`);
    assert.equal(await text(page, "#reg-domain"), "orvik.cloud");
    assert.equal(await page.locator("#busy").isHidden(), true);
    await screenshot(page, "login-light");
    await page.emulateMedia({ colorScheme: "dark" });
    await screenshot(page, "login-dark");
  });

  test("a saved login opens the home page, or setup when the tool is missing", async () => {
    const installed = await panel({ key: cloud.key, installed: true });
    await visible(installed.page, "#v-list .me");
    assert.equal(await installed.page.locator("#v-list .nav").count(), 0, "the home page has no navigation bar");

    const missing = await panel({ key: cloud.key });
    await visible(missing.page, "#v-setup");
    assert.equal(await text(missing.page, "#setup-who"), "已登录 demo · demo/main");
  });
});

describe("login", () => {
  test("switching modes keeps what was typed; key mode still sends the user name", async () => {
    const { page } = await panel({});
    await visible(page, "#v-login");
    await page.fill("#username", "demo");
    await page.fill("#password", "typed");
    await page.click('.tab[data-mode="key"]');
    assert.equal(await page.locator("#f-password").isHidden(), true);
    assert.equal(await page.locator("#f-key").isVisible(), true);
    assert.equal(await text(page, "#login-hint"), "注册时显示过一次的 key；忘了可到网站「我的」页面轮换。");
    assert.equal(await page.getAttribute('.tab[data-mode="key"]', "class"), "tab on");
    await page.fill("#apikey", "kyvk_wrong_0000000000");
    await page.click('.tab[data-mode="password"]');
    assert.equal(await text(page, "#login-hint"), "会为这台电脑单独发一把 key，不影响其他设备。");
    assert.equal(await page.inputValue("#username"), "demo");
    assert.equal(await page.inputValue("#password"), "typed");
    assert.equal(await page.inputValue("#apikey"), "kyvk_wrong_0000000000");

    await page.click('.tab[data-mode="key"]');
    await setServer(page, cloud.url);
    await page.press("#apikey", "Enter");
    await visible(page, "#login-err");
    assert.deepEqual(callsTo(page, "Login"), [["key", cloud.url, "demo", "kyvk_wrong_0000000000"]]);
  });

  test("a failed login keeps the fields and clears the overlay", async () => {
    const { page } = await panel({});
    await visible(page, "#v-login");
    await setServer(page, cloud.url);
    await page.fill("#username", "demo");
    await page.fill("#password", "wrong");
    await page.click("#btn-login");
    await visible(page, "#login-err");
    assert.equal(await text(page, "#login-err"), "用户名、密码或 apikey 不对");
    assert.equal(await page.inputValue("#password"), "wrong");
    assert.equal(await page.inputValue("#username"), "demo");
    assert.equal(await page.locator("#busy").isHidden(), true);
  });

  test("a login empties the secrets and opens setup", async () => {
    const { page } = await panel({});
    await visible(page, "#v-login");
    await setServer(page, cloud.url);
    await page.fill("#username", " demo ");
    await page.fill("#password", "demo-password");
    await page.click("#btn-login");
    await visible(page, "#v-setup");
    assert.equal(await page.inputValue("#password"), "");
    assert.equal(await page.inputValue("#apikey"), "");
    assert.equal(await page.inputValue("#username"), " demo ");
    assert.equal(await page.inputValue("#server"), cloud.url);
    assert.equal(await text(page, "#setup-who"), "已登录 demo · demo/main");
    assert.equal(await page.locator("#busy").isHidden(), true);
  });
});

describe("setup", () => {
  test("done form, PATH row, Finder target and the home page's short path", async () => {
    const { page, home } = await panel({ key: cloud.key });
    await visible(page, "#v-setup");

    await page.uncheck("#addpath");
    await page.fill("#workdir", "~/proj");
    await page.click("#btn-setup");
    await visible(page, "#setup-done");
    assert.equal(await page.locator("#btn-setup").isHidden(), true);
    const kv = await page.locator("#setup-kv .row-item").evaluateAll((rows) =>
      rows.map((r) => [r.querySelector(".txt").textContent, r.querySelector(".val")?.textContent]),
    );
    assert.deepEqual(kv, [
      ["orvik 版本", "1.4.2"],
      ["位置", `${home}/.local/bin/orvik`],
      ["工作目录", `${home}/proj`],
      ["终端 PATH", "未改动"],
    ]);
    await page.click("#btn-open");
    assert.deepEqual(callsTo(page, "OpenFolder"), [[`${home}/proj`]], "the folder the service reported");
    await screenshot(page, "setup-done-light");
    await page.emulateMedia({ colorScheme: "dark" });
    await screenshot(page, "setup-done-dark");
    await page.emulateMedia({ colorScheme: "light" });

    await page.click("#btn-home");
    await visible(page, "#v-list .me");
    assert.equal(await text(page, "#v-list .row-item:has(.ic:text('⌂')) .val"), "~/proj");

    // Again, with PATH, into a sibling of the home folder and then the home folder itself.
    const cases = [
      [`${home}2/w`, `${home}2/w`],
      [home, "~"],
    ];
    for (const [typed, shown] of cases) {
      await page.click("#v-list .row-item:has-text('安装 / 更新 orvik')");
      await visible(page, "#v-setup");
      assert.equal(await page.locator("#setup-done").isHidden(), true, "every entry shows the ready form");
      await page.check("#addpath");
      await page.fill("#workdir", typed);
      await page.click("#btn-setup");
      await visible(page, "#setup-done");
      await page.click("#btn-home");
      await visible(page, "#v-list .me");
      assert.equal(await text(page, "#v-list .row-item:has(.ic:text('⌂')) .val"), shown);
    }
    const pathRows = await page.evaluate(() => document.querySelector("#setup-kv").lastChild.textContent);
    assert.equal(pathRows, "终端 PATH未改动", "the line was added the first time only");
  });

  test("the folder chooser: cancel changes nothing, no shell shows the reason", async () => {
    const { page } = await panel({ key: cloud.key });
    await visible(page, "#v-setup");
    await page.fill("#workdir", "~/kept");
    await page.route("**/_shell/call", (route) =>
      JSON.parse(route.request().postData()).name === "orvik.App.ChooseFolder"
        ? route.fulfill({ contentType: "application/json", body: '{"result":""}' })
        : route.continue(),
    );
    await page.click("#btn-choose");
    await page.waitForFunction(() => true);
    await page.waitForTimeout(200);
    assert.equal(await page.inputValue("#workdir"), "~/kept");
    assert.equal(await page.locator("#setup-err").isHidden(), true);

    await page.unroute("**/_shell/call");
    await page.click("#btn-choose");
    await visible(page, "#setup-err");
    assert.equal(await text(page, "#setup-err"), "这里不能弹出选择框，请直接输入路径");
    assert.equal(await page.inputValue("#workdir"), "~/kept");
  });
});

describe("browsing", () => {
  test("home, space, list and item pages, and going back rebuilds them", async () => {
    const { page } = await panel({ key: cloud.key, installed: true });
    await visible(page, "#v-list .gtitle");
    assert.equal(await text(page, ".me .logo"), "D");
    assert.equal(await page.locator(".me .who").evaluate((e) => e.firstChild.textContent), "demo");
    assert.equal(await text(page, ".me .who small"), "key kyvk_…cdef");
    assert.deepEqual(await page.locator(".gtitle").allTextContents(), ["个人空间", "团队空间"]);
    assert.deepEqual(await rowLabels(page), ["main", "builder", "reviewer", "工作目录", "安装 / 更新 orvik", "退出登录", "退出 Orvik"]);
    assert.equal(await text(page, ".row-item:has-text('builder') small"), "acme");
    await screenshot(page, "home-light");
    await page.emulateMedia({ colorScheme: "dark" });
    await screenshot(page, "home-dark");
    await page.emulateMedia({ colorScheme: "light" });

    await page.click(".row-item:has-text('builder')");
    await visible(page, "#v-list .nav");
    assert.equal(await text(page, "#v-list .nav b"), "acme/builder");
    await visible(page, "#v-list .group");
    const counts = await page.locator("#v-list .row-item").evaluateAll((rows) =>
      rows.map((r) => [r.querySelector(".txt").textContent, r.querySelector(".val").textContent, !!r.querySelector(".chev")]),
    );
    assert.deepEqual(counts, [
      ["项目", "2", true],
      ["任务", "2", true],
      ["知识库", "2", true],
      ["经验", "1", true],
      ["我发布的文件", "1", true],
    ]);

    await page.click(".row-item:has-text('项目')");
    assert.deepEqual(await rowLabels(page), ["shop-web", "shop-api"]);
    const spaceCalls = callsTo(page, "Space").length;
    await page.click(".row-item:has-text('shop-api')");
    const project = JSON.parse(await text(page, "pre.doc"));
    assert.deepEqual(project, { name: "shop-api", base_branch: "develop", stars: 12 });
    assert.match(await text(page, "pre.doc"), /\n  "base_branch": "develop"/, "indented by two spaces");
    assert.equal(callsTo(page, "Item").length, 0, "a project needs no call");

    await page.click("#v-list .nav .back");
    assert.deepEqual(await rowLabels(page), ["shop-web", "shop-api"]);
    assert.equal(callsTo(page, "Space").length, spaceCalls, "the list page makes no call");
    await page.click("#v-list .nav .back");
    await visible(page, "#v-list .group");
    assert.equal(callsTo(page, "Space").length, spaceCalls + 1, "the space page fetches again");

    // An item that has to be fetched shows the wait text first.
    let release;
    const held = new Promise((r) => (release = r));
    await page.route("**/_shell/call", async (route) => {
      if (JSON.parse(route.request().postData()).name === "orvik.App.Item") await held;
      await route.continue();
    });
    await page.click(".row-item:has-text('知识库')");
    await page.click(".row-item:has-text('guide/入门.md')");
    assert.equal(await text(page, "pre.doc"), "读取中…");
    release();
    await page.waitForFunction(() => document.querySelector("pre.doc").textContent.startsWith("# 入门"));
    assert.deepEqual(callsTo(page, "Item").at(-1), ["acme", "builder", "doc", "guide/入门.md"]);
    assert.equal(await text(page, "#v-list .nav b"), "guide/入门.md");
    await screenshot(page, "item-light");
    await page.emulateMedia({ colorScheme: "dark" });
    await screenshot(page, "item-dark");

    const spacesCalls = callsTo(page, "Spaces").length;
    for (let i = 0; i < 3; i++) await page.click("#v-list .nav .back");
    await visible(page, "#v-list .gtitle");
    assert.equal(callsTo(page, "Spaces").length, spacesCalls + 1, "the home page fetches again");
    assert.deepEqual(page.errors, []);
  });

  test("markup from the cloud is shown as text, and a late record changes nothing", async () => {
    const { page } = await panel({});
    await visible(page, "#v-login");
    await loginWithKey(page, MARKUP_KEY);
    await homeFromSetup(page);
    await visible(page, "#v-list .gtitle");
    assert.equal(await text(page, ".me .logo"), "<");
    assert.equal(await page.locator(".me .who").evaluate((e) => e.firstChild.textContent), "<b>bob</b>");
    assert.deepEqual((await rowLabels(page)).slice(0, 2), ["<script>x</script>", "slow"], "a namespace without agents adds no row");

    await page.click(".row-item:has-text('<script>x</script>')");
    await visible(page, "#v-list .group");
    assert.equal(await text(page, "#v-list .nav b"), "<i>me</i>/<script>x</script>");
    await page.click(".row-item:has-text('项目')");
    assert.deepEqual(await rowLabels(page), ["<img src=x onerror=alert(1)>"]);
    assert.equal(await text(page, ".row-item small"), "&amp;");
    await page.click("#v-list .nav .back");
    await visible(page, "#v-list .group");
    await page.click(".row-item:has-text('知识库')");
    await page.click(".row-item:has-text('<b>doc</b>.md')");
    await page.waitForFunction(() => document.querySelector("pre.doc").textContent !== "读取中…");
    assert.equal(await text(page, "pre.doc"), "<h1>not a heading</h1> &lt;kept&gt;");
    assert.equal(await page.locator("#v-list img, #v-list h1, #v-list b b, #v-list i, #v-list script").count(), 0);

    // Leave the slow space before its record arrives.
    for (let i = 0; i < 3; i++) await page.click("#v-list .nav .back");
    await visible(page, "#v-list .gtitle");
    await page.click(".row-item:has-text('slow')");
    assert.equal(await text(page, "#v-list .hint"), "读取中…");
    await page.click("#v-list .nav .back");
    await visible(page, "#v-list .gtitle");
    const before = await page.locator("#v-list").innerHTML();
    await page.waitForTimeout(2000);
    assert.equal(await page.locator("#v-list").innerHTML(), before);
    assert.equal(await page.locator("#v-list .row-item:has-text('任务')").count(), 0);
    assert.deepEqual(page.errors, []);
  });

  test("no namespaces: both placeholders, which do nothing", async () => {
    const { page } = await panel({});
    await visible(page, "#v-login");
    await loginWithKey(page, EMPTY_KEY);
    await homeFromSetup(page);
    await visible(page, "#v-list .gtitle");
    assert.equal(await text(page, ".me .logo"), "?");
    const placeholders = page.locator("#v-list div.row-item");
    assert.deepEqual(await placeholders.allTextContents(), ["还没有个人 agent", "还没有加入团队"]);
    await placeholders.first().click();
    assert.equal(await page.locator("#v-list .nav").count(), 0);
  });

  test("logout, then a new login starts over", async () => {
    const { page } = await panel({ key: cloud.key, installed: true });
    await visible(page, "#v-list .gtitle");
    await page.click(".row-item:has-text('退出登录')");
    await visible(page, "#v-login");
    assert.equal(await page.inputValue("#server"), "https://orvik.cloud");
    await loginWithKey(page, cloud.key);
    await homeFromSetup(page);
    assert.equal(await page.locator("#v-list .nav").count(), 0, "a new home page on an empty stack");
    assert.deepEqual(callsTo(page, "Logout"), [[]]);
  });
});
