#pragma once
// Small text rules shared by the client: trimming, quoting for messages, UTF-8 clean-up.
#include <string>
#include <string_view>

namespace orvik {

// ASCII letters in lower case, every other byte as it is, whatever the locale.
std::string AsciiLower(std::string_view s);
// Equal but for the case of ASCII letters, whatever the locale.
bool EqualFoldAscii(std::string_view a, std::string_view b);
bool IsAsciiAlnum(unsigned char c);

// Trims Unicode white space at both ends.
std::string_view TrimSpace(std::string_view s);
// The text in double quotes with escapes, as messages quote user input ("%q").
std::string quote(std::string_view s);
// Drops every byte that is not part of valid UTF-8.
std::string dropInvalidUtf8(std::string_view s);
// Puts U+FFFD in place of every byte that is not part of valid UTF-8.
std::string ReplaceInvalidUtf8(std::string_view s);

}  // namespace orvik
