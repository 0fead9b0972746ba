// Uses the API as web pages do, in headless Chromium: first from a page of another origin
// (served here, on another loopback port), then from a page of the API's own origin. Prints
// what each attempt came to, one line each:
//   node browser-origins.mjs API_URL [CHROMIUM]
//   -> "another page: GET /api/v1/channels: failed" ...
// The pages create channels named "From another page" and "From its own page".
import http from 'node:http';
import { chromium } from 'playwright-core';

const [api, executablePath = '/usr/bin/chromium'] = process.argv.slice(2);

// Runs in the page: each way a page reaches the API, and what the page could tell of it.
async function useTheApi({ api, name }) {
  const outcome = (request) =>
    request.then((r) => (r.type === 'opaque' ? 'sent, answer unreadable' : `status ${r.status}`), () => 'failed');
  const results = [];
  results.push(['GET /api/v1/channels', await outcome(fetch(`${api}/api/v1/channels`))]);
  results.push(['POST /api/v1/channels', await outcome(fetch(`${api}/api/v1/channels`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ name }) }))]);
  // As a form would post it: no pre-flight request asks first.
  results.push(['simple POST /api/v1/channels', await outcome(fetch(`${api}/api/v1/channels`, {
    method: 'POST', mode: 'no-cors', headers: { 'Content-Type': 'text/plain' },
    body: JSON.stringify({ name: `${name} (simple)` }) }))]);
  results.push(['WebSocket /api/v1/ws', await new Promise((resolve) => {
    const socket = new WebSocket(`${api.replace(/^http/, 'ws')}/api/v1/ws`);
    socket.onopen = () => { socket.close(); resolve('opened'); };
    socket.onerror = () => resolve('failed');
  })]);
  results.push(['EventSource /api/v1/transcript/stream', await new Promise((resolve) => {
    const source = new EventSource(`${api}/api/v1/transcript/stream`);
    source.onopen = () => { source.close(); resolve('opened'); };
    // Closed at once: it would try again on its own.
    source.onerror = () => { source.close(); resolve('failed'); };
  })]);
  return results;
}

const server = http.createServer((request, response) => {
  response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
  response.end('<!doctype html><title>Another page</title>');
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const otherPage = `http://127.0.0.1:${server.address().port}/`;

const browser = await chromium.launch({ executablePath });
try {
  const page = await browser.newPage();
  for (const [who, url, name] of [['another page', otherPage, 'From another page'],
                                  ['its own page', `${api}/api/v1/ping`, 'From its own page']]) {
    await page.goto(url);
    for (const [attempt, result] of await page.evaluate(useTheApi, { api, name })) console.log(`${who}: ${attempt}: ${result}`);
  }
} finally {
  await browser.close();
  server.close();
}
