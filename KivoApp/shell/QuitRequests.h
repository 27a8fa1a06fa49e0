// Turns the system's ways of ending the program into one callback on the GUI thread: SIGTERM,
// SIGINT and SIGHUP (through a self-pipe, so the handler only writes a byte) and Qt's own quit
// request (the session manager's, or any QCoreApplication::quit()), which would otherwise end
// the event loop without the farewell. The application ends its loop with
// QCoreApplication::exit(), which this does not intercept.
//
//   QuitRequests quits([&] { delegate.requestQuit(); });
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace KivoApp {

// One instance at a time, created and destroyed on the GUI thread after the QCoreApplication.
// Destroying it gives the three signals their default handling back.
class QuitRequests final : public QObject {
 public:
  explicit QuitRequests(std::function<void()> onQuit);
  ~QuitRequests() override;
  QuitRequests(const QuitRequests&) = delete;
  QuitRequests& operator=(const QuitRequests&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void drainPipe();

  std::function<void()> onQuit_;
  int pipe_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace KivoApp
