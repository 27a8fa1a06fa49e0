// Text values for enumerations: each case's text is its case name, and a text maps back to a
// case only when it matches exactly. An enumeration opts in by specialising EnumText with its
// names in case order (and `listed = true` when it offers an all-cases list).
//
//   toString(Posture::sitting) == "sitting";  fromString<Posture>("Sitting") == std::nullopt
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace KivoApp {

template <class E>
struct EnumText;

template <class E>
constexpr std::string_view toString(E value) {
  return EnumText<E>::names[static_cast<std::size_t>(value)];
}

// The case whose text equals `text` exactly (case-sensitive, no trimming), else absent.
template <class E>
constexpr std::optional<E> fromString(std::string_view text) {
  for (std::size_t i = 0; i < EnumText<E>::names.size(); ++i) {
    if (EnumText<E>::names[i] == text) {
      return static_cast<E>(i);
    }
  }
  return std::nullopt;
}

namespace detail {
template <class E, std::size_t... I>
constexpr auto enumCases(std::index_sequence<I...>) {
  return std::array<E, sizeof...(I)>{static_cast<E>(I)...};
}
}  // namespace detail

// Every case once, in declaration order.
template <class E>
requires EnumText<E>::listed inline constexpr auto allCases =
    detail::enumCases<E>(std::make_index_sequence<EnumText<E>::names.size()>{});

}  // namespace KivoApp
