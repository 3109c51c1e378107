#pragma once
// A result too large to hold whole, handed on piece by piece as it is made. False: whoever took
// the pieces is gone, and the maker stops.
#include <functional>
#include <string_view>

namespace orvik {

using Pieces = std::function<bool(std::string_view)>;

}  // namespace orvik
