// Loads the desktop's font configuration on a thread of its own while the application is being
// built, so that the first text measured on the GUI thread (the pet window's size depends on
// the control bar's titles) finds it loaded instead of parsing it then.
//
//   FontConfigWarmUp fonts;  // before the QApplication
//   ...                      // the application and the pet's services are built meanwhile
//   fonts.finish();          // before the event loop runs the start-up
#pragma once

#include <thread>

namespace KivoApp {

class FontConfigWarmUp {
 public:
  FontConfigWarmUp();
  ~FontConfigWarmUp();
  FontConfigWarmUp(const FontConfigWarmUp&) = delete;
  FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

  // Waits until the configuration is loaded; later calls return at once.
  void finish();

 private:
  std::thread worker_;
};

}  // namespace KivoApp
