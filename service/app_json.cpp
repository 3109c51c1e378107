/*
 * Turns the service's results into JSON text for the page. Records become ordered objects, so
 * members appear as listed here, and Dump writes them out; a raw record skips both steps.
 */
#include "service/app_json.hpp"

#include "page/page_json.hpp"

namespace orvik {
namespace {

using page::Dump;
using page::Json;

Json toJson(const SessionInfo& s) {
  return {{"server", s.Server}, {"member", s.Member}, {"ns", s.NS}, {"agent", s.Agent}, {"maskedKey", s.MaskedKey}};
}

}  // namespace

std::string Encode(const SessionInfo& s) { return Dump(toJson(s)); }

std::string Encode(const Status& s) {
  return Dump({{"platformError", s.PlatformError},
               {"home", s.Home},
               {"defaultServer", s.DefaultServer},
               {"defaultWork", s.DefaultWork},
               {"installed", s.Installed},
               {"session", s.Session ? toJson(*s.Session) : Json(nullptr)}});
}

std::string Encode(const SetupResult& r) {
  return Dump({{"version", r.Version},
               {"orvikPath", r.OrvikPath},
               {"workdir", r.Workdir},
               {"pathAdded", r.PathAdded},
               {"log", r.Log}});
}

std::string Encode(const std::vector<Namespace>& list) {
  // Started as an array so that no namespaces gives [], where a default Json would give null.
  Json out = Json::array();
  for (const auto& n : list) out.push_back({{"ns", n.NS}, {"kind", n.Kind}, {"agents", n.Agents}});
  return Dump(out);
}

// Moved out unparsed; the text is empty, which is not JSON, when the record went to a sink.
std::string Encode(RawJson&& raw) { return std::move(raw.Text); }

}  // namespace orvik
