#!/usr/bin/env python3
"""Packs rendered pictures into an image archive: each PNG file becomes the entry
images/NAME.png, deflated, with a fixed time so that equal pictures make equal archives.

Usage: pack_images.py ARCHIVE PNG_FILE..."""
import os
import pathlib
import sys
import zipfile

FIXED_TIME = (2026, 1, 1, 0, 0, 0)


def main():
    archive = pathlib.Path(sys.argv[1])
    partial = archive.with_name(archive.name + '.partial')
    with zipfile.ZipFile(partial, 'w', zipfile.ZIP_DEFLATED) as packed:
        for picture in sorted(pathlib.Path(p) for p in sys.argv[2:]):
            entry = zipfile.ZipInfo('images/' + picture.name, FIXED_TIME)
            entry.compress_type = zipfile.ZIP_DEFLATED
            packed.writestr(entry, picture.read_bytes())
    os.replace(partial, archive)


if __name__ == '__main__':
    main()
