'use strict';
// Phone companion: pairs an API key with the console, edits its settings, sends prompts and
// installs updates, all through the console's JSON API on the same address as this page.
(() => {
  const KEY_MEMBERS = ['api_key', 'gemini_key', 'openrouter_key', 'openai_key', 'groq_key'];
  const PROVIDER_NAMES = { gemini: 'Google Gemini', openai: 'OpenAI' };
  // Who answers the key check, and where the user gets a key again.
  const SERVICES = {
    gemini: { name: 'Google', site: 'aistudio.google.com' },
    openai: { name: 'OpenAI', site: 'platform.openai.com' },
  };
  const STATUS_POLL_MS = 5000;
  const MAX_PROMPT_BYTES = 8192;
  const $ = (id) => document.getElementById(id);

  const providerName = (p) => PROVIDER_NAMES[p] || p;
  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

  // Some answers wait for the internet (model listing, key check, update download), so
  // time-outs are generous.
  async function api(method, path, body, timeoutMs = 30000) {
    const ctrl = new AbortController();
    const timer = setTimeout(() => ctrl.abort(), timeoutMs);
    const init = { method, signal: ctrl.signal, cache: 'no-store' };
    if (body !== undefined) {
      init.headers = { 'Content-Type': 'application/json' };
      init.body = JSON.stringify(body);
    }
    try {
      const res = await fetch(path, init);
      const text = await res.text();
      let data = null;
      try {
        data = JSON.parse(text);
      } catch (_) {
        // plain-text answer
      }
      const retryAfter = Number(res.headers.get('Retry-After')) || 0;
      return { status: res.status, ok: res.ok, data, text, retryAfter };
    } catch (_) {
      return { status: 0, ok: false, data: null, text: '' };
    } finally {
      clearTimeout(timer);
    }
  }

  // The console does one such internet request at a time and answers 503 to another meanwhile:
  // nothing was started, so asking again a little later is safe.
  async function slowApi(method, path, body, timeoutMs) {
    for (let attempt = 0; ; attempt++) {
      const r = await api(method, path, body, timeoutMs);
      if (r.status !== 503 || attempt >= 10) return r;
      await new Promise((resolve) => setTimeout(resolve, 1500));
    }
  }

  function errorText(r) {
    if (r.status === 0) return 'Could not reach the console. Is the phone on the same Wi-Fi as the console?';
    if (r.status === 503) return 'The console is busy with another request. Try again in a moment.';
    if (isObject(r.data) && typeof r.data.error === 'string') return r.data.error;
    return `The console answered with status ${r.status}.`;
  }

  // Writes lines as text (never as markup: keys and prompts are user text).
  function show(el, kind, ...lines) {
    el.className = 'result' + (kind ? ' ' + kind : '');
    el.replaceChildren(...lines.filter((l) => l).map((l) => {
      if (l instanceof Node) return l;
      const p = document.createElement('p');
      p.textContent = l;
      return p;
    }));
    el.hidden = false;
  }

  function busy(button, label) {
    const idle = button.textContent;
    button.disabled = true;
    button.textContent = label;
    return () => {
      button.disabled = false;
      button.textContent = idle;
    };
  }

  // A POST replaces every member, so send back what GET answered. Masked keys come back to the
  // console unchanged and it keeps the stored keys. A temperature it could not write as a number
  // is left out so that the default applies instead of a rejected body.
  function settingsForPost(s) {
    const out = Object.assign({}, s);
    if (typeof out.temperature !== 'number') delete out.temperature;
    return out;
  }

  // Pasted text often carries a line break or spaces around it; the console needs the key alone.
  function pasteTrimmed(e) {
    const text = e.clipboardData ? e.clipboardData.getData('text') : null;
    if (text === null || text === '') return;
    e.preventDefault();
    const field = e.target;
    field.setRangeText(text.trim(), field.selectionStart, field.selectionEnd, 'end');
    field.dispatchEvent(new Event('input', { bubbles: true }));
  }

  function sendOnEnter(form) {
    return (e) => {
      if (e.key === 'Enter' && !e.shiftKey && !e.isComposing) {
        e.preventDefault();
        form.requestSubmit();
      }
    };
  }

  // ---- Status --------------------------------------------------------------------------------

  function formatUptime(secs) {
    const s = Math.max(0, Math.floor(secs));
    const d = Math.floor(s / 86400), h = Math.floor((s % 86400) / 3600), m = Math.floor((s % 3600) / 60);
    if (d) return `${d} d ${h} h`;
    if (h) return `${h} h ${m} min`;
    if (m) return `${m} min ${s % 60} s`;
    return `${s} s`;
  }

  async function loadStatus() {
    const state = $('link-state');
    const r = await api('GET', '/api/status', undefined, STATUS_POLL_MS - 1000);
    if (r.ok && isObject(r.data)) {
      const d = r.data;
      state.className = 'link-state ok';
      state.textContent = `Console connected · version ${d.version}`;
      $('st-version').textContent = String(d.version);
      $('st-uptime').textContent = formatUptime(Number(d.uptime_secs) || 0);
      $('st-address').textContent = String(d.companion_url);
    } else {
      state.className = 'link-state bad';
      state.textContent = 'Console not reachable. Is the phone on the same Wi-Fi?';
    }
    return r.ok;
  }

  // The console can go away (sleep, power, Wi-Fi) and come back: asked again every few seconds
  // while the page is on screen, never while it is hidden.
  let statusTimer = null;
  function pollStatus() {
    clearTimeout(statusTimer);
    statusTimer = null;
    if (document.visibilityState !== 'visible') return;
    loadStatus().finally(() => {
      if (document.visibilityState === 'visible') statusTimer = setTimeout(pollStatus, STATUS_POLL_MS);
    });
  }
  document.addEventListener('visibilitychange', pollStatus);

  // ---- Key check -----------------------------------------------------------------------------

  // What the provider said about the stored key, in plain words: [kind, text].
  function keyCheckText(r) {
    if (!r.ok || !isObject(r.data)) return ['err', 'The key could not be checked: ' + errorText(r)];
    const d = r.data;
    const service = SERVICES[String(d.provider || currentProvider).toLowerCase()] || SERVICES.gemini;
    if (d.ok === true) {
      const n = Number(d.models) || 0;
      return ['ok', `${service.name} accepted the key: ${n} ${n === 1 ? 'model' : 'models'} available`];
    }
    switch (d.reason) {
      case 'invalid_key':
        return ['err', `${service.name} refused this key. Copy it again from ${service.site}`];
      case 'region':
        return ['err', `${service.name} is not available in the region the console connects from. The key itself may be fine; switching to the other provider may help.`];
      case 'service_disabled':
        return ['err', `This key's Google Cloud project does not have the Generative Language API enabled. Enable it in that project, or make a key in Google AI Studio (aistudio.google.com), which has it enabled.`];
      case 'unreachable':
        return ['err', `The console could not reach ${service.name}. Check its Wi-Fi`];
      case 'no_key':
        return ['err', `The console has no key for ${service.name} yet.`];
      default:
        return ['err', `${service.name} answered with an error (status ${Number(d.status) || 0}). Try again later.`];
    }
  }

  let currentProvider = 'gemini'; // the stored provider, for the key check's wording

  async function checkKey(el) {
    const service = SERVICES[currentProvider.toLowerCase()] || SERVICES.gemini;
    show(el, '', `Checking the key with ${service.name}…`);
    const r = await slowApi('GET', '/api/key-check', undefined, 40000);
    const [kind, text] = keyCheckText(r);
    show(el, kind, text);
  }

  // ---- Pairing -------------------------------------------------------------------------------

  const pairForm = $('pair-form');
  const pairKey = $('pair-key');
  const pairSend = $('pair-send');
  const pairDetected = $('pair-detected');

  function detectKey(key) {
    if (key.startsWith('AIza')) return { text: 'Google Gemini key.', cls: 'good' };
    if (key.startsWith('sk-')) return { text: 'OpenAI key.', cls: 'good' };
    return { text: 'Not a Google (AIza…) or OpenAI (sk-…) key. It will be used with Google Gemini.', cls: 'warn' };
  }

  function updatePairHint() {
    const key = pairKey.value.trim();
    pairSend.disabled = key === '';
    if (!key) {
      pairDetected.textContent = '';
      pairDetected.className = 'hint';
      return;
    }
    const found = detectKey(key);
    let text = found.text;
    if (/\s/.test(key)) text += ' It contains spaces: copy the key alone.';
    pairDetected.textContent = text;
    pairDetected.className = 'hint ' + (/\s/.test(key) ? 'warn' : found.cls);
  }

  async function pair(e) {
    e.preventDefault();
    const key = pairKey.value.trim();
    if (!key) return;
    const result = $('pair-result');
    const done = busy(pairSend, 'Sending…');
    $('pair-check').hidden = true;
    try {
      const current = await api('GET', '/api/settings');
      if (!current.ok || !isObject(current.data)) {
        show(result, 'err', errorText(current));
        return;
      }
      // The running app reacts only to a paired key that differs from the one it has.
      const was = current.data.api_key;
      const sameKey = typeof was === 'string' && key.length > 4 && was.length === key.length && was.endsWith(key.slice(-4));
      const next = settingsForPost(current.data);
      next.api_key = key;
      const r = await api('POST', '/api/settings', next);
      if (!r.ok || !isObject(r.data)) {
        show(result, 'err', 'The key was not stored: ' + errorText(r));
        return;
      }
      pairKey.value = '';
      settingsStale = true;
      $('pair-current').hidden = true;
      currentProvider = String(r.data.provider || 'gemini');
      show(result, 'ok', 'Key stored on the console.',
        `Provider: ${providerName(r.data.provider)} · Model: ${r.data.model}`,
        sameKey ? 'The console already had this key and stays linked.' : 'The console shows the link within a few seconds.');
    } finally {
      done();
      updatePairHint();
    }
    if (!result.classList.contains('ok')) return;
    await checkKey($('pair-check'));
  }

  // Tells whether the console already has a key for its provider, so a new one is a choice.
  async function showCurrentLink() {
    const r = await api('GET', '/api/settings');
    const note = $('pair-current');
    if (!r.ok || !isObject(r.data)) return;
    const s = r.data;
    currentProvider = String(s.provider || 'gemini');
    const own = String((s.provider || '').toLowerCase() === 'openai' ? s.openai_key : s.gemini_key);
    const key = own || String(s.api_key || '');
    note.hidden = !key;
    if (key) {
      note.textContent = `The console has a ${providerName(s.provider)} key ending in ${key.slice(-4)} (model ${s.model}). A new key replaces it.`;
    }
  }

  pairKey.addEventListener('paste', pasteTrimmed);
  pairKey.addEventListener('input', updatePairHint);
  pairKey.addEventListener('keydown', sendOnEnter(pairForm));
  pairForm.addEventListener('submit', pair);

  // ---- Prompt from the phone -----------------------------------------------------------------

  const askForm = $('ask-form');
  const askPrompt = $('ask-prompt');

  async function ask(e) {
    e.preventDefault();
    const result = $('ask-result');
    const text = askPrompt.value.trim();
    if (!text) {
      show(result, 'err', 'Type a prompt first.');
      return;
    }
    if (new TextEncoder().encode(text).length > MAX_PROMPT_BYTES) {
      show(result, 'err', 'That prompt is too long (at most 8 KB).');
      return;
    }
    const done = busy($('ask-send'), 'Sending…');
    show(result, '', 'Sending to the console…');
    let r = await api('POST', '/api/ask', { prompt: text });
    // The console takes one prompt every few seconds; this one waits its turn.
    for (let attempt = 0; r.status === 429 && attempt < 3; attempt++) {
      show(result, '', 'The console takes one prompt every few seconds; sending in a moment…');
      await new Promise((resolve) => setTimeout(resolve, Math.min(r.retryAfter || 2, 10) * 1000));
      r = await api('POST', '/api/ask', { prompt: text });
    }
    done();
    if (r.ok) {
      askPrompt.value = '';
      show(result, 'ok', 'Sent. The answer appears on the console.');
    } else if (r.status === 409) {
      show(result, 'err', 'The console has not taken the previous prompt yet. Is the app open? Try again in a moment.');
    } else {
      show(result, 'err', errorText(r));
    }
  }

  askPrompt.addEventListener('keydown', sendOnEnter(askForm));
  askForm.addEventListener('submit', ask);

  // ---- Settings ------------------------------------------------------------------------------

  const setForm = $('set-form');
  const field = (name) => $('set-' + name);
  let loaded = null; // the console's last answer, keys masked
  let settingsStale = true;
  let modelList = [];
  let recommended = '';
  let modelsFor = null; // provider of modelList
  let modelRequest = 0;
  // The console does not use the stored endpoint; the page sends back what it loaded, or the
  // provider's own address when the provider is changed, so that the record stays consistent.
  let endpoint = '';

  function ensureOption(select, value, label) {
    if (typeof value !== 'string') return;
    if (![...select.options].some((o) => o.value === value)) select.add(new Option(label || value, value));
  }

  function setModelOptions(selected) {
    const select = field('model');
    const names = [];
    for (const m of [selected, recommended, ...modelList]) {
      if (typeof m === 'string' && m && !names.includes(m)) names.push(m);
    }
    select.replaceChildren(...names.map((m) => new Option(m === recommended ? `${m} (recommended)` : m, m)));
    select.value = selected;
  }

  function fillForm(s) {
    loaded = s;
    currentProvider = String(s.provider || 'gemini');
    $('set-unpair').hidden = !(typeof s.api_key === 'string' && s.api_key !== '');
    ensureOption(field('provider'), s.provider);
    field('provider').value = s.provider;
    for (const k of KEY_MEMBERS) showKey(field(k), typeof s[k] === 'string' ? s[k] : '');
    ensureOption(field('theme'), s.theme);
    field('theme').value = s.theme;
    field('voice_output').checked = s.voice_output === true;
    ensureOption(field('voice_lang'), s.voice_lang);
    field('voice_lang').value = s.voice_lang;
    field('save_chats').checked = s.save_chats !== false;
    field('system_prompt').value = typeof s.system_prompt === 'string' ? s.system_prompt : '';
    field('temperature').value = typeof s.temperature === 'number' ? String(s.temperature) : '0.7';
    endpoint = typeof s.endpoint === 'string' ? s.endpoint : '';
    setModelOptions(s.model);
  }

  // A masked key is as long as the key itself and would not fit a phone's field, so it is shown
  // shortened; left untouched, the console's masked text goes back and the stored key is kept.
  function showKey(input, masked) {
    const shown = masked.replace(/^\*+/, (stars) => '•'.repeat(Math.min(stars.length, 8)));
    input.dataset.masked = masked;
    input.dataset.shown = shown;
    input.value = shown;
  }

  function keyValue(input) {
    return input.value === input.dataset.shown ? input.dataset.masked : input.value.trim();
  }

  // A key typed into the form (not the stored one) lists that key's models.
  function typedKey(member) {
    const input = field(member);
    return input.value !== input.dataset.shown ? input.value.trim() : '';
  }

  async function loadModels(providerChanged) {
    const seq = ++modelRequest;
    const hint = $('set-models-hint');
    const provider = field('provider').value;
    hint.className = 'hint';
    hint.textContent = 'Loading the model list…';
    const body = { provider };
    const key = typedKey(provider.toLowerCase() === 'openai' ? 'openai_key' : 'gemini_key');
    if (key) body.api_key = key;
    const r = await slowApi('POST', '/api/models', body, 40000);
    if (seq !== modelRequest) return;
    if (!r.ok || !isObject(r.data)) {
      hint.textContent = 'Could not load the model list: ' + errorText(r);
      return;
    }
    const d = r.data;
    modelsFor = provider;
    modelList = Array.isArray(d.models) ? d.models.filter((m) => typeof m === 'string') : [];
    recommended = typeof d.recommended === 'string' ? d.recommended : '';
    setModelOptions(providerChanged ? recommended : field('model').value);
    if (providerChanged && typeof d.endpoint === 'string') endpoint = d.endpoint;
    hint.textContent = modelList.length
      ? `${modelList.length} models available. Recommended: ${recommended}.`
      : `No model list from ${providerName(provider)} (Check key tells why). Recommended: ${recommended}.`;
  }

  async function loadSettingsView() {
    settingsStale = false;
    const r = await api('GET', '/api/settings');
    if (!r.ok || !isObject(r.data)) {
      settingsStale = true;
      show($('set-result'), 'err', 'Could not load the settings: ' + errorText(r));
      return;
    }
    $('set-result').hidden = true;
    fillForm(r.data);
    await loadModels(false);
  }

  async function save(e) {
    e.preventDefault();
    const result = $('set-result');
    if (!loaded) {
      show(result, 'err', 'The settings have not been loaded yet.');
      return;
    }
    const tempText = field('temperature').value.trim();
    const temperature = Number(tempText);
    if (tempText === '' || !Number.isFinite(temperature) || temperature < 0 || temperature > 2) {
      show(result, 'err', 'Temperature must be a number from 0 to 2.');
      field('temperature').focus();
      return;
    }
    const next = settingsForPost(loaded);
    Object.assign(next, {
      provider: field('provider').value,
      model: field('model').value,
      endpoint,
      system_prompt: field('system_prompt').value,
      temperature,
      theme: field('theme').value,
      voice_output: field('voice_output').checked,
      voice_lang: field('voice_lang').value,
      save_chats: field('save_chats').checked,
    });
    for (const k of KEY_MEMBERS) next[k] = keyValue(field(k));

    const done = busy($('set-save'), 'Saving…');
    const r = await api('POST', '/api/settings', next);
    done();
    if (!r.ok || !isObject(r.data)) {
      const reason = errorText(r);
      show(result, 'err', r.status === 400
        ? `The console refused these settings (${reason}). Nothing was changed.`
        : 'The settings were not saved: ' + reason);
      return;
    }
    // The running app takes the saved file over on its next frame.
    fillForm(r.data);
    show(result, 'ok', 'Saved on the console.', ...changeNotes(next, r.data));
    if (r.data.provider !== modelsFor) loadModels(false);
  }

  // Why the console stored another provider or model than the one chosen.
  function changeNotes(sent, stored) {
    const paired = typeof stored.api_key === 'string' && stored.api_key.trim() !== '';
    if (stored.provider !== sent.provider) {
      return [`The paired key sets the provider: ${providerName(stored.provider)}, with the model ${stored.model}. Unpair to choose another one.`];
    }
    if (stored.model === sent.model) return [];
    if (paired) {
      return [`The console uses the model ${stored.model}: the paired key sets ${providerName(stored.provider)}'s default model. Unpair to choose another one.`];
    }
    const reason = stored.provider === 'gemini'
      ? `${sent.model || 'An empty model'} is not a Gemini model`
      : `${sent.model || 'An empty model'} cannot be used with ${providerName(stored.provider)}`;
    return [`The console uses the model ${stored.model} instead: ${reason}.`];
  }

  // Removes the paired key; the provider's own keys and every other setting stay as stored.
  async function unpair() {
    const result = $('set-result');
    if (!loaded) return;
    const next = settingsForPost(loaded);
    next.api_key = '';
    const done = busy($('set-unpair'), 'Unpairing…');
    const r = await api('POST', '/api/settings', next);
    done();
    if (!r.ok || !isObject(r.data)) {
      show(result, 'err', 'The key was not unpaired: ' + errorText(r));
      return;
    }
    fillForm(r.data);
    show(result, 'ok', `Unpaired. The console keeps using ${providerName(r.data.provider)} with the model ${r.data.model} and its own keys; you can now choose the provider and model.`);
  }

  for (const k of KEY_MEMBERS) {
    const input = field(k);
    input.addEventListener('paste', pasteTrimmed);
    // Tapping a masked key selects it, so a paste replaces it instead of adding to it.
    input.addEventListener('focus', () => {
      if (input.value && input.value === input.dataset.shown) input.select();
    });
  }
  field('provider').addEventListener('change', () => loadModels(true));
  $('set-check-key').addEventListener('click', async () => {
    const done = busy($('set-check-key'), 'Checking…');
    await checkKey($('set-key-check'));
    done();
  });
  $('set-unpair').addEventListener('click', unpair);
  setForm.addEventListener('submit', save);

  // ---- Saved chats ---------------------------------------------------------------------------

  function askDeleteChats(open) {
    $('chats-offer').hidden = open;
    $('chats-confirm').hidden = !open;
    if (open) $('chats-result').hidden = true;
  }

  async function deleteAllChats() {
    const done = busy($('chats-delete'), 'Deleting…');
    const r = await api('POST', '/api/chats/delete-all', {});
    done();
    askDeleteChats(false);
    if (!r.ok) {
      show($('chats-result'), 'err', 'The chats were not all deleted: ' + errorText(r));
      return;
    }
    show($('chats-result'), 'ok', 'Every saved chat was deleted from the console.');
  }

  $('chats-offer').addEventListener('click', () => askDeleteChats(true));
  $('chats-cancel').addEventListener('click', () => askDeleteChats(false));
  $('chats-delete').addEventListener('click', deleteAllChats);

  // ---- Updates -------------------------------------------------------------------------------

  let offered = null;

  async function checkUpdate() {
    const result = $('ota-result');
    $('ota-offer').hidden = true;
    $('ota-confirm').hidden = true;
    offered = null;
    const done = busy($('ota-check'), 'Checking…');
    show(result, '', 'Asking the update server…');
    const r = await slowApi('GET', '/api/ota/check', undefined, 40000);
    done();
    if (!r.ok || !isObject(r.data) || typeof r.data.error === 'string') {
      show(result, 'err', 'Update check failed: ' + errorText(r));
      return;
    }
    const d = r.data;
    if (!d.available) {
      show(result, 'ok', `You have the latest version (${d.current_version}).`);
      return;
    }
    offered = d;
    const changes = document.createElement('pre');
    changes.textContent = d.changelog || '';
    show(result, '', `Version ${d.latest_version} is available (installed: ${d.current_version}).`,
      `Download size: ${Number(d.size_mb).toFixed(1)} MB`, d.changelog ? changes : '');
    $('ota-offer').textContent = `Install version ${d.latest_version}…`;
    $('ota-offer').hidden = false;
  }

  function offerInstall() {
    if (!offered) return;
    $('ota-confirm-text').textContent =
      'Installs the update now. The console starts the new version the next time the app is opened (leave it with MENU).';
    $('ota-offer').hidden = true;
    $('ota-confirm').hidden = false;
    $('ota-install').focus();
  }

  async function install() {
    const result = $('ota-result');
    $('ota-confirm').hidden = true;
    const done = busy($('ota-check'), 'Installing…');
    show(result, '', 'Installing the update. Keep this page open…');
    const version = offered ? offered.latest_version : '';
    const r = await slowApi('POST', '/api/ota/apply', undefined, 150000);
    done();
    if (r.ok && isObject(r.data) && r.data.success === true) {
      // The running app is not restarted: the launcher starts the new build once the app is left.
      show(result, 'ok', `Version ${version} is installed.`,
        'The app on the console keeps running the old version until you leave it with MENU. The next time it is opened, it starts the new one.');
    } else {
      show(result, 'err', 'The update was not installed: ' + errorText(r));
    }
    offered = null;
  }

  $('ota-check').addEventListener('click', checkUpdate);
  $('ota-offer').addEventListener('click', offerInstall);
  $('ota-cancel').addEventListener('click', () => {
    $('ota-confirm').hidden = true;
    $('ota-offer').hidden = !offered;
  });
  $('ota-install').addEventListener('click', install);

  // ---- Views ---------------------------------------------------------------------------------

  const viewOf = (url) => (new URL(url, location.href).searchParams.get('admin') === 'true' ? 'settings' : 'pair');

  function showView(view) {
    $('view-pair').hidden = view !== 'pair';
    $('view-settings').hidden = view !== 'settings';
    $('tab-pair').toggleAttribute('aria-current', false);
    $('tab-settings').toggleAttribute('aria-current', false);
    $(view === 'pair' ? 'tab-pair' : 'tab-settings').setAttribute('aria-current', 'page');
    document.title = view === 'pair' ? 'Pair · zanli-ai' : 'Settings · zanli-ai';
    if (view === 'settings' && settingsStale) loadSettingsView();
  }

  document.addEventListener('click', (e) => {
    const a = e.target.closest('a');
    if (!a || a.target || e.ctrlKey || e.metaKey || e.shiftKey) return;
    if (!['tab-pair', 'tab-settings'].includes(a.id) && !a.dataset.view) return;
    e.preventDefault();
    history.pushState(null, '', a.href);
    showView(viewOf(a.href));
    window.scrollTo(0, 0);
  });
  window.addEventListener('popstate', () => showView(viewOf(location.href)));

  updatePairHint();
  showView(viewOf(location.href));
  loadStatus().then(showCurrentLink);
  statusTimer = setTimeout(pollStatus, STATUS_POLL_MS);
})();
