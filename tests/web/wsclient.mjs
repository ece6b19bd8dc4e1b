// SPDX-License-Identifier: MIT
// A bare WebSocket client on node's sockets, for the bench's crowds of
// children without a browser each (node 18 has no WebSocket of its own).
import { connect } from "node:net";
import { randomBytes } from "node:crypto";

// The class's cookie, as the entry page gives it for the code.
export async function classCookie(url, code) {
  const response = await fetch(`${url}/join`, {
    method: "POST",
    body: new URLSearchParams({ code }),
    redirect: "manual",
  });
  const cookie = response.headers.get("set-cookie");
  if (!cookie) throw new Error(`no cookie for the class code (status ${response.status})`);
  return cookie.split(";")[0];
}

function frame(opcode, payload) {
  const mask = randomBytes(4);
  const length = payload.length;
  const head = length < 126 ? Buffer.from([0x80 | opcode, 0x80 | length]) : Buffer.from([0x80 | opcode, 0x80 | 126, length >> 8, length & 0xff]);
  const body = Buffer.from(payload);
  for (let i = 0; i < body.length; i++) body[i] ^= mask[i & 3];
  return Buffer.concat([head, mask, body]);
}

// One child's socket: onText(json) and onBinary(bytes) as frames come;
// send(bytes) sends input; close() ends it.
export function openSocket({ port, path, cookie, origin, onText, onBinary, onClose }) {
  const socket = connect(port, "127.0.0.1");
  socket.setNoDelay(true);
  let buffer = Buffer.alloc(0);
  let upgraded = false;
  socket.on("connect", () => {
    socket.write(
      `GET ${path} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
        `Sec-WebSocket-Key: ${randomBytes(16).toString("base64")}\r\nSec-WebSocket-Version: 13\r\n` +
        `Origin: ${origin}\r\nCookie: ${cookie}\r\n\r\n`,
    );
  });
  socket.on("data", (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    if (!upgraded) {
      const end = buffer.indexOf("\r\n\r\n");
      if (end < 0) return;
      if (!buffer.subarray(0, 12).toString().includes("101")) {
        socket.destroy();
        return;
      }
      upgraded = true;
      buffer = buffer.subarray(end + 4);
    }
    for (;;) {
      if (buffer.length < 2) return;
      let length = buffer[1] & 0x7f;
      let at = 2;
      if (length === 126) {
        if (buffer.length < 4) return;
        length = buffer.readUInt16BE(2);
        at = 4;
      } else if (length === 127) {
        if (buffer.length < 10) return;
        length = Number(buffer.readBigUInt64BE(2));
        at = 10;
      }
      if (buffer.length < at + length) return;
      const opcode = buffer[0] & 0x0f;
      const payload = buffer.subarray(at, at + length);
      buffer = buffer.subarray(at + length);
      if (opcode === 1) onText?.(JSON.parse(payload.toString()));
      else if (opcode === 2) onBinary?.(payload);
      else if (opcode === 9) socket.write(frame(10, payload));
      else if (opcode === 8) socket.end();
    }
  });
  socket.on("close", () => onClose?.());
  socket.on("error", () => {});
  return {
    send: (bytes) => socket.write(frame(2, bytes)),
    close: () => {
      socket.write(frame(8, Buffer.from([0x03, 0xe8])));
      socket.end();
    },
  };
}
