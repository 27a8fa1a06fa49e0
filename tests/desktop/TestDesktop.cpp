/*
 * Brings up a private X desktop for a test, program by program, and takes it down in reverse. The
 * constructor runs the start steps in order; each yields an error text or nothing, and the first
 * failure skips the rest and becomes failure(). A program counts as up only when it shows it: a
 * line on descriptor 3, a root window property, an owned selection or an accepted connection.
 * Environment variables are set on the test process itself, so programs started later inherit
 * them.
 */
#include "tests/desktop/TestDesktop.h"

#include <atomic>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "tests/desktop/WaitUntil.h"

// Xlib's macros stay below every other include.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace KivoTest {

namespace {

// Display numbers of this process's servers. Xvfb's own choice (-displayfd alone) races when
// test processes start servers at the same moment: two can end up sharing one number, each
// holding one of its two sockets. A number of this process's own avoids that.
int nextDisplayNumber() {
  static std::atomic<int> started = 0;
  constexpr int kFirstDisplay = 1000;
  constexpr int kProcessSlots = 8000;
  constexpr int kDisplaysPerProcess = 4;
  // The process id picks a block of four numbers and the counter one within it: process 12345 has
  // slot 4345 and gets 1000 + 4345 * 4 = 18380 to 18383. The fifth start takes the first number
  // again.
  return kFirstDisplay + static_cast<int>(::getpid() % kProcessSlots) * kDisplaysPerProcess +
         started++ % kDisplaysPerProcess;
}

// A short-lived connection to `display`, closed at the end of the scope.
class Connection {
 public:
  explicit Connection(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
  ~Connection() {
    if (display_ != nullptr) {
      XCloseDisplay(display_);
    }
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Display* get() const { return display_; }

  // The first item of a format-32 window-typed property on the root window.
  std::optional<unsigned long> rootWindowProperty(const char* name) const {
    if (display_ == nullptr) {
      return std::nullopt;
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display_, DefaultRootWindow(display_),
                                          XInternAtom(display_, name, False), 0, 1, False,
                                          XA_WINDOW, &type, &format, &count, &after, &data);
    std::optional<unsigned long> value;
    if (status == Success && type == XA_WINDOW && format == 32 && count == 1) {
      // Xlib hands out format-32 items as longs, 8 bytes each on 64-bit Linux, so this must not
      // read 32-bit integers.
      value = reinterpret_cast<unsigned long*>(data)[0];
    }
    if (data != nullptr) {
      XFree(data);
    }
    // Window 0 means none and becomes absent; an empty value differs from 0 and passes through.
    return value != 0UL ? value : std::nullopt;
  }

 private:
  Display* display_;
};

// Connects instead of looking for the file: a killed server leaves its socket file behind, but
// nothing accepts on it.
bool socketAccepts(const std::filesystem::path& path) {
  const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.string().copy(address.sun_path, sizeof address.sun_path - 1);
  const bool accepted =
      ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(descriptor);
  return accepted;
}

std::filesystem::path freshLogFolder() {
  static std::atomic<int> counter{0};
  auto folder = std::filesystem::current_path() / "desktop-logs" /
                (std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // Process ids come round again, so an older run may have left a folder of this name.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace

TestDesktop::TestDesktop(const Options& options) : logFolder_(freshLogFolder()) {
  environment_.push_back(
      std::make_unique<ScopedEnvironment>("XDG_RUNTIME_DIR", runtime_.path().string()));
  std::filesystem::permissions(runtime_.path(), std::filesystem::perms::owner_all);
  auto failed = startXServer(options);
  if (!failed && options.sessionBus) {
    failed = startSessionBus();
  }
  if (!failed) {
    failed = startWindowManager();
  }
  if (!failed && options.compositor) {
    failed = compositorFailure();
  }
  if (!failed && options.sound) {
    environment_.push_back(std::make_unique<ScopedEnvironment>(
        "PULSE_SERVER", "unix:" + (runtime_.path() / "pulse" / "native").string()));
    if (!startSoundServer()) {
      failed = "the PulseAudio daemon did not come up";
    }
  }
  if (failed) {
    failure_ = *failed + " (logs in " + logFolder_.string() + ")";
  }
}

// Clients end before the X server they use, and the environment comes back only after the programs
// are gone. Popping from the back restores it newest first, which a vector's own destruction does
// not promise.
TestDesktop::~TestDesktop() {
  soundServer_.reset();
  compositor_.reset();
  windowManager_.reset();
  sessionBus_.reset();
  xServer_.reset();
  while (!environment_.empty()) {
    environment_.pop_back();
  }
}

DesktopProcess::Options TestDesktop::logged(const std::string& name, bool readyPipe) const {
  return {.log = logFolder_ / (name + ".log"), .readyPipe = readyPipe, .environment = {}};
}

std::optional<std::string> TestDesktop::startXServer(const Options& options) {
  std::optional<std::string> number;
  for (int attempt = 0; attempt < kDisplayAttempts && !number; ++attempt) {
    // Appended rather than ":" + number, which GCC 12 at -O3 misreads as an overlapping copy.
    std::string display(":");
    display += std::to_string(nextDisplayNumber());
    // -noreset keeps the server from resetting when its last client leaves, as the short-lived
    // connections here would otherwise make it do.
    std::vector<std::string> argv{"Xvfb", display,    "-displayfd", "3", "-nolisten",
                                  "tcp",  "-noreset", "-screen",    "0", options.screen};
    if (!options.randr) {
      argv.insert(argv.end(), {"-extension", "RANDR"});
    }
    // Assigning ends the server of a failed attempt, but only after the new one has started, so
    // each attempt needs another number.
    xServer_ = std::make_unique<DesktopProcess>(argv, logged("xvfb", true));
    number = xServer_->readLine(kStartDeadline);
  }
  if (!number) {
    return "Xvfb did not come up";
  }
  display_ = ":" + *number;
  environment_.push_back(std::make_unique<ScopedEnvironment>("DISPLAY", display_));
  return std::nullopt;
}

std::optional<std::string> TestDesktop::startSessionBus() {
  const auto address = "unix:path=" + (runtime_.path() / "bus").string();
  sessionBus_ = std::make_unique<DesktopProcess>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nosyslog",
                               "--address=" + address, "--print-address=3"},
      logged("dbus", true));
  // The daemon prints its address once it listens; the line serves only as that signal, since the
  // address was chosen above.
  if (!sessionBus_->readLine(kStartDeadline)) {
    return "the D-Bus session bus did not come up";
  }
  environment_.push_back(std::make_unique<ScopedEnvironment>("DBUS_SESSION_BUS_ADDRESS", address));
  return std::nullopt;
}

std::optional<std::string> TestDesktop::startWindowManager(bool replace) {
  std::vector<std::string> argv{"openbox", "--sm-disable"};
  if (replace) {
    argv.emplace_back("--replace");
  }
  const Connection connection(display_);
  // Read before the start: with `replace` the old openbox's check window is still there and must
  // not pass for the new one's. Without `replace`, any check window will do.
  const auto before = connection.rootWindowProperty("_NET_SUPPORTING_WM_CHECK");
  auto started = std::make_unique<DesktopProcess>(argv, logged("openbox"));
  // A replacing openbox publishes a check window of its own.
  if (!waitUntil(kStartDeadline, [&] {
        const auto check = connection.rootWindowProperty("_NET_SUPPORTING_WM_CHECK");
        return check.has_value() && (!replace || check != before);
      })) {
    return "openbox did not come up";
  }
  // Kept only on success; on the failure path `started` goes out of scope, which ends its program.
  windowManager_ = std::move(started);
  return std::nullopt;
}

bool TestDesktop::replaceWindowManager() {
  // Taken out of the member so that the old openbox keeps running while the new one takes over. It
  // is stopped in either case, so a false result leaves no window manager.
  std::unique_ptr<DesktopProcess> old = std::move(windowManager_);
  const bool replaced = !startWindowManager(true).has_value();
  if (old) {
    old->stop();
  }
  return replaced;
}

void TestDesktop::stopCompositor() {
  compositor_.reset();
}

bool TestDesktop::startCompositor() {
  return !compositorFailure().has_value();
}

// Starts xcompmgr and returns what went wrong, or nothing on success. A compositing manager
// announces itself for screen 0 by owning the _NET_WM_CM_S0 selection, so an owner other than 0
// means it is up.
std::optional<std::string> TestDesktop::compositorFailure() {
  compositor_ =
      std::make_unique<DesktopProcess>(std::vector<std::string>{"xcompmgr"}, logged("xcompmgr"));
  const Connection connection(display_);
  if (connection.get() == nullptr) {
    return "no X connection to wait for xcompmgr";
  }
  const Atom selection = XInternAtom(connection.get(), "_NET_WM_CM_S0", False);
  if (!waitUntil(kStartDeadline,
                 [&] { return XGetSelectionOwner(connection.get(), selection) != 0; })) {
    return "xcompmgr did not come up";
  }
  return std::nullopt;
}

bool TestDesktop::startSoundServer() {
  const auto folder = runtime_.path() / "pulse";
  std::filesystem::create_directories(folder);
  const auto socket = folder / "native";
  auto options = logged("pulseaudio");
  options.environment = {"HOME=" + folder.string(), "PULSE_RUNTIME_PATH=" + folder.string(),
                         "PULSE_STATE_PATH=" + (folder / "state").string()};
  // Ends the previous daemon first; assignment alone would start the new one while the old still
  // held the socket.
  soundServer_.reset();
  // -n skips the default configuration, so only the modules named here are requested, and the idle
  // time of -1 keeps the daemon alive without clients.
  soundServer_ = std::make_unique<DesktopProcess>(
      std::vector<std::string>{
          "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
          "--system=no", "--log-target=stderr",
          std::string("--load=module-null-sink sink_name=") + kNullSink,
          "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket.string()},
      options);
  return waitUntil(kStartDeadline,
                   [&] { return soundServer_->running() && socketAccepts(socket); });
}

void TestDesktop::stopSoundServer() {
  if (soundServer_) {
    soundServer_->stop();
  }
}

void TestDesktop::killSoundServer() {
  if (soundServer_) {
    soundServer_->kill();
  }
}

std::optional<pid_t> TestDesktop::xServerPid() const {
  if (!xServer_ || xServer_->pid() <= 0) {
    return std::nullopt;
  }
  return xServer_->pid();
}

std::optional<pid_t> TestDesktop::soundServerPid() const {
  if (!soundServer_ || soundServer_->pid() <= 0) {
    return std::nullopt;
  }
  return soundServer_->pid();
}

void TestDesktop::stopXServer() {
  if (xServer_) {
    xServer_->stop();
  }
}

// Once the X server is gone the connection cannot open, and the result is absent.
std::optional<unsigned long> TestDesktop::activeWindow() const {
  return Connection(display_).rootWindowProperty("_NET_ACTIVE_WINDOW");
}

}  // namespace KivoTest
