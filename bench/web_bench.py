#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""The web edition's speed and memory, in headless Chromium, beside the native
varnoka-cli --threads 1 on the same file and key in the same run.

  speed:  a SIZE_MIB file (default 256) encrypted and decrypted in the page and
          by varnoka-cli --threads 1, each ROUNDS times; the median in MB/s
  memory: a BIG_MIB file (default 2048) round-tripped in the page while the
          resident memory of Chromium's renderer processes (the page's and the
          worker's: WebAssembly heap, JavaScript and the browser's own) is
          sampled, with the engine's heap as the worker reports it

The load average before and after says how quiet the machine was.

usage: bench/web_bench.py --page varnoka.html --cli build/src/varnoka-cli
           [--key tests/data/key/golden_key.bmp] [--size-mib 256] [--big-mib 2048]
           [--rounds 3] [--skip-big]
"""

import argparse
import os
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

    page = Page(Path(args.page).resolve().as_uri(), work / 'browser')
    texts = page.texts()['texts']
    try:
        page.load_key(Path(args.key))
        web = {'encrypt': [], 'decrypt': []}
        for _ in range(args.rounds):
            elapsed, container = page_round(page, plain, 'kEncryptButton',
                                            texts['kEncryptedFileSaved'], 'bench.ncr')
            web['encrypt'].append(elapsed)
            moved = work / 'web.ncr'
            container.replace(moved)
            elapsed, restored = page_round(page, moved, 'kDecryptButton',
                                           texts['kFileExtracted'], 'web.bin')
            web['decrypt'].append(elapsed)
            same = restored.read_bytes() == plain.read_bytes()
            restored.unlink()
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
            sampler = Sampler()
            sampler.start()
            elapsed_e, container = page_round(page, big, 'kEncryptButton',
                                              texts['kEncryptedFileSaved'], 'big.ncr')
            big.unlink()
            moved = work / 'big_copy.ncr'
            container.replace(moved)
            elapsed_d, restored = page_round(page, moved, 'kDecryptButton',
                                             texts['kFileExtracted'], 'big_copy.bin')
            sampler.running = False
            sampler.join()
            ok = restored.stat().st_size == args.big_mib * MIB
            heap = int(page.js('return document.body.dataset.enginePeak || 0'))
            print(f'{args.big_mib} MiB round trip: encrypt {elapsed_e:.1f} s, decrypt '
                  f'{elapsed_d:.1f} s, size restored {"right" if ok else "WRONG"}')
            print(f'  peak resident memory of the renderer processes: {sampler.peak / MIB:.0f} MiB')
            print(f'  peak WebAssembly heap of the engine: {heap / MIB:.0f} MiB')
    finally:
        page.close()
        subprocess.run(['rm', '-rf', str(work)])
    print('load average after:', open('/proc/loadavg').read().strip())


if __name__ == '__main__':
    main()
