#!/usr/bin/env python3
"""Checks that every file of a core layer includes only headers of its own layer, of the
layers below it, or of the top folder (talvora/*.hpp, shared by all).

Usage: check_layering.py LAYER_TABLE SOURCE_ROOT
The table has one line per layer: NAME PREFIX [LAYER_BELOW...], where PREFIX is the path
under talvora/ that the layer owns (the longest matching prefix owns a file)."""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"(talvora/[^"]+)"')


def read_table(path):
    layers = {}
    for line in pathlib.Path(path).read_text().splitlines():
        if line.strip():
            name, prefix, *below = line.split()
            layers[name] = (prefix.strip('/'), set(below))
    return layers


def owner(layers, path):
    """The layer owning a path relative to talvora/, or None for the top folder's files."""
    best = None
    for name, (prefix, _) in layers.items():
        if (path == prefix or path.startswith(prefix + '/') or
                path.startswith(prefix + '.')) and (best is None or len(prefix) > len(layers[best][0])):
            best = name
    return best


def check(table, root):
    layers = read_table(table)
    base = pathlib.Path(root) / 'talvora'
    faults = []
    for file in sorted(base.rglob('*')):
        if file.suffix not in ('.hpp', '.cpp', '.in') or not file.is_file():
            continue
        layer = owner(layers, file.relative_to(base).as_posix())
        if layer is None:
            continue
        allowed = {layer} | layers[layer][1]
        for number, text in enumerate(file.read_text(errors='replace').splitlines(), 1):
            match = INCLUDE.match(text)
            if not match:
                continue
            used = owner(layers, match.group(1)[len('talvora/'):])
            if used is not None and used not in allowed:
                faults.append(f'{file.relative_to(root)}:{number}: layer {layer} includes '
                              f'{match.group(1)} of layer {used}, which it does not use')
    return faults


def main():
    faults = check(sys.argv[1], sys.argv[2])
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
