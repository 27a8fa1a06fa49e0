// Starts kivo-harness on a free port for one test file and stops it afterwards. The harness
// path comes from KIVO_HARNESS, the protocol file from KIVO_PROTO (CTest sets both).
import { spawn } from "node:child_process";
import { once } from "node:events";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

export const protoPath = process.env.KIVO_PROTO;

export async function startHarness(extraArguments = []) {
  const executable = process.env.KIVO_HARNESS;
  if (!executable || !protoPath) {
    throw new Error("KIVO_HARNESS and KIVO_PROTO must name the harness and kivo.proto");
  }
  const logFile = join(mkdtempSync(join(tmpdir(), "kivo-interop-")), "kivo.log");
  const child = spawn(executable, ["--host", "127.0.0.1", "--port", "0", ...extraArguments], {
    stdio: ["ignore", "pipe", "inherit"],
    env: { ...process.env, KIVO_LOG_FILE: logFile },
  });
  const lines = createInterface({ input: child.stdout });
  const exited = once(child, "exit").then(([code]) => {
    throw new Error(`kivo-harness exited early with ${code}`);
  });
  const listening = (async () => {
    for await (const line of lines) {
      const match = /(127\.0\.0\.1):(\d+)$/.exec(line);
      if (match) return { host: match[1], port: Number(match[2]) };
    }
    throw new Error("kivo-harness printed no listening line");
  })();
  const address = await Promise.race([listening, exited]);
  exited.catch(() => {});
  return {
    ...address,
    target: `${address.host}:${address.port}`,
    async stop() {
      const exit = once(child, "exit");
      child.kill("SIGTERM");
      const [code, signal] = await exit;
      return { code, signal };
    },
  };
}
