#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Makes varnoka.html: the page, its style and script, the desktop program's
texts and the worker (the engine's script with the WebAssembly inside it) in
one file that needs nothing else. The texts are read from the desktop
program's own headers, so that they are written in one place only."""

import argparse
import base64
import hashlib
import json
import re
from pathlib import Path

STRING = r'"(?:[^"\\]|\\.)*"'


def unescape(literal):
    """The value of one C++ string literal (the escapes the headers use)."""
    body = literal[1:-1]
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c != '\\':
            out.append(c)
            i += 1
            continue
        kind = body[i + 1]
        if kind == 'u':
            out.append(chr(int(body[i + 2:i + 6], 16)))
            i += 6
        elif kind == 'U':
            out.append(chr(int(body[i + 2:i + 10], 16)))
            i += 10
        else:
            out.append({'n': '\n', 't': '\t', '"': '"', '\\': '\\', "'": "'"}[kind])
            i += 2
    return ''.join(out)


def shell_texts(header, version):
    """Every `inline constexpr std::string_view kName = ...;` of the header,
    its adjacent literals joined and the version macro filled in."""
    texts = {}
    pattern = re.compile(r'inline constexpr std::string_view (k\w+)\s*=\s*((?:' + STRING +
                         r'|VARNOKA_VERSION_SHOWN|\s)+);')
    for name, value in pattern.findall(header):
        parts = re.findall(STRING + r'|VARNOKA_VERSION_SHOWN', value)
        if not parts:
            raise SystemExit(f'{name}: no text found in {value!r}')
        texts[name] = ''.join(version if p == 'VARNOKA_VERSION_SHOWN' else unescape(p)
                              for p in parts)
    return texts


def control_texts(header):
    """The dialog's controls: id name -> [text, accessible name, description]."""
    controls = {}
    for name, body in re.findall(r'\{(k\w+), ControlKind::k\w+,(.*?)\}', header, re.S):
        controls[name] = [unescape(s) for s in re.findall(STRING, body)]
    return controls


def run_endings(source):
    """The desktop dialog's table of how a run ends: for each driver outcome,
    by the page's name for it (kWrongKey -> wrong-key), the text each
    direction shows (the name of a desktop text, or None), when the status
    line returns to the welcome, and what else changes."""
    said = r'\{(?:texts::(k\w+)|\{\}),\s*(k\w+)\}'
    row = re.compile(r'\{DriverOutcome::(k\w+),\s*' + said + r',\s*' + said +
                     r',\s*(?:true|false),\s*EndingEffect::(k\w+)\}')
    status = {'kUntouched': 'untouched', 'kWelcomeAfter': 'after'}
    effect = {'kNone': None, 'kShowOutput': 'show-output', 'kDistrustKey': 'distrust-key'}
    endings = {}
    for outcome, enc_text, enc_status, dec_text, dec_status, row_effect in row.findall(source):
        name = re.sub(r'(?<!^)([A-Z])', r'-\1', outcome[1:]).lower()
        endings[name] = {'encrypt': enc_text or None, 'decrypt': dec_text or None,
                         'status': {'encrypt': status[enc_status],
                                    'decrypt': status[dec_status]},
                         'effect': effect[row_effect]}
    # A row of another shape would be passed over: the build stops instead.
    rows = len(re.findall(r'\{DriverOutcome::k\w+,', source))
    if rows == 0 or len(endings) != rows:
        raise SystemExit(f'read {len(endings)} of the {rows} rows of the table of run endings')
    return endings


def csp_hash(text):
    digest = hashlib.sha256(text.encode('utf-8')).digest()
    return "'sha256-" + base64.b64encode(digest).decode('ascii') + "'"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--source', required=True, type=Path)
    parser.add_argument('--texts', required=True, type=Path)
    parser.add_argument('--controls', required=True, type=Path)
    parser.add_argument('--endings', required=True, type=Path)
    parser.add_argument('--version', required=True)
    parser.add_argument('--engine', required=True, type=Path)
    parser.add_argument('--wmf', required=True)
    parser.add_argument('--output', required=True, type=Path)
    args = parser.parse_args()

    texts = shell_texts(args.texts.read_text(encoding='utf-8'), args.version)
    controls = control_texts(args.controls.read_text(encoding='utf-8'))
    for needed in ('kLoadKeyButton', 'kLoadPlainButton', 'kEncryptButton',
                   'kLoadContainerButton', 'kDecryptButton'):
        if needed not in controls:
            raise SystemExit(f'{needed} is not among the dialog controls')
    # A desktop text renamed or removed fails the build, not the page.
    script = (args.source / 'page.js').read_text(encoding='utf-8')
    named = set(re.findall(r"\bT\.(k\w+)", script)) | \
        set(re.findall(r"'(k[A-Z]\w+)'", script))
    unknown = sorted(named - set(texts) - set(controls))
    if unknown:
        raise SystemExit(f'page.js names texts the desktop program does not have: {unknown}')
    endings = run_endings(args.endings.read_text(encoding='utf-8'))
    for ending in endings.values():
        for direction in ('encrypt', 'decrypt'):
            if ending[direction] and ending[direction] not in texts:
                raise SystemExit(f'a run ending names an unknown text: {ending[direction]}')
    page_data = {'texts': texts, 'controls': controls, 'endings': endings,
                 'wmf': args.wmf.upper() in ('1', 'ON', 'TRUE')}

    worker = args.engine.read_text(encoding='utf-8') + '\n' + \
        (args.source / 'worker.js').read_text(encoding='utf-8')
    style = (args.source / 'page.css').read_text(encoding='utf-8')
    # Data blocks are never run; '<' is escaped so that nothing in them can
    # end the element early.
    data_json = json.dumps(page_data, ensure_ascii=False).replace('<', '\\u003c')
    worker_b64 = base64.b64encode(worker.encode('utf-8')).decode('ascii')

    # Nothing may be fetched: only the page's own script and style run, the
    # worker comes from a blob the page makes, and WebAssembly may compile.
    csp = '; '.join([
        "default-src 'none'",
        f"script-src {csp_hash(script)} 'wasm-unsafe-eval'",
        "worker-src blob:",
        f"style-src {csp_hash(style)}",
        "connect-src 'none'",
        "img-src 'none'",
        "base-uri 'none'",
        "form-action 'none'",
    ])
    page = (args.source / 'page.html').read_text(encoding='utf-8')
    for key, value in (('@CSP@', csp), ('@TITLE@', controls_title(texts)),
                       ('@STYLE@', style), ('@SCRIPT@', script),
                       ('@DATA@', data_json), ('@WORKER@', worker_b64)):
        if key not in page:
            raise SystemExit(f'{key} missing from page.html')
        page = page.replace(key, value)
    args.output.write_text(page, encoding='utf-8')


def controls_title(texts):
    return texts['kApplicationTitle']


if __name__ == '__main__':
    main()
