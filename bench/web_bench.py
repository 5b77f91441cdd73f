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
          the DOM), and the peak is kept. The resident memory of all
          Chromium's renderer processes is sampled beside it, as an upper
          bound that also holds what is the browser's own.

The load average before and after says how quiet the machine was.

usage: bench/web_bench.py --page varnoka.html --cli build/src/varnoka-cli
           [--key tests/data/key/golden_key.bmp] [--size-mib 256] [--big-mib 2048]
           [--rounds 3] [--skip-big]
"""

import argparse
import functools
import http.server
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / 'tests' / 'web'))
from page_test import MIB, Page, pattern  # noqa: E402


def renderer_rss():
    """Resident bytes of every Chromium renderer process (pages and workers)."""
    total = 0
    for pid in os.listdir('/proc'):
        if not pid.isdigit():
            continue
        try:
            cmdline = Path(f'/proc/{pid}/cmdline').read_bytes()
            if b'chromium' not in cmdline or b'--type=renderer' not in cmdline:
                continue
            for line in Path(f'/proc/{pid}/status').read_text().splitlines():
                if line.startswith('VmRSS:'):
                    total += int(line.split()[1]) * 1024
        except OSError:
            continue
    return total


class Sampler(threading.Thread):
    def __init__(self):
        super().__init__(daemon=True)
        self.peak = 0
        self.running = True

    def run(self):
        while self.running:
            self.peak = max(self.peak, renderer_rss())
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


def page_round(page, path, button, message_prefix, output):
    page.choose('File to encrypt' if button == 'kEncryptButton' else 'File to decrypt', path)
    time.sleep(0.3)
    started = time.monotonic()
    page.press(button)
    text = page.message(timeout=3600)
    elapsed = time.monotonic() - started
    assert text.startswith(message_prefix), text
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
    args = parser.parse_args()
    print('load average before:', open('/proc/loadavg').read().strip())
    work = Path(tempfile.mkdtemp(prefix='varnoka-web-bench-'))
    plain = work / 'bench.bin'
    plain.write_bytes(pattern(args.size_mib * MIB, 1))
    size_mb = args.size_mib * MIB / 1e6

    native = {'encrypt': [], 'decrypt': []}
    for _ in range(args.rounds):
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
        for n in range(args.rounds):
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
        print(f'{args.size_mib} MiB, median of {args.rounds}:')
        for direction in ('encrypt', 'decrypt'):
            n = statistics.median(native[direction])
            w = statistics.median(web[direction])
            print(f'  {direction}: varnoka-cli --threads 1 {size_mb / n:7.1f} MB/s ({n:.2f} s), '
                  f'page {size_mb / w:7.1f} MB/s ({w:.2f} s), page/native {n / w:.2f}')

        if not args.skip_big:
            big = work / 'big.bin'
            with open(big, 'wb') as f:
                f.truncate(args.big_mib * MIB)
            # The page loaded, a key in use and nothing running: what the
            # renderers hold before the run.
            idle_rss = renderer_rss()
            sampler = Sampler()
            sampler.start()
            page.js(START_MEASURING)
            elapsed_e, container = page_round(page, big, 'kEncryptButton',
                                              texts['kEncryptedFileSaved'], 'big.ncr')
            big.unlink()
            moved = work / 'big_copy.ncr'
            shutil.copyfile(container, moved)
            container.unlink()
            elapsed_d, restored = page_round(page, moved, 'kDecryptButton',
                                             texts['kFileExtracted'], 'big_copy.bin')
            sampler.running = False
            sampler.join()
            page.js('clearTimeout(window.memoryTimer)')
            peak = page.js('return window.memoryPeak')
            ok = restored.stat().st_size == args.big_mib * MIB
            heap = int(page.js('return document.body.dataset.enginePeak || 0'))
            print(f'{args.big_mib} MiB round trip: encrypt {elapsed_e:.1f} s, decrypt '
                  f'{elapsed_d:.1f} s, size restored {"right" if ok else "WRONG"}')
            if peak['error']:
                print(f'  page memory: not measured ({peak["error"]})')
            else:
                print(f'  peak memory of the page and its worker, as the browser measures it: '
                      f'{peak["bytes"] / MIB:.0f} MiB ({peak["samples"]} samples)')
                for part in sorted(peak['breakdown'], key=lambda b: -b['bytes']):
                    print(f'    {part["bytes"] / MIB:7.1f} MiB  {part["types"] or "-"}  '
                          f'{part["scope"] or "-"}')
            print(f'  resident memory of all renderer processes: {idle_rss / MIB:.0f} MiB '
                  f'before the run, {sampler.peak / MIB:.0f} MiB at the peak')
            print(f'  peak WebAssembly heap of the engine: {heap / MIB:.0f} MiB')
    finally:
        page.close()
        server.shutdown()
        subprocess.run(['rm', '-rf', str(work)])
    print('load average after:', open('/proc/loadavg').read().strip())


if __name__ == '__main__':
    main()
