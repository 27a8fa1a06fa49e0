// What a person sees on the test desktop, read with the X tools: window geometry (xwininfo),
// the pixels of a screen area (ImageMagick's import, as raw RGB), the pointer (xdotool).
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";

export function x(command, ...args) {
  return execFileSync(command, args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
}

// The window's outer rectangle in X coordinates (top-left origin), and whether it is mapped.
export function geometry(window) {
  const info = x("xwininfo", "-id", String(window));
  const number = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  return {
    x: number("Absolute upper-left X"),
    y: number("Absolute upper-left Y"),
    width: number("Width"),
    height: number("Height"),
    mapped: /Map State: IsViewable/.test(info),
  };
}

// The pixels of `area` as the screen shows them now.
export function grab(area) {
  const { x: left, y: top, width, height } = area;
  const pixels = execFileSync("import", [
    "-window", "root", "-crop", `${width}x${height}+${left}+${top}`, "+repage", "-depth", "8",
    "rgb:-",
  ], { maxBuffer: 64 * 1024 * 1024 });
  return { width, height, pixels };
}

// Keeps `shot` as a PNG for a reader of a failure.
export function keep(shot, folder, name) {
  mkdirSync(folder, { recursive: true });
  execFileSync("convert", ["-size", `${shot.width}x${shot.height}`, "-depth", "8", "rgb:-",
                           join(folder, `${name}.png`)], { input: shot.pixels });
}

export function pixel(shot, px, py) {
  const at = (py * shot.width + px) * 3;
  return [shot.pixels[at], shot.pixels[at + 1], shot.pixels[at + 2]];
}

export function near(a, b, tolerance = 24) {
  return a.every((value, i) => Math.abs(value - b[i]) <= tolerance);
}

// Pixels where two shots of the same area differ, from row `fromRow` down.
export function differingPixels(a, b, fromRow = 0) {
  let count = 0;
  for (let i = fromRow * a.width * 3; i < a.pixels.length; i += 3) {
    if (!near([a.pixels[i], a.pixels[i + 1], a.pixels[i + 2]],
              [b.pixels[i], b.pixels[i + 1], b.pixels[i + 2]], 8)) {
      ++count;
    }
  }
  return count;
}

// Pixels that are not the desktop's `background`, with their bounding rows and a point among
// them nearest to the middle of the area.
export function drawn(shot, background) {
  let count = 0;
  let top = shot.height;
  let bottom = -1;
  let middle;
  let best = Infinity;
  for (let py = 0; py < shot.height; ++py) {
    for (let px = 0; px < shot.width; ++px) {
      if (near(pixel(shot, px, py), background)) continue;
      ++count;
      top = Math.min(top, py);
      bottom = Math.max(bottom, py);
      const distance = Math.abs(px - shot.width / 2) + Math.abs(py - shot.height / 2);
      if (distance < best) {
        best = distance;
        middle = { x: px, y: py };
      }
    }
  }
  return { count, top, bottom, middle };
}

export function movePointer(px, py) {
  x("xdotool", "mousemove", String(px), String(py));
}

// The X window under the pointer (the top-level client window as xdotool reports it).
export function windowUnderPointer() {
  return Number(/WINDOW=(\d+)/.exec(x("xdotool", "getmouselocation", "--shell"))?.[1] ?? 0);
}
