#!/usr/bin/python3
"""The Windows installer in Wine, as a user runs it: a silent install, the
face from where it went, its position in the user's folder, a silent
uninstall and what it leaves, a reinstall, the last page's start of the face.

Run from this folder: /usr/bin/python3 -m unittest -v test_installer
GLIMMERKIN_INSTALLER names the installer (cpack -G NSIS in build/windows),
GLIMMERKIN_VERSION the version it installs, GLIMMERKIN_EXE the tested
Glimmerkin.exe that it must hold. SignedInstaller takes a signed build's
installer and program the same way, and GLIMMERKIN_SIGNER_CERT the
certificate (PEM) that signed them."""

import os
import re
import shutil
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / 'tools'))
from harness import wine  # noqa: E402
from harness.face import WINDOW_NAME  # noqa: E402
from harness.program import native, program, ROOT  # noqa: E402
from harness.sessions import Glimmerkin  # noqa: E402
from harness.waiting import poll  # noqa: E402
from Xlib import X, error as xerror  # noqa: E402
import test_glimmerkin as tg  # noqa: E402
from check_packages import resources, version_strings, windows_text  # noqa: E402

PRODUCT = "Tarvell's Glimmerkin"
UNINSTALL_KEY = r'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\net.tarvell.Glimmerkin'
INSTALLED = ['Glimmerkin.exe', 'Glimmerkin.installed', 'LICENSE.txt', 'README.txt', 'Uninstall.exe']
# Wine writes no menu entries into the home folder for the shortcuts.
WINE_DLLS = 'mscoree,mshtml=;winemenubuilder.exe=d'


def installer():
    path = os.environ.get('GLIMMERKIN_INSTALLER')
    if path:
        return Path(path)
    found = sorted((ROOT / 'build' / 'windows').glob('Glimmerkin-*-win32.exe'))
    return found[-1] if found else None


def files_under(folder, leave_out=()):
    """Every file below folder, relative to it; symbolic links (Wine's to the
    home folder) are not followed."""
    found = set()
    for top, folders, files in os.walk(folder):
        relative = Path(top).relative_to(folder)
        folders[:] = [f for f in folders if str(relative / f) not in leave_out]
        found.update(str(relative / f) for f in files)
    return found


def child_named(folder, name):
    """folder's entry of that name whatever its case (Wine's Startup is StartUp)."""
    if folder.is_dir():
        for entry in folder.iterdir():
            if entry.name.lower() == name.lower():
                return entry
    return folder / name


class InWine(tg.Desktop):
    """What the installer's tests do in Wine: install, uninstall, read the
    registry, answer the installer's pages. No tests of its own."""

    drag_face = tg.Mouse.drag_face
    double_click_ends = tg.Mouse.double_click_ends

    @classmethod
    def setUpClass(cls):
        cls.installer = installer()
        if not cls.installer or not cls.installer.is_file():
            raise AssertionError(f'no installer at {cls.installer}: cpack -G NSIS in build/windows')
        super().setUpClass()
        cls.app_data = wine.app_data(cls.x.prefix)
        cls.profile = cls.app_data.parent.parent
        cls.folder = cls.profile / 'AppData' / 'Local' / 'Programs' / PRODUCT
        cls.exe = cls.folder / 'Glimmerkin.exe'
        cls.programs = cls.app_data / 'Microsoft' / 'Windows' / 'Start Menu' / 'Programs'
        cls.users_ini = cls.app_data / PRODUCT / 'Glimmerkin.ini'

    def setUp(self):
        super().setUp()
        self.addCleanup(self.uninstall_leftovers)

    def uninstall_leftovers(self):
        if (self.folder / 'Uninstall.exe').exists():
            self.wine(self.folder / 'Uninstall.exe', '/S')
            self.wait_for_wine()
        for path in (self.users_ini, self.programs / f'{PRODUCT}.lnk', self.startup_shortcut()):
            path.unlink(missing_ok=True)

    # --- Wine ------------------------------------------------------------

    def wine(self, *command, check=True):
        result = subprocess.run([str(wine.WINE_RUN), *map(str, command)],
                                env=self.x.env(WINEDLLOVERRIDES=WINE_DLLS),
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=120)
        if check:
            self.assertEqual(result.returncode, 0, f'{command}: {result.stderr[-1000:]}')
        return result

    def wait_for_wine(self):
        """The uninstaller goes on in a copy of itself: waits until every Wine
        process of the prefix has ended."""
        subprocess.run(['wineserver', '-w'], env=self.x.env(), timeout=120, check=True)

    def install(self, *switches):
        self.wine(self.installer, '/S', *switches)

    def registry(self, key=UNINSTALL_KEY):
        """The key's values as {name: text}, or None without the key."""
        result = self.wine('reg', 'query', key, check=False)
        if result.returncode:
            return None
        values = {}
        for line in result.stdout.splitlines():
            match = re.match(r'\s+(\S+)\s+(REG_\w+)\s+(.*)$', line)
            if match:
                name, kind, value = match.groups()
                values[name] = int(value, 16) if kind == 'REG_DWORD' else value
        return values

    def windows_path(self, path):
        return 'C:\\' + str(path.relative_to(self.x.prefix / 'drive_c')).replace('/', '\\')

    def startup_shortcut(self):
        return child_named(self.programs, 'Startup') / f'{PRODUCT}.lnk'

    def assertShortcutStartsTheFace(self, link):
        self.assertTrue(link.is_file(), f'no {link}')
        target = self.windows_path(self.exe).lower()
        data = link.read_bytes().lower()
        self.assertTrue(target.encode('utf-16-le') in data or target.encode('latin-1') in data,
                        f'{link} does not start {target}')

    # --- the face ----------------------------------------------------------

    def start_face(self):
        g = Glimmerkin(self.x, exe=self.exe, env={'WINEDLLOVERRIDES': WINE_DLLS})
        self.addCleanup(g.close)
        g.start(exe=self.exe)
        g.wait_window()
        return g

    def face_ended(self, g, timeout=15):
        return poll(lambda: not g.running(), timeout)

    # --- the installer's own windows -------------------------------------------

    def start_installer(self):
        proc = subprocess.Popen([str(wine.WINE_RUN), str(self.installer)],
                                env=self.x.env(WINEDLLOVERRIDES=WINE_DLLS), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        return proc

    def shown_of(self, proc):
        """The process's top-level windows that are shown, by their titles."""
        shown = {}
        for w in self.x.root.query_tree().children:
            try:
                if w.get_attributes().map_state == X.IsViewable and self.x.pid_of(w) == proc.pid:
                    shown[w.get_wm_name()] = w
            except xerror.XError:
                pass  # gone meanwhile
        return shown

    def answer(self, proc, title, key):
        """Waits for the installer's window of that title, then presses the keys
        there (xdotool's names, between spaces)."""
        window = poll(lambda: self.shown_of(proc).get(title), 30)
        self.assertTrue(window, f'no window "{title}": {list(self.shown_of(proc))}')
        # No window manager gives it the keyboard.
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.x.d.sync()
        time.sleep(0.5)
        subprocess.run(['xdotool', 'key', *key.split()], env=self.x.env(), check=True, timeout=10)

    def faces_shown(self):
        found = []
        for w in self.x.windows():
            try:
                if w.get_attributes().map_state == X.IsViewable and w.get_wm_name() == WINDOW_NAME:
                    found.append(w)
            except xerror.XError:
                pass  # gone meanwhile
        return found


@unittest.skipIf(native(), 'the installer is for Windows')
class Installer(InWine):
    """A per-user install into %LOCALAPPDATA%\\Programs, shortcuts in the user's
    Start menu, an entry under HKCU for "Installed apps"."""

    # --- the tests -----------------------------------------------------------

    def test_install_run_uninstall_reinstall(self):
        before = files_under(self.profile, leave_out={'Temp'})
        self.install()

        with self.subTest('the files'):
            self.assertEqual(sorted(p.name for p in self.folder.iterdir()), INSTALLED)
            self.assertEqual(self.exe.read_bytes(), program().read_bytes(),
                             'the installed program is not the tested one')
        with self.subTest('the texts, for an installed copy, with CRLF line ends'):
            self.assertEqual((self.folder / 'README.txt').read_bytes(),
                             windows_text(ROOT / 'dist' / 'README-windows-installer.txt'))
            self.assertEqual((self.folder / 'LICENSE.txt').read_bytes(), windows_text(ROOT / 'LICENSE'))
        with self.subTest('the uninstaller calls itself so'):
            strings = version_strings(resources(self.folder / 'Uninstall.exe'))
            self.assertEqual(strings.get('FileDescription'), f'{PRODUCT} uninstaller')
            self.assertEqual(strings.get('OriginalFilename'), 'Uninstall.exe')
            self.assertEqual(strings.get('LegalCopyright'),
                             version_strings(resources(self.exe)).get('LegalCopyright'))
        with self.subTest('the shortcuts'):
            self.assertShortcutStartsTheFace(self.programs / f'{PRODUCT}.lnk')
            self.assertFalse(self.startup_shortcut().exists(), 'starts at login unasked')
        with self.subTest('the entry in "Installed apps"'):
            values = self.registry()
            self.assertIsNotNone(values, f'no {UNINSTALL_KEY}')
            folder = self.windows_path(self.folder)
            size_kb = sum(p.stat().st_size for p in self.folder.iterdir()) // 1024
            self.assertEqual({k: values.get(k) for k in
                              ('DisplayName', 'DisplayVersion', 'Publisher', 'DisplayIcon', 'UninstallString')},
                             {'DisplayName': PRODUCT, 'DisplayVersion': os.environ.get('GLIMMERKIN_VERSION', '1.0.0'),
                              'Publisher': 'Tarvell', 'DisplayIcon': folder + '\\Glimmerkin.exe,0',
                              'UninstallString': f'"{folder}\\Uninstall.exe"'})
            self.assertLessEqual(abs(values.get('EstimatedSize', 0) - size_kb), 1,
                                 f'EstimatedSize {values.get("EstimatedSize")} KB, installed {size_kb} KB')

        g = self.start_face()
        self.assertEqual(g.position(), tg.TOP_CENTRE)
        x, y = self.drag_face(g, (-123, 77))
        self.double_click_ends(g)
        stored = tg.ini_text(f'Top={y * 15}', f'Left={x * 15}').encode()
        with self.subTest('the position went to the user\'s folder'):
            self.assertEqual(self.users_ini.read_bytes() if self.users_ini.exists() else None, stored)
            self.assertEqual(sorted(p.name for p in self.folder.iterdir()), INSTALLED,
                             'the installed folder changed')

        self.wine(self.folder / 'Uninstall.exe', '/S')
        self.wait_for_wine()
        with self.subTest('what the uninstall leaves'):
            self.assertFalse(self.folder.exists(), f'left {sorted(files_under(self.folder))}')
            self.assertIsNone(self.registry(), f'left {UNINSTALL_KEY}')
            self.assertEqual(self.users_ini.read_bytes(), stored, 'the user\'s position went')
            left = files_under(self.profile, leave_out={'Temp'}) - before
            self.assertEqual(left, {str(self.users_ini.relative_to(self.profile))})

        self.install()
        g = self.start_face()
        self.assertEqual(g.position(), (x, y), 'a reinstall does not put the face back')

    def test_start_at_login_only_when_chosen(self):
        cases = [('a plain install', (), False),
                 ('the switch', ('/StartAtLogin',), True),
                 ('an install over one that starts at login keeps it', (), True)]
        for what, switches, expected in cases:
            with self.subTest(what):
                self.install(*switches)
                if expected:
                    self.assertShortcutStartsTheFace(self.startup_shortcut())
                else:
                    self.assertFalse(self.startup_shortcut().exists())
        self.wine(self.folder / 'Uninstall.exe', '/S')
        self.wait_for_wine()
        self.assertFalse(self.startup_shortcut().exists(), 'the uninstall left the login shortcut')

    def test_asks_before_it_ends_a_running_face(self):
        self.install()
        g = self.start_face()
        setup = f'{PRODUCT} Setup'
        for key, ends in (('Escape', False), ('Return', True)):
            with self.subTest('OK' if ends else 'Cancel'):
                proc = self.start_installer()
                self.answer(proc, f'{setup}: Installation Options', 'Return')
                self.answer(proc, f'{setup}: Installation Folder', 'Return')
                self.answer(proc, setup, key)  # the question
                self.assertEqual(bool(self.face_ended(g, timeout=5 if ends else 2)), ends)
                if ends:
                    self.answer(proc, f'{setup}: Installed', 'space Return')  # not started
                self.assertEqual(proc.wait(15) == 0, ends, f'the installer ended with {proc.returncode}')

    def test_a_silent_run_ends_a_running_face(self):
        self.install()
        g = self.start_face()
        self.install()
        self.assertTrue(self.face_ended(g), 'the install left the face running')
        self.assertEqual(self.exe.read_bytes(), program().read_bytes())
        self.assertFalse(self.users_ini.exists(), 'the ended face stored its position')

        g = self.start_face()
        self.wine(self.folder / 'Uninstall.exe', '/S')
        self.assertTrue(self.face_ended(g), 'the uninstall left the face running')
        self.wait_for_wine()
        self.assertFalse(self.folder.exists(), f'left {sorted(files_under(self.folder))}')

    def test_the_last_page_starts_the_face_when_ticked(self):
        setup = f'{PRODUCT} Setup'
        for what, keys, starts in (('ticked, as it comes', 'Return', True), ('unticked', 'space Return', False),
                                   ('a silent install, which shows no page', None, False)):
            with self.subTest(what):
                if keys is None:
                    self.install()
                else:
                    proc = self.start_installer()
                    self.answer(proc, f'{setup}: Installation Options', 'Return')
                    self.answer(proc, f'{setup}: Installation Folder', 'Return')
                    self.answer(proc, f'{setup}: Installed', keys)
                    self.assertEqual(proc.wait(15), 0)
                if starts:
                    self.assertTrue(poll(self.faces_shown, 30), 'the face did not start')
                else:
                    time.sleep(3)
                    self.assertEqual(self.faces_shown(), [], 'the face started unasked')
                # Ends a face that runs.
                self.wine(self.folder / 'Uninstall.exe', '/S')
                self.wait_for_wine()
                self.assertTrue(poll(lambda: not self.faces_shown(), 15), 'the uninstall left the face')


@unittest.skipIf(native(), 'the installer is for Windows')
@unittest.skipUnless(os.environ.get('GLIMMERKIN_SIGNER_CERT'), 'for a signed build (GLIMMERKIN_SIGNER_CERT)')
class SignedInstaller(InWine):
    """A build signed with a PKCS#12 file: the installer, the program and the
    uninstaller carry its signature, and they still install and run in Wine."""

    def signed_by(self, exe):
        result = subprocess.run(['osslsigncode', 'verify', '-CAfile', os.environ['GLIMMERKIN_SIGNER_CERT'],
                                 '-in', str(exe)], capture_output=True, text=True, timeout=60)
        return result.returncode == 0 and 'Signature verification: ok' in result.stdout, result.stdout[-600:]

    def test_installs_runs_and_uninstalls_signed(self):
        self.assertTrue(shutil.which('osslsigncode'), 'no osslsigncode')
        with self.subTest('the installer'):
            self.assertTrue(*self.signed_by(self.installer))
        self.install()
        for name in ('Glimmerkin.exe', 'Uninstall.exe'):
            with self.subTest(name):
                self.assertTrue(*self.signed_by(self.folder / name))
        g = self.start_face()
        self.double_click_ends(g)
        self.wine(self.folder / 'Uninstall.exe', '/S')
        self.wait_for_wine()
        self.assertFalse(self.folder.exists(), f'left {sorted(files_under(self.folder))}')


if __name__ == '__main__':
    unittest.main()
