'use strict';
// Typing from the phone: the prompt arrives as the console's command file, once at a time.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startDaemon, launchPhone, forEachEngine } = require('./harness');

forEachEngine((engine) => {
  let phone;
  let daemon;
  before(async () => {
    phone = await launchPhone(engine);
    daemon = await startDaemon();
  });
  after(async () => {
    await daemon?.stop();
    await phone?.close();
  });

  const commandFile = () => path.join(daemon.tmpDir, 'zanli_ai_cmd');

  test('a prompt typed on the phone becomes the command file, UTF-8 and trimmed', async () => {
    const page = await phone.newPage();
    try {
      await page.goto(`${daemon.base}/login`);
      await page.fill('#ask-prompt', '  Xin chào! Kể cho tôi nghe về Hà Nội.\n');
      await page.click('#ask-send');
      await page.waitForSelector('#ask-result.ok');
      assert.equal(fs.readFileSync(commandFile(), 'utf8'), 'ask:Xin chào! Kể cho tôi nghe về Hà Nội.');
      assert.equal(await page.inputValue('#ask-prompt'), '');
      fs.rmSync(commandFile());

      // Enter sends as well (the phone keyboard shows a Send key).
      await page.fill('#ask-prompt', 'Second question');
      await page.press('#ask-prompt', 'Enter');
      await page.waitForSelector('#ask-result.ok');
      assert.equal(fs.readFileSync(commandFile(), 'utf8'), 'ask:Second question');
    } finally {
      fs.rmSync(commandFile(), { force: true });
      await page.close();
    }
  });

  test('a console that has not taken the last prompt answers busy, and the old one stays', async () => {
    const page = await phone.newPage();
    try {
      fs.writeFileSync(commandFile(), 'ask:still waiting');
      await page.goto(`${daemon.base}/login`);
      await page.fill('#ask-prompt', 'Newer question');
      await page.click('#ask-send');
      await page.waitForSelector('#ask-result.err');
      assert.match(await page.textContent('#ask-result'), /has not taken the previous prompt yet/);
      assert.equal(fs.readFileSync(commandFile(), 'utf8'), 'ask:still waiting');
      assert.equal(await page.inputValue('#ask-prompt'), 'Newer question', 'kept for a retry');
    } finally {
      fs.rmSync(commandFile(), { force: true });
      await page.close();
    }
  });

  test('empty and oversized prompts are stopped on the phone', async () => {
    const page = await phone.newPage();
    try {
      await page.goto(`${daemon.base}/login`);
      await page.fill('#ask-prompt', '   ');
      await page.click('#ask-send');
      assert.match(await page.textContent('#ask-result'), /Type a prompt first/);
      // 3000 three-byte letters: under 8192 characters, over 8 KiB of UTF-8.
      await page.fill('#ask-prompt', 'ệ'.repeat(3000));
      await page.click('#ask-send');
      assert.match(await page.textContent('#ask-result'), /too long/);
      assert.equal(fs.existsSync(commandFile()), false);
    } finally {
      await page.close();
    }
  });
});
