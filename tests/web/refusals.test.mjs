// SPDX-License-Identifier: MIT
// What the server refuses, seen from the browser: a socket opened from
// another origin, a page without the class's cookie, a child not on the
// roster, a message over the cap, and paths outside the page's fixed list.
// The server's own tests try the same at the HTTP level.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { launchBrowser, startClass, joinAs, sleep, until, haveBrowser, ROSTER } from "./support.mjs";

describe("refusals", () => {
  let cls, browser, joined;
  before(async () => {
    cls = await startClass();
    browser = await launchBrowser();
    joined = await joinAs(browser, cls, "たろう");
  });
  after(async () => {
    await browser?.close();
    const end = await cls?.stop();
    assert.deepEqual(end, { endedOnTerm: true, left: [] }, "the server ends on SIGTERM, and no drill outlives it");
  });

  const drillCount = () => cls.drills().length;

  // How a socket to `url` ends when opened from `page`: "open" if the server
  // took it, else the close code the browser saw.
  function trySocket(page, url) {
    return page.evaluate(
      (url) =>
        new Promise((resolve) => {
          const socket = new WebSocket(url);
          socket.onopen = () => {
            socket.close();
            resolve("open");
          };
          socket.onclose = (event) => resolve(event.code);
        }),
      url,
    );
  }

  test("a socket opened from another origin is refused, cookie and all", { skip: !haveBrowser }, async () => {
    const other = createServer((_, response) => response.end("<!doctype html><title>other</title>"));
    await new Promise((resolve) => other.listen(0, "127.0.0.1", resolve));
    try {
      const page = await joined.context.newPage();
      await page.goto(`http://127.0.0.1:${other.address().port}/`);
      const before = drillCount();
      assert.notEqual(await trySocket(page, `ws://127.0.0.1:${cls.port}/ws?child=1`), "open");
      await sleep(300);
      assert.equal(drillCount(), before, "no drill started for it");
      await page.close();
    } finally {
      other.close();
    }
  });

  test("without the class's cookie, and for a child not on the roster, no drill starts", { skip: !haveBrowser }, async () => {
    const stranger = await browser.newContext();
    const page = await stranger.newPage();
    const before = drillCount();
    await page.goto(`${cls.url}/play?child=1`);
    assert.notEqual(await trySocket(page, `ws://127.0.0.1:${cls.port}/ws?child=1`), "open");
    await stranger.close();

    const mine = await joined.context.newPage();
    await mine.goto(`${cls.url}/class`);
    for (const child of [ROSTER.length, -1, "x", "1x", ""]) {
      assert.notEqual(await trySocket(mine, `ws://127.0.0.1:${cls.port}/ws?child=${child}`), "open", `child=${child}`);
    }
    await sleep(300);
    assert.equal(drillCount(), before);
    await mine.close();
  });

  test("a message over 4096 bytes closes the socket (1009) and the page takes its drill up again; it splits its own", { skip: !haveBrowser }, async () => {
    const { page } = joined;
    await page.evaluate(() => window.mokisaruTerm.paste("x".repeat(20_000)));
    await sleep(300);
    assert.equal(await page.evaluate(() => window.mokisaruSocket()?.readyState), 1, "a long paste goes up in pieces");
    const code = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const socket = window.mokisaruSocket();
          socket.addEventListener("close", (event) => resolve(event.code));
          socket.send(new Uint8Array(4097));
        }),
    );
    assert.equal(code, 1009);
    await until("the page back on its drill", () => page.evaluate(() => window.mokisaruSocket()?.readyState === 1));
  });

  test("only the fixed list is served", { skip: !haveBrowser }, async () => {
    const page = await joined.context.newPage();
    await page.goto(`${cls.url}/class`);
    const status = (paths) =>
      page.evaluate((paths) => Promise.all(paths.map((p) => fetch(p).then((r) => r.status))), paths);
    const listed = ["/assets/play.js", "/assets/xterm-6.0.0.mjs", "/assets/mokisaru.woff2", "/assets/licences/font.txt"];
    assert.deepEqual(await status(listed), listed.map(() => 200));
    const outside = [
      "/assets/play.js.map",
      "/assets/xterm.mjs",
      "/assets/vendor/xterm.mjs",
      "/web/page/play.js",
      "/assets/%2e%2e/%2e%2e/CMakeLists.txt",
      "/assets/..%2f..%2fCMakeLists.txt",
      "/assets//play.js/",
      "/etc/passwd",
    ];
    for (const [i, code] of (await status(outside)).entries()) {
      assert.ok(code >= 400 && code < 500, `${outside[i]}: ${code}`);
    }
    await page.close();
  });
});
