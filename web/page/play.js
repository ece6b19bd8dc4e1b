// SPDX-License-Identifier: MIT
// The drill page: one terminal of 80×25 cells, scaled to the window, joined
// to the child's drill by a WebSocket. Output comes down as binary frames;
// keys, clicks, taps and swipes go up as the bytes a terminal would send.
import { Terminal } from "/assets/xterm-6.0.0.mjs";
import { WebglAddon } from "/assets/addon-webgl-0.19.0.mjs";

const COLUMNS = 80;
const ROWS = 25;
const FONT = '"mokisaru", monospace';
const MAX_MESSAGE = 4096; // the server closes the socket on a larger one
const GRACE_MS = 90_000; // how long the server keeps a drill without its page
const BACKOFF_MS = [250, 500, 1000, 2000, 4000];
const WHEEL_UP = 64;
const WHEEL_DOWN = 65;

const child = new URLSearchParams(location.search).get("child") ?? "";
const encoder = new TextEncoder();

const screen = document.getElementById("screen");
const notice = document.getElementById("notice");
const noticeText = document.getElementById("notice-text");
const again = document.getElementById("again");

let term = null;
let early = []; // output that came before the terminal was made
let socket = null;
let resumeToken = null;
let droppedAt = null;
let attempt = 0;
let ended = false;

function showNotice(text, withButton) {
  noticeText.textContent = text;
  again.hidden = !withButton;
  notice.hidden = false;
}

function hideNotice() {
  notice.hidden = true;
}

function socketUrl() {
  const scheme = location.protocol === "https:" ? "wss:" : "ws:";
  const resume = resumeToken ? `&resume=${encodeURIComponent(resumeToken)}` : "";
  return `${scheme}//${location.host}/ws?child=${encodeURIComponent(child)}${resume}`;
}

function send(bytes) {
  if (!socket || socket.readyState !== WebSocket.OPEN) return; // nothing is kept for later
  for (let at = 0; at < bytes.length; at += MAX_MESSAGE) {
    socket.send(bytes.subarray(at, at + MAX_MESSAGE));
  }
}

function binaryString(text) {
  return Uint8Array.from(text, (c) => c.charCodeAt(0) & 0xff);
}

// Size and renderer ---------------------------------------------------

function screenElement(term) {
  return term.element.querySelector(".xterm-screen");
}

// The font size at which the 80×25 cells fill the window: measured, since a
// cell's size is not a plain multiple of the font size (it is rounded to
// whole device pixels).
function fitFont(term) {
  const room = { width: window.innerWidth, height: window.innerHeight };
  const measure = () => screenElement(term).getBoundingClientRect();
  let size = term.options.fontSize;
  const box = measure();
  size = Math.max(6, Math.floor(size * Math.min(room.width / box.width, room.height / box.height)));
  term.options.fontSize = size;
  for (let box = measure(); size > 6 && (box.width > room.width || box.height > room.height); box = measure()) {
    term.options.fontSize = --size;
  }
}

function loadRenderer(term) {
  try {
    const webgl = new WebglAddon();
    webgl.onContextLoss(() => webgl.dispose()); // the DOM renderer takes over
    term.loadAddon(webgl);
  } catch {
    // No WebGL2 here: the DOM renderer stays.
  }
}

// Touch -------------------------------------------------------------------

// The cell under a point, 1-based as mouse reports count.
function cellAt(term, x, y) {
  const box = screenElement(term).getBoundingClientRect();
  const column = Math.floor(((x - box.left) / box.width) * term.cols) + 1;
  const row = Math.floor(((y - box.top) / box.height) * term.rows) + 1;
  return {
    column: Math.min(Math.max(column, 1), term.cols),
    row: Math.min(Math.max(row, 1), term.rows),
  };
}

function sgrReport(button, cell, release) {
  return encoder.encode(`\x1b[<${button};${cell.column};${cell.row}${release ? "m" : "M"}`);
}

// A tap is a left click at the cell where the finger went down; a vertical
// swipe is a wheel notch for every cell's height it travels, as the wheel
// scrolls. The touch never reaches the browser, so no mouse events are made
// up from it and the hidden text area is not focused by it: no soft keyboard.
function handleTouch(term) {
  let start = null;
  let swiped = false;
  let carried = 0;
  const reporting = () => term.modes.mouseTrackingMode !== "none";
  const element = term.element;

  element.addEventListener(
    "touchstart",
    (event) => {
      event.preventDefault();
      if (event.touches.length !== 1) {
        start = null;
        return;
      }
      const touch = event.touches[0];
      start = { x: touch.clientX, y: touch.clientY, cell: cellAt(term, touch.clientX, touch.clientY) };
      swiped = false;
      carried = touch.clientY;
    },
    { passive: false },
  );

  element.addEventListener(
    "touchmove",
    (event) => {
      event.preventDefault();
      if (!start || !reporting()) return;
      const touch = event.touches[0];
      const cellHeight = screenElement(term).getBoundingClientRect().height / term.rows;
      if (!swiped && Math.abs(touch.clientY - start.y) < cellHeight) return;
      swiped = true;
      const cell = cellAt(term, touch.clientX, touch.clientY);
      while (Math.abs(touch.clientY - carried) >= cellHeight) {
        const up = touch.clientY > carried; // the finger pulls the text down
        send(sgrReport(up ? WHEEL_UP : WHEEL_DOWN, cell, false));
        carried += up ? cellHeight : -cellHeight;
      }
    },
    { passive: false },
  );

  element.addEventListener(
    "touchend",
    (event) => {
      event.preventDefault();
      if (start && !swiped && reporting()) {
        send(sgrReport(0, start.cell, false));
        send(sgrReport(0, start.cell, true));
      }
      start = null;
    },
    { passive: false },
  );

  element.addEventListener("touchcancel", () => {
    start = null;
  });
}

// The connection -----------------------------------------------------------

function onMessage(event) {
  if (typeof event.data !== "string") {
    if (term) term.write(new Uint8Array(event.data));
    else early.push(new Uint8Array(event.data));
    return;
  }
  const message = JSON.parse(event.data);
  if (message.type === "hello") {
    if (droppedAt !== null) term.reset(); // a frame cut short may have left a sequence open
    resumeToken = message.resume;
    droppedAt = null;
    attempt = 0;
    hideNotice();
  } else if (message.type === "ended") {
    ended = true;
    showNotice("おわりました", true);
  }
}

function onClose() {
  socket = null;
  if (ended) return;
  if (resumeToken === null) {
    showNotice("つながりません", true);
    return;
  }
  droppedAt ??= Date.now();
  const wait = BACKOFF_MS[Math.min(attempt, BACKOFF_MS.length - 1)];
  if (Date.now() + wait - droppedAt > GRACE_MS) {
    showNotice("つながりません", true);
    return;
  }
  attempt += 1;
  showNotice("つないでいます…", false);
  setTimeout(connect, wait);
}

function connect() {
  socket = new WebSocket(socketUrl());
  socket.binaryType = "arraybuffer";
  socket.addEventListener("message", onMessage);
  socket.addEventListener("close", onClose);
}

// The socket opens first, so that the drill starts while the font loads and
// the terminal is made; its first frame waits in `early` meanwhile.
async function start() {
  connect();
  await document.fonts.load(`16px ${FONT}`);
  term = new Terminal({
    cols: COLUMNS,
    rows: ROWS,
    fontFamily: FONT,
    fontSize: 16,
    lineHeight: 1,
    scrollback: 0,
    cursorBlink: false,
    allowProposedApi: true,
  });
  term.open(screen);
  term.textarea.setAttribute("inputmode", "none");
  loadRenderer(term);
  fitFont(term);
  window.addEventListener("resize", () => fitFont(term));
  term.onData((data) => send(encoder.encode(data)));
  term.onBinary((data) => send(binaryString(data)));
  handleTouch(term);
  term.focus();
  // The browser tests read the screen and drop the connection through these.
  window.mokisaruTerm = term;
  window.mokisaruSocket = () => socket;
  for (const bytes of early) term.write(bytes);
  early = [];
}

again.addEventListener("click", () => location.replace(`/play?child=${encodeURIComponent(child)}`));
start();
