'use strict';
// Shared fixtures for the phone page tests: the real daemon on a free loopback port with its own
// folders, scripted fake services on 127.0.0.1, and Debian's Chromium at a phone viewport.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { chromium } = (() => {
  try {
    return require('playwright-core');
  } catch (e) {
    throw new Error(`playwright-core is missing: run "npm ci" in ${__dirname} (scripts/setup does)`);
  }
})();

const SOURCE_DIR = path.resolve(__dirname, '..', '..');
const RUNNER_BIN = process.env.ZANLI_RUNNER_BIN || path.join(SOURCE_DIR, 'build/host/bin/zanli-ai-runner');
const NATIVE_BIN = process.env.ZANLI_NATIVE_BIN || path.join(SOURCE_DIR, 'build/host/bin/zanli-ai-native');

// A loaded 2-core machine runs several of these at once: wait long, poll often.
const WAIT_MS = 30000;

async function waitFor(what, check, timeoutMs = WAIT_MS) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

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

function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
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
  port = port || (await freePort());
  const env = isolatedEnv(root, services);
  const proc = startProcess(RUNNER_BIN, ['--port', String(port), '--www-dir', wwwDir], { env, cwd: root });
  const base = `http://127.0.0.1:${port}`;
  await waitFor('the daemon to answer', async () => {
    if (proc.child.exitCode !== null) {
      throw new Error(`daemon exited early: ${proc.output.stdout}${proc.output.stderr}`);
    }
    try {
      const res = await fetch(`${base}/api/status`);
      return res.ok;
    } catch (_) {
      return false;
    }
  });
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

const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// Debian's Chromium with a fresh profile, as a 360 px wide phone in portrait.
async function launchPhone({ width = 360, height = 740, colorScheme = 'light' } = {}) {
  const profile = tempDir('zanli-chromium-');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width, height },
    deviceScaleFactor: 2,
    isMobile: true,
    hasTouch: true,
    colorScheme,
  });
  context.setDefaultTimeout(WAIT_MS);
  return {
    context,
    async newPage() {
      const page = await context.newPage();
      page.on('dialog', (d) => d.dismiss());
      return page;
    },
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// What a paste from the phone's clipboard delivers to the focused field.
async function pasteInto(page, selector, text) {
  await page.focus(selector);
  await page.evaluate(([sel, t]) => {
    const data = new DataTransfer();
    data.setData('text/plain', t);
    document.querySelector(sel).dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, [selector, text]);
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
  launchPhone,
  pasteInto,
};
