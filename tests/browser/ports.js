'use strict';
// Loopback ports for the programs under test. A port found free can be taken by another process
// before the program binds it, so a start that fails to bind is tried again.
const net = require('node:net');

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

class BindError extends Error {}

// start(port) resolves once the program serves on port, or throws a BindError when the port was
// taken. A fixed port (a restart that must keep its address) is tried again after a pause,
// otherwise another free port is picked.
async function startOnPort(start, { port, attempts = 8 } = {}) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await start(port || (await freePort()));
    } catch (e) {
      if (!(e instanceof BindError) || attempt >= attempts) throw e;
      if (port) await new Promise((r) => setTimeout(r, 250 * attempt));
    }
  }
}

module.exports = { freePort, startOnPort, BindError };
