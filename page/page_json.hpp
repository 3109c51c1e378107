#pragma once
// What goes to the page, written one way: JSON whose texts are escaped and valid UTF-8 (invalid
// bytes become U+FFFD), and the script that hands an event to the page's runtime module.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace orvik::page {

using Json = nlohmann::ordered_json;  // members in the order written

std::string Dump(const Json& value);
// A text as a JSON string.
std::string JsonString(std::string_view text);
// Run in the page, it dispatches kEventName with {name, data} (`json` is the data, already JSON),
// where the runtime module hands it to its listeners.
std::string EventScript(std::string_view name, std::string_view json);

}  // namespace orvik::page
