/*
 * Builds request paths for the cloud's v2 interface and turns the replies to GETs into a list, a
 * JSON record or plain text. Names and ids from the caller go through the escapers before they
 * enter a path or query, so a "/" or "&" in them adds no segment or parameter. Errors from get and
 * getJSON go back unchanged, and nothing is kept between calls.
 */
#include "core/spaces.hpp"

#include <fmt/format.h>

#include "core/json_check.hpp"
#include "core/text.hpp"
#include "core/wire.hpp"

namespace orvik {

namespace {

// Works byte by byte, so a UTF-8 character becomes one escape per byte: "é" gives "%C3%A9". The
// loop variable is unsigned because a negative char would not format as two hex digits.
std::string escape(std::string_view s, std::string_view keep, bool plusForBlank) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (IsAsciiAlnum(c) || keep.find(static_cast<char>(c)) != std::string_view::npos) out += static_cast<char>(c);
    else if (c == ' ' && plusForBlank) out += '+';
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

}  // namespace

// "/" is not kept, so "a/b" stays one segment, "a%2Fb"; ".." becomes "%2E%2E".
std::string escapePathSegment(std::string_view s) {
  // "." and ".." would be dot segments, which the server (or a proxy) may collapse into the parent.
  if (s == "." || s == "..") return escape(s, "-_~$&+:=@", false);
  return escape(s, "-._~$&+:=@", false);
}
// Since a blank becomes "+", a real "+" has to be encoded: "a+b c" gives "a%2Bb+c".
std::string escapeQueryValue(std::string_view s) { return escape(s, "-._~", true); }

// The tail goes in as given, so a caller putting an id there must escape it first, as Item does
// for a task.
std::string agentPath(std::string_view ns, std::string_view agent, std::string_view tail) {
  return fmt::format("/api/v2/ns/{}/agents/{}/{}", escapePathSegment(ns), escapePathSegment(agent), tail);
}

Result<std::vector<Namespace>> Namespaces(const Session& s, StopToken stop) {
  wire::NamespaceList list;
  if (auto ok = getJSON(s, "/api/v2/ns", list, stop); !ok) return std::unexpected(std::move(ok.error()));
  return std::move(list.Namespaces);
}

Result<std::string> Space(const Session& s, std::string_view ns, std::string_view agent, StopToken stop,
                          const Sink& to) {
  const std::string path = agentPath(ns, agent, "space");
  if (!to) {
    auto body = get(s, path, std::move(stop));
    if (!body) return body;
    auto object = json::RawObject(std::move(*body));
    if (!object) return std::unexpected(badJson(std::move(object.error())));
    return object;
  }
  json::ObjectStream record;
  auto handOn = [&](Result<std::string_view> checked) -> Result<void> {
    if (!checked) return std::unexpected(badJson(std::move(checked.error())));
    // The checker can have nothing to pass on yet; the sink is then not called.
    if (checked->empty()) return {};
    return to(*checked);
  };
  auto got = get(s, path, std::move(stop), [&](std::string_view piece) { return handOn(record.Feed(piece)); });
  if (!got) return got;
  // Only after get succeeds is the end of the record known, so the last check happens here and can
  // still fail.
  if (auto last = handOn(record.Finish()); !last) return std::unexpected(std::move(last.error()));
  return std::string();
}

Result<std::string> Item(const Session& s, std::string_view ns, std::string_view agent, std::string_view kind,
                         std::string_view id, StopToken stop) {
  if (kind == "doc") return get(s, agentPath(ns, agent, "docs") + "?raw=1&path=" + escapeQueryValue(id), stop);
  if (kind == "file") return get(s, agentPath(ns, agent, "space/file") + "?path=" + escapeQueryValue(id), stop);
  if (kind == "note") {
    wire::NoteReply reply;
    if (auto ok = getJSON(s, agentPath(ns, agent, "get") + "?format=json&id=" + escapeQueryValue(id), reply, stop); !ok)
      return std::unexpected(std::move(ok.error()));
    // An empty list means the note was not found; front() below needs at least one item.
    if (reply.Items.empty()) return std::unexpected(Fail("没有这条经验"));
    return fmt::format("# {}\n\n{}", reply.Items.front().Title, reply.Items.front().Content);
  }
  if (kind == "task") {
    wire::Task t;
    if (auto ok = getJSON(s, agentPath(ns, agent, "tasks/" + escapePathSegment(id)), t, stop); !ok)
      return std::unexpected(std::move(ok.error()));
    return fmt::format("# {} {}（{}）\n\n{}", t.Id, t.Title, t.Status, t.BodyMd);
  }
  return std::unexpected(Fail("不支持的内容类型 " + quote(kind)));
}

}  // namespace orvik
