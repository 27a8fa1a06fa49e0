// Debian's headless Chromium driven over the DevTools protocol on a pipe (descriptors 3 and 4,
// messages ended by NUL), so a test can wait for a page's DOM to reach a state instead of
// sleeping. As root Chromium needs --no-sandbox.
import { spawn } from "node:child_process";
import { once } from "node:events";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const chromiumPath = process.env.KIVO_CHROMIUM ?? "chromium";

export async function startChromium() {
  const profile = mkdtempSync(join(tmpdir(), "kivo-chromium-"));
  const child = spawn(
    chromiumPath,
    [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--no-first-run",
      "--disable-breakpad",
      "--remote-debugging-pipe",
      `--user-data-dir=${profile}`,
      "about:blank",
    ],
    // A process group of its own, so that stop() can end Chromium's helper processes too.
    { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"], detached: true },
  );
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  const [toBrowser, fromBrowser] = [child.stdio[3], child.stdio[4]];
  const pending = new Map();
  let nextId = 1;
  let buffer = "";
  fromBrowser.on("data", (chunk) => {
    buffer += chunk;
    let end;
    while ((end = buffer.indexOf("\0")) >= 0) {
      const message = JSON.parse(buffer.slice(0, end));
      buffer = buffer.slice(end + 1);
      const waiter = pending.get(message.id);
      if (waiter) {
        pending.delete(message.id);
        if (message.error) waiter.reject(new Error(JSON.stringify(message.error)));
        else waiter.resolve(message.result);
      }
    }
  });
  const exited = once(child, "exit");
  exited.then(() => {
    for (const waiter of pending.values()) {
      waiter.reject(new Error(`chromium exited: ${stderr.slice(-2000)}`));
    }
  });

  function send(method, params = {}, sessionId = undefined) {
    const id = nextId++;
    toBrowser.write(JSON.stringify({ id, method, params, sessionId }) + "\0");
    return new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
  }

  return {
    stderr: () => stderr,
    // Opens `url` in a new tab; the result evaluates expressions in that page.
    async open(url) {
      const { targetId } = await send("Target.createTarget", { url });
      const { sessionId } = await send("Target.attachToTarget", { targetId, flatten: true });
      return {
        async evaluate(expression) {
          const { result, exceptionDetails } = await send(
            "Runtime.evaluate",
            { expression, returnByValue: true },
            sessionId,
          );
          if (exceptionDetails) throw new Error(exceptionDetails.text);
          return result.value;
        },
      };
    },
    // Closes the browser (all its processes) and removes its profile.
    async stop() {
      const closed = send("Browser.close").catch(() => {});
      const limit = setTimeout(() => process.kill(-child.pid, "SIGKILL"), 10000);
      await Promise.all([closed, exited]);
      clearTimeout(limit);
      try {
        process.kill(-child.pid, "SIGTERM");  // helpers that outlived the browser
      } catch {
        // none left
      }
      // A helper may still be writing its last file into the profile as it ends.
      rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
    },
  };
}
