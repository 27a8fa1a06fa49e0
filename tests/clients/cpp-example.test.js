// The C++ example program (examples/cpp) against the headless harness: what it prints is what
// the pet answered, and a port where no pet listens makes it fail.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { after, before, test } from "node:test";

import { startHarness } from "../interop/harness.js";
import { freePort } from "./ports.js";

let harness;

function hello(port, ...args) {
  return spawnSync(process.env.KIVO_HELLO, args, {
    encoding: "utf8",
    env: { ...process.env, KIVO_HOST: "127.0.0.1", KIVO_PORT: String(port) },
  });
}

before(async () => {
  harness = await startHarness();
});

after(async () => {
  assert.equal((await harness.stop()).code, 0);
});

test("kivo-hello pings, says its text and prints the state that carries it", () => {
  const run = hello(harness.port, "hi from C++");
  assert.equal(run.status, 0, run.stderr);
  const lines = run.stdout.trim().split("\n");
  assert.equal(lines[0], "ping: pong");
  assert.equal(lines[1], "say: say");
  assert.match(lines[2], /^state: STATE_[A-Z_]+, appearance \w+, bubble "hi from C\+\+", at \(/);
});

test("kivo-hello fails with the call's error where no pet listens", async () => {
  const run = hello(await freePort());
  assert.equal(run.status, 1);
  assert.match(run.stderr, /^Ping failed: /);
});
