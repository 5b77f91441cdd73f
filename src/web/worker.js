// SPDX-License-Identifier: Apache-2.0
// The page's worker: holds the files the user chose and runs the engine on
// them, so that the page never waits on it. Follows the engine's script,
// which defines VarnokaEngine.
'use strict';

// Sources are read in batches of this size, outputs handed on in batches of
// it: what the page holds of a file at any time, whatever the file's size.
const kBatch = 4 << 20;
// How long a run may go between two looks at the worker's messages.
const kCancelLookMs = 40;

let engine = null;
let cancelRequested = false;
let lastLook = 0;
let saveMode = 'download';
const pendingSaves = new Map();
let nextSaveRequest = 1;

// Staging buffers the page has made into blobs and given back. Filling a
// buffer the worker has written before is cheaper than a new one, whose
// memory the system hands out page by page as it is first written.
const spareBuffers = [];
const kMostSpareBuffers = 4;

const sources = new Map();  // engine name -> { file, batch, batchStart }
const sinks = new Map();    // sink number -> output state
let nextSink = 1;

// A task of the worker's own where the browser has one, rather than a
// message through a channel, which goes by way of the browser's messaging.
function yieldToMessages() {
  if (self.scheduler && typeof self.scheduler.postTask === 'function') {
    return self.scheduler.postTask(() => {});
  }
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(0);
  });
}

// Asks the page to show its save picker; the answer comes back as a message.
function askPageToSave(name) {
  const id = nextSaveRequest++;
  return new Promise((resolve) => {
    pendingSaves.set(id, resolve);
    postMessage({type: 'save', id, name});
  });
}

// Asks the browser for the batch at `start` while the engine works on the
// one before: the browser reads the file on threads of its own, and the answer
// arrives whenever the run pauses for a write or a look for a Cancel. A batch
// not there in time is read at once instead, as without this.
function readAhead(source, start) {
  if (start >= source.file.size) return;
  const ahead = {start, bytes: null, done: null, waited: false};
  source.ahead = ahead;
  const part = source.file.slice(start, Math.min(source.file.size, start + kBatch));
  ahead.done = part.arrayBuffer().then(
      (bytes) => { ahead.bytes = bytes; }, () => { /* read again at once, where it fails */ });
}

self.varnokaFiles = {
  sourceSize(name) {
    const source = sources.get(name);
    return source ? source.file.size : -1;
  },
  async waitForRead(name) {
    const source = sources.get(name);
    const ahead = source && source.ahead;
    if (!ahead) return;
    // Asked once: a read that failed is made at once the next time.
    ahead.waited = true;
    await ahead.done;
  },
  read(name, offset, pointer, capacity) {
    const source = sources.get(name);
    if (!source) return -1;
    if (offset >= source.file.size) return 0;
    const inBatch = source.batch && offset >= source.batchStart &&
        offset < source.batchStart + source.batch.length;
    const ahead = source.ahead;
    // The batch asked for is on its way: -2 has the engine wait for it
    // rather than read it a second time.
    if (!inBatch && ahead && ahead.start === offset && !ahead.bytes && !ahead.waited) return -2;
    try {
      if (!inBatch) {
        source.batch = null;
        source.ahead = null;
        let bytes = ahead && ahead.start === offset ? ahead.bytes : null;
        if (!bytes) {
          const end = Math.min(source.file.size, offset + Math.max(kBatch, capacity));
          bytes = new FileReaderSync().readAsArrayBuffer(source.file.slice(offset, end));
        }
        source.batch = new Uint8Array(bytes);
        source.batchStart = offset;
        // A file that changed since it was chosen reads short.
        if (source.batch.length === 0) return -1;
        readAhead(source, offset + source.batch.length);
      }
      const from = offset - source.batchStart;
      const count = Math.min(capacity, source.batch.length - from);
      engine.HEAPU8.set(source.batch.subarray(from, from + count), pointer);
      return count;
    } catch (e) {
      return -1;
    }
  },
  async openSink(name) {
    const sink = {name, number: 0, staging: new Uint8Array(kBatch), filled: 0, failed: false,
                  writable: null, handle: null, writing: null, before: null};
    if (saveMode === 'picker') {
      const answer = await askPageToSave(name);
      if (answer.declined) return 0;
      if (answer.handle) {
        try {
          sink.handle = answer.handle;
          sink.createdEmpty = (await answer.handle.getFile()).size === 0;
          sink.writable = await answer.handle.createWritable();
        } catch (e) {
          return -1;
        }
      }
    }
    const number = nextSink++;
    sink.number = number;
    sinks.set(number, sink);
    return number;
  },
  // Called for every batch the engine makes, without a pause: the bytes are
  // copied out of the engine's memory (it reuses its buffer) into the sink's
  // one staging buffer, handed on whenever it is full. 2 asks the engine to
  // wait for the chosen file before it goes on.
  put(number, bytes) {
    const sink = sinks.get(number);
    let waitFor = false;
    for (let from = 0; from < bytes.length;) {
      const count = Math.min(bytes.length - from, kBatch - sink.filled);
      sink.staging.set(bytes.subarray(from, from + count), sink.filled);
      sink.filled += count;
      from += count;
      if (sink.filled === kBatch) waitFor = handOn(sink) || waitFor;
    }
    if (sink.failed) return 0;
    return waitFor ? 2 : 1;
  },
  async wait(number) {
    const sink = sinks.get(number);
    try {
      if (sink.before) await sink.before;
    } catch (e) {
      sink.failed = true;
    }
    sink.before = null;
    return sink.failed ? 0 : 1;
  },
  async finish(number) {
    const sink = sinks.get(number);
    sinks.delete(number);
    handOn(sink);
    sink.staging = null;
    try {
      if (sink.writable) {
        await sink.writing;
        await sink.writable.close();
        postMessage({type: 'saved', name: sink.handle.name});
      } else {
        postMessage({type: 'download', name: sink.name, sink: number});
      }
      return sink.failed ? 0 : 1;
    } catch (e) {
      return 0;
    }
  },
  async abandon(number) {
    const sink = sinks.get(number);
    if (!sink) return;
    sinks.delete(number);
    sink.staging = null;
    if (!sink.writable) {
      // The page lets go of the batches it was given.
      postMessage({type: 'drop', sink: number});
    } else {
      // The chosen file keeps what it held: the browser writes to a file of
      // its own until close. A file the picker made for this run goes again.
      try { await sink.writable.abort(); } catch (e) { /* nothing was written */ }
      if (sink.createdEmpty && sink.handle.remove) {
        try { await sink.handle.remove(); } catch (e) { /* left empty */ }
      }
    }
  },
};

// Hands the staged bytes on. A download's go to the page, the buffer itself
// given away rather than copied: the page makes them into blobs (the
// browser's copy) on its own thread while the engine goes on, and gathers
// them until the end. A chosen file is written as the run goes, one blob a
// batch, the engine going on while the browser writes one batch and
// waiting, when asked to, only for the batch before it, so that at most two
// are held. True when the engine should wait.
function handOn(sink) {
  if (sink.filled === 0) return false;
  if (!sink.writable) {
    const bytes = sink.staging.buffer;
    postMessage({type: 'part', sink: sink.number, bytes, size: sink.filled}, [bytes]);
    sink.filled = 0;
    const spare = spareBuffers.pop();
    sink.staging = new Uint8Array(spare || new ArrayBuffer(kBatch));
    return false;
  }
  const blob = new Blob([sink.staging.subarray(0, sink.filled)]);
  sink.filled = 0;
  sink.before = sink.writing;
  sink.writing = sink.writable.write(blob);
  sink.writing.catch(() => { sink.failed = true; });
  return sink.before !== null;
}

let lastProgress = 0;
self.varnokaRun = {
  phase(transforming) {
    postMessage({type: 'phase', transforming: transforming !== 0});
  },
  progress(done, total) {
    const now = performance.now();
    if (now - lastProgress < 100 && done < total) return;
    lastProgress = now;
    // The engine's memory rides along, for the benchmark to read.
    postMessage({type: 'progress', done, total, heap: engine.HEAPU8.length});
  },
  // Asked for every batch: 2 when it is time to pause and listen.
  cancelState() {
    if (cancelRequested) return 1;
    return performance.now() - lastLook >= kCancelLookMs ? 2 : 0;
  },
  async lookForCancel() {
    lastLook = performance.now();
    await yieldToMessages();
    return cancelRequested ? 1 : 0;
  },
};

function call(name, returns, types, values) {
  return engine.ccall(name, returns, types, values, {async: true});
}

async function loadKey(file) {
  const bytes = new Uint8Array(new FileReaderSync().readAsArrayBuffer(file));
  const pointer = engine._malloc(Math.max(1, bytes.length));
  if (pointer === 0) return {verdict: 'unloadable'};
  try {
    engine.HEAPU8.set(bytes, pointer);
    const verdict = await call('varnoka_load_key', 'string', ['number', 'number', 'string'],
                               [pointer, bytes.length, file.name]);
    const reply = {verdict};
    if (verdict !== 'unloadable' && verdict !== 'not-in-browser') {
      reply.incomplete = engine._varnoka_key_incomplete() !== 0;
      reply.fingerprint = engine.UTF8ToString(engine._varnoka_key_fingerprint());
      const width = engine._varnoka_preview_width();
      const height = engine._varnoka_preview_height();
      const at = engine._varnoka_preview();
      reply.preview = {width, height, rgba: engine.HEAPU8.slice(at, at + width * height * 4)};
    }
    return reply;
  } finally {
    engine._free(pointer);
  }
}

async function run(op, file, mode) {
  cancelRequested = false;
  lastLook = performance.now();
  saveMode = mode;
  const source = op === 'encrypt' ? 'plain' : 'container';
  sources.set(source, {file, batch: null, batchStart: 0, ahead: null});
  try {
    const outcome = await call(op === 'encrypt' ? 'varnoka_encrypt' : 'varnoka_decrypt',
                               'string', ['string', 'string'], [source, file.name]);
    return {outcome, output: engine.UTF8ToString(engine._varnoka_last_output()),
            keyGood: engine._varnoka_key_good() !== 0};
  } finally {
    sources.delete(source);
  }
}

const ready = VarnokaEngine().then((module) => { engine = module; });

// Requests are answered one at a time, in order; Cancel and the answers of
// the save picker are taken at once.
let queue = Promise.resolve();
self.onmessage = (event) => {
  const message = event.data;
  if (message.op === 'cancel') {
    cancelRequested = true;
    return;
  }
  if (message.op === 'spare') {
    if (spareBuffers.length < kMostSpareBuffers) spareBuffers.push(message.bytes);
    return;
  }
  if (message.op === 'saveAnswer') {
    const resolve = pendingSaves.get(message.id);
    pendingSaves.delete(message.id);
    if (resolve) resolve(message);
    return;
  }
  queue = queue.then(async () => {
    await ready;
    let reply;
    try {
      if (message.op === 'key') {
        reply = await loadKey(message.file);
      } else {
        reply = await run(message.op, message.file, message.saveMode);
      }
    } catch (e) {
      reply = {failed: String(e)};
    }
    postMessage({type: 'done', id: message.id, ...reply});
  });
};
ready.then(() => postMessage({type: 'ready'}),
           (e) => postMessage({type: 'engine-failed', reason: String(e)}));
