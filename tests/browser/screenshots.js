'use strict';
// Renders the README's phone screenshots (390 × 844, Chromium) from the real daemon and this www/:
//   node tests/browser/screenshots.js   (after building zanli-ai-runner)
// With --engines DIR, renders the settings view in dark mode in every engine instead, as
// DIR/settings-<engine>.png, to compare how they draw the page.
const fs = require('node:fs');
const path = require('node:path');
const { startDaemon, launchPhone, fakeService, ENGINES, SOURCE_DIR } = require('./harness');

async function render(daemon, engine, view, scheme, file) {
  const phone = await launchPhone(engine, { width: 390, height: 844, colorScheme: scheme });
  try {
    const page = await phone.newPage();
    if (view === 'pairing') {
      await page.goto(`${daemon.base}/login`);
      await page.waitForSelector('.link-state.ok');
      // Just paired: what the console stored and what Google said about the key.
      await page.fill('#pair-key', 'AIzaSyD-pasted-from-AI-Studio_0123456789');
      await page.click('#pair-send');
      await page.waitForSelector('#pair-check.ok');
      await page.evaluate(() => {
        document.activeElement.blur();
        document.getElementById('pair-check').scrollIntoView({ block: 'end' });
      });
    } else {
      await page.goto(`${daemon.base}/?admin=true`);
      await page.waitForSelector('#set-models-hint', { hasText: 'Recommended' });
    }
    await page.screenshot({ path: file });
    await page.close();
  } finally {
    await phone.close();
  }
}

async function main() {
  const enginesAt = process.argv.indexOf('--engines');
  const engineDir = enginesAt > 0 ? process.argv[enginesAt + 1] : null;
  if (enginesAt > 0 && !engineDir) throw new Error('--engines needs a folder');
  const listing = await fakeService({
    '*': () => ({ json: { data: ['gemini-3.8-flash', 'gemini-3.7-flash', 'gemini-3.5-flash-lite'].map((id) => ({ id })) } }),
  });
  const daemon = await startDaemon({
    settings: {
      provider: 'gemini',
      gemini_key: 'AIzaSyScreenshotSampleKey_000000000WxYz',
      model: 'gemini-3.8-flash',
      endpoint: `${listing.url}/v1beta/openai`,
    },
    services: { gemini: listing.url },
  });
  try {
    if (engineDir) {
      fs.mkdirSync(engineDir, { recursive: true });
      for (const engine of ENGINES) {
        await render(daemon, engine, 'settings', 'dark', path.join(engineDir, `settings-${engine}.png`));
      }
    } else {
      const docs = path.join(SOURCE_DIR, 'docs');
      fs.mkdirSync(docs, { recursive: true });
      // The pairing view in light mode, the settings view in dark mode: one look at each scheme.
      for (const [view, scheme] of [['pairing', 'light'], ['settings', 'dark']]) {
        await render(daemon, 'chromium', view, scheme, path.join(docs, `phone-${view}.png`));
      }
    }
  } finally {
    await daemon.stop();
    await listing.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
