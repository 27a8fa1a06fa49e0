// The X SYNC extension's system counters on an Xlib connection: one found by its name, and
// counter values as plain 64-bit integers. For the platform's own files, which include it with
// Xlib's headers, last (it brings Xlib's macros).
//
//   const XSyncCounter idle = SyncCounters::named(display, "IDLETIME");
//   XSyncQueryCounter(display, idle, &value); int64_t ms = SyncCounters::integerOf(value);
#pragma once

#include <cstdint>

#include <X11/Xlib.h>
#include <X11/extensions/sync.h>

namespace KivoApp::SyncCounters {

// The server's system counter called `name`, or 0 when it has none. SYNC must be initialised on
// the connection.
XSyncCounter named(Display* display, const char* name);

int64_t integerOf(XSyncValue value);
XSyncValue valueOf(int64_t integer);

}  // namespace KivoApp::SyncCounters
