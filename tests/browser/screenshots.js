'use strict';
// Renders the README's phone screenshots (390 × 844) from the real daemon and this www/:
//   node tests/browser/screenshots.js   (after building zanli-ai-runner)
const fs = require('node:fs');
const path = require('node:path');
const { startDaemon, launchPhone, fakeService, SOURCE_DIR } = require('./harness');

async function main() {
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
  const docs = path.join(SOURCE_DIR, 'docs');
  fs.mkdirSync(docs, { recursive: true });
  try {
    // The pairing view in light mode, the settings view in dark mode: one look at each scheme.
    for (const [view, scheme] of [['pairing', 'light'], ['settings', 'dark']]) {
      const phone = await launchPhone({ width: 390, height: 844, colorScheme: scheme });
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
          await page.waitForSelector('#set-models-hint:has-text("Recommended")');
        }
        await page.screenshot({ path: path.join(docs, `phone-${view}.png`) });
      } finally {
        await phone.close();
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
