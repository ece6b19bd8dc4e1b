// SPDX-License-Identifier: MIT
// Whole rounds in the browser, with the mouse and with a finger, read from
// the page's terminal; the rounds then in the class's records, and the
// drill window's colours in the pixels of a screenshot.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import {
  launchBrowser, startClass, joinAs, playRound, report, click, tap, swipe, readScreen, waitForText,
  inner, find, until, decodePng, SCORE, TILES, KEYPAD_FRAME, haveBrowser,
} from "./support.mjs";

describe("whole rounds", () => {
  let cls, browser;
  before(async () => {
    cls = await startClass();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    const end = await cls?.stop();
    assert.deepEqual(end, { endedOnTerm: true, left: [] }, "the server ends on SIGTERM, and no drill outlives it");
  });

  test("a round with the mouse, drawn by WebGL in the shipped font", { skip: !haveBrowser }, async () => {
    const { context, page } = await joinAs(browser, cls, "たろう");
    const renderer = await page.evaluate(() => ({
      webgl: document.querySelector(".xterm-screen canvas") !== null,
      font: document.fonts.check('16px "mokisaru"') && [...document.fonts].some((f) => f.status === "loaded"),
    }));
    assert.deepEqual(renderer, { webgl: true, font: true });
    const results = await playRound(page, click);
    assert.match(inner(results, SCORE), /\S/);
    await checkColours(page);
    await context.close();
  });

  test("a round with a finger: taps are clicks, no soft keyboard", { skip: !haveBrowser }, async () => {
    const { context, page } = await joinAs(browser, cls, "はなこ", { touch: true, viewport: { width: 1024, height: 768 } });
    assert.equal(await page.evaluate(() => window.mokisaruTerm.textarea.getAttribute("inputmode")), "none");
    const results = await playRound(page, tap);
    assert.match(inner(results, SCORE), /\S/);
    await context.close();
  });

  test("a vertical swipe scrolls the how-to-use text as the wheel does", { skip: !haveBrowser }, async () => {
    const { context, page } = await joinAs(browser, cls, "ゆうと", { touch: true });
    const menu = await waitForText(page, "せつめい");
    await tap(page, menu.row, menu.column);
    const item = await waitForText(page, "つかいかた");
    await tap(page, item.row, item.column);
    await waitForText(page, "わかりました");
    const before = await readScreen(page);
    const middle = find(before, "わかりました");
    const textRows = (screen) => screen.slice(3, middle.row - 1).map((r) => r.join("")).join("\n");
    await swipe(page, 10, 30, 4);
    const scrolled = await until("the text scrolled", async () => {
      const now = await readScreen(page);
      return textRows(now) !== textRows(before) ? now : null;
    });
    await swipe(page, 10, 30, -4);
    await until("the text back at its start", async () => textRows(await readScreen(page)) === textRows(before));
    assert.notEqual(textRows(scrolled), textRows(before));
    await context.close();
  });

  test("the class's records hold both rounds", { skip: !haveBrowser }, async () => {
    const csv = await until("both rounds recorded", () => {
      const text = report(cls.records);
      return ["たろう", "はなこ"].every((name) => text.includes(name)) ? text : null;
    });
    const rows = csv.trim().split("\n");
    assert.ok(rows.length >= 3, csv);
  });
});

// The keypad's frame and a tile, from the pixels of their cells in a
// screenshot: each cell must show both its line's colour and its ground's.
const BROWN = [175, 95, 0];
const BLACK = [0, 0, 0];
const BLUE = [0, 0, 175];
const GREY = [168, 168, 168];

async function checkColours(page) {
  const shot = decodePng(await page.screenshot());
  const scale = shot.width / page.viewportSize().width;
  const box = await page.locator(".xterm-screen").boundingBox();
  const cellPixels = (row, column) => {
    const pixels = [];
    const [w, h] = [box.width / 80, box.height / 25];
    for (let y = Math.ceil((box.y + row * h) * scale); y < Math.floor((box.y + (row + 1) * h) * scale); y++) {
      for (let x = Math.ceil((box.x + column * w) * scale); x < Math.floor((box.x + (column + 1) * w) * scale); x++) {
        pixels.push(shot.rgb(x, y));
      }
    }
    return pixels;
  };
  const shows = (pixels, colour) => pixels.some((p) => p.every((v, i) => Math.abs(v - colour[i]) <= 8));
  const tile = TILES[5];
  const cells = {
    "the keypad's frame line": [cellPixels(KEYPAD_FRAME.top, KEYPAD_FRAME.left + 4), [BLACK, BROWN]],
    "the keypad's ground": [cellPixels(KEYPAD_FRAME.top + 11, KEYPAD_FRAME.left + 2), [BROWN]],
    "a tile's frame line": [cellPixels(tile.top, tile.left + 2), [BLUE, GREY]],
    "a tile's face": [cellPixels(tile.top + 1, tile.left + 1), [GREY]],
  };
  for (const [what, [pixels, colours]] of Object.entries(cells)) {
    for (const colour of colours) assert.ok(shows(pixels, colour), `${what} shows rgb(${colour})`);
  }
}
