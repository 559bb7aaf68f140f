'use strict';
// What the page tells about the console: whether the provider accepts the paired key, whether
// the console is reachable right now, and unpairing. Every request stays on loopback.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startDaemon, launchPhone, fakeService, waitFor, forEachEngine } = require('./harness');

const GOOD = 'AIzaSyTrustGoodKey_0123456789abcdefghij';
const BAD = 'AIzaSyTrustBadKey_0123456789abcdefghijk';
const REGION = 'AIzaSyTrustRegionKey_0123456789abcdefgh';

forEachEngine((engine) => {
  let phone;
  before(async () => {
    phone = await launchPhone(engine);
  });
  after(async () => {
    await phone?.close();
  });

  // A page that records every address it asks; all of them must be the daemon's.
  async function watchedPage(daemon) {
    const page = await phone.newPage();
    page.assertStayedLocal = async () => {
      const outside = (await page.requests()).filter((u) => !u.startsWith(daemon.base) && !u.startsWith('data:'));
      assert.deepEqual(outside, [], 'no request leaves for another address');
    };
    return page;
  }

  async function pair(page, daemon, key) {
    await page.goto(`${daemon.base}/login`);
    await page.paste('#pair-key', key);
    await page.click('#pair-send');
    await page.waitForSelector('#pair-check.ok, #pair-check.err');
    return page.textContent('#pair-check');
  }

  test('after pairing, the page says what Google said about the key', async () => {
    const google = await fakeService({
      // Gemini's native listing, which names the methods each model supports.
      'GET /v1beta/models': (req) => {
        const key = req.headers['x-goog-api-key'];
        if (key === GOOD) {
          const chat = (name) => ({ name: `models/${name}`, supportedGenerationMethods: ['generateContent', 'countTokens'] });
          return { json: { models: [chat('gemini-3.8-flash'), chat('gemini-3.7-flash'), chat('gemini-3.5-flash-lite'),
            { name: 'models/aqa', supportedGenerationMethods: ['generateAnswer'] }] } };
        }
        if (key === REGION) {
          return { status: 400, json: { error: { code: 400, message: 'User location is not supported for the API use.', status: 'FAILED_PRECONDITION' } } };
        }
        return { status: 400, json: { error: { code: 400, message: 'API key not valid. Please pass a valid API key.', status: 'INVALID_ARGUMENT' } } };
      },
    });
    const daemon = await startDaemon({ services: { gemini: google.url } });
    const page = await watchedPage(daemon);
    try {
      assert.equal(await pair(page, daemon, GOOD), 'Google accepted the key: 3 models available');
      assert.equal(google.requests.at(-1).headers['x-goog-api-key'], GOOD);
      assert.equal(google.requests.at(-1).headers.authorization, undefined);
      assert.equal(await pair(page, daemon, REGION),
        'Google is not available in the region the console connects from. The key itself may be fine; switching to the other provider may help.');

      assert.equal(await pair(page, daemon, BAD), 'Google refused this key. Copy it again from aistudio.google.com');

      // The settings view checks the stored key on request.
      await page.click('#tab-settings');
      await page.waitForSelector('#set-models-hint', { hasText: 'Recommended' });
      await page.click('#set-check-key');
      await page.waitForSelector('#set-key-check.err', { hasText: 'Google refused this key' });

      await google.close();
      assert.equal(await pair(page, daemon, GOOD), 'The console could not reach Google. Check its Wi-Fi');
      await page.assertStayedLocal();
    } finally {
      await page.close();
      await daemon.stop();
      await google.close();
    }
  });

  test('without a stored key the check says so and asks nobody', async () => {
    const google = await fakeService({ '*': () => ({ json: { data: [] } }) });
    const daemon = await startDaemon({ services: { gemini: google.url } });
    const page = await watchedPage(daemon);
    try {
      await page.goto(`${daemon.base}/?admin=true`);
      await page.waitForSelector('#set-models-hint', { hasText: 'Recommended' });
      const listings = google.requests.length;
      await page.click('#set-check-key');
      await page.waitForSelector('#set-key-check.err');
      assert.equal(await page.textContent('#set-key-check'), 'The console has no key for Google yet.');
      assert.equal(google.requests.length, listings);
      await page.assertStayedLocal();
    } finally {
      await page.close();
      await daemon.stop();
      await google.close();
    }
  });

  test('the console status follows the daemon, and is not asked while the page is hidden', async () => {
    let daemon = await startDaemon();
    const page = await watchedPage(daemon);
    try {
      await page.goto(`${daemon.base}/login`);
      await page.waitForSelector('.link-state.ok', { hasText: 'Console connected' });

      await daemon.stopProcess();
      await page.waitForSelector('.link-state.bad', { hasText: 'Console not reachable', timeout: 20000 });
      daemon = await startDaemon({ root: daemon.root, port: daemon.port });
      await page.waitForSelector('.link-state.ok', { hasText: 'Console connected', timeout: 20000 });

      // Hidden: no more status requests; visible again: asked at once.
      const polls = async () => (await page.requests()).filter((u) => u.endsWith('/api/status')).length;
      const setVisibility = (state) => page.evaluate((s) => {
        Object.defineProperty(document, 'visibilityState', { value: s, configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
      }, state);
      await setVisibility('hidden');
      const hidden = await polls();
      await new Promise((r) => setTimeout(r, 11000));
      assert.equal(await polls(), hidden, 'no status request while hidden');
      await setVisibility('visible');
      await waitFor('a status request', async () => (await polls()) > hidden, 5000);
      await page.assertStayedLocal();
    } finally {
      await page.close();
      await daemon.stop();
    }
  });

  test('Unpair removes only the paired key, and the page explains what the paired key decides', async () => {
    const daemon = await startDaemon({
      settings: {
        provider: 'gemini',
        api_key: GOOD,
        gemini_key: GOOD,
        openai_key: 'sk-proj-trustOpenAiKey000000000000000001',
        model: 'gemini-3.8-flash',
        theme: 'light',
      },
    });
    const page = await watchedPage(daemon);
    try {
      await page.goto(`${daemon.base}/?admin=true`);
      await page.waitForSelector('#set-models-hint', { hasText: 'Recommended' });
      assert.match(await page.textContent('#set-paired-hint'), /While a paired key is present, it decides the provider and the model/);
      await page.click('#set-unpair');
      await page.waitForSelector('#set-result.ok', { hasText: 'Unpaired' });
      const stored = daemon.readSettings();
      assert.deepEqual(
        [stored.api_key, stored.gemini_key, stored.openai_key, stored.provider, stored.model, stored.theme],
        ['', GOOD, 'sk-proj-trustOpenAiKey000000000000000001', 'gemini', 'gemini-3.8-flash', 'light'],
      );
      assert.equal(await page.isVisible('#set-unpair'), false);
      assert.equal(await page.inputValue('#set-api_key'), '');
      // No endpoint to edit: the console does not use it.
      assert.equal(await page.exists('#set-endpoint'), false);
      await page.assertStayedLocal();
    } finally {
      await page.close();
      await daemon.stop();
    }
  });
});
