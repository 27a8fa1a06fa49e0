/*
 * Looks up system counters by name and converts SYNC's split 64-bit values to plain integers and
 * back.
 */
#include "KivoApp/platform/SyncCounters.h"

#include <cstring>

namespace KivoApp::SyncCounters {

XSyncCounter named(Display* display, const char* name) {
  int count = 0;
  XSyncSystemCounter* counters = XSyncListSystemCounters(display, &count);
  XSyncCounter found = 0;
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(counters[i].name, name) == 0) {
      found = counters[i].counter;
    }
  }
  if (counters != nullptr) {
    XSyncFreeSystemCounterList(counters);
  }
  return found;
}

// The high half carries the sign and the low half is added unsigned: high 1 and low 5 give
// 4294967301, high -1 and low 0xFFFFFFFF give -1.
int64_t integerOf(XSyncValue value) {
  return (static_cast<int64_t>(XSyncValueHigh32(value)) << 32) |
         static_cast<int64_t>(XSyncValueLow32(value));
}

XSyncValue valueOf(int64_t integer) {
  XSyncValue value;
  XSyncIntsToValue(&value, static_cast<unsigned int>(integer & 0xFFFFFFFF),
                   static_cast<int>(integer >> 32));
  return value;
}

}  // namespace KivoApp::SyncCounters
