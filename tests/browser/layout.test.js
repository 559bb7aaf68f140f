'use strict';
// Phone fit and reachability: the addresses open the right view, and on a 360 px portrait
// screen, light or dark, nothing overflows, every control is labelled, text is 16 px or more
// and every touch target is at least 44 px high.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startDaemon, launchPhone, SOURCE_DIR } = require('./harness');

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

for (const colorScheme of ['light', 'dark']) {
  test(`both views fit a 360 px phone in ${colorScheme} mode`, async () => {
    const phone = await launchPhone({ colorScheme });
    try {
      const page = await phone.newPage();
      await page.goto(`${daemon.base}/login`);
      await page.waitForSelector('.link-state.ok');
      await page.fill('#pair-key', 'AIzaSyD-layoutCheck');
      assert.deepEqual(await page.evaluate(auditView), []);

      await page.click('#tab-settings');
      await page.waitForSelector('#set-models-hint:has-text("Recommended")');
      assert.deepEqual(await page.evaluate(auditView), []);

      const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
      const luminance = background.match(/\d+/g).slice(0, 3).reduce((a, b) => a + Number(b), 0);
      assert.ok(colorScheme === 'dark' ? luminance < 150 : luminance > 600, `${colorScheme} background ${background}`);
    } finally {
      await phone.close();
    }
  });
}

test('addresses open their view, tabs switch without a reload, and Back returns', async () => {
  const phone = await launchPhone();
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
    await page.click('text=All settings, models and updates');
    assert.equal(new URL(page.url()).search, '?admin=true');
    assert.equal(await page.isVisible('#view-settings'), true);
    assert.equal(await page.getAttribute('#tab-settings', 'aria-current'), 'page');
    await page.goBack();
    assert.equal(await page.isVisible('#view-pair'), true);
    assert.equal(await page.evaluate(() => window.sameDocument), true);
  } finally {
    await phone.close();
  }
});

test('the key field is kept as typed and the page is small and self-contained', async () => {
  const phone = await launchPhone();
  try {
    const page = await phone.newPage();
    const outside = [];
    page.on('request', (r) => {
      if (!r.url().startsWith(daemon.base) && !r.url().startsWith('data:')) outside.push(r.url());
    });
    await page.goto(`${daemon.base}/login`);
    await page.waitForSelector('.link-state.ok');
    const attrs = await page.$eval('#pair-key', (el) => ({
      autocapitalize: el.getAttribute('autocapitalize'),
      autocorrect: el.getAttribute('autocorrect'),
      spellcheck: el.spellcheck,
    }));
    assert.deepEqual(attrs, { autocapitalize: 'none', autocorrect: 'off', spellcheck: false });
    assert.deepEqual(outside, [], 'no scripts, fonts or images from the internet');
  } finally {
    await phone.close();
  }
  const total = fs.readdirSync(path.join(SOURCE_DIR, 'www'), { recursive: true })
    .map((f) => path.join(SOURCE_DIR, 'www', f))
    .filter((f) => fs.statSync(f).isFile())
    .reduce((sum, f) => sum + fs.statSync(f).size, 0);
  assert.ok(total < 60 * 1024, `www/ holds ${total} bytes`);
});
