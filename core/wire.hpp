#pragma once
// The records the cloud and the state folder send us, and how each one decodes (json.hpp's rules).
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json.hpp"
#include "spaces.hpp"

namespace orvik {

inline auto fields(Namespace& n) {
  return std::array{json::field("ns", n.NS), json::field("kind", n.Kind), json::field("agents", n.Agents)};
}

namespace wire {

using json::field;

// An error reply: {"message": ..., "error": ...}.
struct ErrorReply {
  std::string error, message;
};
inline auto fields(ErrorReply& r) { return std::array{field("error", r.error), field("message", r.message)}; }

// GET /api/v2/whoami
struct Place {
  std::string ns, agent;
};
inline auto fields(Place& p) { return std::array{field("ns", p.ns), field("agent", p.agent)}; }

struct Whoami {
  std::string member;
  std::optional<Place> defaultPlace;
  std::vector<Place> agents;
};
inline auto fields(Whoami& w) {
  return std::array{field("member", w.member), field("default", w.defaultPlace), field("agents", w.agents)};
}

// POST /device/login, on success.
struct IssuedKey {
  std::string key;
};
inline auto fields(IssuedKey& k) { return std::array{field("key", k.key)}; }

// ~/.config/kyv/orvik.json
struct SavedLogin {
  std::string server, ns, agent, auth;
};
inline auto fields(SavedLogin& s) {
  return std::array{field("server", s.server), field("ns", s.ns), field("agent", s.agent), field("auth", s.auth)};
}

// GET /api/v2/client/orvik/version
struct Release {
  std::string latest;
  std::map<std::string, std::string> sha256, gz_sha256;
};
inline auto fields(Release& r) {
  return std::array{field("latest", r.latest), field("sha256", r.sha256), field("gz_sha256", r.gz_sha256)};
}

// GET /api/v2/ns
struct NamespaceList {
  std::vector<Namespace> namespaces;
};
inline auto fields(NamespaceList& l) { return std::array{field("namespaces", l.namespaces)}; }

// GET .../get?format=json&id=
struct Note {
  std::string title, content;
};
inline auto fields(Note& n) { return std::array{field("title", n.title), field("content", n.content)}; }

struct NoteReply {
  std::vector<Note> items;
};
inline auto fields(NoteReply& r) { return std::array{field("items", r.items)}; }

// GET .../tasks/<id>
struct Task {
  std::string id, title, status, body_md;
};
inline auto fields(Task& t) {
  return std::array{field("id", t.id), field("title", t.title), field("status", t.status), field("body_md", t.body_md)};
}

}  // namespace wire
}  // namespace orvik
