'use strict';
// Phone fit and reachability in every engine: the addresses open the right view, and on a 360
// or 390 px portrait screen, light or dark, nothing overflows, every control is labelled, text is
// 16 px or more, every touch target is at least 44 px high, and the main elements sit where
// Chromium puts them.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startDaemon, launchPhone, forEachEngine, SOURCE_DIR } = require('./harness');

let daemon;
before(async () => {
  daemon = await startDaemon();
});
after(async () => {
  await daemon?.stop();
});

// Runs in the page: a list of problems with the visible part of the current view.
function auditView() {
  const problems = [];
  const visible = (el) => {
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden';
  };
  const name = (el) => `${el.tagName.toLowerCase()}#${el.id || el.textContent.trim().slice(0, 30)}`;
  if (document.documentElement.scrollWidth > window.innerWidth) {
    problems.push(`page is ${document.documentElement.scrollWidth}px wide`);
  }
  for (const el of document.querySelectorAll('a, button, input, select, textarea, summary')) {
    if (!visible(el)) continue;
    const r = el.getBoundingClientRect();
    if (r.height < 44 && el.type !== 'checkbox') problems.push(`${name(el)} is ${r.height}px high`);
    if (el.type === 'checkbox') {
      const label = el.closest('label');
      if (!label || label.getBoundingClientRect().height < 44) problems.push(`${name(el)} label too small`);
    }
    if (r.right > window.innerWidth + 0.5) problems.push(`${name(el)} sticks out`);
    if (['INPUT', 'SELECT', 'TEXTAREA'].includes(el.tagName)) {
      if (!el.labels || !el.labels.length || !el.labels[0].textContent.trim()) problems.push(`${name(el)} has no label`);
    } else if (!el.textContent.trim()) {
      problems.push(`${name(el)} has no text`);
    }
  }
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const el = node.parentElement;
    if (!node.textContent.trim() || !visible(el)) continue;
    const size = parseFloat(getComputedStyle(el).fontSize);
    if (size < 16) problems.push(`"${node.textContent.trim().slice(0, 30)}" is ${size}px`);
  }
  return problems;
}

// Runs in the page: the boxes of the view's main elements, rounded to CSS pixels, in page
// coordinates.
function mainBoxes() {
  const boxes = {};
  const selector = 'header.top, .tabs a, main .card, main h1, main h2, main input, main select, main textarea, main button';
  document.querySelectorAll(selector).forEach((el, i) => {
    const r = el.getBoundingClientRect();
    if (!r.width || !r.height) return;
    boxes[el.id ? `#${el.id}` : `${el.tagName.toLowerCase()}[${i}]`] = [r.x, r.y + scrollY, r.width, r.height].map(Math.round);
  });
  return boxes;
}

// Both views at one size and scheme: the problems found and the main boxes.
async function fitOf(engine, width, colorScheme) {
  const phone = await launchPhone(engine, { width, height: 844, colorScheme });
  try {
    const page = await phone.newPage();
    await page.goto(`${daemon.base}/login`);
    await page.waitForSelector('.link-state.ok');
    await page.fill('#pair-key', 'AIzaSyD-layoutCheck');
    const pair = { problems: await page.evaluate(auditView), boxes: await page.evaluate(mainBoxes) };

    await page.click('#tab-settings');
    await page.waitForSelector('#set-models-hint', { hasText: 'Recommended' });
    const settings = { problems: await page.evaluate(auditView), boxes: await page.evaluate(mainBoxes) };
    const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    await page.close();
    return { pair, settings, background };
  } finally {
    await phone.close();
  }
}

// Chromium's layout is the reference; another engine run alone computes it once.
const reference = new Map();
async function chromiumFit(width, colorScheme) {
  const key = `${width} ${colorScheme}`;
  if (!reference.has(key)) reference.set(key, fitOf('chromium', width, colorScheme));
  return reference.get(key);
}

function farApart(boxes, wanted) {
  const off = [];
  for (const [name, box] of Object.entries(wanted)) {
    const got = boxes[name];
    if (!got) off.push(`${name} missing`);
    else if (got.some((v, i) => Math.abs(v - box[i]) > 2)) off.push(`${name} at [${got}], Chromium [${box}]`);
  }
  for (const name of Object.keys(boxes)) if (!wanted[name]) off.push(`${name} only here`);
  return off;
}

forEachEngine((engine) => {
  for (const width of [360, 390]) {
    for (const colorScheme of ['light', 'dark']) {
      test(`both views fit a ${width} px phone in ${colorScheme} mode`, async () => {
        const fit = engine === 'chromium' ? await chromiumFit(width, colorScheme) : await fitOf(engine, width, colorScheme);
        assert.deepEqual(fit.pair.problems, []);
        assert.deepEqual(fit.settings.problems, []);
        const luminance = fit.background.match(/\d+/g).slice(0, 3).reduce((a, b) => a + Number(b), 0);
        assert.ok(colorScheme === 'dark' ? luminance < 150 : luminance > 600, `${colorScheme} background ${fit.background}`);
        if (engine !== 'chromium') {
          const want = await chromiumFit(width, colorScheme);
          assert.deepEqual(farApart(fit.pair.boxes, want.pair.boxes), [], 'pairing view');
          assert.deepEqual(farApart(fit.settings.boxes, want.settings.boxes), [], 'settings view');
        }
      });
    }
  }

  test('controls scrolled into view are not under the sticky header', async () => {
    const phone = await launchPhone(engine);
    try {
      const page = await phone.newPage();
      await page.goto(`${daemon.base}/?admin=true`);
      await page.waitForSelector('#set-models-hint', { hasText: 'Recommended' });
      const covered = await page.evaluate(() => {
        const header = document.querySelector('header.top');
        const found = [];
        for (const id of ['set-model', 'set-check-key', 'set-voice_lang', 'set-temperature', 'set-save', 'ota-check']) {
          const control = document.getElementById(id);
          window.scrollTo(0, document.documentElement.scrollHeight);
          control.scrollIntoView();
          const top = control.getBoundingClientRect().top;
          if (top < header.getBoundingClientRect().bottom) found.push(`${id}: top ${top}`);
        }
        return found;
      });
      assert.deepEqual(covered, []);
      await page.close();
    } finally {
      await phone.close();
    }
  });

  test('addresses open their view, tabs switch without a reload, and Back returns', async () => {
    const phone = await launchPhone(engine);
    try {
      const page = await phone.newPage();
      const cases = [
        ['/login', 'pair'],
        ['/', 'pair'],
        ['/?admin=true', 'settings'],
        ['/settings', 'settings'], // the daemon redirects the old admin address
        ['/admin/', 'settings'],
      ];
      for (const [address, view] of cases) {
        await page.goto(daemon.base + address);
        assert.equal(await page.isVisible(`#view-${view}`), true, address);
        assert.equal(await page.isVisible(`#view-${view === 'pair' ? 'settings' : 'pair'}`), false, address);
      }

      await page.goto(`${daemon.base}/login`);
      await page.evaluate(() => (window.sameDocument = true));
      await page.click('a[href="/?admin=true"]:not(#tab-settings)');
      assert.equal(new URL(await page.url()).search, '?admin=true');
      assert.equal(await page.isVisible('#view-settings'), true);
      assert.equal(await page.getAttribute('#tab-settings', 'aria-current'), 'page');
      await page.goBack();
      assert.equal(await page.isVisible('#view-pair'), true);
      assert.equal(await page.evaluate(() => window.sameDocument), true);
      await page.close();
    } finally {
      await phone.close();
    }
  });

  test('the key field is kept as typed and the page is small and self-contained', async () => {
    const phone = await launchPhone(engine);
    try {
      const page = await phone.newPage();
      await page.goto(`${daemon.base}/login`);
      await page.waitForSelector('.link-state.ok');
      const attrs = await page.evaluate(() => {
        const el = document.getElementById('pair-key');
        return {
          autocapitalize: el.getAttribute('autocapitalize'),
          autocorrect: el.getAttribute('autocorrect'),
          spellcheck: el.spellcheck,
        };
      });
      assert.deepEqual(attrs, { autocapitalize: 'none', autocorrect: 'off', spellcheck: false });
      const outside = (await page.requests()).filter((u) => !u.startsWith(daemon.base) && !u.startsWith('data:'));
      assert.deepEqual(outside, [], 'no scripts, fonts or images from the internet');
      await page.close();
    } finally {
      await phone.close();
    }
    const total = fs.readdirSync(path.join(SOURCE_DIR, 'www'), { recursive: true })
      .map((f) => path.join(SOURCE_DIR, 'www', f))
      .filter((f) => fs.statSync(f).isFile())
      .reduce((sum, f) => sum + fs.statSync(f).size, 0);
    assert.ok(total < 60 * 1024, `www/ holds ${total} bytes`);
  });
});
