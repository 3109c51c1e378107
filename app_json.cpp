/*
 * Encodes the panel's records as JSON text. The overloads for records build an ordered_json, which
 * keeps members in the order written, and pass it through dump; raw JSON skips both steps.
 */
#include "app_json.hpp"

#include <nlohmann/json.hpp>

namespace orvik {
namespace {

using nlohmann::ordered_json;

// Without the replace handler, invalid UTF-8 would make dump throw.
std::string dump(const ordered_json& j) { return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace); }

ordered_json toJson(const SessionInfo& s) {
  return {{"server", s.Server}, {"member", s.Member}, {"ns", s.NS}, {"agent", s.Agent}, {"maskedKey", s.MaskedKey}};
}

}  // namespace

std::string encode(const SessionInfo& s) { return dump(toJson(s)); }

std::string encode(const Status& s) {
  // With no session the member is still written, as null.
  return dump({{"platformError", s.PlatformError},
               {"home", s.Home},
               {"defaultServer", s.DefaultServer},
               {"defaultWork", s.DefaultWork},
               {"installed", s.Installed},
               {"session", s.Session ? toJson(*s.Session) : ordered_json(nullptr)}});
}

std::string encode(const SetupResult& r) {
  return dump({{"version", r.Version},
               {"orvikPath", r.OrvikPath},
               {"workdir", r.Workdir},
               {"pathAdded", r.PathAdded},
               {"log", r.Log}});
}

std::string encode(const std::vector<Namespace>& list) {
  // An explicit array, so that no namespaces gives [] and not null.
  ordered_json out = ordered_json::array();
  for (const auto& n : list) out.push_back({{"ns", n.NS}, {"kind", n.Kind}, {"agents", n.Agents}});
  return dump(out);
}

// Moves the text out without parsing it, leaving raw's Text unspecified.
std::string encode(RawJson&& raw) { return std::move(raw.Text); }

}  // namespace orvik
