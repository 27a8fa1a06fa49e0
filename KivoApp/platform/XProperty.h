// Checked reads of X window properties, which other clients write and are outside input: the
// type and format are checked, every read is capped, and a failed read (the window gone, an X
// error) is absent.
//
//   auto pid = XProperty::cardinals(display, window, netWmPid, XA_CARDINAL, 1);
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace KivoApp::XProperty {

// The longest text read; a longer one reads as absent.
inline constexpr std::size_t kMaxTextBytes = 64 * 1024;

// A format-8 property of type `type` (or of `alternateType`, when not 0), at most kMaxTextBytes.
std::optional<std::string> text(_XDisplay* display, unsigned long window, unsigned long property,
                                unsigned long type, unsigned long alternateType = 0);

// A format-32 property of type `type` with at most `maxItems` items (more read as absent); Xlib
// hands format-32 items over as longs whatever their wire size.
std::optional<std::vector<unsigned long>> cardinals(_XDisplay* display, unsigned long window,
                                                    unsigned long property, unsigned long type,
                                                    std::size_t maxItems);

}  // namespace KivoApp::XProperty
