#include "KivoApp/shell/QtReadableWatch.h"

#include <QSocketNotifier>
#include <utility>

namespace KivoApp {

std::shared_ptr<void> watchReadable(int descriptor, std::function<void()> onReadable) {
  auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read);
  auto calling = std::make_shared<bool>(false);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                   [calling, onReadable = std::move(onReadable)] {
                     *calling = true;
                     onReadable();
                     *calling = false;
                   });
  return std::shared_ptr<QSocketNotifier>(notifier, [calling](QSocketNotifier* watched) {
    // Inside its own signal the notifier must outlive the call: it goes on the loop's next turn.
    if (*calling) {
      watched->setEnabled(false);
      watched->deleteLater();
    } else {
      delete watched;
    }
  });
}

}  // namespace KivoApp
