#pragma once
// The records the cloud and the state folder send us, and how each one decodes (json.hpp's rules).
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/spaces.hpp"

namespace orvik {

inline auto fields(Namespace& n) {
  return std::array{json::field("ns", n.NS), json::field("kind", n.Kind), json::field("agents", n.Agents)};
}

namespace wire {

using json::field;

// An error reply: {"message": ..., "error": ...}.
struct ErrorReply {
  std::string Error, Message;
};
inline auto fields(ErrorReply& r) { return std::array{field("error", r.Error), field("message", r.Message)}; }

// GET /api/v2/whoami
struct Place {
  std::string NS, Agent;
};
inline auto fields(Place& p) { return std::array{field("ns", p.NS), field("agent", p.Agent)}; }

struct Whoami {
  std::string Member;
  std::optional<Place> Default;
  std::vector<Place> Agents;
};
inline auto fields(Whoami& w) {
  return std::array{field("member", w.Member), field("default", w.Default), field("agents", w.Agents)};
}

// POST /device/login, on success.
struct IssuedKey {
  std::string Key;
};
inline auto fields(IssuedKey& k) { return std::array{field("key", k.Key)}; }

// ~/.config/kyv/orvik.json
struct SavedLogin {
  std::string Server, NS, Agent, Auth;
};
inline auto fields(SavedLogin& s) {
  return std::array{field("server", s.Server), field("ns", s.NS), field("agent", s.Agent), field("auth", s.Auth)};
}

// GET /api/v2/client/orvik/version
struct Release {
  std::string Latest;
  std::map<std::string, std::string> Sha256, GzSha256;
};
inline auto fields(Release& r) {
  return std::array{field("latest", r.Latest), field("sha256", r.Sha256), field("gz_sha256", r.GzSha256)};
}

// GET /api/v2/ns
struct NamespaceList {
  std::vector<Namespace> Namespaces;
};
inline auto fields(NamespaceList& l) { return std::array{field("namespaces", l.Namespaces)}; }

// GET .../get?format=json&id=
struct Note {
  std::string Title, Content;
};
inline auto fields(Note& n) { return std::array{field("title", n.Title), field("content", n.Content)}; }

struct NoteReply {
  std::vector<Note> Items;
};
inline auto fields(NoteReply& r) { return std::array{field("items", r.Items)}; }

// GET .../tasks/<id>
struct Task {
  std::string Id, Title, Status, BodyMd;
};
inline auto fields(Task& t) {
  return std::array{field("id", t.Id), field("title", t.Title), field("status", t.Status), field("body_md", t.BodyMd)};
}

}  // namespace wire
}  // namespace orvik
