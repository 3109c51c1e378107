#pragma once
// The per-user locations, all rooted at the home folder.
#include <initializer_list>
#include <string>
#include <string_view>

namespace orvik {

// The user's home folder as the platform reports it: $HOME, else the user database's entry; empty
// when neither has one.
std::string UserHome();

struct Paths {
  std::string Home;  // as the platform reports it; empty when it reports none

  std::string BinDir() const;       // ~/.local/bin
  std::string OrvikBin() const;     // ~/.local/bin/orvik
  std::string StateDir() const;     // ~/.config/kyv
  std::string DefaultWork() const;  // ~/orvik
  // "~/rest" becomes Home joined with rest; anything else is returned unchanged.
  std::string Expand(std::string_view path) const;
};

// Joins the non-empty parts with "/" and cleans the result; "" when every part is empty.
std::string joinPath(std::initializer_list<std::string_view> parts);
// The shortest lexical equivalent: no doubled or trailing separators, no "." and resolved "..".
std::string cleanPath(std::string_view path);

}  // namespace orvik
