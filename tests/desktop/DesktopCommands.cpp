/*
 * Runs shell commands and picks values out of their text with regular expressions. The window
 * functions build a command line, collect its output and search it, so a command that fails shows
 * up as empty text and then as zeros or an empty list, not as an error.
 */
#include "tests/desktop/DesktopCommands.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

namespace KivoTest {

std::string commandOutput(const std::string& command) {
  std::string output;
  // The deleter closes the pipe and waits for the command on return; its exit status is not looked
  // at.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>/dev/null").c_str(), "r"),
                                             pclose);
  if (!pipe) {
    return output;
  }
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe.get())) {
    output += buffer.data();
  }
  return output;
}

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<std::string> firstMatch(const std::string& text, const std::string& pattern) {
  std::smatch found;
  if (std::regex_search(text, found, std::regex(pattern))) {
    // A pattern without a group still matches, but yields an empty string.
    return found[1].str();
  }
  return std::nullopt;
}

WindowGeometry windowGeometry(const std::string& windowId) {
  const std::string info = commandOutput("xwininfo -id " + windowId);
  // A line such as "Width: 640" gives 640; a missing label gives 0.
  const auto number = [&](const std::string& label) {
    return std::stoi(firstMatch(info, label + ":\\s+(-?[0-9]+)").value_or("0"));
  };
  return {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
          number("Height")};
}

std::vector<std::string> visibleWindowsOf(pid_t pid) {
  std::vector<std::string> ids;
  const std::string output =
      commandOutput("xdotool search --onlyvisible --pid " + std::to_string(pid));
  const std::regex number("[0-9]+");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), number);
       it != std::sregex_iterator(); ++it) {
    ids.push_back(it->str());
  }
  return ids;
}

}  // namespace KivoTest
