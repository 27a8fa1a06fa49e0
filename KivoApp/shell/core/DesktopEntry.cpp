/*
 * Turns a program path into autostart entry text and judges whether such text would start
 * anything. On the way out, the path is checked character by character, escaped into the Exec
 * value and set into a fixed template; a path that fails the check ends the work there, and its
 * Failure is handed on. On the way in, one pass over the lines carries two facts: whether the
 * current group is the main one, and whether the latest Exec had a value.
 */
#include "KivoApp/shell/core/DesktopEntry.h"

#include <cstdint>
#include <optional>

namespace KivoApp::DesktopEntry {
namespace {

constexpr std::string_view kMainGroup = "[Desktop Entry]";
// Around keys and values; "\r" so that an entry saved with CRLF line ends reads the same.
constexpr const char* kBlank = " \t\r";

// Length of the UTF-8 sequence at the start of `text`, or 0 when it is not well formed
// (overlong forms, surrogates and values above U+10FFFF included).
std::size_t sequenceLength(std::string_view text) {
  // Reads byte 0 at once, so `text` must not be empty; fitsAnEntry() calls this only while
  // characters remain.
  const auto byte = [&text](std::size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  if (lead < 0x80) {
    return 1;
  }
  std::size_t length = 0;
  uint32_t value = 0;
  // 0xC0 and 0xC1 could only begin overlong forms, so two-byte leads start at 0xC2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) {
      return 0;
    }
    // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // Indexed by length, the smallest value that needs that many bytes. E0 80 80 decodes to 0, below
  // 0x800, and is refused as overlong.
  static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  return value < kSmallest[length] || value > 0x10FFFF || surrogate ? 0 : length;
}

bool isControl(char c) {
  // Where char is signed, bytes from 0x80 up are negative and would pass as below 0x20 without
  // this cast.
  const auto byte = static_cast<uint8_t>(c);
  return byte < 0x20 || byte == 0x7F;
}

bool fitsAnEntry(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = sequenceLength(text);
    // Testing the front byte is enough, since the later bytes of a well-formed sequence are 0x80
    // or more.
    if (length == 0 || isControl(text.front())) {
      return false;
    }
    text.remove_prefix(length);
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

}  // namespace

Result<std::string> execValue(std::string_view program) {
  if (!fitsAnEntry(program)) {
    return Failure{
        "the program's path is not UTF-8 or holds a line break or control character, "
        "so no desktop entry can name it"};
  }
  std::string value = "\"";
  for (const char c : program) {
    switch (c) {
      case '"':
      case '`':
      case '$':
        value += "\\";  // the quoting escape; its backslash is escaped again below
        value += "\\";
        value += c;
        break;
      case '\\':
        // Four backslashes: quoting makes one into two, and the value's own escaping doubles both.
        value += "\\\\\\\\";
        break;
      case '%':
        value += "%%";
        break;
      default:
        value += c;
    }
  }
  value += "\"";
  return value;
}

Result<std::string> autostartEntry(std::string_view program) {
  auto exec = execValue(program);
  if (!exec) {
    return exec;
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Kivo\n"
         "Comment=A pixel-art cat that lives on your desktop\n"
         "Exec=" +
         exec.value() +
         "\n"
         "Icon=kivo\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool startsAtLogin(std::string_view entryText) {
  bool inMainGroup = false;
  bool runsSomething = false;
  while (!entryText.empty()) {
    const auto end = entryText.find('\n');
    const std::string_view line = trimmed(entryText.substr(0, end));
    // The last line may lack its newline; taking the whole rest then ends the loop.
    entryText.remove_prefix(end == std::string_view::npos ? entryText.size() : end + 1);
    if (line.starts_with('[')) {
      // Any other group header switches the flag off, so the keys of an action group are ignored.
      inMainGroup = line == kMainGroup;
      continue;
    }
    const auto equals = line.find('=');
    if (!inMainGroup || line.starts_with('#') || equals == std::string_view::npos) {
      continue;
    }
    const std::string_view key = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    if (key == "Hidden" && (value == "true" || value == "1")) {
      return false;
    }
    if (key == "X-GNOME-Autostart-enabled" && (value == "false" || value == "0")) {
      return false;
    }
    if (key == "Exec") {
      // The last Exec in the group decides, so a later empty one cancels an earlier command.
      runsSomething = !value.empty();
    }
  }
  return runsSomething;
}

}  // namespace KivoApp::DesktopEntry
