// grpc++ behind the control port stops once no gRPC call has been open for the quiet limit and
// starts again with the next HTTP/2 connection: a client sees GOAWAY, then its calls answered.
import assert from "node:assert/strict";
import { test } from "node:test";

import * as grpc from "@grpc/grpc-js";

import { grpcSuite } from "./grpc-suite.js";

const quietMs = 300;
const waitMs = 20000;

const pet = grpcSuite(["--grpc-quiet-ms", String(quietMs)]);
const unary = pet.unary;

// True once the channel has left READY (the server's GOAWAY), false after `ms`.
function leavesReady(ms) {
  const channel = pet.client.getChannel();
  const deadline = Date.now() + ms;
  return new Promise((resolve) => {
    const check = () => {
      const state = channel.getConnectivityState(false);
      if (state !== grpc.connectivityState.READY) return resolve(true);
      channel.watchConnectivityState(state, deadline, (error) => (error ? resolve(false) : check()));
    };
    check();
  });
}

// The next snapshot of `stream` for which `predicate` holds.
function next(stream, predicate = () => true) {
  return new Promise((resolve, reject) => {
    const onData = (snapshot) => {
      if (!predicate(snapshot)) return;
      stream.off("data", onData);
      resolve(snapshot);
    };
    stream.on("data", onData);
    stream.once("error", (error) => {
      if (error.code !== grpc.status.CANCELLED) reject(error);
    });
  });
}

test("a channel idle past the quiet limit gets its next calls answered, time after time", async () => {
  for (const round of ["first", "second", "third"]) {
    assert.equal((await unary("Ping", { message: round })).message, round);
    assert.ok(await leavesReady(waitMs), `grpc++ kept the idle connection after the ${round} call`);
  }
  const stream = pet.client.StreamState({});
  assert.equal(typeof (await next(stream)).visible, "boolean");
  stream.cancel();
});

test("an open state stream keeps grpc++ running and its updates coming past the limit", async () => {
  const stream = pet.client.StreamState({});
  await next(stream);
  assert.equal(await leavesReady(4 * quietMs), false, "the open stream lost its connection");
  const update = next(stream, (snapshot) => snapshot.bubbleText === "still here");
  await unary("Say", { text: "still here", durationSeconds: 5 });
  await update;
  stream.cancel();
  assert.ok(await leavesReady(waitMs), "grpc++ kept running after the stream ended");
});
