'use strict';
// Shared fixtures for the phone page tests: the real daemon on a free loopback port with its own
// folders, scripted fake services on 127.0.0.1, and the phone's browser engines (engines.js).
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { describe } = require('node:test');
const { ENGINES, WAIT_MS, launchPhone, tempDir } = require('./engines');
const { freePort, startOnPort, BindError, listensOn } = require('./ports');
const SOURCE_DIR = path.resolve(__dirname, '..', '..');
const RUNNER_BIN = process.env.ZANLI_RUNNER_BIN || path.join(SOURCE_DIR, 'build/host/bin/zanli-ai-runner');
const NATIVE_BIN = process.env.ZANLI_NATIVE_BIN || path.join(SOURCE_DIR, 'build/host/bin/zanli-ai-native');

async function waitFor(what, check, timeoutMs = WAIT_MS) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// A scripted HTTP service on 127.0.0.1. routes maps "METHOD /path" or "/path" to a handler
// (req, body) => { status, headers, body | json }, "*" catching the rest; every request is
// recorded.
async function fakeService(routes = {}) {
  const requests = [];
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const body = Buffer.concat(chunks);
      const pathOnly = req.url.split('?')[0];
      requests.push({ method: req.method, url: req.url, path: pathOnly, headers: req.headers, body: body.toString('utf8') });
      const route = routes[`${req.method} ${pathOnly}`] || routes[pathOnly] || routes['*'];
      const answer = route ? route(req, body) : { status: 404, body: 'not found' };
      const payload = answer.json !== undefined ? JSON.stringify(answer.json) : answer.body || '';
      res.writeHead(answer.status || 200, answer.headers || { 'Content-Type': answer.json !== undefined ? 'application/json' : 'application/octet-stream' });
      res.end(payload);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}`;
  return {
    url,
    requests,
    routes,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

// The environment both programs get: every folder private to the test, every service local.
function isolatedEnv(root, services = {}) {
  const dead = 'http://127.0.0.1:9'; // discard port: nothing listens, requests fail fast
  return {
    ...process.env,
    ZANLI_APP_DIR: path.join(root, 'app'),
    ZANLI_TMP_DIR: path.join(root, 'tmp'),
    ZANLI_SYSROOT: path.join(root, 'sys'),
    ZANLI_GEMINI_API_ROOT: services.gemini || dead,
    ZANLI_OPENAI_BASE_URL: services.openai || `${dead}/v1`,
    ZANLI_TTS_ENDPOINT: services.tts || `${dead}/tts`,
    ZANLI_UPDATE_SERVER: services.update || dead,
    ZANLI_LOCAL_MANIFEST_URL: `${dead}/ota/zanli-ai.json`,
  };
}

function startProcess(bin, args, options) {
  const child = spawn(bin, args, { ...options, stdio: ['ignore', 'pipe', 'pipe'] });
  const output = { stdout: '', stderr: '' };
  child.stdout.on('data', (d) => (output.stdout += d));
  child.stderr.on('data', (d) => (output.stderr += d));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return {
    child,
    output,
    exited,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 10000);
      await exited;
      clearTimeout(timer);
    },
  };
}

// Starts the real daemon serving a copy of www/ from <root>/app/www, so its settings file is
// <root>/app/settings.json (the app folder's, as on the console). Given a root and port of a
// daemon stopped with stopProcess(), it starts that daemon again.
async function startDaemon({ settings, services = {}, root = tempDir('zanli-phone-'), port } = {}) {
  const appDir = path.join(root, 'app');
  const wwwDir = path.join(appDir, 'www');
  for (const d of ['tmp', 'sys', 'app/bin']) fs.mkdirSync(path.join(root, d), { recursive: true });
  fs.cpSync(path.join(SOURCE_DIR, 'www'), wwwDir, { recursive: true });
  const settingsPath = path.join(appDir, 'settings.json');
  if (settings !== undefined) {
    fs.writeFileSync(settingsPath, typeof settings === 'string' ? settings : JSON.stringify(settings, null, 2));
  }
  const env = isolatedEnv(root, services);
  let proc;
  port = await startOnPort(async (p) => {
    proc = startProcess(RUNNER_BIN, ['--port', String(p), '--www-dir', wwwDir], { env, cwd: root });
    const answered = waitFor('the daemon to answer', async () => {
      if (proc.child.exitCode !== null) {
        const output = `${proc.output.stdout}${proc.output.stderr}`;
        if (output.includes('Failed to bind')) throw new BindError(output);
        throw new Error(`daemon exited early: ${output}`);
      }
      if (!listensOn(proc.child.pid, p)) return false;
      try {
        const res = await fetch(`http://127.0.0.1:${p}/api/status`);
        return res.ok;
      } catch (_) {
        return false;
      }
    });
    await answered.catch(async (e) => {
      await proc.stop();
      throw e;
    });
    return p;
  }, { port });
  const base = `http://127.0.0.1:${port}`;
  return {
    root,
    port,
    base,
    env,
    appDir,
    settingsPath,
    tmpDir: path.join(root, 'tmp'),
    output: proc.output,
    readSettings: () => JSON.parse(fs.readFileSync(settingsPath, 'utf8')),
    // Ends the process and keeps its folders, for a restart on the same root and port.
    stopProcess: () => proc.stop(),
    async stop() {
      await proc.stop();
      fs.rmSync(root, { recursive: true, force: true });
    },
  };
}

// Declares the same flows once per engine: flows(engine) adds the tests of one engine.
function forEachEngine(flows) {
  for (const engine of ENGINES) describe(engine, () => flows(engine));
}

module.exports = {
  SOURCE_DIR,
  RUNNER_BIN,
  NATIVE_BIN,
  WAIT_MS,
  waitFor,
  freePort,
  tempDir,
  fakeService,
  isolatedEnv,
  startProcess,
  startDaemon,
  ENGINES,
  forEachEngine,
  launchPhone,
};
