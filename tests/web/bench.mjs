// SPDX-License-Identifier: MIT
// The class's figures on loopback, against the real mokisaru-web:
// - the page opened to its first whole frame, in a fresh browser context
//   each time (cold cache), and the bytes of that first load over the wire;
// - a tap on a tile to ヨロシイ on the screen (the next painted frame after
//   the answer is parsed), from the touch event's own time stamp, and the
//   bytes down for it: with one child, then while 300 more children, node
//   clients without a browser, click at the same moments;
// - 1,000 children connecting at once: every first frame's time, and the
//   memory of the server and of the drills.
//
//   MOKISARU_WEB=… MOKISARU=… node bench.mjs   (tests/web/bench.sh BUILD does this)
// CROWD, CONNECTED, OPENS and ANSWERS in the environment change the counts.
import { readFileSync } from "node:fs";
import {
  launchBrowser, startClass, joinAs, readScreen, screenText, find, until, sleep, answerShown, centre, cellCentre, click as clickCell,
  START, TILES, CLASS_CODE,
} from "./support.mjs";
import { classCookie, openSocket } from "./wsclient.mjs";

const CROWD = Number(process.env.CROWD ?? 300);
const CONNECTED = Number(process.env.CONNECTED ?? 1000);
const OPENS = Number(process.env.OPENS ?? 11);
const ANSWERS = Number(process.env.ANSWERS ?? 30);
// Room above the children for the browser's own connections.
const caps = (n) => [`--max-children=${n}`, `--max-per-address=${n + 50}`, `--max-connections=${n + 50}`];
const roster = (n) => Array.from({ length: n }, (_, i) => `こども${i + 1}`);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const p90 = (xs) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.ceil(xs.length * 0.9) - 1)];
const kB = (bytes) => `${(bytes / 1024).toFixed(1)} kB`;
const MB = (bytes) => `${(bytes / 1024 / 1024).toFixed(2)} MB`;

function memory(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  const rss = Number(/VmRSS:\s+(\d+)/.exec(status)[1]) * 1024;
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const pss = Number(/Pss:\s+(\d+)/.exec(rollup)[1]) * 1024;
  return { rss, pss };
}

function drillsMemory(cls) {
  return cls.drills().reduce(
    (sum, p) => {
      try {
        const m = memory(p.pid);
        return { count: sum.count + 1, rss: sum.rss + m.rss, pss: sum.pss + m.pss };
      } catch {
        return sum;
      }
    },
    { count: 0, rss: 0, pss: 0 },
  );
}

// In every page: the moment the main window is first whole, and a way to
// wait for a condition on the screen to be painted.
function instrument() {
  let term;
  // A row's text from column `from` to `to` (cells, not characters: a wide
  // character takes two).
  const rowText = (y, from = 0, to = term.cols) => {
    const line = term.buffer.active.getLine(y);
    let text = "";
    for (let x = from; x < to; x++) text += line.getCell(x).getChars();
    return text;
  };
  const waiting = [];
  Object.defineProperty(window, "mokisaruTerm", {
    get: () => term,
    set(value) {
      term = value;
      term.onWriteParsed(() => {
        if (window.firstFrame === undefined && rowText(19).includes("おわり")) {
          requestAnimationFrame(() => (window.firstFrame = performance.now()));
        }
        for (const w of [...waiting]) {
          if (w.check(rowText)) {
            waiting.splice(waiting.indexOf(w), 1);
            requestAnimationFrame(() => w.resolve(performance.now()));
          }
        }
      });
    },
  });
  // ヨロシイ shown and the problem taken away: the drill's answer to a tile.
  const answered = (row) => row(3, 11, 24).trim() === "" && row(7).includes("ヨロシイ");
  window.answerPainted = () => new Promise((resolve) => waiting.push({ check: answered, resolve }));
  window.addEventListener("touchstart", (event) => (window.touchedAt = event.timeStamp), true);
}

async function firstFrames(browser, cls, cookies) {
  const times = [];
  let firstLoad = 0;
  for (let i = 0; i < OPENS; i++) {
    const context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
    await context.addCookies(cookies);
    await context.addInitScript(instrument);
    const page = await context.newPage();
    const sizes = [];
    page.on("requestfinished", (request) => sizes.push(request.sizes().then((s) => s.responseBodySize + s.responseHeadersSize)));
    await page.goto(`${cls.url}/play?child=${i}`);
    times.push(await until("the first frame", () => page.evaluate(() => window.firstFrame)));
    if (i === 0) firstLoad = (await Promise.all(sizes)).reduce((a, b) => a + b, 0);
    await context.close();
  }
  return { times, firstLoad };
}

// Answers problems with taps on the page, timing each from the touch to
// ヨロシイ painted with the problem gone; the bytes down meanwhile.
async function tapAnswers(page, count, bytesDown) {
  const latencies = [];
  const bytes = [];
  const tapAt = async (row, column) => {
    const { x, y } = await cellCentre(page, row, column);
    await page.touchscreen.tap(x, y);
  };
  // A bound on the whole, so that a page that stops answering ends the bench
  // with a reason rather than holding it up.
  const deadline = performance.now() + count * 5000;
  while (latencies.length < count) {
    if (performance.now() > deadline) {
      throw new Error(`only ${latencies.length} of ${count} answers in time; the screen:\n` +
        screenText(await readScreen(page)));
    }
    const screen = await readScreen(page);
    if (!find(screen, "ようい　どん")) {
      // A round's results, its start button gone: back to the main window,
      // whose menu starts the next round.
      const results = find(screen, "１０  ║") && find(screen, "おわり");
      if (results) {
        await tapAt(results.row, results.column + 1);
        await until("the main window", async () => !find(await readScreen(page), "１０  ║"), 3000).catch(() => null);
        await sleep(550); // not a double click
        continue;
      }
      const menu = find(screen, "たしざん");
      await tapAt(menu.row, menu.column);
      const item = await until("the menu", async () => find(await readScreen(page), "５までのたしざん"));
      await tapAt(item.row, item.column + 2);
      const opened = await until("the drill window", async () => find(await readScreen(page), "ようい　どん"), 3000).catch(() => null);
      if (!opened) {
        await tapAt(24, 0); // the desktop: a menu left open closes
        continue;
      }
    }
    await tapAt(...centre(START));
    const answer = await until("a problem", async () => answerShown(await readScreen(page)), 5000).catch(() => null);
    if (answer === null) continue;
    const painted = page.evaluate(() => window.answerPainted());
    painted.catch(() => {}); // awaited below; a failure before that is the one to report
    const before = bytesDown.count;
    await tapAt(...centre(TILES[answer]));
    const at = await Promise.race([painted, sleep(5000).then(() => Promise.reject(new Error("no answer painted")))]);
    latencies.push(at - (await page.evaluate(() => window.touchedAt)));
    await sleep(50); // the answer's last bytes
    bytes.push(bytesDown.count - before);
    await sleep(550); // not a double click on the next tile
  }
  return { latencies, bytes };
}

async function touchPage(browser, cls, cookies, child) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, hasTouch: true });
  await context.addCookies(cookies);
  await context.addInitScript(instrument);
  const page = await context.newPage();
  const bytesDown = { count: 0 };
  page.on("websocket", (ws) =>
    ws.on("framereceived", (frame) => {
      if (typeof frame.payload !== "string") bytesDown.count += frame.payload.length;
    }),
  );
  await page.goto(`${cls.url}/play?child=${child}`);
  await until("the first frame", () => page.evaluate(() => window.firstFrame));
  return { context, page, bytesDown };
}

const click = (row, column) => Buffer.from(`\x1b[<0;${column + 1};${row + 1}M\x1b[<0;${column + 1};${row + 1}m`);

// A crowd of children, each clicking its way into a round and then, every
// tick, ようい　どん and a tile, all at the same moments.
async function crowd(cls, cookie, first, count, places) {
  const origin = cls.url;
  const children = [];
  for (let i = 0; i < count; i++) {
    children.push(
      new Promise((resolve) => {
        const socket = openSocket({
          port: cls.port, path: `/ws?child=${first + i}`, cookie, origin,
          onText: (m) => m.type === "hello" && resolve(socket),
        });
      }),
    );
  }
  const sockets = await Promise.all(children);
  for (const [row, column] of [places.menu, places.item]) {
    for (const s of sockets) s.send(click(row, column));
    await sleep(300);
  }
  let tick = 0;
  const timer = setInterval(() => {
    tick += 1;
    const tile = centre(TILES[(tick % 10) + 1]);
    for (const s of sockets) s.send(click(...centre(START)));
    setTimeout(() => {
      for (const s of sockets) s.send(click(...tile));
    }, 100);
  }, 600);
  return { stop: () => (clearInterval(timer), sockets.forEach((s) => s.close())) };
}

async function thousand(SERVER_OPTIONS) {
  const cls = await startClass({ roster: roster(CONNECTED), options: SERVER_OPTIONS });
  try {
    const alone = memory(cls.server.pid);
    const cookie = await classCookie(cls.url, CLASS_CODE);
    const start = performance.now();
    const times = await Promise.all(
      Array.from({ length: CONNECTED }, (_, i) =>
        new Promise((resolve) => {
          let seen = Buffer.alloc(0);
          openSocket({
            port: cls.port, path: `/ws?child=${i}`, cookie, origin: cls.url,
            onBinary: (bytes) => {
              seen = Buffer.concat([seen, bytes]);
              if (seen.includes("おわり")) {
                resolve(performance.now() - start);
                seen = Buffer.alloc(0);
              }
            },
            onClose: () => resolve(Infinity),
          });
        }),
      ),
    );
    await sleep(500);
    const server = memory(cls.server.pid);
    const drills = drillsMemory(cls);
    return { times, alone, server, drills };
  } finally {
    const end = await cls.stop();
    if (end.left.length) console.error(`left behind: ${end.left.length} processes`);
  }
}

async function main() {
  const cls = await startClass({ roster: roster(CROWD + 100), options: caps(CROWD + 100) });
  const browser = await launchBrowser();
  try {
    const alone = memory(cls.server.pid);
    const { context, page } = await joinAs(browser, cls, "こども1");
    const cookies = await context.cookies();
    const menu = find(await readScreen(page), "たしざん");
    await clickCell(page, menu.row, menu.column);
    const item = await until("the menu", async () => find(await readScreen(page), "５までのたしざん"));
    await context.close();

    const opened = await firstFrames(browser, cls, cookies);
    console.log(`page opened to first frame: median ${median(opened.times).toFixed(0)} ms ` +
      `(${OPENS} cold opens, ${Math.min(...opened.times).toFixed(0)}–${Math.max(...opened.times).toFixed(0)} ms)`);
    console.log(`first load over the wire: ${kB(opened.firstLoad)}`);

    const one = await touchPage(browser, cls, cookies, OPENS);
    const single = await tapAnswers(one.page, ANSWERS, one.bytesDown);
    console.log(`tap to answer on screen, one child: p90 ${p90(single.latencies).toFixed(1)} ms ` +
      `(median ${median(single.latencies).toFixed(1)} ms, ${ANSWERS} answers)`);
    console.log(`bytes down per answer: median ${median(single.bytes)}, most ${Math.max(...single.bytes)}`);

    const cookie = cookies.map((c) => `${c.name}=${c.value}`).join("; ");
    const load = await crowd(cls, cookie, 100, CROWD, { menu: [menu.row, menu.column], item: [item.row, item.column + 2] });
    await sleep(1500);
    const loaded = await tapAnswers(one.page, ANSWERS, one.bytesDown);
    const withCrowd = memory(cls.server.pid);
    load.stop();
    console.log(`tap to answer on screen, ${CROWD} more children clicking: p90 ${p90(loaded.latencies).toFixed(1)} ms ` +
      `(median ${median(loaded.latencies).toFixed(1)} ms)`);
    console.log(`server memory: ${MB(alone.rss)} alone, ${MB(withCrowd.rss)} with ${CROWD + 1} children ` +
      `(${kB((withCrowd.rss - alone.rss) / (CROWD + 1))} each)`);
    await one.context.close();
  } finally {
    await browser.close();
    const end = await cls.stop();
    if (end.left.length) console.error(`left behind: ${end.left.length} processes`);
  }

  const all = await thousand(caps(CONNECTED));
  const arrived = all.times.filter(Number.isFinite);
  console.log(`${CONNECTED} children connecting at once: ${arrived.length} first frames, the last after ` +
    `${Math.max(...all.times).toFixed(0)} ms (median ${median(all.times).toFixed(0)} ms)`);
  console.log(`with ${CONNECTED} children: server ${MB(all.server.rss)} (${MB(all.alone.rss)} alone, ` +
    `${kB((all.server.rss - all.alone.rss) / CONNECTED)} a child); ${all.drills.count} drills ` +
    `${MB(all.drills.rss)} resident, ${MB(all.drills.pss)} proportional (${kB(all.drills.pss / all.drills.count)} each)`);
}

await main().catch((e) => { console.error("main failed:", e); process.exitCode = 1; });
