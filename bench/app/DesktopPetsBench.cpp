// The installed pet against Debian's desktop pets and against the floor of its own schedule, side
// by side on one test desktop (Xvfb, openbox, xcompmgr): `kivo` with the shipped sprites, oneko,
// xpenguins and FloorPet twice (the awake pet's puts and engine wake-ups, and with the ticks
// riding the frame wake-ups), all started afresh in each repetition and measured over the same
// phases: awake with the pointer still (the first minutes, the idle clip); the pointer going
// round a circle far from the cat; round the cat within its hover reach; asleep (the control
// port's "sleep"); asleep with trayer as the tray host. Per program and phase: CPU of the whole
// process (its CPU-time clock, so threads that ended count), wake-ups a second (context switches
// of its threads, sampled so that threads that end count up to their last sample), resident and
// anonymous memory and threads at the phase's end. Prints each figure's min/median/max over the
// repetitions, then every kivo's ratio to oneko and to the floor for each figure, the ratio
// taken per repetition. The bench talks to a pet only between phases, and hangs up and waits for
// the pet's quiet limit before each. After the last phase every kivo says a 4 MiB text; its
// resident memory once the bubble has ended is compared with the phase's end.
// Targets: awake with the pointer still at most oneko's CPU; the pointer far at most twice the
// still figure; asleep with a tray host at most oneko's; no resident growth after the long Say.
//
//   DesktopPetsBench [--seconds PHASE_SECONDS] [--repetitions N] [[LABEL=]KIVO ...]
//
// Each further kivo (a baseline build) runs beside the others with settings and a runtime folder
// of its own.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "KivoApp/control/server/ControlLimits.h"
#include "bench/app/PetProcess.h"
#include "bench/app/ShippedSprites.h"
#include "bench/process/ProcessUsage.h"
#include "bench/process/Spread.h"
#include "bench/window/MovingPointer.h"
#include "tests/desktop/DesktopCommands.h"
#include "tests/desktop/DesktopProcess.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/desktop/TrayHost.h"
#include "tests/desktop/WaitUntil.h"
#include "tests/support/model/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultSeconds = 60;
constexpr int kDefaultRepetitions = 3;
constexpr auto kSettle = std::chrono::seconds(5);  // start-up and falling asleep are not idling
// After the bench's last call a pet's grpc++ threads run until its quiet limit ends them: that is
// the cost of a call, not of the idle pet.
constexpr auto kAfterCalls = KivoApp::ControlLimits::kGrpcQuietTimeout + kSettle;
constexpr auto kSample = std::chrono::seconds(1);
constexpr auto kDeadline = std::chrono::seconds(60);
// The long Say after the last phase: its text's size (within the port's 4 MiB message limit)
// and how long it shows.
constexpr std::size_t kLongSayBytes = 4 * 1024 * 1024 - 1024;
constexpr std::chrono::seconds kLongSayDuration(3);
// The screen of the test desktop; where the pointer rests; how far beyond the cat's window the
// near circle goes (inside the view's 12-pixel hover reach); the far circle's radius.
constexpr KivoBench::MovingPointer::Pixels kScreen{1920, 1080};
constexpr KivoBench::MovingPointer::Pixels kRestingPointer{5, 5};
constexpr int kNearSlack = 6;
constexpr KivoBench::MovingPointer::Pixels kFarRadius{240, 160};
// Where the floor's windows go: this far below the top, this far apart.
constexpr int kFloorY = 300;
constexpr int kFloorGap = 20;

enum Phase { still, pointerFar, pointerNear, asleep, asleepInTray, kPhases };
constexpr std::array<const char*, kPhases> kPhaseNames{
    "awake, pointer still", "awake, pointer moving far from the cat",
    "awake, pointer moving near the cat", "asleep", "asleep, with a tray host"};

// What one program cost over one phase, in the order of kFigureNames.
enum Figure { cpuFigure, wakeUpFigure, residentFigure, anonymousFigure, threadFigure, kFigures };
using Figures = std::array<double, kFigures>;
constexpr std::array<const char*, kFigures> kFigureNames{"CPU % of a core", "wake-ups/s",
                                                         "resident MB", "anonymous MB", "threads"};
constexpr std::array<const char*, kFigures> kFigureFormats{"%.3f", "%.1f", "%.1f", "%.1f", "%.0f"};

struct Kivo {
  std::string label;
  std::string program;
};

struct Options {
  // The cat's frame on screen: the shipped set's stage (the test desktop's scale is 1).
  KivoBench::MovingPointer::Pixels frame;
  std::chrono::seconds phase{kDefaultSeconds};
  int repetitions = kDefaultRepetitions;
  std::vector<Kivo> kivos{{"kivo", KIVO_PROGRAM}};
};

std::optional<Options> parse(int argc, char** argv) {
  KivoBench::ShippedSprites sprites(KIVO_SPRITES_DIR);
  const KivoApp::SpriteLibrary::PointSize stage = sprites.library().stageSize();
  Options options{.frame = {static_cast<int>(std::ceil(stage.width)),
                            static_cast<int>(std::ceil(stage.height))}};
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if ((argument == "--seconds" || argument == "--repetitions") && i + 1 < argc) {
      const int value = std::atoi(argv[++i]);
      if (value <= 0) {
        return std::nullopt;
      }
      if (argument == "--seconds") {
        options.phase = std::chrono::seconds(value);
      } else {
        options.repetitions = value;
      }
    } else if (argument.starts_with("--")) {
      return std::nullopt;
    } else {
      const auto equals = argument.find('=');
      options.kivos.push_back(
          equals == std::string::npos
              ? Kivo{"baseline" + std::to_string(options.kivos.size()), argument}
              : Kivo{argument.substr(0, equals), argument.substr(equals + 1)});
    }
  }
  return options;
}

// A program measured on the desktop.
struct Measured {
  std::string name;
  pid_t pid;
  std::function<bool()> running;
};

// Every program's figures over `length`, in the programs' order.
std::vector<Figures> measure(const std::vector<Measured>& programs, std::chrono::seconds length) {
  std::vector<double> cpuBefore;
  std::vector<KivoBench::ProcessUsage::WakeUps> wakeUps;
  std::vector<long> switchesBefore;
  for (const Measured& program : programs) {
    cpuBefore.push_back(KivoBench::ProcessUsage::cpuSeconds(program.pid));
    switchesBefore.push_back(wakeUps.emplace_back(program.pid).total());
  }
  const Clock::time_point start = Clock::now();
  while (Clock::now() - start < length) {
    std::this_thread::sleep_for(kSample);
    for (KivoBench::ProcessUsage::WakeUps& counted : wakeUps) {
      counted.sample();
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<Figures> figures;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const pid_t pid = programs[i].pid;
    figures.push_back({100 * (KivoBench::ProcessUsage::cpuSeconds(pid) - cpuBefore[i]) / seconds,
                       static_cast<double>(wakeUps[i].total() - switchesBefore[i]) / seconds,
                       KivoBench::ProcessUsage::residentMegabytes(pid),
                       KivoBench::ProcessUsage::anonymousMegabytes(pid),
                       static_cast<double>(KivoBench::ProcessUsage::threadCount(pid))});
  }
  return figures;
}

// The pet's window (its largest visible one); absent while it shows none.
std::optional<KivoTest::WindowGeometry> petWindow(pid_t pid) {
  std::optional<KivoTest::WindowGeometry> largest;
  for (const std::string& id : KivoTest::visibleWindowsOf(pid)) {
    const KivoTest::WindowGeometry g = KivoTest::windowGeometry(id);
    if (!largest || g.width * g.height > largest->width * largest->height) {
      largest = g;
    }
  }
  return largest;
}

KivoBench::MovingPointer::Pixels centreOf(const KivoTest::WindowGeometry& g) {
  return {g.x + g.width / 2, g.y + g.height / 2};
}

// The middle of the screen's quarter farthest from `cat`.
KivoBench::MovingPointer::Pixels farFrom(KivoBench::MovingPointer::Pixels cat) {
  return {cat.x < kScreen.x / 2 ? kScreen.x * 3 / 4 : kScreen.x / 4,
          cat.y < kScreen.y / 2 ? kScreen.y * 3 / 4 : kScreen.y / 4};
}

void restPointer() {
  KivoTest::commandOutput("xdotool mousemove " + std::to_string(kRestingPointer.x) + " " +
                          std::to_string(kRestingPointer.y));
}

kivo::State stateOf(KivoBench::PetProcess& pet) {
  return pet.client().getState({}).get().reply.state();
}

// Every pet where the first one is, so that a circle round the cat goes round each.
void gatherPets(std::vector<std::unique_ptr<KivoBench::PetProcess>>& pets) {
  const kivo::Snapshot first = pets.front()->client().getState({}).get().reply;
  kivo::MoveToRequest move;
  move.set_x(first.x());
  move.set_y(first.y());
  for (auto& pet : pets) {
    pet->client().moveTo(move).get();
    pet->hangUp();
  }
}

// Sends every pet to sleep; false when one is not asleep within kDeadline.
bool sendToSleep(std::vector<std::unique_ptr<KivoBench::PetProcess>>& pets) {
  kivo::TriggerActionRequest sleep;
  sleep.set_id("sleep");
  for (auto& pet : pets) {
    pet->client().triggerAction(sleep).get();
  }
  for (auto& pet : pets) {
    if (!KivoTest::waitUntil(kDeadline, [&] { return stateOf(*pet) == kivo::STATE_SLEEPING; })) {
      return false;
    }
    pet->hangUp();
  }
  return true;
}

// Resident and anonymous memory (MB) of a process.
struct Memory {
  double resident = 0;
  double anonymous = 0;
};

Memory memoryOf(pid_t pid) {
  return {KivoBench::ProcessUsage::residentMegabytes(pid),
          KivoBench::ProcessUsage::anonymousMegabytes(pid)};
}

// Figures of one repetition: by phase, then by program; and each kivo's growth of memory from
// the last phase's end to after a long Say has ended.
struct Repetition {
  std::array<std::vector<Figures>, kPhases> phases;
  std::vector<Memory> growthAfterSay;
};

// Has every pet say kLongSayBytes for kLongSayDuration, waits until the bubble has gone and the
// pets' quiet limit has passed, and gives each pet's memory then; absent when a bubble stays.
std::optional<std::vector<Memory>> memoryAfterLongSay(
    std::vector<std::unique_ptr<KivoBench::PetProcess>>& pets) {
  kivo::SayRequest say;
  say.set_text(std::string(kLongSayBytes, 'm'));
  say.set_duration_seconds(kLongSayDuration.count());
  for (auto& pet : pets) {
    pet->client().say(say).get();
  }
  std::this_thread::sleep_for(kLongSayDuration);
  for (auto& pet : pets) {
    if (!KivoTest::waitUntil(kDeadline, [&] {
          return pet->client().getState({}).get().reply.bubble_text().empty();
        })) {
      return std::nullopt;
    }
    pet->hangUp();
  }
  std::this_thread::sleep_for(kAfterCalls);
  std::vector<Memory> memory;
  for (auto& pet : pets) {
    memory.push_back(memoryOf(pet->pid()));
  }
  return memory;
}

// One repetition, every program started afresh; absent when one does not come up or ends.
std::optional<Repetition> repeat(const KivoTest::TestDesktop& desktop, const Options& options,
                                 int index, std::vector<std::string>& names) {
  restPointer();
  const std::string run = "-" + std::to_string(index);
  const auto logs = desktop.logFolder();
  std::vector<std::unique_ptr<KivoTest::TempFolder>> folders;
  std::vector<std::unique_ptr<KivoBench::PetProcess>> pets;
  std::vector<Measured> programs;
  for (const Kivo& kivo : options.kivos) {
    const auto& config = *folders.emplace_back(std::make_unique<KivoTest::TempFolder>());
    const auto& runtime = *folders.emplace_back(std::make_unique<KivoTest::TempFolder>());
    KivoBench::PetProcess::answerFirstRunQuestion(config);
    auto& pet = *pets.emplace_back(std::make_unique<KivoBench::PetProcess>(
        desktop, config, kivo.label + run, kivo.program, &runtime));
    programs.push_back({kivo.label, pet.pid(), [&pet] { return pet.running(); }});
  }
  std::vector<std::unique_ptr<KivoTest::DesktopProcess>> others;
  const auto start = [&](const std::string& name, const std::vector<std::string>& argv) {
    auto& process = *others.emplace_back(std::make_unique<KivoTest::DesktopProcess>(
        argv, KivoTest::DesktopProcess::Options{.log = logs / (name + run + ".log")}));
    programs.push_back({name, process.pid(), [&process] { return process.running(); }});
  };
  // Where Debian installs them (oneko outside a plain PATH).
  start("oneko", {"/usr/games/oneko"});
  start("xpenguins", {"/usr/bin/xpenguins"});
  for (auto& pet : pets) {
    if (!pet->ready() ||
        !KivoTest::waitUntil(kDeadline, [&] { return petWindow(pet->pid()).has_value(); })) {
      std::cerr << "a pet did not come up (logs in " << logs << ")\n";
      return std::nullopt;
    }
  }
  // The first cat's window, where every pet goes (again before the near circle, as the cat may
  // have walked).
  std::optional<KivoTest::WindowGeometry> cat;
  const auto gathered = [&] {
    gatherPets(pets);
    return KivoTest::waitUntil(kDeadline,
                               [&] { return (cat = petWindow(pets[0]->pid())).has_value(); });
  };
  if (!gathered()) {
    return std::nullopt;
  }
  // The floor's windows, of the cat's frame's size, side by side on the screen's other half.
  const int floorX = centreOf(*cat).x < kScreen.x / 2 ? kScreen.x / 2 : kFloorGap;
  const std::string width = std::to_string(options.frame.x);
  const std::string height = std::to_string(options.frame.y);
  start("floor", {KIVO_FLOOR_PET, width, height, std::to_string(floorX), std::to_string(kFloorY)});
  start("floor, ticks ride frames",
        {KIVO_FLOOR_PET, width, height, std::to_string(floorX + options.frame.x + kFloorGap),
         std::to_string(kFloorY), "--ticks-ride-frames"});
  names.clear();
  for (const Measured& program : programs) {
    names.push_back(program.name);
  }
  std::printf("repetition %d: the cat's window %d x %d at %d, %d; the floor puts %d x %d\n",
              index + 1, cat->width, cat->height, cat->x, cat->y, options.frame.x, options.frame.y);
  std::this_thread::sleep_for(kAfterCalls);

  Repetition repetition;
  auto& figures = repetition.phases;
  figures[still] = measure(programs, options.phase);
  {
    const KivoBench::MovingPointer pointer(farFrom(centreOf(*cat)), kFarRadius);
    figures[pointerFar] = measure(programs, options.phase);
  }
  if (!gathered()) {
    return std::nullopt;
  }
  std::this_thread::sleep_for(kAfterCalls);
  {
    const KivoBench::MovingPointer pointer(
        centreOf(*cat), {cat->width / 2 + kNearSlack, cat->height / 2 + kNearSlack});
    figures[pointerNear] = measure(programs, options.phase);
  }
  restPointer();
  if (!sendToSleep(pets)) {
    std::cerr << "a pet did not fall asleep\n";
    return std::nullopt;
  }
  std::this_thread::sleep_for(kAfterCalls);
  figures[asleep] = measure(programs, options.phase);
  const auto trayHost = KivoTest::startTrayHost(logs, "trayer" + run + ".log");
  for (auto& pet : pets) {
    if (!KivoTest::waitUntil(kDeadline,
                             [&] { return KivoTest::trayIconWindow(pet->pid()).has_value(); })) {
      std::cerr << "trayer did not embed a pet's icon\n";
      return std::nullopt;
    }
  }
  std::this_thread::sleep_for(kSettle);
  figures[asleepInTray] = measure(programs, options.phase);
  for (std::size_t i = 0; i < programs.size(); ++i) {
    if (!programs[i].running()) {
      std::cerr << programs[i].name << " ended early (logs in " << logs << ")\n";
      return std::nullopt;
    }
  }
  for (auto& pet : pets) {
    if (stateOf(*pet) != kivo::STATE_SLEEPING) {
      std::printf("note: a pet woke up during the asleep phases\n");
    }
  }
  std::vector<Memory> beforeSay;
  for (auto& pet : pets) {
    beforeSay.push_back(memoryOf(pet->pid()));
  }
  const std::optional<std::vector<Memory>> afterSay = memoryAfterLongSay(pets);
  if (!afterSay) {
    std::cerr << "a long Say's bubble did not end\n";
    return std::nullopt;
  }
  for (std::size_t kivo = 0; kivo < pets.size(); ++kivo) {
    repetition.growthAfterSay.push_back({(*afterSay)[kivo].resident - beforeSay[kivo].resident,
                                         (*afterSay)[kivo].anonymous - beforeSay[kivo].anonymous});
  }
  return repetition;
}

std::string loadAverage() {
  return KivoTest::firstMatch(KivoTest::fileText("/proc/loadavg"), "^([0-9.]+ [0-9.]+ [0-9.]+)")
      .value_or("?");
}

std::string formatted(const char* format, double value) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), format, value);
  return text.data();
}

std::string spreadText(const std::vector<double>& values, const char* format) {
  if (values.empty()) {
    return "n/a";
  }
  const KivoBench::Spread s = KivoBench::spreadOf(values);
  return formatted(format, s.min) + "/" + formatted(format, s.median) + "/" +
         formatted(format, s.max);
}

void printRow(const std::string& label, std::span<const std::string> cells) {
  std::printf("  %-34s", label.c_str());
  for (const std::string& cell : cells) {
    std::printf(" %-20s", cell.c_str());
  }
  std::printf("\n");
}

void print(const std::vector<Repetition>& repetitions, const std::vector<std::string>& names,
           const Options& options) {
  const std::vector<std::string> references{"oneko", "floor", "floor, ticks ride frames"};
  const auto column = [&](int phase, std::size_t program, int figure) {
    std::vector<double> values;
    for (const Repetition& repetition : repetitions) {
      values.push_back(repetition.phases[phase][program][figure]);
    }
    return values;
  };
  for (int phase = 0; phase < kPhases; ++phase) {
    std::printf("\n%s, %lld s x %zu (min/median/max):\n", kPhaseNames[phase],
                static_cast<long long>(options.phase.count()), repetitions.size());
    std::array<std::string, kFigures> header;
    std::copy(kFigureNames.begin(), kFigureNames.end(), header.begin());
    printRow("", header);
    for (std::size_t program = 0; program < names.size(); ++program) {
      std::array<std::string, kFigures> cells;
      for (int figure = 0; figure < kFigures; ++figure) {
        cells[figure] = spreadText(column(phase, program, figure), kFigureFormats[figure]);
      }
      printRow(names[program], cells);
    }
    for (std::size_t kivo = 0; kivo < options.kivos.size(); ++kivo) {
      for (const std::string& reference : references) {
        const std::size_t other = std::find(names.begin(), names.end(), reference) - names.begin();
        std::array<std::string, kFigures> cells;
        for (int figure = 0; figure < kFigures; ++figure) {
          const std::vector<double> mine = column(phase, kivo, figure);
          const std::vector<double> theirs = column(phase, other, figure);
          std::vector<double> ratios;
          for (std::size_t r = 0; r < mine.size(); ++r) {
            if (theirs[r] > 0) {
              ratios.push_back(mine[r] / theirs[r]);
            }
          }
          cells[figure] = spreadText(ratios, "%.2f");
        }
        printRow(names[kivo] + " / " + reference, cells);
      }
    }
  }
  std::printf("\nMB gained from before a %zu-byte Say to after its bubble has ended:\n",
              kLongSayBytes);
  printRow("", std::array<std::string, 2>{"resident MB", "anonymous MB"});
  for (std::size_t kivo = 0; kivo < options.kivos.size(); ++kivo) {
    std::vector<double> resident;
    std::vector<double> anonymous;
    for (const Repetition& repetition : repetitions) {
      resident.push_back(repetition.growthAfterSay[kivo].resident);
      anonymous.push_back(repetition.growthAfterSay[kivo].anonymous);
    }
    printRow(names[kivo], std::array{spreadText(resident, "%.1f"), spreadText(anonymous, "%.1f")});
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parse(argc, argv);
  if (!options) {
    std::cerr << "usage: DesktopPetsBench [--seconds PHASE_SECONDS] [--repetitions N] "
                 "[[LABEL=]KIVO ...]\n";
    return 2;
  }
  KivoTest::TestDesktop desktop({.compositor = true, .sessionBus = true, .sound = false});
  if (!desktop.ready()) {
    std::cerr << "test desktop: " << desktop.failure() << "\n";
    return 1;
  }
  std::vector<Repetition> repetitions;
  std::vector<std::string> names;
  for (int index = 0; index < options->repetitions; ++index) {
    const std::string loadBefore = loadAverage();
    std::optional<Repetition> figures = repeat(desktop, *options, index, names);
    if (!figures) {
      return 1;
    }
    repetitions.push_back(*figures);
    std::printf("repetition %d done; load average %s before, %s after\n", index + 1,
                loadBefore.c_str(), loadAverage().c_str());
    std::fflush(stdout);
  }
  print(repetitions, names, *options);
  return 0;
}
