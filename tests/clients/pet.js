// Starts the pet on the test desktop from one place, KIVO_E2E_PET: a JSON array with the
// program and its arguments, where "{port}" stands for the control port the pet is to use. The
// pet also gets KIVO_HOST, KIVO_PORT and KIVO_LOG_FILE, and a runtime and a settings folder of
// its own under `folder` (settings of a user who has answered the first-run question), so either
// the windowed harness or the application itself can be named there.
import { spawn } from "node:child_process";
import { once } from "node:events";
import { createWriteStream, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { freePort } from "./ports.js";
import { geometry, x } from "./screen.js";
import { waitUntil } from "./wait.js";

// The pet's largest visible window: its panel (a tray icon or a menu would be smaller).
function petWindow(pid) {
  try {
    const ids = x("xdotool", "search", "--onlyvisible", "--pid", String(pid)).split("\n");
    const sized = ids.filter(Boolean).map((id) => ({ id: Number(id), ...geometry(id) }));
    sized.sort((a, b) => b.width * b.height - a.width * a.height);
    return sized[0]?.id;
  } catch {
    return undefined;  // none yet (xdotool exits 1), or one went away while it was measured
  }
}

export async function startPet(folder) {
  const command = JSON.parse(process.env.KIVO_E2E_PET ?? "null");
  if (!Array.isArray(command) || command.length === 0) {
    throw new Error("KIVO_E2E_PET must be a JSON array: the pet's program and its arguments");
  }
  mkdirSync(folder, { recursive: true });
  const runtime = join(folder, "runtime");
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  const config = join(folder, "config");
  mkdirSync(join(config, "kivo"), { recursive: true });
  writeFileSync(join(config, "kivo", "kivo.conf"), "[General]\nkivo.launchAtLogin.asked=true\n");
  const port = await freePort();
  const logFile = join(folder, "kivo.log");
  rmSync(logFile, { force: true });  // lines of an earlier run prove nothing
  const output = createWriteStream(join(folder, "pet-output.log"));
  await once(output, "open");
  const child = spawn(command[0], command.slice(1).map((a) => a.replaceAll("{port}", port)), {
    stdio: ["ignore", output, output],
    env: {
      ...process.env, KIVO_HOST: "127.0.0.1", KIVO_PORT: String(port), KIVO_LOG_FILE: logFile,
      XDG_RUNTIME_DIR: runtime, XDG_CONFIG_HOME: config,
    },
  });
  let ended = null;
  const exit = once(child, "exit").then(([code, signal]) => (ended = { code, signal }));
  const log = () => {
    try {
      return readFileSync(logFile, "utf8");
    } catch {
      return "";
    }
  };
  const window = await waitUntil("the pet's window is mapped", () => {
    if (ended) throw new Error(`the pet ended early: ${JSON.stringify(ended)}`);
    return petWindow(child.pid);
  });
  await waitUntil("the pet's control port listens", () =>
    log().includes(`grpc server listening on 127.0.0.1:${port}\n`));
  return {
    pid: child.pid,
    target: `127.0.0.1:${port}`,
    port,
    window,
    log,
    async stop() {
      if (!ended) child.kill("SIGTERM");
      return exit;
    },
  };
}
