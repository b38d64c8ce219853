// Stands between the launcher's downloads and the service (the service's --public-url points here):
// passes everything through, or breaks the release files the way a bad network or a dying service does.
import { createServer, request } from 'node:http';

// Game release files and launcher update packages.
const isReleaseFile = (url) => url.includes('/releases/files/') || url.includes('/updates/files/');

export async function startFaultProxy(targetPort) {
  // 'pass'; 'corrupt' flips one byte in the middle of every such file; 'cut' sends half of the
  // first release file and then calls onCut (which stops the service) before dropping the connection.
  const state = { mode: 'pass', onCut: async () => undefined, releaseRequests: 0 };
  const server = createServer((incoming, outgoing) => {
    const upstream = request(
      { host: '127.0.0.1', port: targetPort, path: incoming.url, method: incoming.method, headers: incoming.headers },
      (answer) => {
        if (!isReleaseFile(incoming.url ?? '') || state.mode === 'pass') {
          outgoing.writeHead(answer.statusCode ?? 502, answer.headers);
          answer.pipe(outgoing);
          return;
        }
        state.releaseRequests += 1;
        const parts = [];
        answer.on('data', (part) => parts.push(part));
        answer.on('end', async () => {
          const body = Buffer.concat(parts);
          outgoing.writeHead(answer.statusCode ?? 502, answer.headers);
          if (state.mode === 'corrupt') {
            body[body.length >> 1] ^= 0xff;
            outgoing.end(body);
            return;
          }
          outgoing.write(body.subarray(0, body.length >> 1));
          const cut = state.onCut;
          state.onCut = async () => undefined;
          await cut();
          outgoing.destroy();
        });
      },
    );
    upstream.once('error', () => outgoing.destroy());
    incoming.pipe(upstream);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    state,
    stop: () => new Promise((done) => server.close(() => done())),
  };
}
