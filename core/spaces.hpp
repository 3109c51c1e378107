#pragma once
// Read-only queries over the member's cloud spaces.
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/session.hpp"
#include "core/sink.hpp"
#include "core/stop.hpp"

namespace orvik {

struct Namespace {
  std::string NS;
  std::string Kind;  // "personal", or any other value for a team
  std::vector<std::string> Agents;
};

// Each ends its request at once when `stop` is requested, with a cancelled error.
Result<std::vector<Namespace>> Namespaces(const Session& s, StopToken stop = {});
// The agent's space record as the cloud sent it: a JSON object, or "null". With `to`, the record goes
// there piece by piece as it arrives, each piece checked before it goes on, and the text given back
// is empty; a fault found after some pieces went is an error all the same (whoever took them drops
// them).
Result<std::string> Space(const Session& s, std::string_view ns, std::string_view agent, StopToken stop = {},
                          const Sink& to = {});
// One item as text; kind is "doc", "file", "note" or "task".
Result<std::string> Item(const Session& s, std::string_view ns, std::string_view agent, std::string_view kind,
                         std::string_view id, StopToken stop = {});

// "/api/v2/ns/<ns>/agents/<agent>/<tail>", ns and agent each one encoded path segment.
std::string agentPath(std::string_view ns, std::string_view agent, std::string_view tail);
std::string escapePathSegment(std::string_view s);
std::string escapeQueryValue(std::string_view s);

}  // namespace orvik
