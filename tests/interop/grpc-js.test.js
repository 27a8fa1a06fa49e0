// The control port over HTTP/2 with Node's @grpc/grpc-js, a client nobody here wrote.
import assert from "node:assert/strict";
import { test } from "node:test";

import * as grpc from "@grpc/grpc-js";

import { grpcSuite } from "./grpc-suite.js";

const pet = grpcSuite();
const unary = pet.unary;

test("Ping answers pong for an empty message and echoes any other", async () => {
  assert.equal((await unary("Ping", {})).message, "pong");
  assert.equal((await unary("Ping", { message: " " })).message, " ");
});

test("GetState answers a snapshot of the headless pet", async () => {
  const snapshot = await unary("GetState", {});
  assert.equal(snapshot.mode, "MODE_AUTONOMOUS");
  assert.equal(typeof snapshot.appearance, "string");
});

test("commands answer their fixed replies", async () => {
  assert.deepEqual(await unary("Say", { text: "hello", durationSeconds: 0 }), {
    ok: true,
    message: "say",
  });
  assert.deepEqual(await unary("SetBehaviorMode", { mode: "MODE_DO_NOT_DISTURB" }), {
    ok: true,
    message: "mode doNotDisturb",
  });
  assert.deepEqual(await unary("SetBehaviorMode", { mode: "MODE_AUTONOMOUS" }), {
    ok: true,
    message: "mode autonomous",
  });
  assert.deepEqual(await unary("TriggerAction", { id: "Groom" }), {
    ok: false,
    message: "unknown action Groom",
  });
});

test("ListActions lists the default table and ListAppearances the palettes", async () => {
  assert.equal((await unary("ListActions", {})).actions.length, 88);
  assert.deepEqual((await unary("ListAppearances", {})).names, [
    "mycat", "gray", "orange", "black", "white", "blue", "pink",
  ]);
});

test("an unknown method ends with UNIMPLEMENTED naming the path", async () => {
  const error = await new Promise((resolve) => {
    pet.client.makeUnaryRequest(
      "/kivo.Kivo/ping",
      (value) => value,
      (bytes) => bytes,
      Buffer.alloc(0),
      (failure) => resolve(failure),
    );
  });
  assert.equal(error.code, grpc.status.UNIMPLEMENTED);
  assert.equal(error.details, "'/kivo.Kivo/ping' is not implemented");
});

test("StreamState sends the current state first, then every broadcast", async () => {
  const stream = pet.client.StreamState({});
  const received = [];
  const saw = (predicate) =>
    new Promise((resolve, reject) => {
      const check = () => {
        const index = received.findIndex(predicate);
        if (index >= 0) resolve(received[index]);
      };
      stream.on("data", (snapshot) => {
        received.push(snapshot);
        check();
      });
      stream.on("error", (error) => {
        if (error.code !== grpc.status.CANCELLED) reject(error);
      });
      check();
    });
  const first = await saw(() => true);
  assert.equal(typeof first.visible, "boolean");
  await unary("Say", { text: "streamed", durationSeconds: 5 });
  await saw((snapshot) => snapshot.bubbleText === "streamed");
  stream.cancel();
});
