/*
 * Each public read sends one property request, checks the format and type of the reply and copies
 * the data out, so no Xlib memory reaches a caller. The reply frees its own buffer on every path,
 * early returns included.
 */
#include "KivoApp/platform/XProperty.h"

// Xlib's macros stay below every other include.
#include <X11/Xlib.h>

namespace KivoApp::XProperty {

namespace {

constexpr long kBytesPerUnit = 4;  // XGetWindowProperty counts lengths in 32-bit units

struct Reply {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long bytesAfter = 0;
  unsigned char* data = nullptr;

  Reply() = default;
  // A copy would free the same buffer twice.
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply() {
    if (data != nullptr) {
      XFree(data);
    }
  }
};

// Reads up to `units` 32-bit units; false when the request failed or the window is gone.
bool read(Display* display, unsigned long window, unsigned long property, long units,
          Reply& reply) {
  // The type is left for the callers to check, which lets text() accept either of two types from
  // one request. Bytes left over mean a value longer than the cap, which fails instead of being
  // cut short.
  return XGetWindowProperty(display, window, property, 0, units, False, AnyPropertyType,
                            &reply.type, &reply.format, &reply.count, &reply.bytesAfter,
                            &reply.data) == Success &&
         reply.data != nullptr && reply.bytesAfter == 0;
}

}  // namespace

std::optional<std::string> text(_XDisplay* display, unsigned long window, unsigned long property,
                                unsigned long type, unsigned long alternateType) {
  Reply reply;
  // The cap is passed in units: 65536 bytes are 16384.
  if (!read(display, window, property, static_cast<long>(kMaxTextBytes) / kBytesPerUnit, reply) ||
      reply.format != 8) {
    return std::nullopt;
  }
  if (reply.type != type && (alternateType == 0 || reply.type != alternateType)) {
    return std::nullopt;
  }
  // The explicit length keeps embedded NULs, such as the one between the two parts of a WM_CLASS
  // value.
  return std::string(reinterpret_cast<const char*>(reply.data), reply.count);
}

std::optional<std::vector<unsigned long>> cardinals(_XDisplay* display, unsigned long window,
                                                    unsigned long property, unsigned long type,
                                                    std::size_t maxItems) {
  Reply reply;
  if (!read(display, window, property, static_cast<long>(maxItems), reply) || reply.format != 32 ||
      reply.type != type) {
    return std::nullopt;
  }
  const auto* items = reinterpret_cast<const unsigned long*>(reply.data);
  return std::vector<unsigned long>(items, items + reply.count);
}

}  // namespace KivoApp::XProperty
