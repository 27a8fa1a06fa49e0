// The example web page in Debian's headless Chromium: served from one local port, it calls the
// pet's control port on another (a cross-origin request, allowed by the port's CORS) through a
// gRPC-Web client library and shows the answers in its DOM, which the test reads. Runs inside
// kivo-desktop-session.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { join, resolve } from "node:path";
import { after, before, test } from "node:test";

import { startChromium } from "./chromium.js";
import { startPet } from "./pet.js";
import { freePort } from "./ports.js";
import { waitUntil } from "./wait.js";

const repository = resolve(import.meta.dirname, "..", "..");
const out = process.env.KIVO_CLIENTS_OUT ?? "/tmp/kivo-clients";
const pageFolder = join(out, "web");
const host = "127.0.0.1";

let pet;
let pageServer;
let browser;

function serveFolder(folder) {
  const types = { ".html": "text/html", ".js": "text/javascript" };
  const server = createServer((request, response) => {
    const name = new URL(request.url, "http://page").pathname.slice(1) || "index.html";
    const type = types[name.slice(name.lastIndexOf("."))];
    if (!type || name.includes("/")) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "content-type": type }).end(readFileSync(join(folder, name)));
  });
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done(server)));
}

before(async () => {
  execFileSync(process.execPath, [join(repository, "examples", "web", "build.mjs"), pageFolder]);
  pet = await startPet(join(out, "web-pet"));
  pageServer = await serveFolder(pageFolder);
  browser = await startChromium();
});

after(async () => {
  try {
    await browser?.stop();
  } finally {
    pageServer?.close();
    const { code } = await pet.stop();
    assert.equal(code, 0, "the pet exits 0 on SIGTERM");
  }
});

async function loadPage(query) {
  const origin = `http://127.0.0.1:${pageServer.address().port}`;
  assert.notEqual(pageServer.address().port, pet.port, "the page comes from another origin");
  const page = await browser.open(`${origin}/index.html?${new URLSearchParams(query)}`);
  const state = await waitUntil("the page has called the pet", () =>
    page.evaluate(`document.getElementById("status")?.dataset.state !== "running" &&
                   document.getElementById("status")?.dataset.state`),
  );
  const text = (id) => page.evaluate(`document.getElementById(${JSON.stringify(id)}).textContent`);
  return { state, status: await text("status"), ping: await text("ping"),
           snapshot: await text("state"), say: await text("say") };
}

test("the page shows the answers of Ping, GetState and Say, and the pet shows the text", async () => {
  const shown = await loadPage({ host, port: pet.port, text: "hi from Chromium" });
  assert.equal(shown.state, "done", shown.status);
  assert.equal(shown.ping, "pong");
  const snapshot = JSON.parse(shown.snapshot);
  assert.equal(typeof snapshot.appearance, "string");
  assert.equal(shown.say, "ok: say");
  // The page's Say reached the pet: the state read over gRPC-Web from here carries the bubble.
  const later = await loadPage({ host, port: pet.port, text: "second" });
  assert.equal(JSON.parse(later.snapshot).bubbleText, "hi from Chromium");
});

test("the page reports a port where no pet answers as a failure", async () => {
  const shown = await loadPage({ host: "127.0.0.1", port: await freePort() });
  assert.equal(shown.state, "failed");
  assert.equal(shown.ping, "…");
});
