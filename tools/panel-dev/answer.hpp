#pragma once
// A whole answer of the development server: its head, with the page's own headers (the one security
// policy among them), and its body.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvik::tools {

struct Answer {
  std::string Head;
  std::string_view Body;   // a file of the page or a refusal's text: static, never copied
  bool KeepAlive = false;  // the connection goes on after it
};

// `type` in place of the page's Content-Type; without a length, the body comes chunked.
std::string ResponseHead(int status, std::string_view type, std::optional<size_t> length, bool keepAlive);
// The status's reason as plain text, and the connection closed after it.
Answer Refusal(int status);
// A connection about to be answered: no SIGPIPE from it, and no small piece held back (Nagle).
void ReadyToAnswer(int fd);

}  // namespace orvik::tools
