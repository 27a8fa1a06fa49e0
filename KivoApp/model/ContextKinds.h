// The user's detected context: the kind of a system-activity session, and media noticed beside
// it. Text values are the case names; neither offers an all-cases list.
//
//   fromString<SystemActivity>("coding") == SystemActivity::coding
#pragma once

#include <array>
#include <string_view>

#include "KivoApp/model/EnumText.h"

namespace KivoApp {

enum class SystemActivity { idle, music, video, movie, office, coding, terminal };

enum class MediaOverlay { none, music, video };

template <>
struct EnumText<SystemActivity> {
  static constexpr bool listed = false;
  static constexpr std::array<std::string_view, 7> names{"idle",   "music",  "video",   "movie",
                                                         "office", "coding", "terminal"};
};

template <>
struct EnumText<MediaOverlay> {
  static constexpr bool listed = false;
  static constexpr std::array<std::string_view, 3> names{"none", "music", "video"};
};

}  // namespace KivoApp
