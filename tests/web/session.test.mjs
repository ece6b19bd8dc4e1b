// SPDX-License-Identifier: MIT
// A drill's life beside its page: a dropped connection taken up again with
// the screen whole and the mouse working, a tab closed mid-round, the drill's
// end and a new start, and no drill left once the server has gone.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import {
  launchBrowser, startClass, joinAs, click, readScreen, waitForText, until, sleep, answerShown, inner, centre,
  screenText, find, FEEDBACK, START, TILES, haveBrowser,
} from "./support.mjs";

describe("a drill beside its page", () => {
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

  // Opens 「５までのたしざん」 and asks for the first problem; its answer.
  async function startProblem(page) {
    const menu = await waitForText(page, "たしざん");
    await click(page, menu.row, menu.column);
    const item = await waitForText(page, "５までのたしざん");
    await click(page, item.row, item.column + 2);
    await waitForText(page, "ようい　どん");
    await click(page, ...centre(START));
    return until("a problem", async () => answerShown(await readScreen(page)));
  }

  const drillOf = (name) => cls.drills().filter((p) => p.argv.includes(`--name=${name}`));

  test("a dropped connection comes back to the same drill, screen and mouse", { skip: !haveBrowser }, async () => {
    const { context, page } = await joinAs(browser, cls, "たろう");
    const answer = await startProblem(page);
    const [drill] = drillOf("たろう");
    const before = screenText(await readScreen(page));
    await page.evaluate(() => window.mokisaruSocket().close());
    await until("the page to take the drill up again", async () =>
      page.evaluate(() => window.mokisaruSocket()?.readyState === WebSocket.OPEN),
    );
    const back = await until("the screen back whole", async () => {
      const text = screenText(await readScreen(page));
      return text === before ? text : null;
    });
    assert.equal(back, before);
    assert.deepEqual(drillOf("たろう").map((p) => p.pid), [drill.pid], "the same drill, no second one");
    await click(page, ...centre(TILES[answer]));
    await until("ヨロシイ after the resume", async () => inner(await readScreen(page), FEEDBACK) === "ヨロシイ");
    await context.close();
  });

  test("a tab closed mid-round leaves its drill kept; a new tab starts afresh in its place", { skip: !haveBrowser }, async () => {
    const first = await joinAs(browser, cls, "はなこ");
    await startProblem(first.page);
    const [kept] = drillOf("はなこ");
    await first.page.close();
    await sleep(1000);
    assert.ok(drillOf("はなこ").some((p) => p.pid === kept.pid), "the drill waits for its page");
    const second = await first.context.newPage();
    await second.goto(first.page.url());
    await waitForText(second, "たしざん");
    assert.equal(find(await readScreen(second), "ようい　どん"), null, "a new drill at its main window");
    const now = await until("the kept drill ended for the new one", () => {
      const drills = drillOf("はなこ");
      return drills.length === 1 && drills[0].pid !== kept.pid ? drills : null;
    });
    assert.equal(now.length, 1, "one child, one drill");
    await first.context.close();
  });

  test("when the drill ends the page says so and starts a new one on a tap", { skip: !haveBrowser }, async () => {
    const { context, page } = await joinAs(browser, cls, "ゆうと");
    const quit = await waitForText(page, "おわり");
    const [ended] = drillOf("ゆうと");
    await click(page, quit.row, quit.column + 1);
    await page.getByText("おわりました").waitFor();
    await until("the drill's end", () => !drillOf("ゆうと").some((p) => p.pid === ended.pid));
    await page.evaluate(() => (window.oldPage = true));
    await page.getByRole("button", { name: "もういちど" }).click();
    await page.waitForFunction(() => !window.oldPage && window.mokisaruTerm);
    await waitForText(page, "たしざん");
    assert.ok(await page.getByText("おわりました").isHidden());
    assert.equal(drillOf("ゆうと").length, 1);
    await context.close();
  });
});
