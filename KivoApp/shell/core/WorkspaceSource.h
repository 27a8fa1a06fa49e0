// Where context awareness learns which application is in front and which ones run. The X11
// implementation reads the window manager's client list; tests give a fake.
//
//   FrontmostApplication front = workspace.frontmostApplication();  // {"", -1} when none
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace KivoApp {

// The application of the active window: its application id (empty when it has none) and the
// process id its window names (-1 when it names none or no window is active).
struct FrontmostApplication {
  std::string appId{};
  int32_t pid = -1;

  bool operator==(const FrontmostApplication&) const = default;
};

// Main thread only. No query fails: a source that cannot tell answers "nothing".
class WorkspaceSource {
 public:
  virtual ~WorkspaceSource() = default;

  virtual FrontmostApplication frontmostApplication() = 0;

  // The application ids of the applications that have a window; those without an id are left
  // out.
  virtual std::set<std::string> runningApplicationIds() = 0;
};

}  // namespace KivoApp
