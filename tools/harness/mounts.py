"""Read-only folders for root, whom permissions do not stop: a mount namespace of this process's
own, where a bind mount makes a folder read-only for it and its children alone."""

import ctypes
import errno
import os
import subprocess

_libc = ctypes.CDLL(None, use_errno=True)
CLONE_NEWNS = 0x00020000
MS_REC, MS_PRIVATE = 0x4000, 0x40000


class NoMountNamespace(OSError):
    """This machine lets no mount namespace of our own be made (a chroot, a container without
    the right): read-only folders cannot be had for root here."""


def _root_is_a_mount_point():
    with open('/proc/self/mountinfo') as mounts:
        return any(line.split()[4] == '/' for line in mounts)


def read_only_folders():
    """Lets this process (as root) mount folders read-only where only it and its children see
    them: a mount namespace of its own, sharing nothing back. Raises NoMountNamespace, saying
    why, where none can be made."""
    if os.getuid() != 0:
        return  # permissions are enough
    if _libc.unshare(CLONE_NEWNS) != 0:
        code = ctypes.get_errno()
        if code in (errno.EPERM, errno.ENOSYS, errno.EINVAL):
            raise NoMountNamespace(code, 'no mount namespace may be made here: unshare')
        raise OSError(code, 'cannot make a mount namespace of our own')
    if _libc.mount(b'none', b'/', None, MS_REC | MS_PRIVATE, None) != 0:
        code = ctypes.get_errno()
        if code == errno.EINVAL and not _root_is_a_mount_point():
            raise NoMountNamespace(code, '/ is no mount point (a chroot?), so no mount of ours '
                                         'can be kept from the rest of the system')
        raise OSError(code, 'cannot keep our mounts from the rest of the system')


def mount_read_only(folder):
    subprocess.run(['mount', '--bind', '-o', 'ro', str(folder), str(folder)], check=True)


def unmount(folder):
    subprocess.run(['umount', str(folder)], check=False)
