/*
 * Builds the compact JSON and event script sent to the page; non-ASCII text is left unescaped.
 */
#include "page/page_json.hpp"

#include "page/protocol.hpp"

namespace orvik::page {

std::string Dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string JsonString(std::string_view text) { return Dump(text); }

// `json` goes in unquoted, so it must be one complete value: empty text would make the script a
// syntax error.
std::string EventScript(std::string_view name, std::string_view json) {
  std::string script = "document.dispatchEvent(new CustomEvent(";
  return script.append(JsonString(kEventName))
      .append(",{detail:{name:")
      .append(JsonString(name))
      .append(",data:")
      .append(json)
      .append("}}))");
}

}  // namespace orvik::page
