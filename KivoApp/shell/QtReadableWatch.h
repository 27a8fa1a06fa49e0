// A descriptor watched for reading on the GUI thread's event loop, for the platform services
// that keep a display connection of their own and want to hear of its events without polling.
//
//   input.watchConnectionWith(watchReadable);
//   auto watching = watchReadable(fd, [] { /* read fd */ });  // until `watching` is released
#pragma once

#include <functional>
#include <memory>

namespace KivoApp {

// Calls `onReadable` on the GUI thread whenever `descriptor` can be read, until the returned
// handle is released; releasing it inside `onReadable` is safe. Needs the QApplication.
std::shared_ptr<void> watchReadable(int descriptor, std::function<void()> onReadable);

}  // namespace KivoApp
