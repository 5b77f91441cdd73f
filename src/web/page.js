// SPDX-License-Identifier: Apache-2.0
// The page: the desktop dialog's five commands over the engine, which runs in
// a worker. The texts are the desktop program's, generated into the page.
'use strict';
(() => {
  const data = JSON.parse(document.getElementById('page-data').textContent);
  const T = data.texts;
  const C = data.controls;
  const $ = (id) => document.getElementById(id);

  // The page's own words, for what only a browser has.
  const kWmfNotInBrowser =
      'WMF pictures can not be the key in a browser: that format is not available here. ' +
      'Use the desktop program or varnoka-cli for this key image.';
  const kDownloadInMemory =
      'This browser saves results as downloads, which it puts together in memory: ' +
      'a file this large may not fit. The desktop program and varnoka-cli have no such limit.';
  const kEngineFailed = 'The engine could not start in this browser.';
  // A download is put together in the browser's own memory, which grows by
  // the whole size of the result until the download is saved: above this
  // that is worth a word before the run.
  const kLargeForDownload = 256 << 20;

  const commands = ['load-plain', 'encrypt', 'load-container', 'decrypt', 'load-key'].map($);
  // Asked as each run starts: a script driving the page may take the picker
  // away (a headless browser cannot answer it) or put one of its own there.
  const canPick = () => typeof window.showSaveFilePicker === 'function';

  // --- The words on the controls ----------------------------------------
  function label(id, control) {
    const [text, , description] = C[control];
    $(id).textContent = text;
    if (description) $(id).title = description;
  }
  document.title = T.kApplicationTitle;
  $('caption').textContent = T.kApplicationTitle;
  $('encrypt-heading').textContent = C.kEncryptLabel[1];
  $('decrypt-heading').textContent = C.kDecryptLabel[1];
  label('load-plain', 'kLoadPlainButton');
  label('encrypt', 'kEncryptButton');
  label('load-container', 'kLoadContainerButton');
  label('decrypt', 'kDecryptButton');
  label('load-key', 'kLoadKeyButton');
  for (const [id, control] of [['plain-path', 'kPlainPathBox'], ['saved-path', 'kSavedPathBox'],
                               ['container-path', 'kContainerPathBox'],
                               ['restored-path', 'kRestoredPathBox'],
                               ['key-path', 'kKeyPathBox']]) {
    $(id).setAttribute('aria-label', C[control][1]);
    $(id).title = C[control][2];
  }
  $('key-input').setAttribute('aria-label', 'Key image');
  $('plain-input').setAttribute('aria-label', 'File to encrypt');
  $('container-input').setAttribute('aria-label', 'File to decrypt');
  $('preview').setAttribute('aria-label', T.kPreviewName);
  $('preview').title = T.kPreviewEmpty;
  $('progress').setAttribute('aria-label', T.kProgressName);
  $('progress').title = T.kProgressDescription;
  $('cancel').textContent = T.kCancelRun;
  $('cancel').title = T.kCancelRunDescription;
  $('run-note').setAttribute('aria-label', T.kRunNoteDescription);
  $('message-caption').textContent = T.kApplicationTitle;

  function setStatus(text) { $('status').textContent = text; }
  function welcome() { setStatus(T.kWelcome); }

  // --- Messages, one at a time, as the desktop's message boxes ------------
  let messages = Promise.resolve();
  // How many messages are still to be shown or closed, for scripts that
  // drive the page.
  let messagesPending = 0;
  function message(text) {
    document.body.dataset.messages = ++messagesPending;
    messages = messages.then(() => new Promise((resolve) => {
      const box = $('message');
      const before = document.activeElement;
      $('message-text').textContent = text;
      box.onclose = () => {
        if (before && before.isConnected) before.focus();
        document.body.dataset.messages = --messagesPending;
        resolve();
      };
      box.showModal();
      $('message-ok').focus();
    }));
    return messages;
  }
  $('message-ok').addEventListener('click', () => $('message').close());

  // --- The worker --------------------------------------------------------
  const workerBytes = Uint8Array.from(atob($('worker-source').textContent), (c) => c.charCodeAt(0));
  const worker = new Worker(URL.createObjectURL(new Blob([workerBytes], {type: 'text/javascript'})));
  const waiting = new Map();
  let nextRequest = 1;
  let transforming = false;
  let runKind = null;

  function request(message) {
    const id = nextRequest++;
    return new Promise((resolve) => {
      waiting.set(id, resolve);
      worker.postMessage({...message, id});
    });
  }

  function download(name, blob) {
    const url = URL.createObjectURL(blob);
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  async function askWhereToSave(id, name) {
    try {
      const handle = await window.showSaveFilePicker({suggestedName: name});
      worker.postMessage({op: 'saveAnswer', id, handle});
    } catch (e) {
      // Closed by the user: the run ends as cancelled. Refused for another
      // reason (the click is too long ago): the result becomes a download.
      worker.postMessage({op: 'saveAnswer', id, declined: e.name === 'AbortError'});
    }
  }

  // The blobs of each download the worker is making, by its sink number.
  const downloads = new Map();

  let savedName = null;
  worker.onmessage = (event) => {
    const m = event.data;
    switch (m.type) {
      case 'ready':
        for (const button of commands) button.disabled = false;
        document.body.dataset.engine = 'ready';
        return;
      case 'engine-failed':
        setStatus(kEngineFailed);
        document.body.dataset.engine = 'failed';
        return;
      case 'phase':
        transforming = m.transforming;
        if (m.transforming) {
          setStatus(runKind === 'encrypt' ? T.kEncrypting : T.kDecrypting);
          showProgress(true);
        } else {
          setStatus(runKind === 'encrypt' ? T.kSelectEncryptDestination
                                          : T.kSelectDecryptDestination);
        }
        return;
      case 'progress':
        if (m.total > 0) $('progress').value = Math.min(1000, Math.floor(1000 * m.done / m.total));
        document.body.dataset.enginePeak = Math.max(m.heap, document.body.dataset.enginePeak || 0);
        return;
      case 'save':
        askWhereToSave(m.id, m.name);
        return;
      case 'saved':
        savedName = m.name;
        return;
      case 'part': {
        if (!downloads.has(m.sink)) downloads.set(m.sink, []);
        downloads.get(m.sink).push(new Blob([new Uint8Array(m.bytes, 0, m.size)]));
        // The blob holds a copy: the buffer goes back to be filled again.
        worker.postMessage({op: 'spare', bytes: m.bytes}, [m.bytes]);
        return;
      }
      case 'drop':
        downloads.delete(m.sink);
        return;
      case 'download': {
        savedName = m.name;
        // Typed as bytes, so that the browser adds no extension of its own
        // to a name without one.
        const blob = new Blob(downloads.get(m.sink) || [], {type: 'application/octet-stream'});
        downloads.delete(m.sink);
        download(m.name, blob);
        return;
      }
      case 'done': {
        const resolve = waiting.get(m.id);
        waiting.delete(m.id);
        if (resolve) resolve(m);
        return;
      }
    }
  };
  worker.onerror = () => {
    setStatus(kEngineFailed);
    document.body.dataset.engine = 'failed';
  };

  // --- Runs --------------------------------------------------------------
  let busy = false;
  let keyGood = false;
  let plainFile = null;
  let containerFile = null;
  let focusBefore = null;

  function startRun(kind) {
    busy = true;
    runKind = kind;
    transforming = false;
    savedName = null;
    $('run-note').hidden = true;
    focusBefore = document.activeElement;
    document.body.dataset.busy = kind;
    for (const button of commands) button.disabled = true;
    if (kind === 'key') showProgress(false);
  }

  function endRun() {
    busy = false;
    delete document.body.dataset.busy;
    $('progress').hidden = true;
    $('cancel').hidden = true;
    for (const button of commands) button.disabled = false;
    if (focusBefore && focusBefore.isConnected && focusBefore !== document.body) {
      focusBefore.focus();
    }
  }

  function showProgress(cancellable) {
    const progress = $('progress');
    progress.removeAttribute('value');
    progress.hidden = false;
    if (cancellable) {
      progress.value = 0;
      $('cancel').disabled = false;
      $('cancel').hidden = false;
      $('cancel').focus();
    }
  }

  function cancelRun() {
    if (!busy || runKind === 'key' || $('cancel').hidden) return;
    worker.postMessage({op: 'cancel'});
    $('cancel').disabled = true;
  }
  $('cancel').addEventListener('click', cancelRun);
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && busy && !$('message').open) cancelRun();
  });

  function showPreview(preview) {
    const canvas = $('preview');
    if (!preview || preview.width === 0) {
      canvas.width = 1;
      canvas.height = 1;
      canvas.getContext('2d').clearRect(0, 0, 1, 1);
      canvas.title = T.kPreviewEmpty;
      return;
    }
    canvas.width = preview.width;
    canvas.height = preview.height;
    const image = new ImageData(new Uint8ClampedArray(preview.rgba.buffer), preview.width,
                                preview.height);
    canvas.getContext('2d').putImageData(image, 0, 0);
    canvas.title = T.kPreviewShowsKey;
  }

  async function loadKey(file) {
    if (busy) return;
    startRun('key');
    const reply = await request({op: 'key', file});
    endRun();
    if (reply.verdict === 'unloadable' || reply.verdict === 'not-in-browser' || reply.failed) {
      // A failed load leaves the key as it was.
      welcome();
      await message(reply.verdict === 'not-in-browser' ? kWmfNotInBrowser : T.kImageCannotBeLoaded);
      return;
    }
    $('key-path').value = file.name;
    keyGood = reply.verdict === 'accepted';
    showPreview(keyGood ? reply.preview : null);
    $('fingerprint').textContent = keyGood && reply.fingerprint
        ? T.kKeyFingerprint + reply.fingerprint : '';
    welcome();
    if (reply.verdict === 'poor-balance') message(T.kNotGoodRandomNumbers);
    if (reply.verdict === 'poor-quality') message(T.kPoorQualityKey);
    if (reply.incomplete) message(T.kIncompleteKeyImage);
    await messages;
  }

  // A chosen file is read once at once, so that one the browser cannot read
  // is refused when it is chosen, as the desktop does.
  async function readable(file) {
    try {
      await file.slice(0, 1).arrayBuffer();
      return true;
    } catch (e) {
      return false;
    }
  }

  function noteLargeDownload(file) {
    $('save-note').hidden = canPick() || file.size < kLargeForDownload;
    $('save-note').textContent = kDownloadInMemory;
  }

  async function choosePlain(file) {
    if (busy) return;
    if (!(await readable(file))) {
      plainFile = null;
      await message(T.kPlainFileNotOpened);
      welcome();
      return;
    }
    plainFile = file;
    $('plain-path').value = file.name;
    noteLargeDownload(file);
    welcome();
  }

  async function chooseContainer(file) {
    if (busy) return;
    if (!(await readable(file))) {
      containerFile = null;
      await message(T.kContainerNotOpened);
      welcome();
      return;
    }
    containerFile = file;
    $('container-path').value = file.name;
    noteLargeDownload(file);
    welcome();
  }

  // What the desktop says as a run ends: its own table, one row an outcome
  // the engine reports, read from the desktop program's source at build time.
  // Each row has the message of each direction (the name of a desktop text;
  // none when nothing is said), when the status line returns to the welcome
  // if the data loop had not begun ('after' the message, or left
  // 'untouched'), and what else changes. Once the loop has begun, the welcome
  // comes first.
  const kEndings = data.endings;

  async function finished(encrypting, reply) {
    const direction = encrypting ? 'encrypt' : 'decrypt';
    const ending = kEndings[reply.outcome] || kEndings['write-failed'];
    const loopBegan = transforming;
    transforming = false;
    if (loopBegan) welcome();
    const text = ending[direction] ? T[ending[direction]] : '';
    if (ending.effect === 'show-output') {
      const name = savedName || reply.output;
      $(encrypting ? 'saved-path' : 'restored-path').value = name;
      message(text + name);
    } else {
      if (ending.effect === 'distrust-key') {
        keyGood = false;
        showPreview(null);
      }
      if (text) message(text);
    }
    if (!loopBegan && ending.status[direction] === 'after') welcome();
    return messages;
  }

  async function runDriver(op, file) {
    startRun(op);
    const reply = await request({op, file, saveMode: canPick() ? 'picker' : 'download'});
    const cancelled = reply.outcome === 'cancelled' && $('cancel').disabled && !$('cancel').hidden;
    endRun();
    if (reply.failed) reply.outcome = 'write-failed';
    if (cancelled) {
      $('run-note').textContent = T.kRunCancelled;
      $('run-note').hidden = false;
    }
    await finished(op === 'encrypt', reply);
  }

  function encrypt() {
    if (busy) return;
    // The key comes first: with nothing chosen, the key is what is asked for.
    if (!keyGood) return message(T.kSelectKeyImage);
    if (!plainFile) return message(T.kSelectFileToEncrypt);
    return runDriver('encrypt', plainFile);
  }

  function decrypt() {
    if (busy) return;
    if (!keyGood) return message(T.kSelectKeyImage);
    if (!containerFile) return message(T.kSelectFileToDecrypt);
    return runDriver('decrypt', containerFile);
  }

  // --- Choosing files: the buttons open the file inputs ------------------
  function chooser(buttonId, inputId, status, take) {
    const input = $(inputId);
    $(buttonId).addEventListener('click', () => {
      if (busy) return;
      setStatus(status);
      input.value = '';
      input.click();
    });
    input.addEventListener('change', () => {
      if (input.files.length > 0) take(input.files[0]);
      else welcome();
    });
    input.addEventListener('cancel', welcome);
  }
  chooser('load-key', 'key-input', T.kSelectKeyImageStatus, loadKey);
  chooser('load-plain', 'plain-input', T.kSelectPlainFileStatus, choosePlain);
  chooser('load-container', 'container-input', T.kSelectContainerStatus, chooseContainer);
  $('encrypt').addEventListener('click', encrypt);
  $('decrypt').addEventListener('click', decrypt);

  // A file dropped on a side is taken as that side's file.
  for (const [zone, take] of [['key-side', loadKey], ['encrypt-side', choosePlain],
                              ['decrypt-side', chooseContainer]]) {
    const element = $(zone);
    element.addEventListener('dragover', (e) => {
      e.preventDefault();
      element.classList.add('dropping');
    });
    element.addEventListener('dragleave', () => element.classList.remove('dropping'));
    element.addEventListener('drop', (e) => {
      e.preventDefault();
      element.classList.remove('dropping');
      if (e.dataTransfer.files.length > 0) take(e.dataTransfer.files[0]);
    });
  }
  // A file dropped anywhere else is not opened in place of the page.
  window.addEventListener('dragover', (e) => e.preventDefault());
  window.addEventListener('drop', (e) => e.preventDefault());

  for (const button of commands) button.disabled = true;
  welcome();
})();
