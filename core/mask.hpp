#pragma once
// Secrets kept out of what is shown: a key's masked form, and every spelling of a secret in a text
// replaced by its mask, in time linear in the text whatever the secret.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/stop.hpp"

namespace orvik {

// First 5 bytes, "…", last 4 bytes; "****" for keys of at most 12 bytes.
std::string maskKey(std::string_view key);

// A secret and what is shown in its place.
struct Masking {
  std::string_view Secret;  // nothing is masked when it is empty
  std::string Mask;
};
// The key as maskKey shows it.
Masking keyMasking(std::string_view key);
// A password shows nothing of itself.
Masking passwordMasking(std::string_view password);

// The most bytes of text one byte of a secret takes when spelled out ("\u006b" for "k").
inline constexpr size_t kLongestSpelling = 6;
inline constexpr size_t kWholeText = static_cast<size_t>(-1);

struct Masked {
  std::string Text;
  size_t Used = 0;  // how much of the given text Text stands for
};

// `text` with every spelling of the secret replaced by its mask: as written, JSON-escaped (\/ for /,
// \u006b for k, surrogate pairs), percent-encoded (%2F), or any mix of these, as a tool's output or
// a reply may spell it; where spellings overlap, all of them go under one mask. With `shown`, only
// the first `shown` bytes are given back, and a spelling that begins in them is masked whole (Used
// says how far that reached). Reads at most `shown` + kLongestSpelling bytes per byte of the
// secret. Nothing once `stop` is requested.
std::optional<Masked> maskIn(std::string_view text, const Masking& masking, size_t shown = kWholeText,
                             const StopToken& stop = {});
// All of `text` with the key masked.
std::string maskKeyIn(std::string_view text, std::string_view key);

}  // namespace orvik
