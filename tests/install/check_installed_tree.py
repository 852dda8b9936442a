#!/usr/bin/env python3
"""Installs a build into a throwaway root and runs the installed programs from there.

Usage: check_installed_tree.py install CMAKE BUILD_FOLDER
       check_installed_tree.py package CPACK BUILD_FOLDER

"install" installs with `CMAKE --install BUILD_FOLDER --prefix /usr` into a temporary
DESTDIR; "package" builds the Debian package with CPACK, checks that its dependencies were
computed from the binaries and unpacks it with dpkg-deb. Then, with LD_LIBRARY_PATH and
TALVORA_DIR unset, each program is started through its link in usr/bin and must find its
libraries, catalogues, images and plug-ins in the installed tree and nowhere else. Exits
non-zero with the reasons when anything is wrong."""
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

PRIVATE = Path('usr/lib/talvora')
PROGRAMS = ('talvora', 'sorvane', 'dormisk')
PRIVATE_FILES = ('sk_SK.tvaloc', 'talvora.tvares', 'tamberil.tvaplgsig', 'quendal.tvaplgsig')
SHARED_FILES = (
    'usr/share/applications/sorvane.desktop',
    'usr/share/applications/sorvane-verify.desktop',
    'usr/share/applications/dormisk.desktop',
    'usr/share/mime/packages/talvora-archive.xml',
    'usr/share/icons/hicolor/48x48/apps/sorvane.png',
    'usr/share/icons/hicolor/48x48/apps/dormisk.png',
    'usr/share/icons/hicolor/scalable/apps/sorvane.svg',
    'usr/share/icons/hicolor/scalable/mimetypes/application-x-talvora-archive.svg',
    'usr/share/man/man1/talvora.1.gz',
    'usr/share/man/man1/sorvane.1.gz',
    'usr/share/man/man1/dormisk.1.gz',
    'usr/share/bash-completion/completions/talvora',
    'usr/share/zsh/vendor-completions/_talvora',
    'usr/share/metainfo/com.halvenor.sorvane.metainfo.xml',
    'usr/share/metainfo/com.halvenor.dormisk.metainfo.xml',
)

failures = []


def expect(condition, message):
    if not condition:
        failures.append(message)


def run(arguments, environment, folder):
    result = subprocess.run([str(a) for a in arguments], env=environment, cwd=folder,
                            capture_output=True, text=True, timeout=300)
    expect(result.returncode == 0,
           f'{" ".join(map(str, arguments))} exited {result.returncode}:\n'
           f'{result.stdout}{result.stderr}')
    return result.stdout


def clean_environment(home):
    environment = {key: value for key, value in os.environ.items()
                   if key not in ('LD_LIBRARY_PATH', 'TALVORA_DIR', 'TALVORA_STORE_DIR',
                                  'DISPLAY', 'WAYLAND_DISPLAY')}
    environment.update(HOME=str(home), XDG_CONFIG_HOME=str(home / '.config'),
                       XDG_DATA_HOME=str(home / '.local/share'),
                       XDG_STATE_HOME=str(home / '.local/state'), LC_ALL='C.UTF-8')
    return environment


def check_layout(root):
    for program in PROGRAMS:
        link = root / 'usr/bin' / program
        expect(link.is_symlink(), f'{link} is not a symbolic link')
        expect(link.resolve() == (root / PRIVATE / program).resolve(),
               f'{link} does not lead to {PRIVATE / program}')
    for name in PRIVATE_FILES:
        expect((root / PRIVATE / name).is_file(), f'{PRIVATE / name} is not installed')
    for name in SHARED_FILES:
        expect((root / name).is_file(), f'{name} is not installed')
    expect(not list((root / 'usr/bin').glob('*.*')),
           'usr/bin holds more than the program links')


def check_libraries_come_from_the_tree(root, environment):
    for program in PROGRAMS:
        # The loader itself lists what it loads when the program is started through its link.
        listing = run([root / 'usr/bin' / program], dict(environment, LD_TRACE_LOADED_OBJECTS='1'),
                      root)
        found = re.findall(r'libtalvora_\w+\.so\S* => (\S+)', listing)
        expect(found, f'{program} does not link the suite\'s libraries')
        for path in found:
            expect(Path(path).resolve().parent == (root / PRIVATE).resolve(),
                   f'{program} loads {path}, not the installed copy')
        # The command-line tool opens libcurl and the libraries it brings at its first request;
        # the windowed programs load it at start anyway, through wxWidgets' IPC library.
        expect(program != 'talvora' or 'libcurl' not in listing,
               f'{program} loads libcurl at start:\n{listing}')


def runpath(binary):
    dynamic = subprocess.run(['readelf', '-d', str(binary)], capture_output=True, text=True,
                             check=True).stdout
    found = re.search(r'\((?:RUNPATH|RPATH)\)\s+Library r(?:un)?path: \[(.*)\]', dynamic)
    return found.group(1) if found else None


def suite_binaries(folder):
    return [path for path in sorted(folder.iterdir())
            if path.is_file() and not path.is_symlink() and path.read_bytes()[:4] == b'\x7fELF']


def check_library_search_paths(root, build):
    # An empty entry in a library search path is read by the loader as the current folder.
    installed = suite_binaries(root / PRIVATE)
    expect(len(installed) >= len(PROGRAMS), f'{PRIVATE} holds too few programs and libraries')
    for binary in installed:
        expect(runpath(binary) == '$ORIGIN', f'{binary.name} has the search path {runpath(binary)}')
    for folder in ('apps/talvora', 'bin', PRIVATE.relative_to('usr')):
        for binary in suite_binaries(Path(build) / folder):
            entries = (runpath(binary) or '').split(':')
            expect('' not in entries, f'{binary} searches the current folder: {runpath(binary)}')


def check_programs_run(root, environment, work):
    talvora = root / 'usr/bin/talvora'
    expect(re.fullmatch(r'talvora \d+\.\d+\.\d+\n', run([talvora, '--version'], environment, work)),
           'talvora --version does not print its name and version')
    sample = work / 'sample.txt'
    sample.write_text('installed tree\n')
    run([talvora, 'hash', sample], environment, work)
    report = run([talvora, 'verify', sample], environment, work)
    expect('Result: passed' in report, f'talvora verify does not pass the sample:\n{report}')
    # The Slovak texts come from the catalogue file beside the installed program.
    slovak = run([talvora, 'verify', sample], dict(environment, LC_ALL='sk_SK.UTF-8'), work)
    expect('Neoverené' in slovak, f'talvora verify shows no Slovak texts:\n{slovak}')
    listing = run([talvora, 'plugin', 'list'], environment, work)
    expect(f'{(root / PRIVATE).resolve()} (the program\'s folder)' in listing,
           f'talvora plugin list does not search the installed folder:\n{listing}')
    for plugin in ('tamberil.tvaplgsig', 'quendal.tvaplgsig'):
        expect(plugin in listing, f'talvora plugin list misses {plugin}:\n{listing}')
    for program in ('sorvane', 'dormisk'):
        version_file = work / f'{program}-version.txt'
        run([root / 'usr/bin' / program, '-V', version_file], environment, work)
        written = version_file.read_bytes() if version_file.exists() else b''
        expect(re.fullmatch(rb'\d+\.\d+\.\d+\r\n', written),
               f'{program} -V wrote {written!r}')


def install(cmake, build, scratch, environment):
    root = scratch / 'root'
    installed = subprocess.run([cmake, '--install', build, '--prefix', '/usr'],
                               env=dict(environment, DESTDIR=str(root)),
                               capture_output=True, text=True)
    if installed.returncode != 0:
        sys.exit(f'installing failed:\n{installed.stdout}{installed.stderr}')
    return root


# Tags left on purpose: the default maintainer address is a placeholder every packager
# replaces (TALVORA_PACKAGE_MAINTAINER), the suite has no licence text to ship yet, and
# CPack calls ldconfig for any library below /usr/lib, the private folder included.
EXPLAINED_LINTIAN_TAGS = ('bogus-mail-host', 'bogus-mail-host-in-debian-changelog',
                          'no-copyright-file', 'maintscript-calls-ldconfig')


def check_lintian(package, environment, folder):
    result = subprocess.run(['lintian', '--suppress-tags', ','.join(EXPLAINED_LINTIAN_TAGS),
                             package], env=environment, cwd=folder, capture_output=True,
                            text=True, timeout=300)
    complaints = [line for line in result.stdout.splitlines() if re.match(r'[EW]: ', line)]
    expect(not complaints, 'lintian complains:\n' + '\n'.join(complaints))


def unpack_package(cpack, build, scratch, environment):
    packages = scratch / 'packages'
    built = subprocess.run([cpack, '-G', 'DEB', '-B', str(packages),
                            '--config', str(Path(build) / 'CPackConfig.cmake')],
                           env=environment, capture_output=True, text=True)
    found = list(packages.glob('talvora_*.deb'))
    if built.returncode != 0 or len(found) != 1:
        sys.exit(f'building the package failed:\n{built.stdout}{built.stderr}')
    depends = run(['dpkg-deb', '--field', found[0], 'Depends'], environment, scratch)
    for library in ('libc6', 'libssl3', 'libcurl4', 'libwxgtk3.2-1'):
        expect(re.search(rf'(^|, ){re.escape(library)}( |,|$)', depends.strip()),
               f'the package does not depend on {library}: {depends}')
    check_lintian(found[0], environment, scratch)
    root = scratch / 'root'
    run(['dpkg-deb', '--extract', found[0], root], environment, scratch)
    return root


def main():
    placing = {'install': install, 'package': unpack_package}[sys.argv[1]]
    tool, build = sys.argv[2], sys.argv[3]
    with tempfile.TemporaryDirectory(prefix='talvora-install-') as scratch:
        scratch = Path(scratch)
        work = scratch / 'work'
        work.mkdir()
        environment = clean_environment(scratch)
        root = placing(tool, build, scratch, environment)
        check_layout(root)
        check_library_search_paths(root, build)
        check_libraries_come_from_the_tree(root, environment)
        check_programs_run(root, environment, work)
    if failures:
        sys.exit('\n'.join(failures))


if __name__ == '__main__':
    main()
