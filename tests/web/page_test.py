#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""The web edition in a real browser: headless Chromium driven through
chromedriver, against the native varnoka-cli. Prints "N passed, N failed" and
exits non-zero on any failure.

usage: page_test.py --page varnoka.html --cli build/src/varnoka-cli --data tests/data
"""

import argparse
import contextlib
import hashlib
import http.server
import json
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import traceback
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

MIB = 1 << 20
# A run in the page may take this long before a test gives up on it; a
# loaded machine is slow, and no test measures speed.
RUN_TIMEOUT = 600


def pattern(size, seed=0):
    """Bytes that differ from block to block, made quickly in large sizes."""
    unit = bytes((i * 7 + 3 + seed) % 256 for i in range(251))
    data = (unit * (size // len(unit) + 1))[:size]
    return data


def grey_bmp(path, grey, width=4, height=4):
    """A 24-bit BMP whose pixel (x, y) is the grey level grey(x, y)."""
    rows = b''
    for y in range(height):
        row = b''.join(bytes([grey(x, y)] * 3) for x in range(width))
        rows += row + b'\0' * ((4 - len(row) % 4) % 4)
    header = b'BM' + (54 + len(rows)).to_bytes(4, 'little') + b'\0\0\0\0' + \
        (54).to_bytes(4, 'little')
    info = (40).to_bytes(4, 'little') + width.to_bytes(4, 'little') + \
        height.to_bytes(4, 'little') + (1).to_bytes(2, 'little') + (24).to_bytes(2, 'little') + \
        b'\0' * 24
    path.write_bytes(header + info + rows)


class Page:
    """One browser with the page open, and the folder its downloads land in."""

    def __init__(self, url, work, flags=()):
        self.work = work
        self.downloads = work / 'downloads'
        self.downloads.mkdir(parents=True, exist_ok=True)
        profile = tempfile.mkdtemp(prefix='profile-', dir=work)
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which('chromium') or '/usr/bin/chromium'
        # The network is closed here: without these Chromium keeps trying
        # to reach its services.
        for flag in ('--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic',
                     '--no-first-run', '--disable-background-networking',
                     '--disable-component-update', '--disable-sync',
                     '--disable-dev-shm-usage', f'--user-data-dir={profile}', *flags):
            options.add_argument(flag)
        options.set_capability('goog:loggingPrefs', {'performance': 'ALL'})
        service = Service(shutil.which('chromedriver') or '/usr/bin/chromedriver')
        self.driver = webdriver.Chrome(service=service, options=options)
        self.driver.execute_cdp_cmd('Browser.setDownloadBehavior',
                                    {'behavior': 'allow', 'downloadPath': str(self.downloads),
                                     'eventsEnabled': True})
        self.driver.get(url)
        self.wait(lambda d: d.execute_script('return document.body.dataset.engine') is not None)
        engine = self.driver.execute_script('return document.body.dataset.engine')
        if engine != 'ready':
            raise AssertionError(f'the engine did not start: {engine}')
        # The tests save through downloads, as browsers without a save
        # picker do: a headless browser cannot answer the picker.
        self.driver.execute_script('delete window.showSaveFilePicker;')
        self.driver.execute_script('window.showSaveFilePicker = undefined;')

    def close(self):
        self.driver.quit()

    def wait(self, condition, timeout=60):
        return WebDriverWait(self.driver, timeout, poll_frequency=0.1).until(condition)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def texts(self):
        return json.loads(self.js("return document.getElementById('page-data').textContent"))

    def by_label(self, name):
        return self.driver.find_element(By.CSS_SELECTOR, f'[aria-label="{name}"]')

    def status(self):
        return self.driver.find_element(By.CSS_SELECTOR, '[role="status"]').text

    def idle(self, timeout=RUN_TIMEOUT):
        self.wait(lambda d: d.execute_script('return document.body.dataset.busy') is None,
                  timeout)

    def choose(self, label, path):
        self.by_label(label).send_keys(str(path))

    def message(self, timeout=RUN_TIMEOUT):
        """The text of the message box the page shows next, which is then closed."""
        self.wait(lambda d: d.execute_script("return document.getElementById('message').open"),
                  timeout)
        text = self.js("return document.getElementById('message-text').textContent")
        pending = self.pending_messages()
        self.driver.find_element(By.ID, 'message-ok').click()
        # Closed once the page has counted it as closed.
        self.wait(lambda d: self.pending_messages() < pending)
        return text

    def pending_messages(self):
        return int(self.js('return document.body.dataset.messages || 0'))

    def no_message(self):
        return self.pending_messages() == 0

    def press(self, control):
        """Presses a command button by its text, from the keyboard."""
        text = self.texts()['controls'][control][0]
        button = [b for b in self.driver.find_elements(By.TAG_NAME, 'button')
                  if b.text == text][0]
        self.js('arguments[0].focus()', button)
        button.send_keys(Keys.ENTER)

    def load_key(self, path):
        self.choose('Key image', path)
        self.idle()

    def downloaded(self, name, timeout=RUN_TIMEOUT):
        """Waits for a finished download and takes it out of the folder."""
        target = self.downloads / name
        deadline = time.time() + timeout
        while time.time() < deadline:
            partial = list(self.downloads.glob('*.crdownload'))
            if target.exists() and not partial:
                data = target.read_bytes()
                target.unlink()
                return data
            time.sleep(0.1)
        raise AssertionError(f'no download {name}; the folder has '
                             f'{sorted(p.name for p in self.downloads.iterdir())}')

    def nothing_downloaded(self, settle=1.5):
        time.sleep(settle)
        left = sorted(p.name for p in self.downloads.iterdir())
        assert not left, f'downloads appeared: {left}'

    def requests(self):
        """Every URL the page and its worker asked the network layer for."""
        urls = []
        for entry in self.driver.get_log('performance'):
            message = json.loads(entry['message'])['message']
            if message['method'] == 'Network.requestWillBeSent':
                urls.append(message['params']['request']['url'])
        return urls


class Suite:
    def __init__(self, args):
        self.args = args
        self.work = Path(tempfile.mkdtemp(prefix='varnoka-web-'))
        self.page_url = Path(args.page).resolve().as_uri()
        self.data = Path(args.data).resolve()
        self.golden = self.data / 'key' / 'golden_key.bmp'
        self.other = self.data / 'key' / 'other_key.bmp'
        self.page = None

    def cli(self, *arguments):
        return subprocess.run([self.args.cli, *map(str, arguments)], check=True,
                              capture_output=True, text=True).stdout

    def fingerprint(self, key):
        return json.loads(self.cli('key', '--json', key))['fingerprint']

    def fresh_page(self, url=None):
        if self.page:
            self.page.close()
        folder = self.work / f'run-{time.monotonic_ns()}'
        self.page = Page(url or self.page_url, folder)
        self.T = self.page.texts()['texts']
        return self.page

    @contextlib.contextmanager
    def served(self, seen=None):
        """The page's folder on a static server of this machine; the request
        lines it answers go to `seen`. Yields the page's address."""
        folder = Path(self.args.page).resolve().parent
        name = Path(self.args.page).name

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *a, **k):
                super().__init__(*a, directory=str(folder), **k)

            def log_message(self, *a):
                if seen is not None:
                    seen.append(self.requestline)

        server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            yield f'http://127.0.0.1:{server.server_port}/{name}'
        finally:
            server.shutdown()

    def file(self, name, data):
        path = self.work / 'files' / name
        path.parent.mkdir(exist_ok=True)
        path.write_bytes(data)
        return path

    def encrypt_in_page(self, path, container_name):
        page = self.page
        page.choose('File to encrypt', path)
        page.wait(lambda d: d.execute_script(
            "return document.getElementById('plain-path').value") == path.name)
        page.press('kEncryptButton')
        assert page.message() == self.T['kEncryptedFileSaved'] + container_name
        return page.downloaded(container_name)

    def decrypt_in_page(self, path, restored_name):
        page = self.page
        page.choose('File to decrypt', path)
        page.wait(lambda d: d.execute_script(
            "return document.getElementById('container-path').value") == path.name)
        page.press('kDecryptButton')
        assert page.message() == self.T['kFileExtracted'] + restored_name
        return page.downloaded(restored_name)

    # --- The tests -----------------------------------------------------

    def test_key_accepted_with_the_clis_fingerprint(self):
        page = self.fresh_page()
        assert page.status() == self.T['kWelcome']
        for key in (self.golden, self.data / 'key' / 'transparent_key.gif'):
            page.load_key(key)
            assert page.no_message(), page.message()
            shown = page.driver.find_element(By.ID, 'fingerprint').text
            assert shown == self.T['kKeyFingerprint'] + self.fingerprint(key), shown
            assert page.status() == self.T['kWelcome']

    def test_library_formats_give_the_clis_verdicts(self):
        """Every JPEG, PNG, TIFF and JPEG 2000 fixture, and a PNG key written
        here: the page's verdict is varnoka-cli's, and an accepted key has its
        fingerprint, so the page decoded the same pixels."""
        page = self.fresh_page()
        noise = bytes(pattern(64 * 48 * 3, 11)[i] ^ (i * 97 % 256) for i in range(64 * 48 * 3))
        pictures = [self.write_png('noise_key.png', 64, 48, noise)]
        for folder in ('jpeg', 'png', 'tiff', 'jp2', 'jpc'):
            pictures += sorted(p for p in (self.data / folder).iterdir() if p.is_file())
        words = {'poor-quality': self.T['kPoorQualityKey'],
                 'poor-balance': self.T['kNotGoodRandomNumbers']}
        accepted = 0
        for picture in pictures:
            result = subprocess.run([self.args.cli, 'key', '--json', str(picture)],
                                    capture_output=True, text=True)
            facts = json.loads(result.stdout.splitlines()[0])
            expected = []
            if 'width' not in facts:
                expected.append(self.T['kImageCannotBeLoaded'])
            elif not facts['accepted']:
                expected.append(words[facts['error']])
            if facts.get('incomplete'):
                expected.append(self.T['kIncompleteKeyImage'])
            page.load_key(picture)
            shown = []
            while not page.no_message():
                shown.append(page.message())
            assert shown == expected, (picture.name, shown, expected)
            if facts.get('accepted'):
                accepted += 1
                fingerprint = page.driver.find_element(By.ID, 'fingerprint').text
                assert fingerprint == self.T['kKeyFingerprint'] + facts['fingerprint'], \
                    (picture.name, fingerprint)
        assert accepted >= 3, accepted

    def write_png(self, name, width, height, rgb):
        """An 8-bit RGB PNG of the given rows, written with zlib alone."""
        import struct
        import zlib

        def chunk(kind, data):
            body = kind + data
            return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))

        raw = b''.join(b'\0' + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))
        png = b'\x89PNG\r\n\x1a\n' + \
            chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) + \
            chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')
        return self.file(name, png)

    def test_rejected_keys_get_the_systems_messages(self):
        page = self.fresh_page()
        # Half 0, half 128: no offset balances the bits. One grey: too few
        # colour values.
        unbalanced = self.work / 'unbalanced.bmp'
        grey_bmp(unbalanced, lambda x, y: 0 if x < 2 else 128)
        flat = self.work / 'flat.bmp'
        grey_bmp(flat, lambda x, y: 128)
        noise = self.file('not_a_picture.bmp', pattern(5000))
        # A JPEG cut short: libjpeg fills in the rest, and the key works.
        whole = (self.data / 'jpeg' / 'noisy_key.jpg').read_bytes()
        cut = self.file('cut_key.jpg', whole[:len(whole) * 4 // 5])
        cases = [
            (unbalanced, [self.T['kNotGoodRandomNumbers']]),
            (flat, [self.T['kPoorQualityKey']]),
            (noise, [self.T['kImageCannotBeLoaded']]),
        ]
        for key, expected in cases:
            page.load_key(key)
            got = [page.message()]
            assert got == expected, (key.name, got)
            assert page.driver.find_element(By.ID, 'fingerprint').text == ''
            # No key is in use: encrypting asks for one.
            page.press('kEncryptButton')
            assert page.message() == self.T['kSelectKeyImage']
        # A key image whose file ends early works, with the warning.
        page.load_key(cut)
        assert page.message() == self.T['kIncompleteKeyImage']
        assert page.driver.find_element(By.ID, 'fingerprint').text == \
            self.T['kKeyFingerprint'] + self.fingerprint(cut)

    def test_metafile_key_is_not_available_in_a_browser(self):
        wmf = sorted((self.data / 'wmf').glob('*.wmf'))
        assert wmf, 'no WMF fixture'
        page = self.fresh_page()
        if page.texts()['wmf']:
            return
        page.load_key(wmf[0])
        text = page.message()
        assert 'not available' in text and 'browser' in text, text

    def test_page_and_cli_make_the_same_containers_both_ways(self):
        page = self.fresh_page()
        page.load_key(self.golden)
        plain = pattern(3 * MIB + 123, 5)
        # Page encrypts, varnoka-cli decrypts.
        container = self.encrypt_in_page(self.file('report.pdf', plain), 'report.ncr')
        theirs = self.work / 'cli'
        theirs.mkdir(exist_ok=True)
        self.cli('encrypt', '-q', '-k', self.golden, '-o', theirs / 'report.ncr',
                 self.work / 'files' / 'report.pdf')
        assert container == (theirs / 'report.ncr').read_bytes()
        (theirs / 'page.ncr').write_bytes(container)
        self.cli('decrypt', '-q', '-k', self.golden, '-o', theirs / 'back', theirs / 'page.ncr')
        assert (theirs / 'back.pdf').read_bytes() == plain
        # varnoka-cli encrypts, the page decrypts.
        other_plain = pattern(700_001, 9)
        source = self.file('notes.txt', other_plain)
        self.cli('encrypt', '-q', '-k', self.golden, '-o', theirs / 'Notes.NCR', source)
        restored = self.decrypt_in_page(theirs / 'Notes.NCR', 'Notes.txt')
        assert restored == other_plain

    def test_format_vectors_through_the_page(self):
        page = self.fresh_page()
        vectors = sorted((self.data / 'containers').glob('*.vec'))
        assert vectors
        key_in_page = None
        for path in vectors:
            fields = {}
            for line in path.read_text(encoding='utf-8').splitlines():
                if line and not line.startswith('#'):
                    name, _, value = line.partition(': ')
                    fields[name.rstrip(':')] = value
            key = self.data / fields['key']
            if key != key_in_page:
                page.load_key(key)
                key_in_page = key
            container = bytes.fromhex(fields['container'])
            stem = path.stem
            if fields['expect'] != 'ok':
                page.choose('File to decrypt', self.file(stem + '.ncr', container))
                page.press('kDecryptButton')
                assert page.message() == self.T['kCorruptedOrInvalidKey'], stem
                page.nothing_downloaded(0.5)
                continue
            plain = pattern_of(fields['plain'])
            extension = fields['extension']
            # A name cannot hold "/": that vector is decrypted only.
            if '/' not in extension:
                name = stem + ('.' + extension if extension else '')
                made = self.encrypt_in_page(self.file(name, plain), stem + '.ncr')
                assert made == container, stem
            restored = stem + '_back' + ('.' + fields['restored'] if fields['restored'] else '')
            back = self.decrypt_in_page(self.file(stem + '_back.ncr', container), restored)
            assert back == plain, stem

    def test_wrong_key_is_refused_and_nothing_saved(self):
        page = self.fresh_page()
        source = self.file('secret.txt', pattern(100_000))
        theirs = self.work / 'cli'
        theirs.mkdir(exist_ok=True)
        self.cli('encrypt', '-q', '-f', '-k', self.golden, '-o', theirs / 'secret.ncr', source)
        page.load_key(self.other)
        assert page.no_message()
        page.choose('File to decrypt', theirs / 'secret.ncr')
        page.press('kDecryptButton')
        assert page.message() == self.T['kCorruptedOrInvalidKey']
        page.nothing_downloaded()

    def test_cancel_mid_run_saves_nothing(self):
        page = self.fresh_page()
        page.load_key(self.golden)
        big = self.work / 'files' / 'big.bin'
        big.parent.mkdir(exist_ok=True)
        with open(big, 'wb') as f:
            f.truncate(1536 * MIB)
        page.choose('File to encrypt', big)
        page.press('kEncryptButton')
        page.wait(lambda d: d.execute_script(
            "const p = document.getElementById('progress');"
            "return !p.hidden && p.value > 0;"), RUN_TIMEOUT)
        cancel = page.driver.find_element(By.ID, 'cancel')
        assert cancel.text == self.T['kCancelRun']
        # Cancel has the focus once the run shows: Enter presses it.
        assert page.driver.switch_to.active_element == cancel
        cancel.send_keys(Keys.ENTER)
        page.idle()
        assert page.driver.find_element(By.ID, 'run-note').text == self.T['kRunCancelled']
        assert page.no_message()
        assert page.status() == self.T['kWelcome']
        page.nothing_downloaded()

    def test_large_download_is_announced_before_the_run(self):
        """Without a save picker a result becomes a download, which the
        browser puts together in its memory: a large file chosen on either
        side is met with a word about that before any run; a small file, or
        any file where there is a picker, with none."""
        page = self.fresh_page()
        note = page.driver.find_element(By.ID, 'save-note')
        folder = self.work / 'files'
        folder.mkdir(exist_ok=True)

        def sparse(name, size):
            with open(folder / name, 'wb') as f:
                f.truncate(size)
            return folder / name

        cases = [
            ('File to encrypt', 'plain-path', sparse('large.iso', 256 * MIB), True),
            ('File to encrypt', 'plain-path', sparse('smaller.iso', 256 * MIB - 1), False),
            ('File to decrypt', 'container-path', sparse('large.ncr', 300 * MIB), True),
            ('File to decrypt', 'container-path', self.file('small.ncr', b'x' * 1000), False),
        ]
        for label, shown_in, path, announced in cases:
            page.choose(label, path)
            page.wait(lambda d: d.execute_script(
                f"return document.getElementById('{shown_in}').value") == path.name)
            assert note.is_displayed() == announced, path.name
            if announced:
                assert 'download' in note.text and 'memory' in note.text, note.text
        # With a picker the result is written as the run goes.
        page.js('window.showSaveFilePicker = async () => {'
                "  throw new DOMException('closed', 'AbortError'); };")
        page.choose('File to encrypt', sparse('large_picked.iso', 512 * MIB))
        page.wait(lambda d: d.execute_script(
            "return document.getElementById('plain-path').value") == 'large_picked.iso')
        assert not note.is_displayed()

    def test_a_file_of_many_batches_round_trips(self):
        page = self.fresh_page()
        page.load_key(self.golden)
        plain = pattern(64 * MIB + 17, 3)
        digest = hashlib.sha256(plain).digest()
        container = self.encrypt_in_page(self.file('large.dat', plain), 'large.ncr')
        del plain
        assert len(container) == 64 * MIB + 17 + 9
        restored = self.decrypt_in_page(self.file('large_copy.ncr', container), 'large_copy.dat')
        assert hashlib.sha256(restored).digest() == digest

    def test_files_dropped_on_each_side(self):
        page = self.fresh_page()
        plain = pattern(1000, 4)

        def drop(zone, name, data):
            page.js("""
                const transfer = new DataTransfer();
                transfer.items.add(new File([new Uint8Array(arguments[2])], arguments[1]));
                const zone = document.getElementById(arguments[0]);
                zone.dispatchEvent(new DragEvent('dragover', {dataTransfer: transfer,
                                                             cancelable: true}));
                zone.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer,
                                                         cancelable: true}));
                """, zone, name, list(data))

        drop('key-side', 'golden_key.bmp', self.golden.read_bytes())
        page.wait(lambda d: d.execute_script(
            "return document.getElementById('key-path').value") == 'golden_key.bmp')
        page.idle()
        drop('encrypt-side', 'dropped.txt', plain)
        page.wait(lambda d: d.execute_script(
            "return document.getElementById('plain-path').value") == 'dropped.txt')
        page.press('kEncryptButton')
        assert page.message() == self.T['kEncryptedFileSaved'] + 'dropped.ncr'
        container = page.downloaded('dropped.ncr')
        drop('decrypt-side', 'dropped.ncr', container)
        page.wait(lambda d: d.execute_script(
            "return document.getElementById('container-path').value") == 'dropped.ncr')
        page.press('kDecryptButton')
        assert page.message() == self.T['kFileExtracted'] + 'dropped.txt'
        assert page.downloaded('dropped.txt') == plain

    def test_no_network_request_from_disk_or_a_server(self):
        # From disk: every request the browser made is the page's own file
        # or something the page made in memory.
        page = self.fresh_page()
        page.load_key(self.golden)
        self.encrypt_in_page(self.file('small.txt', b'hello'), 'small.ncr')
        # (The browser's own pages, chrome:, are no network requests.)
        for url in page.requests():
            assert url == self.page_url or url.startswith(('blob:', 'data:', 'chrome:')), url
        # From a static server: the server sees the page and nothing else.
        seen = []
        with self.served(seen) as url:
            page = self.fresh_page(url)
            page.load_key(self.golden)
            self.encrypt_in_page(self.file('small.txt', b'hello'), 'small.ncr')
            # The page's policy refuses a request even to its own server.
            refused = page.driver.execute_async_script("""
                const done = arguments[arguments.length - 1];
                fetch('/probe').then(() => done(false), () => done(true));""")
            assert refused
        assert seen == [f'GET /{Path(self.args.page).name} HTTP/1.1'], seen

    def test_save_picker_writes_the_chosen_file_or_nothing(self):
        """Where the browser has a save picker, the result goes into the file
        chosen there, under the name the picker was offered; a picker closed
        without a choice ends the run as a cancelled one. Headless Chromium
        cannot show the picker: it is answered with a file of the page's
        private storage, a real file handle, which needs a server's origin."""
        # Several batches of 4 MiB: the worker writes the chosen file as the
        # run goes, the engine waiting for the browser now and then.
        plain = pattern(9 * MIB + 300_000, 6)
        source = self.file('report.pdf', plain)
        theirs = self.work / 'cli-picker'
        theirs.mkdir(exist_ok=True)
        self.cli('encrypt', '-q', '-f', '-k', self.golden, '-o', theirs / 'report.ncr', source)
        expected = hashlib.sha256((theirs / 'report.ncr').read_bytes()).hexdigest()
        with self.served() as url:
            page = self.fresh_page(url)
            page.js("""
                window.offered = [];
                window.showSaveFilePicker = async (options) => {
                  window.offered.push(options.suggestedName);
                  if (window.declinePicker) throw new DOMException('closed', 'AbortError');
                  const folder = await navigator.storage.getDirectory();
                  return folder.getFileHandle('chosen-' + options.suggestedName, {create: true});
                };""")
            page.load_key(self.golden)
            page.choose('File to encrypt', source)
            page.wait(lambda d: d.execute_script(
                "return document.getElementById('plain-path').value") == 'report.pdf')
            page.press('kEncryptButton')
            assert page.message() == self.T['kEncryptedFileSaved'] + 'chosen-report.ncr'
            assert page.js('return window.offered') == ['report.ncr']
            saved = page.driver.execute_async_script("""
                const done = arguments[arguments.length - 1];
                (async () => {
                  const folder = await navigator.storage.getDirectory();
                  const file = await (await folder.getFileHandle('chosen-report.ncr')).getFile();
                  const digest = await crypto.subtle.digest('SHA-256', await file.arrayBuffer());
                  return [...new Uint8Array(digest)]
                      .map((b) => b.toString(16).padStart(2, '0')).join('');
                })().then(done, (e) => done('failed: ' + e));""")
            assert saved == expected, saved
            # Declined: no message, the welcome, nothing saved anywhere.
            page.js('window.declinePicker = true;')
            page.press('kEncryptButton')
            page.idle()
            assert page.js('return window.offered') == ['report.ncr', 'report.ncr']
            assert page.no_message()
            assert page.status() == self.T['kWelcome']
            files = page.driver.execute_async_script("""
                const done = arguments[arguments.length - 1];
                (async () => {
                  const names = [];
                  for await (const name of (await navigator.storage.getDirectory()).keys()) {
                    names.push(name);
                  }
                  return names.sort();
                })().then(done, (e) => done(['failed: ' + e]));""")
            assert files == ['chosen-report.ncr'], files
            page.nothing_downloaded()

    def test_layout_at_200_percent_zoom(self):
        """A desktop window of 1280 by 800 at 200 % zoom is 640 by 400 CSS
        pixels at two device pixels each: every control stays inside the
        width, no text is cut, and a message box fits on the screen."""
        page = self.fresh_page()
        page.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
            'width': 640, 'height': 400, 'deviceScaleFactor': 2, 'mobile': False})
        try:
            assert page.js('return window.innerWidth') == 640
            overflow = page.js('return document.documentElement.scrollWidth - window.innerWidth')
            assert overflow <= 0, overflow
            cut = page.js("""
                const cut = [];
                for (const e of document.querySelectorAll('button, label, h1, h2, output, p')) {
                  if (e.hidden || e.offsetParent === null) continue;
                  const r = e.getBoundingClientRect();
                  if (r.left < 0 || r.right > window.innerWidth + 0.5 ||
                      e.scrollWidth > e.clientWidth + 1) {
                    cut.push(e.id || e.textContent);
                  }
                }
                return cut;""")
            assert not cut, cut
            page.press('kEncryptButton')
            page.wait(lambda d: d.execute_script(
                "return document.getElementById('message').open"))
            box = page.js("""
                const r = document.getElementById('message').getBoundingClientRect();
                return [r.left, r.top, r.right, r.bottom];""")
            assert box[0] >= 0 and box[1] >= 0 and box[2] <= 640 and box[3] <= 400, box
            assert page.message() == self.T['kSelectKeyImage']
        finally:
            page.driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})

    def test_keyboard_alone_and_texts_on_the_controls(self):
        page = self.fresh_page()
        controls = page.texts()['controls']
        buttons = [b.text for b in page.driver.find_elements(By.CSS_SELECTOR, 'button.command')]
        assert buttons == [controls[c][0] for c in (
            'kLoadPlainButton', 'kEncryptButton', 'kLoadKeyButton', 'kLoadContainerButton',
            'kDecryptButton')], buttons
        for name in ('Key image', 'File to encrypt', 'File to decrypt'):
            assert page.by_label(name).get_attribute('type') == 'file'
        # Tab reaches every command; Enter on Encrypt without a key speaks.
        reached = set()
        page.js('document.activeElement.blur()')
        for _ in range(30):
            ActionChains(page.driver).send_keys(Keys.TAB).perform()
            reached.add(page.driver.switch_to.active_element.text)
        assert set(buttons) <= reached, reached
        page.press('kEncryptButton')
        assert page.message() == self.T['kSelectKeyImage']
        page.load_key(self.golden)
        page.press('kDecryptButton')
        assert page.message() == self.T['kSelectFileToDecrypt']
        # At a phone's width nothing is wider than the window.
        page.driver.set_window_size(360, 800)
        overflow = page.js('return document.documentElement.scrollWidth - window.innerWidth')
        assert overflow <= 0, overflow


def pattern_of(description):
    """The plain text a vector names: "pattern N" is byte i = (7i + 3) mod 256."""
    kind, size = description.split(' ')
    assert kind == 'pattern'
    return bytes((i * 7 + 3) % 256 for i in range(int(size)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--page', required=True)
    parser.add_argument('--cli', required=True)
    parser.add_argument('--data', required=True)
    parser.add_argument('-k', dest='only', default='', help='run the tests whose name has this')
    args = parser.parse_args()
    suite = Suite(args)
    tests = [name for name in dir(Suite) if name.startswith('test_') and args.only in name]
    passed = failed = 0
    try:
        for name in tests:
            started = time.monotonic()
            try:
                getattr(suite, name)()
                passed += 1
                print(f'PASS {name} ({time.monotonic() - started:.1f}s)', flush=True)
            except Exception:  # noqa: BLE001 - every failure is reported, then the next test runs
                failed += 1
                print(f'FAIL {name}', flush=True)
                traceback.print_exc()
                if suite.page:
                    suite.page.close()
                    suite.page = None
    finally:
        if suite.page:
            suite.page.close()
        shutil.rmtree(suite.work, ignore_errors=True)
    print(f'{passed} passed, {failed} failed')
    return 1 if failed or not tests else 0


if __name__ == '__main__':
    sys.exit(main())
