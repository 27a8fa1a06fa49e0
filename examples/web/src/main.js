// Calls Ping, GetState and Say on the pet's control port over gRPC-Web and shows the answers.
// The port speaks gRPC-Web on the same address as gRPC and allows any origin, so this page may
// be served from anywhere.
import { createRegistryFromDescriptors } from "@bufbuild/protobuf";
import { createPromiseClient } from "@connectrpc/connect";
import { createGrpcWebTransport } from "@connectrpc/connect-web";
import descriptors from "kivo-descriptors";

const query = new URLSearchParams(window.location.search);
const host = query.get("host") ?? "127.0.0.1";
const port = query.get("port") ?? "50519";
const text = query.get("text") ?? "Hello from the web";

function show(id, value) {
  document.getElementById(id).textContent = value;
}

async function main() {
  const registry = createRegistryFromDescriptors(descriptors);
  const transport = createGrpcWebTransport({ baseUrl: `http://${host}:${port}` });
  const kivo = createPromiseClient(registry.findService("kivo.Kivo"), transport);
  show("target", `${host}:${port}`);

  const pong = await kivo.ping({ message: "" });
  show("ping", pong.message);

  const snapshot = await kivo.getState({});
  show("state", JSON.stringify(snapshot.toJson()));

  const said = await kivo.say({ text, durationSeconds: 5 });
  show("say", `${said.ok ? "ok" : "refused"}: ${said.message}`);
}

const status = document.getElementById("status");
main().then(
  () => {
    status.dataset.state = "done";
    status.textContent = "Done.";
  },
  (error) => {
    status.dataset.state = "failed";
    status.textContent = `Failed: ${error.message}`;
  },
);
