// Talks OSC to an OSC server on IPv6 loopback with the npm osc package, which encodes and
// frames messages on its own: over TCP (SLIP-framed) it sends "/quorvel/channel/1/send" with
// "osc.js: TCP to ::1"; over UDP the same with "osc.js: UDP to ::1", then "/bad/[z-a]" with no
// arguments, then "/quorvel/ping", and prints the answer to the ping:
//   node osc-over-ipv6.mjs PORT
//   -> "answer to /quorvel/ping: /quorvel/pong 1"
import dgram from 'node:dgram';
import osc from 'osc';

const port = Number(process.argv[2]);

const tcp = new osc.TCPSocketPort({ address: '::1', port });
await new Promise((resolve, reject) => {
  tcp.once('ready', resolve);
  tcp.once('error', reject);
  tcp.open();
});
tcp.send({ address: '/quorvel/channel/1/send', args: ['osc.js: TCP to ::1'] });
await new Promise((resolve) => tcp.socket.end(resolve));

// The package's UDP port binds IPv4 only; it takes a socket of ours instead.
const udp = new osc.UDPPort({ socket: dgram.createSocket('udp6'), remoteAddress: '::1', remotePort: port });
const answer = new Promise((resolve) => udp.once('message', resolve));
udp.on('error', (e) => console.log(`UDP error: ${e.message}`));
udp.send({ address: '/quorvel/channel/1/send', args: ['osc.js: UDP to ::1'] });
udp.send({ address: '/bad/[z-a]', args: [] });
udp.send({ address: '/quorvel/ping', args: [] });
// A hang detector only: the answer comes at once.
const bound = setTimeout(() => {
  console.log('no answer to /quorvel/ping within 60 s');
  process.exit(1);
}, 60000);
const pong = await answer;
clearTimeout(bound);
console.log(`answer to /quorvel/ping: ${[pong.address, ...pong.args].join(' ')}`);
udp.close();
tcp.socket.destroy();
