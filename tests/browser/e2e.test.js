'use strict';
// Pairing end to end: the daemon and the app (simulator mode) share the app folder and the tmp
// folder as on the console; the phone pastes a key and types a prompt.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { startDaemon, startProcess, launchPhone, fakeService, tempDir, waitFor, forEachEngine, NATIVE_BIN } = require('./harness');

const KEY = 'AIzaSyE2E-pairingKey_0123456789abcdefgh';

// The QR code on the console's latest simulator frame: its text, '' when zbarimg found no code
// (its status 4), or null when the frame could not be read at all (no frame yet, zbarimg failed):
// that says nothing about the screen.
function qrInFrame(png) {
  return new Promise((resolve) => {
    if (!fs.existsSync(png)) return resolve(null);
    execFile('zbarimg', ['--quiet', '--raw', png], (err, stdout) => {
      // A status of 0 with nothing printed is a frame zbarimg could not make out either.
      if (!err) return resolve(stdout.trim() || null);
      resolve(err.code === 4 ? '' : null);
    });
  });
}

forEachEngine((engine) => {
  test('a key pasted on the phone links the console and closes its QR screen; a prompt typed there is sent', async () => {
    const gemini = await fakeService({
      '*': () => ({ json: { candidates: [{ content: { parts: [{ text: 'Hello back from the fake model.' }] } }] } }),
    });
    const root = tempDir('zanli-e2e-');
    fs.mkdirSync(path.join(root, 'app'), { recursive: true });
    // The app uses the app folder's settings.json when it exists, like the daemon beside it.
    fs.writeFileSync(path.join(root, 'app', 'settings.json'), '{}');
    const daemon = await startDaemon({ root, services: { gemini: gemini.url } });
    const frame = path.join(root, 'frame.png');
    const app = startProcess(NATIVE_BIN, ['--qr'], {
      cwd: daemon.appDir,
      env: { ...daemon.env, TRIMUI_SIMULATOR: '1', ZANLI_SIM_PNG: frame },
    });
    const phone = await launchPhone(engine);
    try {
      // The app has loaded its settings once it has written them back in full (start-up repair);
      // a key stored before that would count as the one it started with.
      await waitFor('the app to load its settings', () =>
        fs.readFileSync(daemon.settingsPath, 'utf8').includes('voice_output'), 60000);
      await waitFor('the QR screen', async () => /:4549\/login$/.test((await qrInFrame(frame)) ?? ''), 60000);
      const page = await phone.newPage();
      await page.goto(`${daemon.base}/login`);
      await page.paste('#pair-key', `${KEY}\n`);
      await page.click('#pair-send');
      await page.waitForSelector('#pair-result.ok');

      await waitFor('the app to take the key', () =>
        app.output.stdout.includes('[Native] Detected new API Key from Phone Companion: gemini'), 60000);
      assert.ok(!app.output.stdout.includes(KEY), 'the key itself is never printed');
      await waitFor('the app to leave the QR screen', async () => (await qrInFrame(frame)) === '', 60000);

      await page.fill('#ask-prompt', 'Hello from the phone');
      await page.click('#ask-send');
      await page.waitForSelector('#ask-result.ok');
      const request = await waitFor('the chat request', () =>
        gemini.requests.find((r) => r.body.includes('Hello from the phone')), 60000);
      assert.equal(request.url, '/v1beta/models/gemini-3.8-flash:streamGenerateContent?alt=sse');
      assert.equal(request.headers['x-goog-api-key'], KEY);
      await page.close();
    } catch (e) {
      e.message += `\n--- app output ---\n${app.output.stdout}${app.output.stderr}` +
        `\n--- daemon output ---\n${daemon.output.stdout}${daemon.output.stderr}`;
      throw e;
    } finally {
      await phone.close();
      await app.stop();
      await daemon.stop();
      await gemini.close();
    }
  });
});
