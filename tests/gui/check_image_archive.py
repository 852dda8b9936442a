#!/usr/bin/env python3
"""Judges the built image archive with tools we did not write: Python's zipfile reads it
and checks every entry's CRC, and file(1) names every entry a PNG image of the expected
size. The entries must be exactly the pictures the programs ask for.

Usage: check_image_archive.py ARCHIVE"""
import subprocess
import sys
import zipfile

EXPECTED = {name: 48 for name in ('exit', 'settings', 'signature', 'timestamp', 'signstamp',
                                  'merge', 'verify', 'hash')}
EXPECTED['talvora'] = 64
EXPECTED.update({name: 16 for name in (
    'ovl_sig_ok', 'ovl_sig_none', 'ovl_sig_unknown',
    'ovl_tsp_trusted', 'ovl_tsp_untrusted', 'ovl_tsp_none', 'ovl_tsp_unknown')})


def main():
    faults = []
    with zipfile.ZipFile(sys.argv[1]) as archive:
        broken = archive.testzip()
        if broken:
            faults.append(f'{broken}: bad CRC')
        names = set(archive.namelist())
        wanted = {f'images/{name}.png' for name in EXPECTED}
        faults += [f'{name}: missing' for name in sorted(wanted - names)]
        faults += [f'{name}: not a picture the programs use' for name in sorted(names - wanted)]
        for name, size in EXPECTED.items():
            entry = f'images/{name}.png'
            if entry not in names:
                continue
            kind = subprocess.run(['file', '-b', '-'], input=archive.read(entry),
                                  capture_output=True, check=True).stdout.decode()
            if not kind.startswith(f'PNG image data, {size} x {size}, 8-bit/color RGBA'):
                faults.append(f'{entry}: {kind.strip()}')
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
