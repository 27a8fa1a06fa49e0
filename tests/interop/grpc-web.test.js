// The control port over HTTP/1.1 gRPC-Web with @connectrpc/connect-node's gRPC-Web transport,
// and a raw CORS preflight as a browser would send it.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { request } from "node:http";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";

import { createRegistryFromDescriptors } from "@bufbuild/protobuf";
import { Code, ConnectError, createPromiseClient } from "@connectrpc/connect";
import { createGrpcWebTransport } from "@connectrpc/connect-node";

import { protoPath, startHarness } from "./harness.js";

let harness;
let kivo;
let registry;

// The service and message types, from kivo.proto through protoc's descriptor set: no generated
// JavaScript to keep in step with the protocol.
function loadRegistry() {
  const descriptorFile = join(mkdtempSync(join(tmpdir(), "kivo-descriptors-")), "kivo.binpb");
  execFileSync("protoc", [
    `--proto_path=${dirname(dirname(protoPath))}`,
    `--descriptor_set_out=${descriptorFile}`,
    "KivoAPI/kivo.proto",
  ]);
  return createRegistryFromDescriptors(readFileSync(descriptorFile));
}

before(async () => {
  harness = await startHarness();
  registry = loadRegistry();
  const transport = createGrpcWebTransport({
    baseUrl: `http://${harness.target}`,
    httpVersion: "1.1",
  });
  kivo = createPromiseClient(registry.findService("kivo.Kivo"), transport);
});

after(async () => {
  const { code } = await harness.stop();
  assert.equal(code, 0, "kivo-harness exits 0 on SIGTERM");
});

test("Ping and GetState answer over gRPC-Web", async () => {
  assert.equal((await kivo.ping({})).message, "pong");
  assert.equal((await kivo.ping({ message: "caf\u00e9" })).message, "caf\u00e9");
  const snapshot = await kivo.getState({});
  assert.equal(typeof snapshot.appearance, "string");
});

test("a command changes the state that GetState reads", async () => {
  const reply = await kivo.setAppearance({ name: "pink" });
  assert.equal(reply.ok, true);
  assert.equal(reply.message, "appearance pink");
  assert.equal((await kivo.getState({})).appearance, "pink");
});

test("StreamState over gRPC-Web delivers the current snapshot first", async () => {
  const controller = new AbortController();
  const stream = kivo.streamState({}, { signal: controller.signal });
  const iterator = stream[Symbol.asyncIterator]();
  const first = await iterator.next();
  assert.equal(first.done, false);
  assert.equal(typeof first.value.visible, "boolean");
  await kivo.say({ text: "web", durationSeconds: 5 });
  let seen = false;
  while (!seen) {
    const next = await iterator.next();
    assert.equal(next.done, false);
    seen = next.value.bubbleText === "web";
  }
  controller.abort();
  await iterator.return?.();
});

// The client sends the path URL-encoded ("N%C3%B6pe"); the reply echoes it as received, and
// its '%' signs survive the grpc-message percent-encoding on the way back.
test("an unknown method ends with Unimplemented and the path as sent", async () => {
  const service = registry.findService("kivo.Kivo");
  const renamed = {
    ...service,
    typeName: "kivo.Kivo",
    methods: { nope: { ...service.methods.ping, name: "N\u00f6pe" } },
  };
  const transport = createGrpcWebTransport({ baseUrl: `http://${harness.target}`, httpVersion: "1.1" });
  const client = createPromiseClient(renamed, transport);
  await assert.rejects(client.nope({}), (error) => {
    assert.ok(error instanceof ConnectError);
    assert.equal(error.code, Code.Unimplemented);
    assert.equal(error.rawMessage, "'/kivo.Kivo/N%C3%B6pe' is not implemented");
    return true;
  });
});

test("a CORS preflight from any origin allows the gRPC-Web headers", async () => {
  const response = await new Promise((resolve, reject) => {
    const preflight = request({
      host: harness.host,
      port: harness.port,
      method: "OPTIONS",
      path: "/kivo.Kivo/Ping",
      headers: {
        Origin: "http://localhost:8080",
        "Access-Control-Request-Method": "POST",
        "Access-Control-Request-Headers": "content-type,x-grpc-web,x-user-agent",
      },
    });
    preflight.on("response", resolve);
    preflight.on("error", reject);
    preflight.end();
  });
  response.resume();
  assert.ok(response.statusCode >= 200 && response.statusCode < 300);
  assert.equal(response.headers["access-control-allow-origin"], "*");
  const allowed = response.headers["access-control-allow-headers"].split(/,\s*/);
  for (const header of ["content-type", "x-grpc-web", "x-user-agent"]) {
    assert.ok(allowed.includes(header), `${header} is allowed`);
  }
  assert.match(response.headers["access-control-expose-headers"], /grpc-status/);
  assert.match(response.headers["access-control-expose-headers"], /grpc-message/);
});
