// One kivo-harness and one @grpc/grpc-js client of the Kivo service for a test file: registers
// the file's before and after hooks (the harness must exit 0 on SIGTERM).
//
//   const pet = grpcSuite();
//   test("...", async () => assert.equal((await pet.unary("Ping", {})).message, "pong"));
import assert from "node:assert/strict";
import { after, before } from "node:test";

import * as grpc from "@grpc/grpc-js";
import * as protoLoader from "@grpc/proto-loader";

import { protoPath, startHarness } from "./harness.js";

export function grpcSuite(harnessArguments = []) {
  let harness;
  const pet = {
    client: undefined,
    unary(method, request) {
      return new Promise((resolve, reject) => {
        pet.client[method](request, (error, reply) => (error ? reject(error) : resolve(reply)));
      });
    },
  };
  before(async () => {
    harness = await startHarness(harnessArguments);
    const definition = protoLoader.loadSync(protoPath, { defaults: true, enums: String });
    const kivo = grpc.loadPackageDefinition(definition).kivo;
    pet.client = new kivo.Kivo(harness.target, grpc.credentials.createInsecure());
  });
  after(async () => {
    pet.client?.close();
    const { code } = await harness.stop();
    assert.equal(code, 0, "kivo-harness exits 0 on SIGTERM");
  });
  return pet;
}
