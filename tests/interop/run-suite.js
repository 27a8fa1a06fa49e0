// Runs one interop suite with node's test runner; exits 77 (CTest's "skipped") when the npm
// packages have not been installed by `scripts/bootstrap --tests`.
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";

const suite = process.argv[2];
if (!existsSync(new URL("./node_modules/@grpc/grpc-js", import.meta.url))) {
  console.error("interop: npm packages missing; run scripts/bootstrap --tests");
  process.exit(77);
}
const run = spawnSync(process.execPath, ["--test", suite], { stdio: "inherit" });
process.exit(run.status ?? 1);
