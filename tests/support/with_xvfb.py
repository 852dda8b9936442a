#!/usr/bin/env python3
"""Runs a command on a virtual X display of its own and stops the display afterwards.

Usage: with_xvfb.py COMMAND [ARGUMENT...]

Xvfb picks a free display number itself (-displayfd) and reports it once it accepts
clients, so runs in parallel never share or race for a display. The command's exit status
is this program's."""
import os
import subprocess
import sys


def start_display():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ['Xvfb', '-displayfd', str(write_end), '-screen', '0', '1280x1024x24',
         '-nolisten', 'tcp', '-noreset'],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as reports:
        number = reports.readline().strip()
    if not number:
        server.kill()
        server.wait()
        sys.exit('with_xvfb: Xvfb did not start')
    return server, ':' + number


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    server, display = start_display()
    try:
        # The tests read GTK's accessibility objects in their own process; no AT-SPI bus.
        environment = dict(os.environ, DISPLAY=display, GDK_BACKEND='x11', NO_AT_BRIDGE='1')
        environment.pop('WAYLAND_DISPLAY', None)
        return subprocess.call(sys.argv[1:], env=environment)
    finally:
        server.terminate()
        server.wait()


if __name__ == '__main__':
    sys.exit(main())
