#!/usr/bin/python3
"""Checks the packages that cpack made, as a user would get them:

    tools/check_packages.py DEB ZIP TESTED_EXE

The .deb: lintian has nothing to say; unpacked with dpkg -x it holds the
program and the marker that says it is installed, its desktop entry, icons,
metainfo, manual and copyright, each passing its own validator, and the program
from there shows its face on an X server of its own and, run by root, keeps
its position in root's own folder. The zip, a portable copy: Glimmerkin.exe
(the very file the tests ran), a plain-text README for Windows users with CRLF
line ends and LICENSE, and nothing else."""

import gzip
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

from PIL import Image

sys.path.insert(0, str(Path(__file__).resolve().parent))
import xharness as xh  # noqa: E402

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
        with Image.open(xh.ROOT / 'face/assets/face.ico') as ico:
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
    picture = Image.open(xh.ROOT / 'face/assets/face.bmp').convert('RGB')
    with xh.XServer(wine=False) as x:
        config = x.tmp / 'config'  # the server's XDG_CONFIG_HOME
        proc = subprocess.Popen([str(program)], env=x.env(), cwd=program.parent,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        try:
            def mapped():
                found = [w for w in x.windows() if x.pid_of(w) == proc.pid
                         and w.get_attributes().map_state == xh.X.IsViewable]
                return found[0] if found else None

            window = xh.poll(mapped, 20)
            check(window is not None, f'{program} maps a window')
            if window is None:
                return

            def face_shown():
                image = x.screenshot(*x.origin(window), *xh.WINDOW_SIZE)
                w, h = xh.WINDOW_SIZE
                face = [(px, py) for py in range(0, h, 3) for px in range(0, w, 3)
                        if picture.getpixel((px, py)) != (0, 0, 0)
                        and all(abs(px - ex) > 10 or abs(py - ey) > 10 for ex, ey in xh.EYES)]
                same = sum(image.getpixel(p) == picture.getpixel(p) for p in face)
                return same == len(face) and len(face) > 1000

            check(bool(xh.poll(face_shown, 10)), f'{program} shows the face')
            wx, wy = x.origin(window)
            x.double_click(wx + xh.FOREHEAD[0], wy + xh.FOREHEAD[1])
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
        windows_readme = (xh.ROOT / 'dist/README-windows.txt').read_bytes()
        check(readme == windows_readme.replace(b'\n', b'\r\n'),
              'its README.txt is dist/README-windows.txt with CRLF line ends')
        check(b'Limits:' in readme, 'its README.txt says what the program cannot do')
        check(z.read(f'{top}/LICENSE.txt') == (xh.ROOT / 'LICENSE').read_bytes(), 'its LICENSE is the LICENSE')


def main():
    deb, archive, tested_exe = (Path(a).resolve() for a in sys.argv[1:4])
    check_deb(deb)
    check_zip(archive, tested_exe)
    if failures:
        print(f'{len(failures)} package check(s) failed', file=sys.stderr)
        sys.exit(1)


if __name__ == '__main__':
    main()
