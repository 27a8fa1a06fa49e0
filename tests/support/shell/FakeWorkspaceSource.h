// A workspace for tests: the frontmost application and the running application ids are
// whatever the test sets; counts the frontmost queries, one per detector sample.
//
//   FakeWorkspaceSource workspace;
//   workspace.front = {.appId = "code", .pid = 42};
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "KivoApp/shell/core/WorkspaceSource.h"

namespace KivoTest {

class FakeWorkspaceSource final : public KivoApp::WorkspaceSource {
 public:
  KivoApp::FrontmostApplication front{};
  std::set<std::string> running{};
  int64_t frontQueries = 0;

  KivoApp::FrontmostApplication frontmostApplication() override {
    ++frontQueries;
    return front;
  }
  std::set<std::string> runningApplicationIds() override { return running; }
};

}  // namespace KivoTest
