/*
 * Answers lookups on the optional lists of a context section. bundles() picks a member through a
 * table of names, variantList() searches a map by the activity's text, and both return copies,
 * with absent data read as empty.
 */
#include "KivoApp/model/ContextConfig.h"

#include <array>
#include <utility>

namespace KivoApp {

std::set<std::string> ContextConfig::bundles(std::string_view kind) const {
  using List = std::optional<std::vector<std::string>> ContextConfig::*;
  static constexpr std::array<std::pair<std::string_view, List>, 6> kinds{{
      {"music", &ContextConfig::music},
      {"video", &ContextConfig::video},
      {"browser", &ContextConfig::browser},
      {"office", &ContextConfig::office},
      {"coding", &ContextConfig::coding},
      {"terminal", &ContextConfig::terminal},
  }};
  for (const auto& [name, member] : kinds) {
    if (name == kind) {
      const auto& list = this->*member;
      // The set drops duplicates and the order of the file.
      return list ? std::set<std::string>(list->begin(), list->end()) : std::set<std::string>{};
    }
  }
  return {};
}

std::vector<std::string> ContextConfig::variantList(SystemActivity activity) const {
  if (!variants) {
    return {};
  }
  const auto listUnder = [this](std::string_view key) -> const std::vector<std::string>* {
    const auto found = variants->find(std::string(key));
    return found == variants->end() ? nullptr : &found->second;
  };
  // A list that is present but empty falls through like a missing one: movie [] with video ["a"]
  // gives ["a"].
  if (const auto* own = listUnder(toString(activity)); own != nullptr && !own->empty()) {
    return *own;
  }
  std::optional<SystemActivity> fallback;
  if (activity == SystemActivity::movie) {
    fallback = SystemActivity::video;
  } else if (activity == SystemActivity::terminal) {
    fallback = SystemActivity::coding;
  }
  // One step only: the fallback's own list is final, even when empty.
  if (fallback) {
    if (const auto* other = listUnder(toString(*fallback)); other != nullptr) {
      return *other;
    }
  }
  return {};
}

}  // namespace KivoApp
