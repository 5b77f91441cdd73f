#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""The web edition's speed and memory, in headless Chromium, beside the native
varnoka-cli --threads 1 on the same file and key in the same run.

  speed:  a SIZE_MIB file (default 256) encrypted and decrypted in the page and
          by varnoka-cli --threads 1, each ROUNDS times; the median in MB/s
  memory: a BIG_MIB file (default 2048) round-tripped in the page, served from
          this machine (127.0.0.1) isolated from other origins so that the
          browser measures the page's own memory: every second the page asks
          performance.measureUserAgentSpecificMemory() for the bytes of the
          page and its worker (JavaScript heaps, the WebAssembly memory and
          the DOM), and the peak is kept. The resident memory of this
          Chromium's processes is sampled beside it: the browser process,
          which holds a download until it is saved, and the renderers, which
          hold the page and its worker. The results are saved as downloads,
          or with --save picker into files of the page's private storage
          through the save picker's path (a headless browser cannot show the
          picker itself); the container decrypted then is varnoka-cli's.

The load average before and after says how quiet the machine was.

usage: bench/web_bench.py --page varnoka.html --cli build/src/varnoka-cli
           [--key tests/data/key/golden_key.bmp] [--size-mib 256] [--big-mib 2048]
           [--rounds 3] [--skip-big] [--skip-speed] [--save download|picker]
"""

import argparse
import collections
import functools
import http.server
import itertools
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
from pathlib import Path

import trio
import trio_websocket

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / 'tests' / 'web'))
from page_test import MIB, Page, pattern  # noqa: E402


def chromium_rss(root):
    """Resident bytes of the browser process and of the renderer processes
    (pages and workers) of the Chromium under the process `root`."""
    children = {}
    for pid in os.listdir('/proc'):
        if pid.isdigit():
            try:
                stat = Path(f'/proc/{pid}/stat').read_text()
                children.setdefault(int(stat.rsplit(')', 1)[1].split()[1]), []).append(int(pid))
            except OSError:
                continue
    totals = {'browser': 0, 'renderers': 0}
    todo = list(children.get(root, []))
    while todo:
        pid = todo.pop()
        todo += children.get(pid, [])
        try:
            # Chromium rewrites the command lines of its processes with spaces.
            words = Path(f'/proc/{pid}/cmdline').read_bytes().replace(b'\0', b' ').split()
            kind = [w for w in words if w.startswith(b'--type=')]
            if kind and kind[0] != b'--type=renderer':
                continue
            if not kind and b'chrom' not in words[0]:
                continue
            for line in Path(f'/proc/{pid}/status').read_text().splitlines():
                if line.startswith('VmRSS:'):
                    totals['renderers' if kind else 'browser'] += int(line.split()[1]) * 1024
        except (OSError, IndexError):
            continue
    return totals


class Sampler(threading.Thread):
    def __init__(self, root):
        super().__init__(daemon=True)
        self.root = root
        self.peak = {}
        self.running = True

    def run(self):
        while self.running:
            for kind, rss in chromium_rss(self.root).items():
                self.peak[kind] = max(self.peak.get(kind, 0), rss)
            time.sleep(0.2)


class IsolatingHandler(http.server.SimpleHTTPRequestHandler):
    """Serves the page isolated from other origins, as the browser requires
    before it measures a page's memory."""

    def end_headers(self):
        self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
        self.send_header('Cross-Origin-Embedder-Policy', 'require-corp')
        super().end_headers()

    def log_message(self, *args):
        pass


class WorkerProfiler(threading.Thread):
    """A CPU profile of the page's worker, taken through the DevTools
    protocol while `running` is set: the browser's own connection is asked
    for the worker's target, and V8's sampling profiler runs inside it."""

    def __init__(self, driver, interval_us=500):
        super().__init__(daemon=True)
        address = driver.capabilities['goog:chromeOptions']['debuggerAddress']
        with urllib.request.urlopen(f'http://{address}/json/version') as answer:
            self.url = json.load(answer)['webSocketDebuggerUrl']
        self.interval_us = interval_us
        self.started = threading.Event()
        self.stopping = threading.Event()
        self.profile = None
        self.error = None

    def run(self):
        try:
            trio.run(self._profile)
        except Exception as e:  # reported by stop()
            self.error = e
            self.started.set()

    async def _profile(self):
        async with trio_websocket.open_websocket_url(
                self.url, max_message_size=1 << 30, message_queue_size=1024) as ws:
            ids = itertools.count(1)

            async def ask(method, params=None, session=None):
                number = next(ids)
                message = {'id': number, 'method': method, 'params': params or {}}
                if session:
                    message['sessionId'] = session
                await ws.send_message(json.dumps(message))
                while True:
                    answer = json.loads(await ws.get_message())
                    if answer.get('id') == number:
                        if 'error' in answer:
                            raise RuntimeError(f'{method}: {answer["error"]}')
                        return answer['result']

            targets = (await ask('Target.getTargets'))['targetInfos']
            workers = [t for t in targets if t['type'] == 'worker']
            if len(workers) != 1:
                raise RuntimeError(f'expected one worker, found {targets}')
            attached = await ask('Target.attachToTarget',
                                 {'targetId': workers[0]['targetId'], 'flatten': True})
            session = attached['sessionId']
            await ask('Profiler.enable', session=session)
            await ask('Profiler.setSamplingInterval', {'interval': self.interval_us}, session)
            await ask('Profiler.start', session=session)
            self.started.set()
            while not self.stopping.is_set():
                await trio.sleep(0.05)
            self.profile = (await ask('Profiler.stop', session=session))['profile']

    def stop(self):
        self.stopping.set()
        self.join()
        if self.error:
            raise self.error
        return self.profile


def profile_summary(profile, top=30):
    """Self time of each function in a V8 CPU profile, largest first, and the
    time under each of the page's own parts (a function counted once however
    deep it recurses)."""
    nodes = {n['id']: n for n in profile['nodes']}
    parent = {}
    for n in profile['nodes']:
        for c in n.get('children', []):
            parent[c] = n['id']
    deltas = profile['timeDeltas']
    self_us = collections.Counter()
    under_us = collections.Counter()
    total = 0
    for sample, delta in zip(profile['samples'][:-1], deltas[1:]):
        frame = nodes[sample]['callFrame']
        self_us[(frame['functionName'] or '(anonymous)', frame.get('url', '')[-30:])] += delta
        total += delta
        names = set()
        node = sample
        while node is not None:
            names.add(nodes[node]['callFrame']['functionName'] or '(anonymous)')
            node = parent.get(node)
        for name in names:
            under_us[name] += delta
    lines = [f'  {total / 1e6:.2f} s sampled; self time:']
    for (name, url), us in self_us.most_common(top):
        lines.append(f'  {us / 1e6:7.3f} s {100 * us / total:5.1f}%  {name[:100]}  {url}')
    lines.append('  time with the function on the stack:')
    for name, us in under_us.most_common(top):
        lines.append(f'  {us / 1e6:7.3f} s {100 * us / total:5.1f}%  {name[:100]}')
    return '\n'.join(lines)


# Runs in the page: measures its memory every second and keeps the peak with
# its breakdown. The browser answers at once with ForceEagerMeasureMemory.
START_MEASURING = """
window.memoryPeak = {bytes: 0, breakdown: [], samples: 0, error: null};
if (!self.crossOriginIsolated || !performance.measureUserAgentSpecificMemory) {
  window.memoryPeak.error = 'the page is not isolated: no measurement';
} else {
  const sample = async () => {
    try {
      const m = await performance.measureUserAgentSpecificMemory();
      window.memoryPeak.samples++;
      if (m.bytes > window.memoryPeak.bytes) {
        window.memoryPeak.bytes = m.bytes;
        window.memoryPeak.breakdown = m.breakdown.filter((b) => b.bytes > 0).map((b) => ({
          bytes: b.bytes, types: b.types.join('+'),
          scope: b.attribution.map((a) => a.scope).join('+')}));
      }
    } catch (e) {
      window.memoryPeak.error = String(e);
    }
    window.memoryTimer = setTimeout(sample, 1000);
  };
  sample();
}
"""


# Answers the save picker with a file of the page's private storage, as the
# web tests do: a real file handle, written as the run goes.
PRIVATE_PICKER = """
window.showSaveFilePicker = async (options) => {
  const folder = await navigator.storage.getDirectory();
  return folder.getFileHandle(options.suggestedName, {create: true});
};"""

PRIVATE_FILE_SIZE = """
const done = arguments[arguments.length - 1];
(async () => {
  const folder = await navigator.storage.getDirectory();
  const size = (await (await folder.getFileHandle(arguments[0])).getFile()).size;
  await folder.removeEntry(arguments[0]);
  return size;
})().then(done, (e) => done(String(e)));"""


def page_round(page, path, button, message_prefix, output, picked=False):
    page.choose('File to encrypt' if button == 'kEncryptButton' else 'File to decrypt', path)
    time.sleep(0.3)
    started = time.monotonic()
    page.press(button)
    text = page.message(timeout=3600)
    elapsed = time.monotonic() - started
    assert text.startswith(message_prefix), text
    if picked:
        return elapsed, page.driver.execute_async_script(PRIVATE_FILE_SIZE, output)
    target = page.downloads / output
    while not target.exists() or list(page.downloads.glob('*.crdownload')):
        time.sleep(0.05)
    # Chromium may still touch the file once it has its name; a file chosen
    # in the page that changes afterwards no longer reads. Taken once it has
    # stood still for a moment.
    seen = None
    while seen != (stat := target.stat()).st_mtime_ns:
        seen = stat.st_mtime_ns
        time.sleep(0.5)
    return elapsed, target


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--page', required=True)
    parser.add_argument('--cli', required=True)
    parser.add_argument('--key', default=str(Path(__file__).resolve().parent.parent /
                                             'tests/data/key/golden_key.bmp'))
    parser.add_argument('--size-mib', type=int, default=256)
    parser.add_argument('--big-mib', type=int, default=2048)
    parser.add_argument('--rounds', type=int, default=3)
    parser.add_argument('--skip-big', action='store_true')
    parser.add_argument('--skip-speed', action='store_true')
    parser.add_argument('--save', choices=('download', 'picker'), default='download')
    parser.add_argument('--profile', metavar='DIR',
                        help='then one more round of each, with a CPU profile of the worker '
                        'saved in DIR (names show with a page linked with --profiling-funcs)')
    args = parser.parse_args()
    print('load average before:', open('/proc/loadavg').read().strip())
    work = Path(tempfile.mkdtemp(prefix='varnoka-web-bench-'))
    plain = work / 'bench.bin'
    if not args.skip_speed or args.profile:
        plain.write_bytes(pattern(args.size_mib * MIB, 1))
    size_mb = args.size_mib * MIB / 1e6

    native = {'encrypt': [], 'decrypt': []}
    for _ in range(0 if args.skip_speed else args.rounds):
        started = time.monotonic()
        subprocess.run([args.cli, 'encrypt', '-q', '-f', '--threads', '1', '-k', args.key,
                        '-o', work / 'native.ncr', plain], check=True)
        native['encrypt'].append(time.monotonic() - started)
        started = time.monotonic()
        subprocess.run([args.cli, 'decrypt', '-q', '-f', '--threads', '1', '-k', args.key,
                        '-o', work / 'native_back', work / 'native.ncr'], check=True)
        native['decrypt'].append(time.monotonic() - started)

    page_path = Path(args.page).resolve()
    handler = functools.partial(IsolatingHandler, directory=str(page_path.parent))
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    page = Page(f'http://127.0.0.1:{server.server_port}/{page_path.name}', work / 'browser',
                flags=('--enable-blink-features=ForceEagerMeasureMemory',))
    texts = page.texts()['texts']
    try:
        page.load_key(Path(args.key))
        web = {'encrypt': [], 'decrypt': []}
        for n in range(0 if args.skip_speed else args.rounds):
            elapsed, container = page_round(page, plain, 'kEncryptButton',
                                            texts['kEncryptedFileSaved'], 'bench.ncr')
            web['encrypt'].append(elapsed)
            # A name of its own each round: a file input given the same path
            # again keeps the file it had, which no longer reads once changed.
            moved = work / f'web{n}.ncr'
            shutil.copyfile(container, moved)
            container.unlink()
            elapsed, restored = page_round(page, moved, 'kDecryptButton',
                                           texts['kFileExtracted'], f'web{n}.bin')
            web['decrypt'].append(elapsed)
            same = restored.read_bytes() == plain.read_bytes()
            restored.unlink()
            moved.unlink()
            assert same, 'the page did not restore the file'
        if not args.skip_speed:
            print(f'{args.size_mib} MiB, median of {args.rounds}:')
            for direction in ('encrypt', 'decrypt'):
                n = statistics.median(native[direction])
                w = statistics.median(web[direction])
                print(f'  {direction}: varnoka-cli --threads 1 {size_mb / n:7.1f} MB/s '
                      f'({n:.2f} s), page {size_mb / w:7.1f} MB/s ({w:.2f} s), '
                      f'page/native {n / w:.2f}')

        if args.profile:
            folder = Path(args.profile)
            folder.mkdir(parents=True, exist_ok=True)

            def profiled_round(*round_args):
                profiler = WorkerProfiler(page.driver)
                profiler.start()
                profiler.started.wait()
                elapsed, output = page_round(page, *round_args)
                return output, (elapsed, profiler.stop())

            profiles = {}
            container, profiles['encrypt'] = profiled_round(
                plain, 'kEncryptButton', texts['kEncryptedFileSaved'], 'bench.ncr')
            moved = work / 'profiled.ncr'
            shutil.copyfile(container, moved)
            container.unlink()
            restored, profiles['decrypt'] = profiled_round(
                moved, 'kDecryptButton', texts['kFileExtracted'], 'profiled.bin')
            restored.unlink()
            moved.unlink()
            for direction, (elapsed, profile) in profiles.items():
                (folder / f'{direction}.cpuprofile').write_text(json.dumps(profile))
                print(f'{direction}, profiled: {size_mb / elapsed:.1f} MB/s ({elapsed:.2f} s)')
                print(profile_summary(profile))

        if not args.skip_big:
            big = work / 'big.bin'
            with open(big, 'wb') as f:
                f.truncate(args.big_mib * MIB)
            picked = args.save == 'picker'
            if picked:
                # The container to decrypt is varnoka-cli's: a file of the
                # page's private storage cannot be chosen in the page.
                theirs = work / 'big_copy.ncr'
                subprocess.run([args.cli, 'encrypt', '-q', '-f', '-k', args.key, '-o', theirs, big],
                               check=True)
                page.js(PRIVATE_PICKER)
            # The page loaded, a key in use and nothing running: what the
            # processes hold before the run.
            root = page.driver.service.process.pid
            idle = chromium_rss(root)
            sampler = Sampler(root)
            sampler.start()
            page.js(START_MEASURING)
            elapsed_e, container = page_round(page, big, 'kEncryptButton',
                                              texts['kEncryptedFileSaved'], 'big.ncr', picked)
            big.unlink()
            moved = work / 'big_copy.ncr'
            if picked:
                made = container
            else:
                shutil.copyfile(container, moved)
                container.unlink()
            elapsed_d, restored = page_round(page, moved, 'kDecryptButton',
                                             texts['kFileExtracted'], 'big_copy.bin', picked)
            sampler.running = False
            sampler.join()
            page.js('clearTimeout(window.memoryTimer)')
            peak = page.js('return window.memoryPeak')
            if picked:
                ok = made == args.big_mib * MIB + 9 and restored == args.big_mib * MIB
            else:
                ok = restored.stat().st_size == args.big_mib * MIB
            heap = int(page.js('return document.body.dataset.enginePeak || 0'))
            saved = 'through the picker' if picked else 'as downloads'
            print(f'{args.big_mib} MiB round trip, saved {saved}: encrypt {elapsed_e:.1f} s, '
                  f'decrypt {elapsed_d:.1f} s, sizes {"right" if ok else "WRONG"}')
            if peak['error']:
                print(f'  page memory: not measured ({peak["error"]})')
            else:
                print(f'  peak memory of the page and its worker, as the browser measures it: '
                      f'{peak["bytes"] / MIB:.0f} MiB ({peak["samples"]} samples)')
                for part in sorted(peak['breakdown'], key=lambda b: -b['bytes']):
                    print(f'    {part["bytes"] / MIB:7.1f} MiB  {part["types"] or "-"}  '
                          f'{part["scope"] or "-"}')
            for kind, name in (('browser', 'the browser process'),
                               ('renderers', 'the renderer processes')):
                print(f'  resident memory of {name}: {idle[kind] / MIB:.0f} MiB before the run, '
                      f'{sampler.peak.get(kind, 0) / MIB:.0f} MiB at the peak')
            print(f'  peak WebAssembly heap of the engine: {heap / MIB:.0f} MiB')
    finally:
        page.close()
        server.shutdown()
        subprocess.run(['rm', '-rf', str(work)])
    print('load average after:', open('/proc/loadavg').read().strip())


if __name__ == '__main__':
    main()
