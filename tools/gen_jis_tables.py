#!/usr/bin/env python3
"""Writes src/encoding/JisTables.cpp: the JIS and code-page-932 conversion tables.

Input: Python's own codecs on the build machine, no network.
  - "cp932": the code-page-932 flavour (NEC special row 13, NEC-selected IBM rows 89-92, IBM
    extension rows from 0xFA, the user-defined area 0xF040-0xF9FC = U+E000-U+E757, and the single
    bytes 0x80, 0xA0, 0xFD-0xFF). Every JIS X 0208 cell is reached through the arithmetic
    Shift-JIS <-> JIS conversion, so the 0208 table carries the same flavour.
  - "euc_jp": the JIS X 0212 plane (bytes 8F xx yy).
The generated file is committed; the build never runs this script.

Usage: python3 tools/gen_jis_tables.py > src/encoding/JisTables.cpp
"""
import sys
import unicodedata


def dec(b, codec):
    try:
        s = b.decode(codec)
    except UnicodeDecodeError:
        return 0
    if len(s) != 1 or ord(s) > 0xFFFF or s == '\ufffd':
        return 0
    return ord(s)


def sjis_from_jis(j1, j2):
    """JIS row/cell bytes (0x21.., 0x21..0x7E) to the Shift-JIS pair, the inverse of the arithmetic
    conversion the JIS encoder uses."""
    lead = ((j1 + 1) >> 1) + (0x70 if j1 <= 0x5E else 0xB0)
    if j1 & 1:
        trail = j2 + (0x1F if j2 <= 0x5F else 0x20)
    else:
        trail = j2 + 0x7E
    return lead & 0xFF, trail & 0xFF


# Single bytes of code page 932. Entry 0 = "the byte value itself" (ASCII, 0x80, lead bytes).
jis0201 = [0] * 256
for b in range(0x00, 0x7F):
    jis0201[b] = b
for b in range(0xA1, 0xE0):
    jis0201[b] = 0xFF61 + b - 0xA1
jis0201[0xA0] = 0xF8F0
for i, b in enumerate((0xFD, 0xFE, 0xFF)):
    jis0201[b] = 0xF8F1 + i
for b in (0xA0, 0xFD, 0xFE, 0xFF):
    assert dec(bytes([b]), 'cp932') == jis0201[b], hex(b)
for b in range(0xA1, 0xE0):
    assert dec(bytes([b]), 'cp932') == jis0201[b]
jis0201[0] = 0

katakana = [0] * 64
for b in range(0x21, 0x60):
    katakana[b - 0x20] = 0xFF61 + b - 0x21

# JIS X 0208 rows 0x21..0x98 in the code-page-932 flavour.
ROWS0208 = 120
jis0208 = [0] * (ROWS0208 * 94)
for j1 in range(0x21, 0x21 + ROWS0208):
    for j2 in range(0x21, 0x7F):
        lead, trail = sjis_from_jis(j1, j2)
        jis0208[(j1 - 0x21) * 94 + j2 - 0x21] = dec(bytes([lead, trail]), 'cp932')

# JIS X 0212.
jis0212 = [0] * (94 * 94)
for j1 in range(0x21, 0x7F):
    for j2 in range(0x21, 0x7F):
        jis0212[(j1 - 0x21) * 94 + j2 - 0x21] = dec(bytes([0x8F, j1 | 0x80, j2 | 0x80]), 'euc_jp')

# Inverse. Lower codes win: standard rows before NEC row 13, NEC-selected IBM rows (<= 0x7E7E,
# which EUC-JP can carry) before the IBM rows above 0x7E, and JIS X 0208 before JIS X 0212.
to_jis = [0] * 65536
for u in range(1, 0x80):
    to_jis[u] = u
for b in range(0xA1, 0xE0):
    to_jis[jis0201[b]] = b
for i, u in enumerate(jis0208):
    if u and not to_jis[u]:
        to_jis[u] = ((0x21 + i // 94) << 8) | (0x21 + i % 94)
for i, u in enumerate(jis0212):
    if u and not to_jis[u]:
        to_jis[u] = ((0x21 + i // 94) << 8 | 0x8000) | (0x21 + i % 94)
# These have no place in the code-page-932 flavour (their look-alikes U+FF5E, U+2225, U+FF0D,
# U+FFE0, U+FFE1, U+FFE2 hold the codes).
for u in (0x301C, 0x2016, 0x2212, 0x00A2, 0x00A3, 0x00AC):
    to_jis[u] = 0
assert to_jis[0xFF5E] == 0x2141 and to_jis[0x4E02] == 0xB021 and to_jis[0x2460] == 0x2D21
assert to_jis[0x7E8A] == 0x7921 and to_jis[0x2170] == 0x7C71 and to_jis[0xFFE4] == 0x7C7C

# Code page 932 double bytes, lead 0x81..0xFC, trail 0x40..0xFC.
cp932_double = [0] * (124 * 189)
for lead in range(0x81, 0xFD):
    if 0xA0 <= lead <= 0xDF:
        continue
    for trail in range(0x40, 0xFD):
        if trail == 0x7F:
            continue
        cp932_double[(lead - 0x81) * 189 + trail - 0x40] = dec(bytes([lead, trail]), 'cp932')

# Unicode to code page 932 (strict: only characters the codec maps, no best fit).
to_cp932 = [0] * 65536
for u in range(1, 0x10000):
    if 0xD800 <= u <= 0xDFFF:
        continue
    try:
        b = chr(u).encode('cp932')
    except UnicodeEncodeError:
        continue
    # Best fit off: keep only mappings that decode back to the same character (the codec also
    # writes U+301C as 0x8160, which reads back as U+FF5E).
    if dec(b, 'cp932') != u:
        continue
    to_cp932[u] = b[0] if len(b) == 1 else (b[0] << 8 | b[1])

# Half-width katakana to full width: plain, voiced, semi-voiced.
plain = [ord(unicodedata.normalize('NFKC', chr(0xFF61 + i))) for i in range(63)]
plain[0xFF9E - 0xFF61] = 0x309B
plain[0xFF9F - 0xFF61] = 0x309C
voiced = list(plain)
semi = list(plain)
for u in range(0xFF76, 0xFF85):
    voiced[u - 0xFF61] = plain[u - 0xFF61] + 1
for u in range(0xFF8A, 0xFF8F):
    voiced[u - 0xFF61] = plain[u - 0xFF61] + 1
    semi[u - 0xFF61] = plain[u - 0xFF61] + 2
assert plain[0] == 0x3002 and plain[0xFF71 - 0xFF61] == 0x30A2
assert voiced[0xFF76 - 0xFF61] == 0x30AC and semi[0xFF8A - 0xFF61] == 0x30D1


def emit(name, values, per_line=16):
    out = ['const std::uint16_t %s[%d] = {' % (name, len(values))]
    for i in range(0, len(values), per_line):
        out.append('    ' + ','.join('0x%X' % v for v in values[i:i + per_line]) + ',')
    out.append('};')
    return '\n'.join(out)


parts = [
    '// Generated by tools/gen_jis_tables.py from the code-page-932 and EUC-JP codecs of the build',
    '// machine\'s Python. Do not edit; run the generator instead.',
    '#include "encoding/JisTables.h"',
    '',
    'namespace qarvin {',
    '',
    emit('Jis0201ToUnicode', jis0201),
    emit('JisKatakanaToUnicode', katakana),
    emit('JisToUnicode0208', jis0208),
    emit('JisToUnicode0212', jis0212),
    emit('UnicodeToJis', to_jis),
    emit('HalfKanaTable', plain + voiced + semi),
    emit('Cp932DoubleToUnicode', cp932_double),
    emit('UnicodeToCp932', to_cp932),
    '',
    '}  // namespace qarvin',
    '',
]
sys.stdout.write('\n'.join(parts))
