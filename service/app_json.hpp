#pragma once
// The panel service's records as the page receives them: JSON, members in lower camel case, every
// member always present; invalid UTF-8 in a text becomes U+FFFD.
#include <string>
#include <vector>

#include "service/app.hpp"

namespace orvik {

std::string Encode(const Status& s);
std::string Encode(const SessionInfo& s);
std::string Encode(const SetupResult& r);
std::string Encode(const std::vector<Namespace>& list);
std::string Encode(RawJson&& raw);  // handed on as the cloud sent it

}  // namespace orvik
