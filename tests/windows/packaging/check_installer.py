#!/usr/bin/env python3
"""The Windows installer under Wine, silently, once per way of installing (for
the current user, for every user, into a folder of one's own): what it
installs (the program and the WebView2 loader byte for byte, the uninstaller
with the product's icon, a Start-menu shortcut to the program with its icon, the entry among the
installed programs), and that running the entry's quiet uninstall command
removes all of it again and keeps the user's browsing data; and that a user
going through the uninstaller's pages keeps the browsing data too, unless
they tick the box that deletes it.

It runs in the tests' own Wine prefix, made anew for each run; each case
starts and ends with nothing installed. Installer and uninstaller run through
packaging_probe's `run`, which passes the command line as it is."""
import argparse
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path, PureWindowsPath

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "e2e"))
import e2e_support  # noqa: E402 (Xvfb of the test's own, X events and key presses)

ARGS = None
UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"


def probe(*arguments, every_process=False):
    """packaging_probe under Wine: its exit code and standard output. With
    every_process, once every process of the prefix has ended."""
    wait = ["--all"] if every_process else []
    # A file, not a pipe: Wine's server and services inherit the output and
    # outlive the program, and reading a pipe would wait for them.
    with tempfile.TemporaryFile() as out:
        status = subprocess.run(["sh", ARGS.wine, ARGS.prefix, *wait, ARGS.probe, *arguments], stdout=out).returncode
        out.seek(0)
        return status, out.read().decode("utf-8", "replace")


def probe_json(*arguments):
    status, out = probe(*arguments)
    if status != 0:
        raise AssertionError(f"packaging_probe {' '.join(arguments)} exited with {status}")
    return json.loads(out)


def ico_images(path):
    """The images of an icon file as packaging_probe's `icons` lists them, by size."""
    raw = Path(path).read_bytes()
    count, = struct.unpack_from("<H", raw, 4)
    images = []
    for i in range(count):
        width, height, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", raw, 6 + 16 * i)
        images.append({"width": width or 256, "height": height or 256, "bitCount": bits,
                       "bytes": raw[offset:offset + size].hex()})
    return sorted(images, key=lambda image: image["width"])


def z_path(host):
    """A host path as Wine's drive Z: (the host's root) shows it to programs."""
    return "Z:" + str(host)


def host_path(windows_path):
    """Where a C: path of the prefix lies on the host."""
    path = PureWindowsPath(windows_path)
    assert path.drive.upper() == "C:", windows_path
    return Path(ARGS.prefix, "drive_c", *path.parts[1:])


RUNTIME_KEY = r"HKLM\SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"


def set_runtime(version):
    """The WebView2 runtime's per-machine version value in the prefix, as its
    installer writes it; None removes it (Wine has none of its own)."""
    if version is None:
        command = ["reg", "delete", RUNTIME_KEY, "/f"]
    else:
        command = ["reg", "add", RUNTIME_KEY, "/v", "pv", "/d", version, "/f"]
    # Deleting what is not there fails, which is the state wanted.
    subprocess.run(["sh", ARGS.wine, ARGS.prefix, *command], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=version is not None)


class Installer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folders = probe_json("folders")
        cls.key = f"{UNINSTALL_KEY}\\{ARGS.identifier}"
        # A machine with the runtime: what is installed is looked at here,
        # the runtime check in check_deployment.py.
        set_runtime("120.0.2210.91")

    @classmethod
    def tearDownClass(cls):
        set_runtime(None)

    def state(self, shortcut):
        return probe_json("state", self.key, str(shortcut))

    def test_installs_and_uninstalls_silently(self):
        name = ARGS.display_name
        cases = [
            # switches, root key, folder, Start-menu folder
            ("/S", "HKCU", PureWindowsPath(self.folders["LocalAppData"], "Programs", name), "Programs"),
            ("/S /ALLUSERS", "HKLM", PureWindowsPath(self.folders["ProgramFiles"], name), "CommonPrograms"),
            # /D= is the rest of the command line, unquoted, spaces and all.
            (rf"/S /D=C:\Test Installs\{name} 2", "HKCU", PureWindowsPath(r"C:\Test Installs", f"{name} 2"),
             "Programs"),
        ]
        for switches, root, folder, menu in cases:
            with self.subTest(switches=switches):
                self.install_and_uninstall(switches, root, folder, PureWindowsPath(self.folders[menu], f"{name}.lnk"))

    def install_and_uninstall(self, switches, root, folder, shortcut):
        nothing = {"HKCU": None, "HKLM": None, "shortcut": None}
        self.assertEqual(self.state(shortcut), nothing)
        browsing_data = host_path(PureWindowsPath(self.folders["LocalAppData"], ARGS.identifier, "EBWebView", "Cookies"))
        browsing_data.parent.mkdir(parents=True, exist_ok=True)
        browsing_data.write_bytes(b"the user's sign-in")

        self.assertEqual(probe("run", f'"{z_path(ARGS.installer)}" {switches}')[0], 0)

        exe_name = Path(ARGS.exe).name
        installed = host_path(folder)
        self.assertEqual(sorted(p.name for p in installed.iterdir()),
                         sorted([exe_name, "WebView2Loader.dll", "uninstall.exe"]))
        self.assertEqual((installed / exe_name).read_bytes(), Path(ARGS.exe).read_bytes())
        self.assertEqual((installed / "WebView2Loader.dll").read_bytes(), Path(ARGS.loader_dll).read_bytes())

        exe = str(folder / exe_name)
        state = self.state(shortcut)
        entry = state[root]
        uninstaller = f'"{folder}\\uninstall.exe"'
        self.assertEqual(state, {
            "HKCU": None, "HKLM": None, root: {
                "DisplayName": ARGS.display_name,
                "DisplayVersion": ARGS.version,
                "Publisher": ARGS.publisher,
                "DisplayIcon": exe,
                "InstallLocation": str(folder),
                "UninstallString": uninstaller,
                "QuietUninstallString": f"{uninstaller} /S",
                "NoModify": 1,
                "NoRepair": 1,
                "EstimatedSize": entry and entry.get("EstimatedSize"),
            },
            "shortcut": {"target": exe, "folder": str(folder), "icon": exe, "iconIndex": 0},
        })
        size = sum(p.stat().st_size for p in installed.iterdir())
        self.assertIn(entry["EstimatedSize"], range(size // 1024, size // 1024 + 2), "kilobytes installed")

        self.assert_product_icon(installed / "uninstall.exe")

        # What the system runs to uninstall silently, as the entry says.
        self.assertEqual(probe("run", entry["QuietUninstallString"], every_process=True)[0], 0)
        self.assertEqual(self.state(shortcut), nothing)
        self.assertFalse(installed.exists())
        self.assertEqual(browsing_data.read_bytes(), b"the user's sign-in")

    def test_uninstalling_through_its_pages_keeps_the_browsing_data(self):
        """A user who goes through the uninstaller's pages with Return, as
        they come, keeps the browsing data: the box that deletes it starts
        unticked."""
        folder = PureWindowsPath(self.folders["LocalAppData"], "Programs", ARGS.display_name)
        shortcut = PureWindowsPath(self.folders["Programs"], f"{ARGS.display_name}.lnk")
        browsing_data = host_path(PureWindowsPath(self.folders["LocalAppData"], ARGS.identifier, "Cookies"))
        browsing_data.parent.mkdir(parents=True, exist_ok=True)
        browsing_data.write_bytes(b"the user's sign-in")
        # Wine's desktop process binds to the display it starts on: every
        # process of the prefix ends before the one with a display begins.
        self.assertEqual(probe("run", f'"{z_path(ARGS.installer)}" /S', every_process=True)[0], 0)

        with e2e_support.xvfb() as display:
            screen = e2e_support.Screen(display)
            try:
                uninstaller = subprocess.Popen(
                    ["sh", ARGS.wine, ARGS.prefix, "--all", str(folder / "uninstall.exe")],
                    env=dict(os.environ, DISPLAY=display), stdout=subprocess.DEVNULL)
                window = screen.wait_for_mapped_window(120)
                screen.press(window, "Return")  # the confirmation page: Next
                screen.press(window, "Return")  # the browsing-data page: Uninstall, which closes when done
                self.assertEqual(e2e_support.wait_for_exit(uninstaller, 120), 0)
            finally:
                screen.close()
        self.assertEqual(self.state(shortcut), {"HKCU": None, "HKLM": None, "shortcut": None})
        self.assertEqual(browsing_data.read_bytes(), b"the user's sign-in")

    def assert_product_icon(self, exe):
        """The file shows the product's icon: icon.ico's images, in whatever order."""
        images = sorted(probe_json("icons", z_path(exe)), key=lambda image: image["width"])
        self.assertEqual(images, ico_images(ARGS.icon))

    def test_installer_carries_the_products_icon_and_version_information(self):
        self.assert_product_icon(ARGS.installer)
        self.assertEqual(probe_json("version", z_path(ARGS.installer)), {
            "fileVersion": f"{ARGS.version}.0",
            "productVersion": f"{ARGS.version}.0",
            "strings": {
                "CompanyName": ARGS.publisher,
                "FileDescription": f"{ARGS.display_name} Setup",
                "FileVersion": ARGS.version,
                "LegalCopyright": ARGS.copyright,
                "ProductName": ARGS.display_name,
                "ProductVersion": ARGS.version,
            },
        })


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for option in ("wine", "prefix", "probe", "installer", "exe", "loader-dll", "icon", "display-name", "version",
                   "publisher", "copyright", "identifier"):
        parser.add_argument("--" + option, required=True)
    ARGS = parser.parse_args()
    unittest.main(argv=[sys.argv[0], "-v"])
