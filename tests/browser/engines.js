'use strict';
// The phone's browser engines: Chromium (Android), WebKit (every iPhone browser) and Gecko
// (Firefox on Android), each Debian's own build driven through its usual protocol. The flows use
// one page API (PhonePage); each engine adds only what it does differently, in its adapter.
// Every engine stays on loopback: background services are off and anything else goes to a dead
// proxy on 127.0.0.1:9.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { startOnPort, BindError } = require('./ports');

const WAIT_MS = 30000;
const DEAD_PROXY = '127.0.0.1:9';

function need(name) {
  try {
    return require(name);
  } catch (e) {
    throw new Error(`${name} is missing: run "npm ci" in ${__dirname} (scripts/setup does)`);
  }
}

function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A helper program of an engine; stop() ends it and waits for its exit.
function helper(bin, args, env) {
  const child = spawn(bin, args, { env, stdio: ['ignore', 'pipe', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  const exited = new Promise((resolve) => child.on('exit', resolve));
  child.on('error', (e) => (output += String(e)));
  return {
    child,
    exited,
    output: () => output,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    },
  };
}

// --- Chromium: playwright-core over CDP, with Android-like mobile emulation.
const chromium = {
  async launch({ width, height, colorScheme }) {
    const { chromium: playwright } = need('playwright-core');
    const profile = tempDir('zanli-chromium-');
    const context = await playwright.launchPersistentContext(profile, {
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: [
        '--headless',
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        `--proxy-server=http://${DEAD_PROXY}`,
      ],
      viewport: { width, height },
      deviceScaleFactor: 2,
      isMobile: true,
      hasTouch: true,
      colorScheme,
    });
    context.setDefaultTimeout(WAIT_MS);
    return {
      async newTab() {
        const page = await context.newPage();
        const errors = [];
        const asked = [];
        page.on('pageerror', (e) => errors.push(e.message));
        page.on('request', (r) => asked.push(r.url()));
        page.on('dialog', (d) => d.dismiss());
        return {
          goto: (url) => page.goto(url),
          back: () => page.goBack(),
          evaluate: (expression) => page.evaluate(expression),
          click: (selector) => page.click(selector),
          pressEnter: (selector) => page.press(selector, 'Enter'),
          screenshot: (file) => page.screenshot({ path: file }),
          harvest: async () => ({ errors: errors.splice(0), asked: asked.splice(0) }),
          close: () => page.close(),
        };
      },
      async close() {
        await context.close();
        fs.rmSync(profile, { recursive: true, force: true });
      },
    };
  },
};

// --- WebKit: WebKitGTK's MiniBrowser in automation mode, under its own Xvfb screen of the
// phone's size (a window manager makes the browser fill it), driven by WebKitWebDriver through
// selenium-webdriver. Its automation window reports no console messages, so the page's errors and
// requests are read from a hook of ours and Resource Timing.
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

const WEBKIT_HOOK = `(() => {
  if (!window.__phoneErrors) {
    window.__phoneErrors = [];
    addEventListener('error', (e) => __phoneErrors.push(String(e.message)));
    addEventListener('unhandledrejection', (e) => __phoneErrors.push('Unhandled rejection: ' + String(e.reason)));
    performance.setResourceTimingBufferSize(100000);
  }
  const asked = performance.getEntriesByType('resource').map((e) => e.name);
  performance.clearResourceTimings();
  return { errors: __phoneErrors.splice(0), asked };
})()`;

async function startXvfb(width, height) {
  // -displayfd: Xvfb picks a free display itself and writes its number to fd 3.
  const xvfb = helper('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'], process.env);
  const display = await Promise.race([
    new Promise((resolve) => xvfb.child.stdio[3].once('data', (d) => resolve(`:${String(d).trim()}`))),
    xvfb.exited.then(() => {
      throw new Error(`Xvfb did not start: ${xvfb.output()}`);
    }),
  ]);
  return { xvfb, display };
}

function answers(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1', () => {
      socket.destroy();
      resolve(true);
    });
    socket.on('error', () => resolve(false));
  });
}

async function startWebKitDriver(env) {
  return startOnPort(async (port) => {
    const driver = helper('/usr/bin/WebKitWebDriver', [`--host=127.0.0.1`, `--port=${port}`], env);
    const deadline = Date.now() + WAIT_MS;
    while (!(await answers(port))) {
      if (driver.child.exitCode !== null || driver.child.signalCode !== null) {
        const text = driver.output();
        if (/Unable to listen/.test(text)) throw new BindError(text);
        throw new Error(`WebKitWebDriver exited: ${text}`);
      }
      if (Date.now() > deadline) {
        await driver.stop();
        throw new Error('timed out waiting for WebKitWebDriver');
      }
      await sleep(50);
    }
    return { driver, port };
  });
}

const webkit = {
  async launch({ width, height, colorScheme }) {
    const { Builder, By, Key } = need('selenium-webdriver');
    const { xvfb, display } = await startXvfb(width, height);
    const env = { ...process.env, DISPLAY: display, NO_AT_BRIDGE: '1' };
    const helpers = [xvfb];
    try {
      helpers.unshift(helper('matchbox-window-manager', ['-use_titlebar', 'no', '-use_cursor', 'no'], env));
      const { driver, port } = await startWebKitDriver(env);
      helpers.unshift(driver);
      const args = ['--automation', '--full-screen', `--proxy=http://${DEAD_PROXY}`, '--ignore-host=127.0.0.1'];
      if (colorScheme === 'dark') args.push('--dark-mode');
      const session = await new Builder()
        .usingServer(`http://127.0.0.1:${port}`)
        .withCapabilities({ browserName: 'MiniBrowser', 'webkitgtk:browserOptions': { binary: MINIBROWSER, args } })
        .build();
      await session.manage().setTimeouts({ script: WAIT_MS, pageLoad: 2 * WAIT_MS, implicit: 0 });
      let open = false;
      const find = (selector) => session.findElement(By.css(selector));
      return {
        async newTab() {
          // MiniBrowser's automation session has one window: one page at a time.
          if (open) throw new Error('WebKit phone: close the open page first');
          open = true;
          const harvest = () => session.executeScript(`return ${WEBKIT_HOOK}`);
          return {
            async goto(url) {
              await session.get(url);
              await harvest();
            },
            async back() {
              await session.navigate().back();
              await harvest();
            },
            evaluate: (expression) => session.executeScript(`return ${expression}`),
            // WebDriver's click scrolls the element into view and fails when another element
            // would take the click (the sticky header, say). WebKitWebDriver calls a link at the
            // very end of the page not interactable until the page is scrolled to it.
            async click(selector) {
              const element = await find(selector);
              try {
                await element.click();
              } catch (e) {
                if (e.name !== 'ElementNotInteractableError') throw e;
                await session.executeScript('arguments[0].scrollIntoView({ block: "center" })', element);
                await element.click();
              }
            },
            pressEnter: async (selector) => (await find(selector)).sendKeys(Key.ENTER),
            async screenshot(file) {
              // The snapshot is the last painted frame: let the page paint its latest state first.
              await session.executeScript('return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))');
              fs.writeFileSync(file, Buffer.from(await session.takeScreenshot(), 'base64'));
            },
            harvest,
            async close() {
              await session.get('about:blank');
              open = false;
            },
          };
        },
        async close() {
          await session.quit().catch(() => {});
          for (const h of helpers) await h.stop();
        },
      };
    } catch (e) {
      for (const h of helpers) await h.stop();
      throw e;
    }
  },
};

// --- Gecko: Debian's firefox-esr over WebDriver BiDi through puppeteer-core. Dark mode and
// phone-like overlay scrollbars come from prefs.
const firefox = {
  async launch({ width, height, colorScheme }) {
    const puppeteer = need('puppeteer-core');
    const profile = tempDir('zanli-firefox-');
    const [proxyHost, proxyPort] = DEAD_PROXY.split(':');
    const browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: '/usr/bin/firefox-esr',
      headless: true,
      userDataDir: profile,
      protocolTimeout: 2 * WAIT_MS,
      extraPrefsFirefox: {
        'ui.useOverlayScrollbars': 1,
        'layout.css.prefers-color-scheme.content-override': colorScheme === 'dark' ? 0 : 1,
        'network.proxy.type': 1,
        'network.proxy.http': proxyHost,
        'network.proxy.http_port': Number(proxyPort),
        'network.proxy.ssl': proxyHost,
        'network.proxy.ssl_port': Number(proxyPort),
        'network.proxy.no_proxies_on': '127.0.0.1',
        'app.update.enabled': false,
        'browser.safebrowsing.downloads.remote.enabled': false,
        'network.captive-portal-service.enabled': false,
        'network.connectivity-service.enabled': false,
        'datareporting.policy.dataSubmissionEnabled': false,
        'toolkit.telemetry.enabled': false,
      },
    });
    return {
      async newTab() {
        const page = await browser.newPage();
        await page.setViewport({ width, height });
        page.setDefaultTimeout(WAIT_MS);
        const errors = [];
        const asked = [];
        page.on('pageerror', (e) => errors.push(e.message));
        page.on('request', (r) => asked.push(r.url()));
        page.on('dialog', (d) => d.dismiss());
        const press = async (...keys) => {
          for (const k of keys) await page.keyboard.down(k);
          for (const k of keys.reverse()) await page.keyboard.up(k);
        };
        return {
          goto: (url) => page.goto(url),
          back: () => page.goBack(),
          evaluate: (expression) => page.evaluate(expression),
          click: (selector) => page.click(selector),
          async pressEnter(selector) {
            await page.focus(selector);
            await press('Enter');
          },
          // Gecko's ClipboardEvent constructor drops clipboardData: copy the text and paste it
          // with the keys, as a person would.
          async paste(selector, text) {
            await page.evaluate((t) => {
              const scratch = document.createElement('textarea');
              scratch.id = 'phone-test-clipboard';
              scratch.value = t;
              document.body.append(scratch);
              scratch.select();
            }, text);
            await press('Control', 'c');
            await page.evaluate(() => document.getElementById('phone-test-clipboard').remove());
            await page.focus(selector);
            await press('Control', 'v');
          },
          screenshot: (file) => page.screenshot({ path: file }),
          harvest: async () => ({ errors: errors.splice(0), asked: asked.splice(0) }),
          close: () => page.close(),
        };
      },
      async close() {
        await browser.close();
        fs.rmSync(profile, { recursive: true, force: true });
      },
    };
  },
};

const ADAPTERS = { chromium, webkit, firefox };

// ZANLI_BROWSER_ENGINES narrows a run by hand (e.g. "webkit"); CI runs all three.
const ENGINES = (process.env.ZANLI_BROWSER_ENGINES || 'chromium,webkit,firefox')
  .split(',')
  .map((e) => e.trim())
  .filter(Boolean);
for (const e of ENGINES) if (!ADAPTERS[e]) throw new Error(`unknown browser engine "${e}"`);

// Runs in the page: whether an element matches, is visible and holds the text.
function probe([selector, text, state]) {
  const shown = (el) => {
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden';
  };
  return [...document.querySelectorAll(selector)].some(
    (el) => (text === null || el.textContent.includes(text)) && (state !== 'visible' || shown(el)) &&
      (state !== 'enabled' || (shown(el) && !el.disabled)),
  );
}

// The page API of the flows: the engine's own click, key press and navigation, everything else
// read or set in the page the same way in all three.
class PhonePage {
  constructor(engine, tab) {
    this.engine = engine;
    this.tab = tab;
    this.errors = [];
    this.asked = [];
  }

  async collect() {
    const { errors, asked } = await this.tab.harvest();
    this.errors.push(...errors);
    this.asked.push(...asked);
  }

  evaluate(fn, arg) {
    return this.tab.evaluate(`(${fn})(${arg === undefined ? '' : JSON.stringify(arg)})`);
  }

  async waitForSelector(selector, { hasText = null, state = 'visible', timeout = WAIT_MS } = {}) {
    const deadline = Date.now() + timeout;
    while (!(await this.evaluate(probe, [selector, hasText, state]))) {
      if (Date.now() > deadline) {
        throw new Error(`${this.engine}: timed out waiting for ${selector}${hasText === null ? '' : ` with "${hasText}"`}`);
      }
      await sleep(50);
    }
  }

  // Waits until the element has kept its place and size for settleMs: a click aimed from a
  // layout that is still changing (content arriving above it) can land beside it.
  async waitForStill(selector, { settleMs = 300, timeout = WAIT_MS } = {}) {
    const deadline = Date.now() + timeout;
    const place = () => this.evaluate((sel) => {
      const el = document.querySelector(sel);
      if (!el) return '';
      const r = el.getBoundingClientRect();
      return `${r.x},${r.y},${r.width},${r.height},${window.scrollY}`;
    }, selector);
    let last = await place();
    let since = Date.now();
    while (!last || Date.now() - since < settleMs) {
      if (Date.now() > deadline) throw new Error(`${this.engine}: ${selector} did not keep still`);
      await sleep(50);
      const now = await place();
      if (now !== last) {
        last = now;
        since = Date.now();
      }
    }
  }

  async goto(url) {
    await this.collect();
    this.asked.push(url);
    await this.tab.goto(url);
  }

  async goBack() {
    await this.collect();
    await this.tab.back();
  }

  async click(selector) {
    await this.waitForSelector(selector, { state: 'enabled' });
    await this.tab.click(selector);
  }

  async press(selector, key) {
    if (key !== 'Enter') throw new Error(`press: only Enter is wired, not ${key}`);
    await this.waitForSelector(selector, { state: 'enabled' });
    await this.tab.pressEnter(selector);
  }

  // What a paste from the phone's clipboard delivers to the focused field.
  async paste(selector, text) {
    await this.waitForSelector(selector, { state: 'enabled' });
    if (this.tab.paste) return this.tab.paste(selector, text);
    return this.evaluate(([sel, t]) => {
      const field = document.querySelector(sel);
      field.focus();
      const data = new DataTransfer();
      data.setData('text/plain', t);
      field.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    }, [selector, text]);
  }

  // Sets a field's value as typing would end up: one input event.
  async fill(selector, value) {
    await this.waitForSelector(selector, { state: 'enabled' });
    await this.evaluate(([sel, v]) => {
      const field = document.querySelector(sel);
      field.focus();
      field.value = v;
      field.dispatchEvent(new Event('input', { bubbles: true }));
    }, [selector, value]);
  }

  async selectOption(selector, value) {
    await this.waitForSelector(selector, { state: 'enabled' });
    const chosen = await this.evaluate(([sel, v]) => {
      const select = document.querySelector(sel);
      select.focus();
      select.value = v;
      select.dispatchEvent(new Event('input', { bubbles: true }));
      select.dispatchEvent(new Event('change', { bubbles: true }));
      return select.value;
    }, [selector, value]);
    if (chosen !== value) throw new Error(`${selector} has no option ${value}`);
  }

  async uncheck(selector) {
    if (await this.evaluate((sel) => document.querySelector(sel).checked, selector)) await this.click(selector);
    if (await this.evaluate((sel) => document.querySelector(sel).checked, selector)) throw new Error(`${selector} stayed checked`);
  }

  async element(selector, read) {
    await this.waitForSelector(selector, { state: 'attached' });
    return this.evaluate(`([sel]) => (${read})(document.querySelector(sel))`, [selector]);
  }

  textContent(selector) {
    return this.element(selector, (el) => el.textContent);
  }

  inputValue(selector) {
    return this.element(selector, (el) => el.value);
  }

  isDisabled(selector) {
    return this.element(selector, (el) => el.disabled);
  }

  getAttribute(selector, name) {
    return this.evaluate(([sel, n]) => document.querySelector(sel).getAttribute(n), [selector, name]);
  }

  isVisible(selector) {
    return this.evaluate(probe, [selector, null, 'visible']);
  }

  exists(selector) {
    return this.evaluate((sel) => document.querySelector(sel) !== null, selector);
  }

  $$eval(selector, fn) {
    return this.evaluate(`([sel]) => (${fn})([...document.querySelectorAll(sel)])`, [selector]);
  }

  content() {
    return this.evaluate(() => document.documentElement.outerHTML);
  }

  url() {
    return this.evaluate(() => location.href);
  }

  screenshot({ path: file }) {
    return this.tab.screenshot(file);
  }

  // Every address the page has asked so far.
  async requests() {
    await this.collect();
    return [...this.asked];
  }

  // Closing fails the test if the page threw a script error at any time.
  async close() {
    await this.collect().catch(() => {});
    await this.tab.close();
    if (this.errors.length) throw new Error(`${this.engine}: script errors on the page:\n${this.errors.join('\n')}`);
  }
}

// A phone in portrait, 390 × 844 unless told, with a fresh profile.
async function launchPhone(engine, { width = 390, height = 844, colorScheme = 'light' } = {}) {
  const browser = await ADAPTERS[engine].launch({ width, height, colorScheme });
  return {
    engine,
    async newPage() {
      return new PhonePage(engine, await browser.newTab());
    },
    close: () => browser.close(),
  };
}

module.exports = { ENGINES, WAIT_MS, launchPhone, tempDir };
