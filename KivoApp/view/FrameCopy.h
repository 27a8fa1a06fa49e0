// Puts a scaled sprite frame into a picture by copying its rows, stretched up to whole device
// rows by repeating the nearest one: what drawing it with a painter would give over transparent
// pixels, without a painter's set-up and scaling path for every frame change.
//
//   copyFrame(picture, QRect(left, top, width, height + breathRows), scaledFrame, redraw);
#pragma once

#include <QImage>
#include <QRect>

namespace KivoApp {

// Copies `frame` into `target` at `area` (device pixels of `target`), inside `clip` only. The
// area is as wide as the frame and at least as high; row r of it shows the frame's row nearest
// to its centre. Both images are premultiplied ARGB32, and `target` must be transparent inside
// `area` and `clip`: the frame's pixels replace what is there.
void copyFrame(QImage& target, const QRect& area, const QImage& frame, const QRect& clip);

}  // namespace KivoApp
