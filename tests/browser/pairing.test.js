'use strict';
// Pairing view: a key pasted on the phone reaches settings.json the way the settings API stores
// it, without losing anything else that was stored.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startDaemon, launchPhone, forEachEngine } = require('./harness');

forEachEngine((engine) => {
  let phone;
  before(async () => {
    phone = await launchPhone(engine);
  });
  after(async () => {
    await phone?.close();
  });

  const STORED = {
    provider: 'gemini',
    api_key: '',
    gemini_key: '',
    openrouter_key: 'sk-or-v1-storedrouterkey0000000000000001',
    openai_key: '',
    groq_key: 'gsk_storedgroqkey000000000000000000002',
    model: 'gemini-3.7-flash',
    system_prompt: 'Answer like a pirate.',
    temperature: 1.2,
    theme: 'light',
    voice_output: false,
    voice_lang: 'vi',
  };

  const CASES = [
    {
      name: 'a Google key',
      key: 'AIzaSyD-pairingTestKey_0123456789abcdef',
      detected: 'Google Gemini key.',
      expect: (d) => ({
        provider: 'gemini',
        gemini_key: 'AIzaSyD-pairingTestKey_0123456789abcdef',
        openai_key: '',
        model: 'gemini-3.8-flash',
        endpoint: `${d.env.ZANLI_GEMINI_API_ROOT}/v1beta/openai`,
      }),
      shown: 'Provider: Google Gemini · Model: gemini-3.8-flash',
    },
    {
      name: 'an OpenAI key',
      key: 'sk-proj-pairingTestKey0123456789abcdefXYZ',
      detected: 'OpenAI key.',
      expect: (d) => ({
        provider: 'openai',
        gemini_key: '',
        openai_key: 'sk-proj-pairingTestKey0123456789abcdefXYZ',
        model: 'gpt-4o-mini',
        endpoint: d.env.ZANLI_OPENAI_BASE_URL,
      }),
      shown: 'Provider: OpenAI · Model: gpt-4o-mini',
    },
  ];

  for (const c of CASES) {
    test(`pairing with ${c.name} stores it and keeps the other settings`, async () => {
      const daemon = await startDaemon({ settings: STORED });
      const page = await phone.newPage();
      try {
        await page.goto(`${daemon.base}/login`);
        // A paste from a messenger or notes app comes with spaces and a line break around it.
        await page.paste('#pair-key', `  ${c.key}\n`);
        assert.equal(await page.inputValue('#pair-key'), c.key);
        assert.equal(await page.textContent('#pair-detected'), c.detected);

        await page.click('#pair-send');
        await page.waitForSelector('#pair-result.ok');
        assert.match(await page.textContent('#pair-result'), new RegExp(c.shown));
        assert.equal(await page.inputValue('#pair-key'), '', 'the key leaves the field once stored');

        const stored = daemon.readSettings();
        assert.deepEqual(
          {
            provider: stored.provider,
            gemini_key: stored.gemini_key,
            openai_key: stored.openai_key,
            model: stored.model,
            endpoint: stored.endpoint,
          },
          c.expect(daemon),
        );
        assert.equal(stored.api_key, c.key);
        // Masked keys posted back are kept, and the post carried every other member.
        assert.equal(stored.openrouter_key, STORED.openrouter_key);
        assert.equal(stored.groq_key, STORED.groq_key);
        for (const k of ['system_prompt', 'temperature', 'theme', 'voice_output', 'voice_lang']) {
          assert.deepEqual(stored[k], STORED[k], k);
        }

        // The same key again is nothing new to the running app, and the page says so.
        await page.fill('#pair-key', c.key);
        await page.click('#pair-send');
        await page.waitForSelector('#pair-result', { hasText: 'already had this key' });
      } finally {
        await page.close();
        await daemon.stop();
      }
    });
  }

  test('the key field tells unknown keys and stray spaces, and stays disabled when empty', async () => {
    const daemon = await startDaemon();
    const page = await phone.newPage();
    try {
      await page.goto(`${daemon.base}/login`);
      assert.equal(await page.isDisabled('#pair-send'), true);
      await page.fill('#pair-key', 'gsk_someGroqKey');
      assert.match(await page.textContent('#pair-detected'), /Not a Google .* used with Google Gemini/);
      await page.fill('#pair-key', 'AIza abc');
      assert.match(await page.textContent('#pair-detected'), /contains spaces/);
      await page.fill('#pair-key', '   ');
      assert.equal(await page.isDisabled('#pair-send'), true);
    } finally {
      await page.close();
      await daemon.stop();
    }
  });

  test('a console that does not answer is reported and nothing is claimed as stored', async () => {
    const daemon = await startDaemon();
    const page = await phone.newPage();
    try {
      await page.goto(`${daemon.base}/login`);
      await page.waitForSelector('.link-state.ok');
      await daemon.stopProcess();
      await page.fill('#pair-key', 'AIzaSyD-unreachable');
      await page.click('#pair-send');
      await page.waitForSelector('#pair-result.err');
      assert.match(await page.textContent('#pair-result'), /Could not reach the console/);
      assert.equal(await page.inputValue('#pair-key'), 'AIzaSyD-unreachable', 'the key stays for a retry');
    } finally {
      await page.close();
      await daemon.stop();
    }
  });
});
