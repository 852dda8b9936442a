#!/usr/bin/env python3
"""Runs the screenshot program on a display of its own into a fresh folder and judges its
pictures with tools we did not write: file(1) must call each a PNG image of a real size,
and Python's zlib must find more than a blank picture in its pixel data.

Usage: check_screenshots.py WITH_XVFB SCREENSHOTS"""
import pathlib
import re
import struct
import subprocess
import sys
import tempfile
import zlib

# One picture per dialog and one of the widgets.
EXPECTED = ['about_box', 'settings_dialog', 'certificate_pick_dialog',
            'certificate_viewer_dialog', 'certificate_import_dialog', 'passphrase_dialog',
            'credentials_dialog', 'hash_match_dialog', 'merge_file_picker', 'metadata_dialog',
            'metadata_read_only_dialog', 'metadata_xml_dialog', 'file_verification_info',
            'locale_select_dialog', 'widgets']


def pixel_data(png):
    """The inflated IDAT chunks of a PNG file."""
    data, offset = b'', 8
    while offset < len(png):
        length, kind = struct.unpack('>I4s', png[offset:offset + 8])
        if kind == b'IDAT':
            data += png[offset + 8:offset + 8 + length]
        offset += 12 + length
    return zlib.decompress(data)


def faults_of(picture):
    if not picture.is_file():
        return ['missing']
    kind = subprocess.run(['file', '-b', str(picture)], capture_output=True, text=True,
                          check=True).stdout.strip()
    size = re.match(r'PNG image data, (\d+) x (\d+),', kind)
    if not size:
        return [kind]
    if int(size.group(1)) < 100 or int(size.group(2)) < 60:
        return [f'too small: {kind}']
    if len(set(pixel_data(picture.read_bytes()))) < 16:
        return ['blank']
    return []


def main():
    with_xvfb, program = sys.argv[1:3]
    with tempfile.TemporaryDirectory() as folder:
        run = subprocess.run([sys.executable, with_xvfb, program, folder])
        faults = [] if run.returncode == 0 else [f'screenshots ended with {run.returncode}']
        for name in EXPECTED:
            faults += [f'{name}.png: {fault}'
                       for fault in faults_of(pathlib.Path(folder) / f'{name}.png')]
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
