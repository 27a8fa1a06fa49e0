// Waiting on a condition with a deadline, by polling: never a fixed sleep.
import { setTimeout as delay } from "node:timers/promises";

// Resolves with the first truthy value of `condition()` (which may be async); rejects naming
// `what` (a text, or a function giving one, called at the deadline) when there is none before
// `seconds` have passed.
export async function waitUntil(what, condition, seconds = 60) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() >= end) {
      const described = typeof what === "function" ? what() : what;
      throw new Error(`timed out after ${seconds} s waiting until ${described}`);
    }
    await delay(20);
  }
}
