'use strict';
// Settings view: the stored settings load with keys masked, an unchanged save keeps every key,
// the model list comes from the provider's listing, edits reach settings.json, a 400 is shown.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startDaemon, launchPhone, fakeService, forEachEngine } = require('./harness');

forEachEngine((engine) => {
  let phone;
  let listing; // fake Gemini and OpenAI model listings
  before(async () => {
    phone = await launchPhone(engine);
    listing = await fakeService({
      // Gemini's native listing: only the models that list generateContent are offered.
      'GET /v1beta/models': () => ({
        json: {
          models: [
            { name: 'models/gemini-3.7-flash', supportedGenerationMethods: ['generateContent', 'countTokens'] },
            { name: 'models/gemini-3.8-flash', supportedGenerationMethods: ['generateContent'] },
            { name: 'models/gemini-x-pro', supportedGenerationMethods: ['generateContent'] },
            { name: 'models/aqa', supportedGenerationMethods: ['generateAnswer'] },
            { name: 'models/veo-3.0-generate-001', supportedGenerationMethods: ['predictLongRunning'] },
            { name: 'models/gemini-2.0-flash-live-001', supportedGenerationMethods: ['bidiGenerateContent'] },
          ],
        },
      }),
      'GET /v1/models': () => ({ json: { data: [{ id: 'gpt-4o-mini' }, { id: 'gpt-4.1' }] } }),
    });
  });
  after(async () => {
    await phone?.close();
    await listing?.close();
  });

  const KEYS = {
    api_key: '',
    gemini_key: 'AIzaSyStoredGeminiKey_abcdefghijklmn1111',
    openrouter_key: 'sk-or-v1-storedRouterKey000000000000002222',
    openai_key: 'sk-proj-storedOpenAiKey0000000000000003333',
    groq_key: 'gsk_storedGroqKey0000000000000000004444',
  };

  function storedSettings() {
    return {
      provider: 'gemini',
      ...KEYS,
      model: 'gemini-3.7-flash',
      endpoint: `${listing.url}/v1beta/openai`,
      system_prompt: 'Trả lời ngắn gọn bằng tiếng Việt.',
      temperature: 0.4,
      theme: 'dark',
      voice_output: true,
      voice_lang: 'vi',
      save_chats: false,
    };
  }

  async function openSettings(settings = storedSettings()) {
    const daemon = await startDaemon({
      settings,
      services: { gemini: listing.url, openai: `${listing.url}/v1` },
    });
    const page = await phone.newPage();
    await page.goto(`${daemon.base}/?admin=true`);
    await page.waitForSelector('#set-models-hint', { hasText: 'Recommended' });
    return { daemon, page };
  }

  test('stored settings load masked, the model list fills, and an unchanged save keeps everything', async () => {
    const { daemon, page } = await openSettings();
    try {
      const before = daemon.readSettings();
      const html = await page.content();
      for (const [member, key] of Object.entries(KEYS)) {
        if (!key) continue;
        assert.ok(!html.includes(key.slice(0, -4)), `${member} never reaches the page in the clear`);
        assert.ok((await page.inputValue(`#set-${member}`)).endsWith(key.slice(-4)), `${member} shows its last four`);
      }
      assert.equal(await page.inputValue('#set-system_prompt'), before.system_prompt);
      assert.equal(await page.inputValue('#set-voice_lang'), 'vi');

      // The listing was asked with the stored Gemini key; "models/" prefixes are gone.
      const asked = listing.requests.filter((r) => r.path === '/v1beta/models').at(-1);
      assert.equal(asked.headers['x-goog-api-key'], KEYS.gemini_key);
      const options = await page.$$eval('#set-model option', (os) => os.map((o) => [o.value, o.textContent]));
      assert.deepEqual(options.map(([v]) => v).sort(), ['gemini-3.7-flash', 'gemini-3.8-flash', 'gemini-x-pro']);
      assert.ok(options.some(([v, t]) => v === 'gemini-3.8-flash' && /recommended/.test(t)));
      assert.equal(await page.inputValue('#set-model'), 'gemini-3.7-flash', 'the stored model stays selected');

      await page.click('#set-save');
      await page.waitForSelector('#set-result.ok');
      assert.deepEqual(daemon.readSettings(), before);
    } finally {
      await page.close();
      await daemon.stop();
    }
  });

  test('edits reach settings.json: provider switch with its models and endpoint, voice, theme, prompt', async () => {
    const { daemon, page } = await openSettings();
    try {
      await page.selectOption('#set-provider', 'openai');
      await page.waitForSelector('#set-models-hint', { hasText: '2 models' });
      const asked = listing.requests.filter((r) => r.path === '/v1/models').at(-1);
      assert.equal(asked.headers.authorization, `Bearer ${KEYS.openai_key}`);
      assert.equal(await page.inputValue('#set-model'), 'gpt-4o-mini', 'the recommendation is picked');
      await page.selectOption('#set-model', 'gpt-4.1');

      await page.selectOption('#set-theme', 'light');
      await page.uncheck('#set-voice_output');
      await page.selectOption('#set-voice_lang', 'fr');
      await page.click('#set-save_chats');  // stored off: turned on
      await page.fill('#set-system_prompt', 'Be brief.');
      await page.fill('#set-temperature', '1.5');
      // A replaced key is taken as typed (trimmed); a cleared one is removed.
      await page.fill('#set-groq_key', '  gsk_newGroqKey  ');
      await page.fill('#set-openrouter_key', '');
      await page.click('#set-save');
      await page.waitForSelector('#set-result.ok');

      const stored = daemon.readSettings();
      assert.deepEqual(stored, {
        provider: 'openai',
        api_key: '',
        gemini_key: KEYS.gemini_key,
        openrouter_key: '',
        openai_key: KEYS.openai_key,
        groq_key: 'gsk_newGroqKey',
        model: 'gpt-4.1',
        endpoint: `${listing.url}/v1`,
        system_prompt: 'Be brief.',
        temperature: 1.5,
        theme: 'light',
        voice_output: false,
        voice_lang: 'fr',
        save_chats: true,
      });
      // The form now shows what the console stored.
      assert.ok((await page.inputValue('#set-groq_key')).endsWith('qKey'));
      assert.equal(await page.inputValue('#set-openrouter_key'), '');
    } finally {
      await page.close();
      await daemon.stop();
    }
  });

  test('"Delete all chats" asks first, then removes every saved conversation and nothing else', async () => {
    const { daemon, page } = await openSettings();
    const fs = require('node:fs');
    const path = require('node:path');
    const chats = path.join(daemon.appDir, 'chats');
    try {
      fs.mkdirSync(chats, { recursive: true });
      for (const name of ['20261201-101010.jsonl', '20261202-111111.jsonl']) {
        fs.writeFileSync(path.join(chats, name), '{"version":1}\n');
      }
      fs.writeFileSync(path.join(chats, 'notes.txt'), 'kept');
      await page.click('#chats-offer');
      await page.click('#chats-cancel');
      assert.equal(fs.readdirSync(chats).length, 3, 'cancel deletes nothing');
      await page.click('#chats-offer');
      await page.click('#chats-delete');
      await page.waitForSelector('#chats-result.ok');
      assert.deepEqual(fs.readdirSync(chats), ['notes.txt']);
    } finally {
      await page.close();
      await daemon.stop();
    }
  });

  test('a provider forced by the paired key and a model corrected by the console are explained', async () => {
    const settings = { ...storedSettings(), api_key: KEYS.gemini_key };
    const { daemon, page } = await openSettings(settings);
    try {
      await page.selectOption('#set-provider', 'openai');
      await page.waitForSelector('#set-models-hint', { hasText: '2 models' });
      await page.click('#set-save');
      await page.waitForSelector('#set-result.ok');
      assert.match(await page.textContent('#set-result'), /paired key sets the provider: Google Gemini/);
      assert.equal(await page.inputValue('#set-provider'), 'gemini');
      assert.equal(daemon.readSettings().provider, 'gemini');

      // Gemini accepts only its current models: the console corrects anything else.
      await page.waitForSelector('#set-models-hint', { hasText: '3 models' });
      await page.selectOption('#set-model', 'gemini-x-pro');
      await page.click('#set-save');
      await page.waitForSelector('#set-result.ok', { hasText: 'uses the model gemini-3.8-flash' });
      assert.equal(daemon.readSettings().model, 'gemini-3.8-flash');
    } finally {
      await page.close();
      await daemon.stop();
    }
  });

  test('a refused save shows the 400 and changes nothing', async () => {
    const { daemon, page } = await openSettings();
    try {
      const before = daemon.readSettings();
      // Whatever the form holds, the page sends well-typed JSON; break one member on its way out
      // so that the real daemon answers with its 400.
      await page.evaluate(() => {
        const send = window.fetch;
        window.fetch = (url, init) => {
          if (String(url).endsWith('/api/settings') && init?.method === 'POST') {
            init = { ...init, body: JSON.stringify({ ...JSON.parse(init.body), voice_output: 'yes' }) };
          }
          return send(url, init);
        };
      });
      await page.fill('#set-system_prompt', 'Changed, but refused.');
      await page.click('#set-save');
      await page.waitForSelector('#set-result.err');
      assert.match(await page.textContent('#set-result'), /refused these settings \(Invalid settings payload\)\. Nothing was changed/);
      assert.deepEqual(daemon.readSettings(), before);

      // The page's own check stops a temperature that is not a number before it is sent.
      await page.fill('#set-temperature', '');
      await page.click('#set-save');
      assert.match(await page.textContent('#set-result'), /Temperature must be a number/);
    } finally {
      await page.close();
      await daemon.stop();
    }
  });
});
