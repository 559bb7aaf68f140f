'use strict';
// Loopback ports for the programs under test. A port found free can be taken by another process
// before the program binds it, so a start that fails to bind is tried again.
const fs = require('node:fs');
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

// Whether process pid holds a listening TCP socket on port: the proof that its bind succeeded,
// where an answer on the port could come from whoever took it first.
function listensOn(pid, port) {
  const inodes = new Set();
  for (const table of ['/proc/net/tcp', '/proc/net/tcp6']) {
    let text = '';
    try {
      text = fs.readFileSync(table, 'utf8');
    } catch (_) {
      continue;
    }
    for (const line of text.split('\n').slice(1)) {
      const f = line.trim().split(/\s+/);
      // local address "ADDR:PORT" in hex, state 0A = LISTEN, inode in column 10
      if (f.length > 9 && f[3] === '0A' && parseInt(f[1].split(':')[1], 16) === port) inodes.add(f[9]);
    }
  }
  if (!inodes.size) return false;
  let fds = [];
  try {
    fds = fs.readdirSync(`/proc/${pid}/fd`);
  } catch (_) {
    return false;
  }
  return fds.some((fd) => {
    try {
      const link = fs.readlinkSync(`/proc/${pid}/fd/${fd}`);
      return inodes.has(link.slice('socket:['.length, -1));
    } catch (_) {
      return false;
    }
  });
}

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

module.exports = { freePort, startOnPort, BindError, listensOn };
