// Sends one text message of BYTES bytes to a WebSocket, split into each number of fragments
// given, on a new connection each time, and prints the close code this client saw for each:
//   node ws-oversized-message.mjs URL BYTES FRAGMENTS...
//   -> "4 fragments: close 1009" ...
// 1006 means the connection went without a close frame reaching the client.
import WebSocket from 'ws';

const [url, bytesArgument, ...fragmentCounts] = process.argv.slice(2);
const bytes = Number(bytesArgument);

function sendInFragments(fragments) {
  return new Promise((resolve) => {
    const socket = new WebSocket(url);
    let error = '';
    // A hang detector only: the server closes long before.
    const bound = setTimeout(() => {
      socket.terminate();
      resolve('no close within 60 s');
    }, 60000);
    // Writes after the server gave up may fail; the close code is what counts.
    socket.on('error', (e) => { error = ` (${e.message})`; });
    socket.on('open', () => {
      const piece = Buffer.alloc(Math.ceil(bytes / fragments), 'x');
      for (let i = 0; i < fragments; ++i) socket.send(piece, { binary: false, fin: i + 1 === fragments });
    });
    socket.on('close', (code) => {
      clearTimeout(bound);
      resolve(`close ${code}${error}`);
    });
  });
}

for (const fragments of fragmentCounts) {
  console.log(`${fragments} fragments: ${await sendInFragments(Number(fragments))}`);
}
