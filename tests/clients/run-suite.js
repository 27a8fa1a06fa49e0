// node run-suite.js SUITE [-- PET COMMAND...]: runs one client suite with node's test runner.
// The pet command after "--" goes to the suite as KIVO_E2E_PET (a JSON array). Exits 77
// (CTest's "skipped") when what the suite needs has not been installed by
// `scripts/bootstrap --tests`: its npm packages, the web example's, Chromium.
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { fileURLToPath } from "node:url";

const here = (path) => fileURLToPath(new URL(path, import.meta.url));
const [suite, separator, ...pet] = process.argv.slice(2);

const needs = {
  "desktop.test.js": [here("./node_modules/@grpc/grpc-js")],
  "web.test.js": [here("../../examples/web/node_modules/@connectrpc/connect-web")],
  "cpp-example.test.js": [],
};
const missing = (needs[suite] ?? []).filter((path) => !existsSync(path));
if (suite === "web.test.js" && spawnSync("chromium", ["--version"]).status !== 0) {
  missing.push("chromium");
}
if (missing.length > 0) {
  console.error(`clients: missing ${missing.join(", ")}; run scripts/bootstrap --tests`);
  process.exit(77);
}

const env = { ...process.env };
if (separator === "--") env.KIVO_E2E_PET = JSON.stringify(pet);
const run = spawnSync(process.execPath, ["--test", here(`./${suite}`)], { stdio: "inherit", env });
process.exit(run.status ?? 1);
