#include "KivoApp/shell/QuitRequests.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace KivoApp {
namespace {

constexpr std::array kQuitSignals = {SIGTERM, SIGINT, SIGHUP};

// The write end of the live instance's pipe; the handler touches nothing else.
volatile sig_atomic_t signalPipe = -1;

void onSignal(int number) {
  const int savedErrno = errno;
  const auto byte = static_cast<unsigned char>(number);
  // A full pipe already holds a pending request: dropping this one loses nothing.
  [[maybe_unused]] const ssize_t written = ::write(signalPipe, &byte, 1);
  errno = savedErrno;
}

void handleSignals(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : kQuitSignals) {
    sigaction(number, &action, nullptr);
  }
}

}  // namespace

QuitRequests::QuitRequests(std::function<void()> onQuit) : onQuit_(std::move(onQuit)) {
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) == 0) {
    signalPipe = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { drainPipe(); });
    handleSignals(onSignal);
  }
  QCoreApplication::instance()->installEventFilter(this);
}

QuitRequests::~QuitRequests() {
  if (QCoreApplication* application = QCoreApplication::instance()) {
    application->removeEventFilter(this);
  }
  if (pipe_[0] >= 0) {
    handleSignals(SIG_DFL);
    signalPipe = -1;
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
  }
}

void QuitRequests::drainPipe() {
  std::array<unsigned char, 64> bytes{};
  ssize_t count = 0;
  // Each signal is a request of its own: a second one during the farewell ends it at once.
  while ((count = ::read(pipe_[0], bytes.data(), bytes.size())) > 0) {
    for (ssize_t i = 0; i < count; ++i) {
      onQuit_();
    }
  }
}

bool QuitRequests::eventFilter(QObject* watched, QEvent* event) {
  if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
    onQuit_();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace KivoApp
