/*
 * Fills a FakeCloud with keys, a password user, namespaces, agents' records and a small shell
 * script served as the tool. LoadDemo() sets up the demo member and, on request, a slow download
 * or the self-check's extras; LoadBrowserFixtures() adds members with awkward data. Both only
 * register replies, mostly through item(), which turns a namespace, an agent and the rest of the
 * path into a route. The server looks routes up before it checks keys, so a routed target answers
 * whatever key is sent.
 */
#include "tests/fake_cloud/demo_data.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <random>

#include "core/spaces.hpp"
#include "tests/fake_cloud/tool_release.hpp"

namespace orvik::test {
namespace {

using nlohmann::ordered_json;

void item(FakeCloud& cloud, const std::string& ns, const std::string& agent, const std::string& tail, Reply reply) {
  cloud.Route(agentPath(ns, agent, tail), std::move(reply));
}

// One agent's whole set: the space record that lists its projects, tasks, documents, notes and
// files, then a route for each task, document, note and file listed. Ids and paths are written out
// in both places, so a change to one needs the same change in the other, or the listed item
// answers 404.
void agent(FakeCloud& cloud, const std::string& ns, const std::string& name, const std::string& topic) {
  // The JSON library reads a brace list made only of pairs that start with a string as an object.
  // The single note and the single file therefore need one more pair of braces to become arrays of
  // one object.
  ordered_json space = {
      {"projects",
       {{{"name", topic + "-web"},
         {"base_branch", "main"},
         {"repo", "git@example.com:" + ns + "/" + topic + "-web.git"}},
        {{"name", topic + "-api"}, {"base_branch", "develop"}, {"stars", 12}}}},
      {"tasks",
       {{{"id", "T-101"}, {"title", "整理 " + topic + " 发布说明"}, {"status", "进行中"}},
        {{"id", "T-102"}, {"title", "修复登录超时"}, {"status", "已完成"}}}},
      {"docs", {{{"path", "guide/入门.md"}, {"version", 3}}, {{"path", "design/architecture.md"}, {"version", 1}}}},
      {"notes", {{{"id", "n-1"}, {"title", "部署前先跑回归"}}}},
      {"overlay", {{"files", {{{"path", "reports/weekly.txt"}}}}}},
  };
  item(cloud, ns, name, "space", {.body = space.dump()});
  item(cloud, ns, name, "tasks/T-101",
       {.body = ordered_json{{"id", "T-101"},
                             {"title", "整理 " + topic + " 发布说明"},
                             {"status", "进行中"},
                             {"body_md", "- 汇总变更\n- 写升级提示"}}
                    .dump()});
  item(cloud, ns, name, "tasks/T-102",
       {.body = ordered_json{{"id", "T-102"},
                             {"title", "修复登录超时"},
                             {"status", "已完成"},
                             {"body_md", "超时从 10 秒调到 60 秒。"}}
                    .dump()});
  const std::string text = "text/plain; charset=utf-8";
  // Both documents share one path and differ only in the query, so the route holds the full
  // target. It is compared as text: a client that orders the parameters or escapes the path
  // differently gets a 404.
  item(cloud, ns, name, "docs?raw=1&path=" + escapeQueryValue("guide/入门.md"),
       {.body = "# 入门\n\n欢迎使用 " + topic + "。<script>alert(1)</script> 会原样显示。\n", .contentType = text});
  item(cloud, ns, name, "docs?raw=1&path=" + escapeQueryValue("design/architecture.md"),
       {.body = "# Architecture\n\nweb → api → store\n", .contentType = text});
  item(cloud, ns, name, "get?format=json&id=n-1",
       {.body = ordered_json{{"items", {{{"title", "部署前先跑回归"}, {"content", "上次跳过回归，线上坏了半天。"}}}}}
                    .dump()});
  item(cloud, ns, name, "space/file?path=" + escapeQueryValue("reports/weekly.txt"),
       {.body = "本周完成 12 项任务。\n", .contentType = text});
}

// Just enough of the tool for the desktop program: `join` reads the key from standard input and
// binds the folder; the key itself is never written anywhere.
constexpr const char* kDemoTool = R"SH(#!/bin/sh
case "$1" in
  join)
    IFS= read -r key || true
    [ -n "$key" ] || { echo "orvik: no key on standard input" >&2; exit 2; }
    mkdir -p .orvik && printf '%s\n' "$6" > .orvik/agent
    printf '{"joined":true,"server":"%s","agent":"%s"}\n' "$2" "$6"
    ;;
  *) echo "orvik (demo build) 1.4.2" ;;
esac
)SH";

// The demo tool, its join listing the descriptors it was started with (and the listing's own).
std::string listingTool() {
  std::string tool = kDemoTool;
  const std::string join = "    IFS= read -r key || true\n";
  // Inserted before the `read`, so the listing comes out ahead of the JSON line. The searched text
  // must stay identical to the line in kDemoTool: if it is not found, insert() gets npos and
  // throws std::out_of_range.
  tool.insert(tool.find(join), "    printf 'fds: %s\\n' \"$(ls /dev/fd/ | tr '\\n' ' ')\"\n");
  return tool;
}

// The demo tool with comment lines after its last command, that gzip cannot shrink much.
std::string paddedTool(size_t size) {
  // The shell leaves at `exit 0` and never runs into the padding.
  std::string tool = std::string(kDemoTool) + "exit 0\n";
  // The fixed seed gives the same padding on each run. A line is 51 bytes ("# ", 48 hex digits, a
  // newline), so the result passes `size` by at most 50 bytes.
  std::mt19937_64 rng(7);
  while (tool.size() < size) tool += fmt::format("# {:016x}{:016x}{:016x}\n", rng(), rng(), rng());
  return tool;
}

}  // namespace

const char* DemoKey() { return "kyvk_demo_0123456789abcdef"; }

// The key's own record lists two agents, while the namespace reply also has acme's "reviewer"; all
// three get data below.
void LoadDemo(FakeCloud& cloud, const DemoOptions& options) {
  cloud.AddKey(DemoKey(), R"({"member":"demo","default":{"ns":"demo","agent":"main"},
                             "agents":[{"ns":"demo","agent":"main"},{"ns":"acme","agent":"builder"}]})");
  cloud.AddUser("demo", "demo-password", DemoKey());
  cloud.Route("/api/v2/ns", {.body = R"({"namespaces":[
      {"ns":"demo","kind":"personal","agents":["main"]},
      {"ns":"acme","kind":"team","agents":["builder","reviewer"]}]})"});
  // The slow download comes first in the choice: with a rate set, the padded tool is published
  // even when selfCheck is on, and its join lists no descriptors.
  if (options.downloadBytesPerSecond)
    PublishTool(cloud,
                {.version = "1.4.2", .binary = paddedTool(4 << 20), .bytesPerSecond = options.downloadBytesPerSecond});
  else PublishTool(cloud, {.version = "1.4.2", .binary = options.selfCheck ? listingTool() : kDemoTool});
  agent(cloud, "demo", "main", "notes");
  agent(cloud, "acme", "builder", "shop");
  agent(cloud, "acme", "reviewer", "review");
  // Neither agent appears in the key's record or the namespace list, so a client reaches them only
  // by asking for them by name.
  if (options.selfCheck) {
    item(cloud, "demo", "big", "space", {.body = BigSpace(30u << 20)});
    item(cloud, "demo", "slow", "space", {.body = "{}", .delay = std::chrono::minutes(1)});
  }
}

// The size is checked before each project and the closing text is added after the loop, so the
// record is never shorter than `bytes` and exceeds it by at most about one project and that
// ending. With 0 it has no projects but is still valid JSON.
std::string BigSpace(size_t bytes) {
  std::string s = R"({"projects":[)";
  for (int i = 0; s.size() < bytes; ++i)
    s += fmt::format(
        R"({}{{"name":"project-{}","base_branch":"main","id":{},"notes":"第 {} 个项目，包含一些中文说明和 ASCII text."}})",
        i ? "," : "", i, 900719925474099 + i, i);
  return s + R"(],"tasks":[],"docs":[],"notes":[],"overlay":{"files":[]}})";
}

}  // namespace orvik::test

namespace orvik::test {

// kyvk_markup_0123456789: names and texts full of markup, and a team agent "slow" whose space
//   record takes 1.5 s.
// kyvk_empty_0123456789: no member name and no namespaces at all.
void LoadBrowserFixtures(FakeCloud& cloud) {
  const std::string markup = "kyvk_markup_0123456789";
  cloud.AddKey(markup, R"({"member":"<b>bob</b>","default":{"ns":"<i>me</i>","agent":"<script>x</script>"}})");
  // Tied to this key, so the demo member's namespace list stays as it is when both sets are
  // loaded.
  cloud.RouteFor(markup, "/api/v2/ns", {.body = R"({"namespaces":[
      {"ns":"<i>me</i>","kind":"personal","agents":["<script>x</script>"]},
      {"ns":"lab","kind":"org","agents":["slow"]},
      {"ns":"empty-team","kind":"team"}]})"});
  // "&amp;" shows whether a page treats the value as text: it then stays as written, whereas
  // parsed as markup it would turn into "&".
  ordered_json space = {
      {"projects", {{{"name", "<img src=x onerror=alert(1)>"}, {"base_branch", "&amp;"}, {"big", 12}}}},
      {"docs", {{{"path", "<b>doc</b>.md"}, {"version", 2}}}},
  };
  item(cloud, "<i>me</i>", "<script>x</script>", "space", {.body = space.dump()});
  item(cloud, "<i>me</i>", "<script>x</script>", "docs?raw=1&path=" + escapeQueryValue("<b>doc</b>.md"),
       {.body = "<h1>not a heading</h1> &lt;kept&gt;", .contentType = "text/plain"});
  item(cloud, "lab", "slow", "space",
       {.body = ordered_json{{"tasks", {{{"id", "L-1"}, {"title", "late"}, {"status", "x"}}}}}.dump(),
        .delay = std::chrono::milliseconds(1500)});

  const std::string empty = "kyvk_empty_0123456789";
  // The record has no default and still names an agent, x/y, that the namespace reply does not
  // back up.
  cloud.AddKey(empty, R"({"member":"","agents":[{"ns":"x","agent":"y"}]})");
  cloud.RouteFor(empty, "/api/v2/ns", {.body = "{}"});
}

}  // namespace orvik::test
