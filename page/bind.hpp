#pragma once
// A service's methods in the bridge's table: positional JSON arguments decoded strictly into the
// method's parameter types (text, true/false, or a type read from a text by the `FromPage` overload
// for it), the result encoded for the page by the `Encode` overload for its type (both found by
// argument-dependent lookup), a failed Result as its error's text, and a method without a result
// as {}. A method whose last parameter is a `const Sink&` is handed the transport's sink there
// (bridge.hpp).
// Trailing parameters of type std::optional<T> may be left out of a call: they are then
// empty; one that is given is decoded as a T.
#include <expected>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/error.hpp"
#include "page/bridge.hpp"
#include "page/page_json.hpp"

namespace orvik::page {

inline std::string Encode(const std::string& text) { return JsonString(text); }

template <class T>
Reply replyOf(Result<T>&& r) {
  if (!r) return std::unexpected(r.error().Text);
  if constexpr (std::is_void_v<T>) return "{}";
  else return Encode(std::move(*r));
}
template <class T>
Reply replyOf(T&& value) {
  return Encode(std::forward<T>(value));
}

template <class T>
inline constexpr bool isOptional = false;
template <class T>
inline constexpr bool isOptional<std::optional<T>> = true;

// How many of the parameters a call must give: those before the trailing optional ones.
template <class... P>
constexpr size_t requiredArgs() {
  constexpr bool optional[] = {isOptional<std::remove_cvref_t<P>>..., false};
  size_t n = 0;
  while (n < sizeof...(P) && !optional[n]) ++n;
  return n;
}

template <class T>
std::expected<T, std::string> decodeArg(std::string_view method, Arguments args, size_t i) {
  if constexpr (isOptional<T>) {
    if (i >= args.size()) return T{};
    auto given = decodeArg<typename T::value_type>(method, args, i);
    if (!given) return std::unexpected(std::move(given.error()));
    return T(std::move(*given));
  } else if constexpr (std::is_same_v<T, bool>) return ArgBool(method, args, i);
  else if constexpr (std::is_same_v<T, std::string>) return ArgText(method, args, i);
  else {
    auto text = ArgText(method, args, i);
    if (!text) return std::unexpected(std::move(text.error()));
    return FromPage(*text, std::type_identity<T>{});
  }
}

// The call's arguments decoded into the parameters' types, or the first problem.
template <class... P>
std::expected<std::tuple<std::remove_cvref_t<P>...>, std::string> decodeCall(const std::string& name, Arguments args) {
  constexpr size_t least = requiredArgs<P...>();
  static_assert(least == (size_t{!isOptional<std::remove_cvref_t<P>>} + ... + 0), "optional parameters come last");
  if (args.size() < least || args.size() > sizeof...(P))
    return std::unexpected(CountMismatch(name, least, sizeof...(P), args.size()));
  std::tuple<std::expected<std::remove_cvref_t<P>, std::string>...> decoded;
  std::string problem;
  return [&]<size_t... I>(std::index_sequence<I...>)
      ->std::expected<std::tuple<std::remove_cvref_t<P>...>, std::string> {
    ((std::get<I>(decoded) = decodeArg<std::remove_cvref_t<P>>(name, args, I)), ...);
    ((problem.empty() && !std::get<I>(decoded) ? void(problem = std::get<I>(decoded).error()) : void()), ...);
    if (!problem.empty()) return std::unexpected(problem);
    return std::tuple<std::remove_cvref_t<P>...>(std::move(*std::get<I>(decoded))...);
  }
  (std::index_sequence_for<P...>{});
}

// Whether a method's last parameter is the result's sink (bridge.hpp): the transport gives it, the
// page does not.
template <class... P>
constexpr bool takesSink() {
  if constexpr (sizeof...(P) == 0) return false;
  else return std::is_same_v<std::remove_cvref_t<std::tuple_element_t<sizeof...(P) - 1, std::tuple<P...>>>, Sink>;
}

template <class Service, class R, class... P>
Method Bind(Service& service, std::string name, R (Service::*fn)(P...)) {
  constexpr bool sink = takesSink<P...>();
  return [&service, name, fn](Arguments args, const Sink& result) -> Reply {
    return [&]<size_t... I>(std::index_sequence<I...>)->Reply {
      auto call = decodeCall<std::tuple_element_t<I, std::tuple<P...>>...>(name, args);
      if (!call) return std::unexpected(std::move(call.error()));
      const auto invoke = [&](auto&... a) -> R {
        if constexpr (sink) return (service.*fn)(a..., result);
        else return (service.*fn)(a...);
      };
      if constexpr (std::is_void_v<R>) {
        std::apply(invoke, *call);
        return "{}";
      } else {
        return replyOf(std::apply(invoke, *call));
      }
    }
    (std::make_index_sequence<sizeof...(P) - (sink ? 1 : 0)>{});
  };
}

}  // namespace orvik::page
