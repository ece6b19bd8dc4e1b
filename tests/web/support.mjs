// SPDX-License-Identifier: MIT
// What the browser tests share: a class served by the real mokisaru-web on a
// free loopback port, Debian's chromium with a fresh profile, the page's
// terminal read cell by cell, clicks and taps at a cell, and the drill's
// layout (0-based rows and columns of the 80×25 screen).
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync, readdirSync, readFileSync, existsSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { inflateSync } from "node:zlib";
import { chromium } from "playwright-core";

export const SERVER = process.env.MOKISARU_WEB;
export const PROGRAM = process.env.MOKISARU;
export const CHROMIUM = process.env.CHROMIUM ?? "/usr/bin/chromium";
// The drills find the help file in the folder they start in, as under make run.
const SOURCE = process.env.MOKISARU_SOURCE ?? fileURLToPath(new URL("../..", import.meta.url));
export const ROSTER = ["たろう", "はなこ", "ゆうと"];
export const CLASS_CODE = "sakura-3";
export const TEACHER_SECRET = "teacher-only-7f3a";

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

export async function until(what, check, timeout = 10_000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(25);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once("error", reject);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// The processes whose command line holds `text`: the drills of one class
// are found by their records file, which lies in the class's own folder.
export function processesMentioning(text) {
  const found = [];
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const argv = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
      if (argv.some((arg) => arg.includes(text))) found.push({ pid: Number(pid), argv });
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

// One class on its own port, folder and records; `stop` ends the server and
// proves that no drill outlives it.
export async function startClass({ options = [], roster = ROSTER } = {}) {
  const folder = mkdtempSync(join(tmpdir(), "mokisaru-web-test-"));
  const records = join(folder, "records.sqlite");
  writeFileSync(join(folder, "roster.txt"), roster.join("\n") + "\n");
  writeFileSync(join(folder, "class.conf"), `class-code = ${CLASS_CODE}\nteacher-secret = ${TEACHER_SECRET}\n`);
  const port = await freePort();
  const args = [
    `--roster=${join(folder, "roster.txt")}`,
    `--records=${records}`,
    `--config=${join(folder, "class.conf")}`,
    `--port=${port}`,
    `--program=${PROGRAM}`,
    ...options,
  ];
  const server = spawn(SERVER, args, { cwd: SOURCE, stdio: ["ignore", "pipe", "pipe"] });
  let log = "";
  server.stdout.on("data", (chunk) => (log += chunk));
  server.stderr.on("data", (chunk) => (log += chunk));
  const exited = new Promise((resolve) => server.once("exit", (code, signal) => resolve({ code, signal })));
  const url = `http://127.0.0.1:${port}`;
  await until(`the server on ${url} (${log})`, async () => {
    if (server.exitCode !== null) throw new Error(`mokisaru-web ended: ${log}`);
    try {
      return (await fetch(`${url}/`)).ok;
    } catch {
      return false;
    }
  });
  return {
    url,
    port,
    folder,
    records,
    server,
    log: () => log,
    drills: () => processesMentioning(records).filter((p) => p.pid !== server.pid),
    // Ends the server with SIGTERM, as systemd does; one that has not
    // ended 5 s later, and any drill it leaves, are killed, and said so.
    async stop() {
      server.kill("SIGTERM");
      const end = await Promise.race([exited, sleep(5000).then(() => null)]);
      if (end === null) {
        server.kill("SIGKILL");
        await exited;
      }
      const left = await until("the drills to end", () => (processesMentioning(records).length ? null : []), 5000)
        .catch(() => processesMentioning(records));
      for (const { pid } of left) process.kill(pid, "SIGKILL");
      rmSync(folder, { recursive: true, force: true });
      return { endedOnTerm: end !== null, left: left.map((p) => p.argv.join(" ")) };
    },
  };
}

export function report(records) {
  return execFileSync(PROGRAM, ["--report", "--csv", `--records=${records}`], { encoding: "utf8" });
}

// Chromium with a fresh profile every launch (playwright makes one in a
// temporary folder and removes it); WebGL through SwiftShader, as a headless
// machine has no GPU.
export function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    args: ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist"],
  });
}

// A context of its own for each child: the class code entered on the entry
// page, the child's name tapped on the roster.
export async function joinAs(browser, cls, name, { touch = false, viewport = { width: 1024, height: 768 } } = {}) {
  const context = await browser.newContext({ viewport, hasTouch: touch, isMobile: false, locale: "ja-JP" });
  const page = await context.newPage();
  await page.goto(`${cls.url}/`);
  await page.fill('input[name="code"]', CLASS_CODE);
  await Promise.all([page.waitForURL("**/class"), page.press('input[name="code"]', "Enter")]);
  await Promise.all([page.waitForURL("**/play?child=*"), page.getByText(name, { exact: true }).click()]);
  await waitForText(page, "もきさる");
  return { context, page };
}

// The screen as 25 rows of 80 cells; a wide character's second cell is "".
export function readScreen(page) {
  return page.evaluate(() => {
    const buffer = window.mokisaruTerm.buffer.active;
    const rows = [];
    for (let y = 0; y < window.mokisaruTerm.rows; y++) {
      const line = buffer.getLine(y);
      const cells = [];
      for (let x = 0; x < window.mokisaruTerm.cols; x++) cells.push(line.getCell(x).getChars());
      rows.push(cells);
    }
    return rows;
  });
}

export function textAt(screen, row, column, width) {
  return screen[row].slice(column, column + width).map((c) => c || "").join("");
}

export function screenText(screen) {
  return screen.map((cells) => cells.map((c) => c || "").join("")).join("\n");
}

// Where `text` first stands on the screen, as {row, column}.
export function find(screen, text) {
  for (let row = 0; row < screen.length; row++) {
    const cells = screen[row];
    for (let column = 0; column < cells.length; column++) {
      let joined = "";
      for (let c = column; c < cells.length && joined.length < text.length; c++) joined += cells[c];
      if (joined.startsWith(text) && cells[column] !== "") return { row, column };
    }
  }
  return null;
}

export async function waitForText(page, text, timeout = 10_000) {
  await page.waitForFunction(() => window.mokisaruTerm, null, { timeout });
  return until(`"${text}" on the screen`, async () => find(await readScreen(page), text), timeout);
}

// The page's point at the middle of a cell.
export async function cellCentre(page, row, column) {
  const box = await page.locator(".xterm-screen").boundingBox();
  return { x: box.x + ((column + 0.5) * box.width) / 80, y: box.y + ((row + 0.5) * box.height) / 25 };
}

export async function click(page, row, column) {
  const { x, y } = await cellCentre(page, row, column);
  await page.mouse.click(x, y);
}

export async function tap(page, row, column) {
  const { x, y } = await cellCentre(page, row, column);
  await page.touchscreen.tap(x, y);
}

// A finger put down at a cell and drawn `rows` rows up (negative: down).
export async function swipe(page, row, column, rows) {
  const cdp = await page.context().newCDPSession(page);
  const from = await cellCentre(page, row, column);
  const to = await cellCentre(page, row - rows, column);
  const touch = (type, point) =>
    cdp.send("Input.dispatchTouchEvent", { type, touchPoints: point ? [{ x: point.x, y: point.y }] : [] });
  await touch("touchStart", from);
  for (let step = 1; step <= 10; step++) {
    await touch("touchMove", { x: from.x, y: from.y + ((to.y - from.y) * step) / 10 });
  }
  await touch("touchEnd", null);
  await cdp.detach();
}

// The drill's windows, as its end-to-end tests know them.
const DRILL_TOP = 2;
const DRILL_LEFT = 10;
const box = (top, left, height, width) => ({ top: DRILL_TOP + top, left: DRILL_LEFT + left, height, width });
export const PROBLEM = box(0, 0, 3, 15);
export const START = box(0, 38, 3, 16);
export const FEEDBACK = box(4, 38, 3, 13);
export const KEYPAD_FRAME = box(0, 16, 14, 20);
export const SCORE = box(17, 0, 3, 47);
const KEYPAD = { 1: [0, 0], 2: [0, 6], 3: [0, 12], 4: [3, 0], 5: [3, 6], 6: [3, 12], 7: [6, 0], 8: [6, 6], 9: [6, 12], 10: [9, 4] };
export const TILES = Object.fromEntries(
  Object.entries(KEYPAD).map(([n, [top, left]]) => [
    n,
    { top: KEYPAD_FRAME.top + 1 + top, left: KEYPAD_FRAME.left + 1 + left, height: 3, width: n === "10" ? 9 : 5 },
  ]),
);
export const centre = (b) => [b.top + Math.floor(b.height / 2), b.left + Math.floor(b.width / 2)];

export function inner(screen, b) {
  return textAt(screen, b.top + 1, b.left + 1, b.width - 2).trim();
}

const HALF = { "０": "0", "１": "1", "２": "2", "３": "3", "４": "4", "５": "5", "６": "6", "７": "7", "８": "8", "９": "9", "＋": "+", "－": "-", "−": "-", "　": "" };

// The problem shown ("　３＋４" reads 3 + 4), as its answer; null when none.
export function answerShown(screen) {
  const shown = [...inner(screen, PROBLEM)].map((c) => HALF[c] ?? c).join("");
  const match = /^(\d+)([+-])(\d+)$/.exec(shown);
  if (!match) return null;
  return match[2] === "+" ? Number(match[1]) + Number(match[3]) : Number(match[1]) - Number(match[3]);
}

// Plays a whole round of 「５までのたしざん」 with `press` (click or tap) and
// returns the screen with its results.
export async function playRound(page, press) {
  const menu = await waitForText(page, "たしざん");
  await press(page, menu.row, menu.column);
  const item = await waitForText(page, "５までのたしざん");
  await press(page, item.row, item.column + 2);
  await waitForText(page, "ようい　どん");
  for (let i = 0; i < 10; i++) {
    await press(page, ...centre(START));
    const answer = await until(`problem ${i + 1}`, async () => answerShown(await readScreen(page)));
    await press(page, ...centre(TILES[answer]));
    await until(`ヨロシイ for problem ${i + 1}`, async () => {
      const screen = await readScreen(page);
      return inner(screen, FEEDBACK) === "ヨロシイ" && answerShown(screen) === null;
    });
  }
  return until("the score", async () => {
    const screen = await readScreen(page);
    return inner(screen, SCORE).length > 0 ? screen : null;
  });
}

// A PNG screenshot's pixels: {width, height, rgb(x, y)} (8-bit RGB or RGBA,
// as Chromium writes them).
export function decodePng(png) {
  let at = 8;
  let width, height, channels;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString("ascii", at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      channels = { 2: 3, 6: 4 }[body[9]];
      if (body[8] !== 8 || !channels || body[12] !== 0) throw new Error("unexpected PNG form");
    } else if (type === "IDAT") data.push(body);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const left = i >= channels ? pixels[y * stride + i - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const upLeft = y > 0 && i >= channels ? pixels[(y - 1) * stride + i - channels] : 0;
      const paeth = () => {
        const p = left + up - upLeft;
        const [a, b, c] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
        return a <= b && a <= c ? left : b <= c ? up : upLeft;
      };
      const predicted = [0, left, up, (left + up) >> 1, filter === 4 ? paeth() : 0][filter];
      pixels[y * stride + i] = (line[i] + predicted) & 0xff;
    }
  }
  return {
    width,
    height,
    rgb: (x, y) => [...pixels.subarray((y * width + x) * channels, (y * width + x) * channels + 3)],
  };
}

export const haveBrowser = existsSync(CHROMIUM);
