// The pet on a real desktop driven over its control port by Node's @grpc/grpc-js, checked the
// way a person sees it: pixels of its window area, its place on the screen, where clicks land,
// and its log. Runs inside kivo-desktop-session (DISPLAY and the rest point at that desktop);
// screenshots stay in KIVO_CLIENTS_OUT/desktop for a reader of a failure.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { rmSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as delay } from "node:timers/promises";
import { after, before, test } from "node:test";

import * as grpc from "@grpc/grpc-js";
import * as protoLoader from "@grpc/proto-loader";

import { startPet } from "./pet.js";
import {
  differingPixels, drawn, geometry, grab, keep, movePointer, pixel, windowUnderPointer, x,
} from "./screen.js";
import { waitUntil } from "./wait.js";

const folder = join(process.env.KIVO_CLIENTS_OUT ?? "/tmp/kivo-clients", "desktop");
const screenHeight = 1080;
// A measurement, not a wait: the spinner moves every frame, so half a second shows ~15 frames.
const halfSecond = 500;

let pet;
let client;
let background;

function unary(method, request = {}) {
  return new Promise((resolve, reject) => {
    client[method](request, (error, reply) => (error ? reject(error) : resolve(reply)));
  });
}

function area() {
  return geometry(pet.window);
}

function shot(name) {
  const taken = grab(area());
  if (name) keep(taken, folder, name);
  return taken;
}

// Shots of the window area over `seconds`, as many as the screen grabber manages.
async function shotsOver(seconds) {
  const shots = [];
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    shots.push(shot());
    await delay(0);
  }
  return shots;
}

// The idle cat over a little more than the 1.8 s a meow bubble shows: the shots, and the top
// row of its head (the lowest top of anything drawn, so no bubble counts).
async function idleCat() {
  const shots = await shotsOver(2.5);
  const head = Math.max(...shots.map((taken) => drawn(taken, background).top));
  return { shots, head };
}

// What the cat shows (bubbles above its head aside) that the idle cat never showed: a clip that
// was not playing.
function isNew(current, idle) {
  return idle.shots.every((earlier) => differingPixels(current, earlier, idle.head) > 40);
}

// The log file gets its lines from the log's own queue, a moment after the call.
function logShows(line) {
  const found = typeof line === "string" ? (text) => text.includes(line) : (text) => line.test(text);
  return waitUntil(`the log shows ${line}`, () => found(pet.log()));
}

async function waitForState(what, check) {
  return waitUntil(what, async () => {
    const state = await unary("GetState");
    return check(state) && state;
  });
}

before(async () => {
  // A fresh log and fresh screenshots: lines and pictures of an earlier run prove nothing.
  rmSync(folder, { recursive: true, force: true });
  movePointer(5, 5);
  pet = await startPet(folder);
  const definition = protoLoader.loadSync(process.env.KIVO_PROTO, { defaults: true, enums: String });
  const kivo = grpc.loadPackageDefinition(definition).kivo;
  client = new kivo.Kivo(pet.target, grpc.credentials.createInsecure());
  await waitUntil("the pet answers Ping", () => unary("Ping").then(() => true, () => false));
  background = pixel(grab({ x: 5, y: 5, width: 1, height: 1 }), 0, 0);
  await waitUntil("the cat is drawn", () => drawn(shot(), background).count > 200);
  // No autonomous clips from here on: what changes on the screen is what a command started.
  assert.deepEqual(await unary("SetBehaviorMode", { mode: "MODE_DO_NOT_DISTURB" }), {
    ok: true, message: "mode doNotDisturb",
  });
});

after(async () => {
  client?.close();
  if (pet) {
    try {
      shot("at-the-end");
    } finally {
      const { code } = await pet.stop();
      assert.equal(code, 0, "the pet exits 0 on SIGTERM");
    }
  }
});

test("Ping, the two lists and the server's log line", async () => {
  assert.equal((await unary("Ping")).message, "pong");
  assert.equal((await unary("Ping", { message: "desktop" })).message, "desktop");
  const actions = (await unary("ListActions")).actions.map((action) => action.id);
  assert.ok(actions.includes("groom"), actions.join(","));
  assert.deepEqual((await unary("ListAppearances")).names, [
    "mycat", "gray", "orange", "black", "white", "blue", "pink",
  ]);
  await logShows(`grpc server listening on 127.0.0.1:${pet.port}\n`);
});

test("StreamState sends the current state, then each change, and logs its subscription", async () => {
  const call = client.StreamState({});
  const received = [];
  call.on("data", (snapshot) => received.push(snapshot));
  call.on("error", () => {});
  const current = await unary("GetState");
  await waitUntil("the first snapshot arrives", () => received.length > 0);
  for (const field of ["mode", "appearance", "visible", "bubbleText"]) {
    assert.deepEqual(received[0][field], current[field], field);
  }
  await logShows("streamState client subscribed");
  assert.deepEqual(await unary("SetAppearance", { name: "blue" }), {
    ok: true, message: "appearance blue",
  });
  await waitUntil("the stream carries the change", () =>
    received.some((snapshot) => snapshot.appearance === "blue"));
  call.cancel();
  await logShows("streamState client unsubscribed");
});

test("PlayAnimation and TriggerAction show a clip the idle cat never shows", async () => {
  const idle = await idleCat();
  keep(idle.shots[0], folder, "clip-idle");
  const cases = [
    { method: "PlayAnimation", request: { name: "ballplay" }, reply: "play ballplay",
      logged: "user action ballplay plays now" },
    { method: "TriggerAction", request: { id: "groom" }, reply: "triggered groom",
      logged: "user action groom plays now" },
  ];
  for (const { method, request, reply, logged } of cases) {
    assert.deepEqual(await unary(method, request), { ok: true, message: reply });
    await logShows(logged);
    keep(await waitUntil(`${method} shows its clip`, () => {
      const now = shot();
      return isNew(now, idle) && now;
    }), folder, `clip-${method}`);
    await waitForState(`${method}'s clip has ended`, (state) => state.state === "STATE_IDLE");
  }
  assert.deepEqual(await unary("TriggerAction", { id: "Groom" }), {
    ok: false, message: "unknown action Groom",
  });
});

test("Say shows a bubble above the cat", async () => {
  const { head } = await idleCat();
  assert.deepEqual(await unary("Say", { text: "Hello, desktop!", durationSeconds: 30 }), {
    ok: true, message: "say",
  });
  let top;
  keep(await waitUntil(() => `the bubble is drawn above the cat's head (row ${head}); ` +
                             `the highest drawn row is ${top}`, () => {
    const now = shot();
    top = drawn(now, background).top;
    return top < head - 8 && now;
  }), folder, "say-bubble");
  assert.equal((await unary("GetState")).bubbleText, "Hello, desktop!");
  // A second, short text replaces it; once it has timed out the space above the head is empty.
  await unary("Say", { text: "bye", durationSeconds: 0.5 });
  await waitForState("the bubble has timed out", (state) => state.bubbleText === "");
  let last;
  await waitUntil(() => {
    keep(last, folder, "say-bubble-stays");
    return "the bubble is gone";
  }, () => {
    last = shot();
    return drawn(last, background).top >= head - 2;
  });
});

test("MoveTo moves the window to the point asked for, Recenter brings it back", async () => {
  const home = area();
  assert.deepEqual(await unary("MoveTo", { x: 400, y: 300 }), { ok: true, message: "move" });
  // The protocol's point is the window's bottom-left corner, y counted up from the screen bottom.
  await waitUntil("the window stands at (400, 300)", () => {
    const now = area();
    return now.x === 400 && now.y === screenHeight - 300 - now.height;
  });
  assert.deepEqual(await unary("Recenter"), { ok: true, message: "recenter" });
  await waitUntil("the window is back", () => {
    const now = area();
    return now.x === home.x && now.y === home.y;
  });
});

// xev's window, below the pet: prints every button press it receives.
async function startClickCatcher(rect) {
  const child = spawn("xev", ["-geometry", `${rect.width}x${rect.height}+${rect.x}+${rect.y}`,
                              "-event", "button", "-event", "structure"],
                      { stdio: ["ignore", "pipe", "ignore"] });
  let output = "";
  child.stdout.on("data", (chunk) => (output += chunk));
  await waitUntil("the window below is mapped", () => output.includes("MapNotify"));
  return {
    presses: () => [...output.matchAll(/ButtonPress event[^]*?root:\((-?\d+),(-?\d+)\)/g)]
      .map((m) => `${m[1]},${m[2]}`),
    async stop() {
      child.kill("SIGTERM");
      await once(child, "exit");
    },
  };
}

async function click(point) {
  movePointer(point.x, point.y);
  x("xdotool", "click", "1");
}

// The pet's picture stands still: two shots in a row are equal.
async function waitUntilStill(what) {
  let previous = shot();
  await waitUntil(what, () => {
    const current = shot();
    const still = differingPixels(previous, current) === 0;
    previous = current;
    return still;
  });
}

test("with a task the spinner moves until SetVisible(false); then the picture stands still and " +
     "clicks pass through the whole window", async () => {
  await unary("MoveTo", { x: 600, y: 300 });
  await waitUntil("the window has moved", () => area().x === 600);
  const rect = area();
  // Room beside the pet (and for the window manager's title bar above it).
  const margin = 60;
  const below = await startClickCatcher({
    x: rect.x - margin, y: rect.y - margin,
    width: rect.width + 2 * margin, height: rect.height + 2 * margin,
  });
  try {
    const beside = { x: rect.x - margin / 2, y: rect.y + Math.floor(rect.height / 2) };
    const belowColour = pixel(grab({ ...beside, width: 1, height: 1 }), 0, 0);
    movePointer(beside.x, beside.y);
    const overBelow = windowUnderPointer();
    movePointer(5, 5);

    assert.deepEqual(await unary("StartTask", { name: "build", progress: 0.25 }), {
      ok: true, message: "task started build",
    });
    assert.deepEqual(await unary("UpdateTask", { progress: 0.5 }), {
      ok: true, message: "task updated",
    });
    assert.deepEqual((await unary("GetState")).task, { name: "build", progress: 0.5 });
    await logShows(/enter work sequence variant=(write|phone|knit)\n/);
    const busy = shot("task-busy");
    await delay(halfSecond);
    assert.ok(differingPixels(busy, shot("task-busy-later")) > 0, "the spinner moves");
    const middle = drawn(busy, belowColour).middle;
    const cat = { x: rect.x + middle.x, y: rect.y + middle.y };

    assert.deepEqual(await unary("SetVisible", { visible: false }), {
      ok: true, message: "visible false",
    });
    await waitUntilStill("the picture stands still");
    const hidden = shot("hidden");
    await delay(halfSecond);
    assert.equal(differingPixels(hidden, shot("hidden-later")), 0, "nothing moves");

    const points = [
      { x: rect.x + 2, y: rect.y + 2 }, { x: rect.x + rect.width - 3, y: rect.y + 2 },
      { x: rect.x + 2, y: rect.y + rect.height - 3 },
      { x: rect.x + rect.width - 3, y: rect.y + rect.height - 3 },
      { x: rect.x + Math.floor(rect.width / 2), y: rect.y + Math.floor(rect.height / 2) }, cat,
    ];
    for (const point of points) {
      await click(point);
      await waitUntil(`the window below receives the click at ${point.x},${point.y}`, () =>
        below.presses().includes(`${point.x},${point.y}`));
    }

    // Shown again, the cat takes its clicks: a click on it never reaches the window below,
    // while a later one beside the pet does.
    assert.equal((await unary("SetVisible", { visible: true })).message, "visible true");
    await waitUntil("the pet takes the pointer over the cat", () => {
      movePointer(cat.x, cat.y);
      return windowUnderPointer() !== overBelow;
    });
    const before = below.presses().length;
    await click(cat);
    await click(beside);
    await waitUntil("the click beside the pet arrives", () =>
      below.presses().includes(`${beside.x},${beside.y}`));
    assert.deepEqual(below.presses().slice(before), [`${beside.x},${beside.y}`]);
  } finally {
    movePointer(5, 5);
    await below.stop();
  }

  assert.deepEqual(await unary("CompleteTask"), { ok: true, message: "task completed" });
  assert.equal((await unary("GetState")).task, null);
});
