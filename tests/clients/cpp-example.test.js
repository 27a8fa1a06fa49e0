// The C++ example program (examples/cpp) against the pet: what it prints is what the pet
// answered, and a port where no pet listens makes it fail. Runs inside kivo-desktop-session.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { after, before, test } from "node:test";

import { join } from "node:path";

import { startPet } from "./pet.js";
import { freePort } from "./ports.js";

const folder = join(process.env.KIVO_CLIENTS_OUT ?? "/tmp/kivo-clients", "cpp-example");

let pet;

function hello(port, ...args) {
  return spawnSync(process.env.KIVO_HELLO, args, {
    encoding: "utf8",
    env: { ...process.env, KIVO_HOST: "127.0.0.1", KIVO_PORT: String(port) },
  });
}

before(async () => {
  pet = await startPet(folder);
});

after(async () => {
  assert.equal((await pet.stop()).code, 0, "the pet exits 0 on SIGTERM");
});

test("kivo-hello pings, says its text and prints the state that carries it", () => {
  const run = hello(pet.port, "hi from C++");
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
