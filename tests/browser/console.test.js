'use strict';
// Console card: status from the daemon, update check and install against a local update server.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { startDaemon, launchPhone, fakeService, forEachEngine } = require('./harness');

const PROGRAM = Buffer.from('#!/bin/sh\necho new build of the app\n');

forEachEngine((engine) => {
  let phone;
  before(async () => {
    phone = await launchPhone(engine);
  });
  after(async () => {
    await phone?.close();
  });

  async function updateServer(manifest) {
    const server = await fakeService({
      'GET /ota/zanli-ai.json': () => (typeof manifest === 'string' ? { body: manifest } : { json: manifest(server) }),
      'GET /downloads/zanli-ai-native64': () => ({ body: PROGRAM }),
    });
    return server;
  }

  async function openConsoleCard(updateUrl) {
    const daemon = await startDaemon({ services: { update: updateUrl } });
    const page = await phone.newPage();
    await page.goto(`${daemon.base}/?admin=true`);
    await page.waitForSelector('.link-state.ok');
    return { daemon, page };
  }

  test('status shows version, uptime and address; an update is checked, confirmed and installed', async () => {
    const server = await updateServer((s) => ({
      version: '1.3.0',
      changelog: 'Faster answers\nNew voices',
      download_url: `${s.url}/downloads/zanli-ai-native64`,
      size_mb: 3.5,
      sha256: crypto.createHash('sha256').update(PROGRAM).digest('hex'),
    }));
    const { daemon, page } = await openConsoleCard(server.url);
    try {
      assert.equal(await page.textContent('#st-version'), '1.2.3');
      assert.match(await page.textContent('#st-uptime'), /^\d+ s$/);
      assert.match(await page.textContent('#st-address'), new RegExp(`^http://[0-9.]+:${daemon.port}$`));

      await page.waitForStill('#ota-check');
      await page.click('#ota-check');
      await page.waitForSelector('#ota-offer');
      const offer = await page.textContent('#ota-result');
      assert.match(offer, /Version 1\.3\.0 is available \(installed: 1\.2\.3\)/);
      assert.match(offer, /3\.5 MB/);
      assert.match(offer, /Faster answers\nNew voices/);

      // Nothing is installed before the confirmation, and Cancel installs nothing.
      await page.click('#ota-offer');
      await page.click('#ota-cancel');
      assert.ok(!server.requests.some((r) => r.path === '/downloads/zanli-ai-native64'));

      await page.click('#ota-offer');
      assert.equal(await page.textContent('#ota-offer'), 'Install version 1.3.0…');
      assert.equal(await page.textContent('#ota-confirm-text'),
        'Installs the update now. The console starts the new version the next time the app is opened (leave it with MENU).');
      await page.click('#ota-install');
      await page.waitForSelector('#ota-result.ok', { timeout: 120000 });
      // Only what happens: the files are in place; the running app keeps its build until left.
      const done = await page.textContent('#ota-result');
      assert.match(done, /^Version 1\.3\.0 is installed\./);
      assert.match(done, /keeps running the old version until you leave it with MENU/);
      assert.doesNotMatch(done, /Restarting/);
      for (const name of ['zanli-ai-native64', 'zanli-ai-native']) {
        assert.deepEqual(fs.readFileSync(path.join(daemon.appDir, 'bin', name)), PROGRAM, name);
      }
      assert.equal(fs.readFileSync(path.join(daemon.tmpDir, 'zanli-ai-restart'), 'utf8'), '1');
    } finally {
      await page.close();
      await daemon.stop();
      await server.close();
    }
  });

  test('update check outcomes: up to date, broken manifest, server unreachable', async () => {
    const cases = [
      { manifest: () => ({ version: '1.2.3' }), shown: /You have the latest version \(1\.2\.3\)/, kind: 'ok' },
      { manifest: '<html>Bad gateway</html>', shown: /Update check failed: Invalid manifest format/, kind: 'err' },
      { manifest: null, shown: /Update check failed: Update server unreachable/, kind: 'err' },
    ];
    for (const c of cases) {
      const server = c.manifest ? await updateServer(c.manifest) : null;
      const { daemon, page } = await openConsoleCard(server ? server.url : 'http://127.0.0.1:9');
      try {
        // One click: a page that ignores it never shows a result. The status arriving moves the
        // card, and a click aimed before that settles can miss the button.
        await page.waitForStill('#ota-check');
        await page.click('#ota-check');
        await page.waitForSelector(`#ota-result.${c.kind}`, { timeout: 60000 });
        assert.match(await page.textContent('#ota-result'), c.shown);
        assert.equal(await page.isVisible('#ota-offer'), false);
      } finally {
        await page.close();
        await daemon.stop();
        await server?.close();
      }
    }
  });
});
