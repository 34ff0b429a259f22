#!/usr/bin/python3
"""Checks the packages that cpack made, as a user would get them:

    tools/check_packages.py DEB ZIP TESTED_EXE INSTALLER [--signed-by CERT.pem]

The .deb: lintian has nothing to say; unpacked with dpkg -x it holds the
program and the marker that says it is installed, its desktop entry, icons,
metainfo, manual and copyright, each passing its own validator, and the program
from there shows its face on an X server of its own and, run by root, keeps
its position in root's own folder. The zip, a portable copy: Glimmerkin.exe
(the very file the tests ran), a plain-text README for a portable copy and
LICENSE, both with CRLF line ends, and nothing else. The program and the
installer: their version resources name the copyright of LICENSE, the
icons have Explorer's 256 pixel PNG, and both are signed by CERT.pem
(osslsigncode verify), or, without --signed-by, carry no signature. What the
installer puts down (its README, its uninstaller) and its last page are tried
in Wine (tests/e2e/test_installer.py)."""

import argparse
import gzip
import struct
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

import pefile
from PIL import Image
from Xlib import X

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness.face import EYES, FOREHEAD, WINDOW_SIZE  # noqa: E402
from harness.pointer import double_click  # noqa: E402
from harness.program import ROOT  # noqa: E402
from harness.screenshots import screenshot  # noqa: E402
from harness.servers import XServer  # noqa: E402
from harness.waiting import poll  # noqa: E402

APP_ID = 'net.tarvell.Glimmerkin'
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
failures = []


def check(ok, what):
    print(('ok    ' if ok else 'FAIL  ') + what)
    if not ok:
        failures.append(what)


def run(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def check_deb(deb):
    result = run('lintian', str(deb))
    check(result.returncode == 0 and not result.stdout.strip(),
          f'lintian says nothing of {deb.name}: {result.stdout.strip()}')
    with tempfile.TemporaryDirectory(prefix='glimmerkin-deb-') as tmp:
        root = Path(tmp)
        subprocess.run(['dpkg', '-x', str(deb), str(root)], check=True)
        usr = root / 'usr'
        # The marker tells the program it is installed: it keeps its settings per user.
        expected = ['bin/glimmerkin', 'share/glimmerkin/installed', f'share/applications/{APP_ID}.desktop',
                    f'share/metainfo/{APP_ID}.metainfo.xml', 'share/man/man6/glimmerkin.6.gz',
                    'share/doc/glimmerkin/copyright', 'share/doc/glimmerkin/changelog.gz',
                    # The pointer in a Wayland session: KWin's script, GNOME Shell's extension.
                    'share/glimmerkin/glimmerkin-pointer.js',
                    'share/gnome-shell/extensions/glimmerkin@tarvell.net/metadata.json',
                    'share/gnome-shell/extensions/glimmerkin@tarvell.net/extension.js']
        expected += [f'share/icons/hicolor/{s}x{s}/apps/glimmerkin.png' for s in ICON_SIZES]
        for path in expected:
            check((usr / path).is_file(), f'the package holds /usr/{path}')
        if failures:
            return

        desktop = usr / f'share/applications/{APP_ID}.desktop'
        result = run('desktop-file-validate', str(desktop))
        check(result.returncode == 0 and not result.stdout.strip(),
              f'desktop-file-validate: {result.stdout.strip()}')
        check('Exec=glimmerkin\n' in desktop.read_text() and 'Icon=glimmerkin\n' in desktop.read_text(),
              'the desktop entry starts the installed program with its icon')
        result = run('appstreamcli', 'validate', '--no-net', str(usr / f'share/metainfo/{APP_ID}.metainfo.xml'))
        check(result.returncode == 0, f'appstreamcli validate --no-net: {result.stdout.strip()}')
        manual = root / 'glimmerkin.6'
        manual.write_bytes(gzip.decompress((usr / 'share/man/man6/glimmerkin.6.gz').read_bytes()))
        result = run('man', '--warnings', '-l', str(manual), env={'LC_ALL': 'C.UTF-8', 'MANWIDTH': '80',
                                                                   'PATH': '/usr/bin:/bin'})
        check(result.returncode == 0 and not result.stderr.strip() and 'GLIMMERKIN(6)' in result.stdout,
              f'man --warnings: {result.stderr.strip()}')
        copyright = (usr / 'share/doc/glimmerkin/copyright').read_text()
        check(copyright.startswith('Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/')
              and 'License: public-domain' in copyright and 'License: Expat' in copyright,
              'the copyright file is machine-readable and names both licences')
        # The theme's icons are the window's icon, pixel for pixel, at each size the window's has.
        with Image.open(ROOT / 'face/assets/face.ico') as ico:
            sizes = sorted(ico.info['sizes'])
            check((16, 16) in sizes and (32, 32) in sizes and (48, 48) in sizes,
                  f'face.ico has the 16, 32 and 48 pixel sizes: {sizes}')
            for size in sizes:
                ico.size = size
                ico.load()
                with Image.open(usr / f'share/icons/hicolor/{size[0]}x{size[1]}/apps/glimmerkin.png') as png:
                    check(list(png.convert('RGBA').getdata()) == list(ico.convert('RGBA').getdata()),
                          f'the {size[0]}x{size[1]} icon is face.ico\'s')
        check_face_shows(usr / 'bin/glimmerkin')


def check_face_shows(program):
    """Started from where dpkg put it, the program shows the face; a double-click
    keeps its position in the user's folder, not beside the program, whoever runs it
    (root too)."""
    picture = Image.open(ROOT / 'face/assets/face.bmp').convert('RGB')
    with XServer(wine=False) as x:
        config = x.tmp / 'config'  # the server's XDG_CONFIG_HOME
        proc = subprocess.Popen([str(program)], env=x.env(), cwd=program.parent,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        try:
            def mapped():
                found = [w for w in x.windows() if x.pid_of(w) == proc.pid
                         and w.get_attributes().map_state == X.IsViewable]
                return found[0] if found else None

            window = poll(mapped, 20)
            check(window is not None, f'{program} maps a window')
            if window is None:
                return

            def face_shown():
                image = screenshot(x, *x.origin(window), *WINDOW_SIZE)
                w, h = WINDOW_SIZE
                face = [(px, py) for py in range(0, h, 3) for px in range(0, w, 3)
                        if picture.getpixel((px, py)) != (0, 0, 0)
                        and all(abs(px - ex) > 10 or abs(py - ey) > 10 for ex, ey in EYES)]
                same = sum(image.getpixel(p) == picture.getpixel(p) for p in face)
                return same == len(face) and len(face) > 1000

            check(bool(poll(face_shown, 10)), f'{program} shows the face')
            wx, wy = x.origin(window)
            double_click(x, wx + FOREHEAD[0], wy + FOREHEAD[1])
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                pass
            check(proc.returncode == 0, f'{program} ends by the double-click')
            beside = sorted(p.name for p in program.parent.iterdir())
            users = config / 'glimmerkin' / 'glimmerkin.ini'
            check(beside == ['glimmerkin'] and users.is_file(),
                  f'the position went to {users}, not beside the program: {beside}')
        finally:
            if proc.poll() is None:
                proc.kill()
            proc.wait()


def windows_text(path):
    """A text of the source as the Windows packages hold it: with CRLF line ends."""
    return path.read_bytes().replace(b'\n', b'\r\n')


def copyright_line():
    return next(line for line in (ROOT / 'LICENSE').read_text().splitlines() if line.startswith('Copyright '))


def resources(exe):
    """The executable, its resources read."""
    pe = pefile.PE(str(exe), fast_load=True)
    pe.parse_data_directories([pefile.DIRECTORY_ENTRY['IMAGE_DIRECTORY_ENTRY_RESOURCE']])
    return pe


def version_strings(pe):
    """The version resource's strings, as {name: text}."""
    strings = {}
    for info in getattr(pe, 'FileInfo', None) or []:
        for entry in info:
            for table in getattr(entry, 'StringTable', []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    return strings


def icon_images(pe):
    """The executable's first icon group as {(width, height): the image's bytes}."""
    def entries(kind):
        for top in pe.DIRECTORY_ENTRY_RESOURCE.entries:
            if top.id == kind:
                for name in top.directory.entries:
                    for language in name.directory.entries:
                        data = language.data.struct
                        yield name.id, pe.get_data(data.OffsetToData, data.Size)
    images = dict(entries(pefile.RESOURCE_TYPE['RT_ICON']))
    group = next(entries(pefile.RESOURCE_TYPE['RT_GROUP_ICON']), (None, b''))[1]
    found = {}
    count = struct.unpack_from('<H', group, 4)[0] if group else 0
    for i in range(count):
        width, height, _, _, _, _, _, number = struct.unpack_from('<BBBBHHIH', group, 6 + 14 * i)
        found[(width or 256, height or 256)] = images.get(number, b'')
    return found


def check_executable(exe, description):
    pe = resources(exe)
    strings = version_strings(pe)
    check(strings.get('LegalCopyright') == copyright_line(),
          f'{exe.name}\'s version resource has LICENSE\'s copyright line: {strings.get("LegalCopyright")}')
    check(strings.get('FileDescription') == description,
          f'{exe.name} calls itself "{description}": {strings.get("FileDescription")}')
    return pe


def check_signature(exe, cert):
    result = run('osslsigncode', 'verify', *(['-CAfile', str(cert)] if cert else []), '-in', str(exe))
    if cert:
        ok = result.returncode == 0 and 'Signature verification: ok' in result.stdout
        check(ok, f'{exe.name} is signed by {cert}' + ('' if ok else f': {result.stdout.strip()[-300:]}'))
    else:
        check(result.returncode != 0 and 'Signer' not in result.stdout,
              f'{exe.name}, built without a certificate, has no signature')


def check_windows_program(exe, cert):
    pe = check_executable(exe, "Tarvell's Glimmerkin")
    images = icon_images(pe)
    png = (ROOT / 'face/assets/icons/256x256.png').read_bytes()
    check(sorted(images) == [(16, 16), (24, 24), (32, 32), (48, 48), (256, 256)],
          f'{exe.name}\'s icon has 16 to 48 pixels and 256 for Explorer: {sorted(images)}')
    check(images.get((256, 256)) == png, f'{exe.name}\'s 256 pixel icon is the theme\'s PNG')
    check_signature(exe, cert)


def check_installer(installer, cert):
    pe = check_executable(installer, "Tarvell's Glimmerkin installer")
    check((256, 256) in icon_images(pe), f'{installer.name}\'s icon has 256 pixels for Explorer')
    check_signature(installer, cert)


def check_zip(archive, tested_exe):
    with zipfile.ZipFile(archive) as z:
        names = sorted(z.namelist())
        top = names[0].split('/')[0]
        expected = sorted(f'{top}/{n}' for n in ('Glimmerkin.exe', 'README.txt', 'LICENSE.txt'))
        check(names == expected, f'{archive.name} holds {expected}: {names}')
        if names != expected:
            return
        check(z.read(f'{top}/Glimmerkin.exe') == tested_exe.read_bytes(),
              f'its Glimmerkin.exe is the tested {tested_exe}')
        readme = z.read(f'{top}/README.txt')
        windows_readme = (ROOT / 'dist/README-windows.txt').read_bytes()
        check(readme == windows_readme.replace(b'\n', b'\r\n'),
              'its README.txt is dist/README-windows.txt with CRLF line ends')
        check(b'Limits:' in readme, 'its README.txt says what the program cannot do')
        check(b'writes\r\nnothing to the registry' in readme and b'beside Glimmerkin.exe' in readme
              and b'drawn at the screen\'s own resolution' in readme and b'Windows enlarges' not in readme,
              'its README.txt is for a portable copy, drawn at the screen\'s scale')
        check(z.read(f'{top}/LICENSE.txt') == windows_text(ROOT / 'LICENSE'),
              'its LICENSE.txt is the LICENSE with CRLF line ends')


def main():
    parser = argparse.ArgumentParser()
    for name in ('deb', 'zip', 'tested_exe', 'installer'):
        parser.add_argument(name, type=lambda a: Path(a).resolve())
    parser.add_argument('--signed-by', type=Path, help='the certificate (PEM) that signed the Windows executables')
    options = parser.parse_args()
    check_deb(options.deb)
    check_zip(options.zip, options.tested_exe)
    check_windows_program(options.tested_exe, options.signed_by)
    check_installer(options.installer, options.signed_by)
    if failures:
        print(f'{len(failures)} package check(s) failed', file=sys.stderr)
        sys.exit(1)


if __name__ == '__main__':
    main()
