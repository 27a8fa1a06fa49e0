// Runs a program to its end with the test's environment and keeps what it wrote, so a test can
// check the output lines and the exit status of a whole process.
//
//   ProgramRun run = runProgram({KIVO_OFFLINE_TOOL, "--render", path});
//   EXPECT_EQ(run.status, 0);
#pragma once

#include <string>
#include <vector>

namespace KivoTest {

struct ProgramRun {
  int status = -1;  // the exit status; -1 when the program could not start or was killed
  std::string out;
  std::string err;
};

ProgramRun runProgram(const std::vector<std::string>& argv);

}  // namespace KivoTest
