#pragma once
// The panel service's records as the page receives them: JSON, members in lower camel case, every
// member always present; invalid UTF-8 in a text becomes U+FFFD.
#include <string>
#include <vector>

#include "app.hpp"

namespace orvik {

std::string encode(const Status& s);
std::string encode(const SessionInfo& s);
std::string encode(const SetupResult& r);
std::string encode(const std::vector<Namespace>& list);
std::string encode(RawJson&& raw);  // handed on as the cloud sent it

}  // namespace orvik
