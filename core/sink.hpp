#pragma once
// Bytes handed on piece by piece as they arrive: a download on its way to disk, inflated output, a
// large record on its way to the page. One type from libcurl's callback to whoever takes them.
#include <functional>
#include <string_view>

#include "core/error.hpp"

namespace orvik {

// Takes the next piece. An error ends whatever makes the pieces, which fails with it unchanged: a
// taker that has gone (a page that left) says so with its own error.
using Sink = std::function<Result<void>(std::string_view piece)>;

}  // namespace orvik
