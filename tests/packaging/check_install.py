#!/usr/bin/env python3
"""What the program installs: `cmake --install` into a temporary prefix, and
the Debian package built by cpack. Both lay out the executable, the desktop
entry, the AppStream metainfo and the hicolor icons, named after the
application identifier. The package is also installed, and a newer one over
it, by dpkg into a scratch root of the test's own (its own package database;
no root rights needed, nothing of the machine's touched)."""
import argparse
import configparser
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path

ARGS = None
SKIP = 77  # CTest's SKIP_RETURN_CODE for this test


def expected_layout():
    """{path relative to the prefix: pixel size of a PNG icon or None}."""
    ident = ARGS.identifier
    layout = {
        f"bin/{ARGS.executable}": None,
        f"share/applications/{ident}.desktop": None,
        f"share/metainfo/{ident}.metainfo.xml": None,
        f"share/icons/hicolor/scalable/apps/{ident}.svg": None,
        f"share/icons/hicolor/128x128@2/apps/{ident}.png": 256,
    }
    for size in (16, 24, 32, 48, 64, 128, 256):
        layout[f"share/icons/hicolor/{size}x{size}/apps/{ident}.png"] = size
    return layout


def deb_version(version=None):
    return f"{version or ARGS.version}-{ARGS.deb_release}"


def run(*command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(command)} exited with {result.returncode}:\n{result.stdout}{result.stderr}")
    return result


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory(prefix="qerp-install-")
        cls.prefix = Path(cls.temp.name)
        run(ARGS.cmake, "--install", ARGS.build, "--prefix", str(cls.prefix))

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def test_lays_out_exactly_the_expected_files(self):
        installed = {str(p.relative_to(self.prefix)) for p in self.prefix.rglob("*") if p.is_file()}
        self.assertEqual(installed, set(expected_layout()))
        self.assertTrue(os.access(self.prefix / "bin" / ARGS.executable, os.X_OK))

    def test_theme_icons_have_the_size_of_their_folder(self):
        for path, size in expected_layout().items():
            if size is None:
                continue
            with self.subTest(path=path):
                head = (self.prefix / path).read_bytes()[:26]
                self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual(struct.unpack(">IIBB", head[16:26]), (size, size, 8, 6))

    def test_desktop_entry(self):
        path = self.prefix / f"share/applications/{ARGS.identifier}.desktop"
        result = subprocess.run(["desktop-file-validate", str(path)], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        entry = configparser.ConfigParser(interpolation=None, delimiters=("=",))
        entry.optionxform = str
        entry.read(path, encoding="utf-8")
        fields = dict(entry["Desktop Entry"])
        self.assertEqual(fields["Type"], "Application")
        self.assertEqual(fields["Name"], ARGS.display_name)
        self.assertEqual(fields["Comment"], ARGS.description)
        self.assertEqual(fields["Exec"], ARGS.executable)
        self.assertEqual(fields["Icon"], ARGS.identifier)
        self.assertEqual(fields["Categories"], "Office;Finance;")

    def test_metainfo(self):
        path = self.prefix / f"share/metainfo/{ARGS.identifier}.metainfo.xml"
        result = subprocess.run(["appstreamcli", "validate", "--no-net", str(path)],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        root = ET.parse(path).getroot()
        self.assertEqual(root.get("type"), "desktop-application")
        self.assertEqual(root.findtext("id"), ARGS.identifier)
        self.assertEqual(root.findtext("name"), ARGS.display_name)
        self.assertEqual(root.findtext("summary"), ARGS.description)
        self.assertEqual(root.findtext("description/p"), ARGS.description)
        self.assertEqual(root.findtext("launchable"), f"{ARGS.identifier}.desktop")
        self.assertTrue(root.findtext("url[@type='homepage']").startswith("https://"))
        self.assertEqual([r.get("version") for r in root.iter("release")], [ARGS.version])


class Deb(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory(prefix="qerp-deb-")
        out = Path(cls.temp.name)
        run(ARGS.cpack, "-G", "DEB", "--config", str(Path(ARGS.build) / "CPackConfig.cmake"), "-B", str(out))
        cls.debs = sorted(out.glob("*.deb"))

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def deb(self):
        self.assertEqual(len(self.debs), 1)
        return self.debs[0]

    def field(self, name):
        return run("dpkg-deb", "--field", str(self.deb()), name).stdout.strip()

    def test_file_name_and_control_fields(self):
        arch = run("dpkg", "--print-architecture").stdout.strip()
        # Named with the release it was built on: 1.0.0-1~deb12.
        self.assertEqual(self.deb().name, f"{ARGS.package}_{deb_version()}_{arch}.deb")
        info = run("dpkg-deb", "--info", str(self.deb())).stdout
        self.assertIn(f"Package: {ARGS.package}", info)
        self.assertIn(f"Version: {deb_version()}", info)
        self.assertIn(ARGS.description, self.field("Description"))

    def test_declares_its_runtime_dependencies(self):
        # As dpkg-shlibdeps names them on this release (Debian 13's carry t64).
        depends = [d.split("(")[0].strip() for d in self.field("Depends").split(",")]
        for stem in ("libc6", "libstdc++6", "libglib2.0-0", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libicu"):
            self.assertTrue(any(d.startswith(stem) for d in depends), (stem, depends))

    def test_contents_match_the_install_layout(self):
        listing = run("dpkg-deb", "--contents", str(self.deb())).stdout.splitlines()
        files = {line.split()[-1].removeprefix("./usr/") for line in listing if not line.startswith("d")}
        self.assertEqual(files, set(expected_layout()))

    def test_a_newer_package_replaces_it_and_keeps_the_users_data(self):
        major, minor, patch = ARGS.version.split(".")
        newer_version = f"{major}.{minor}.{int(patch) + 1}"
        newer = Path(self.temp.name, "newer")
        run(ARGS.cpack, "-G", "DEB", "-D", f"CPACK_PACKAGE_VERSION={newer_version}",
            "--config", str(Path(ARGS.build) / "CPackConfig.cmake"), "-B", str(newer))
        root = Path(self.temp.name, "root")
        admin = root / "var/lib/dpkg"
        for folder in ("info", "updates", "triggers"):
            (admin / folder).mkdir(parents=True)
        for file in ("status", "available"):
            (admin / file).touch()
        # The dependencies are the machine's, not the scratch root's; any
        # maintainer script runs chrooted into the scratch root.
        dpkg = ["dpkg", f"--root={root}", "--force-depends", "--force-not-root", "--install"]

        def installed():
            listing = run("dpkg-query", f"--admindir={admin}", "--show",
                          "--showformat=${Package} ${Version} ${db:Status-Status}\n").stdout
            return listing.splitlines()

        run(*dpkg, str(self.deb()))
        self.assertEqual(installed(), [f"{ARGS.package} {deb_version()} installed"])
        # The browsing data, where the program keeps it: the user's data folder.
        marker = root / "home/user/.local/share" / ARGS.identifier / "marker"
        marker.parent.mkdir(parents=True)
        marker.write_bytes(b"the user's sign-in")

        run(*dpkg, str(next(newer.glob("*.deb"))))
        self.assertEqual(installed(), [f"{ARGS.package} {deb_version(newer_version)} installed"])
        self.assertTrue((root / "usr/bin" / ARGS.executable).is_file())
        self.assertEqual(marker.read_bytes(), b"the user's sign-in")

    def test_dependencies_resolve_on_this_system(self):
        # A dry run of the user's install command, without taking apt's locks.
        result = subprocess.run(["apt-get", "--simulate", "-o", "Debug::NoLocking=1", "install",
                                 str(self.deb())], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn(f"Inst {ARGS.package} ", result.stdout)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("suite", choices=("Install", "Deb"))
    for option in ("cmake", "cpack", "build", "executable", "identifier", "display-name", "description", "version", "package",
                   "deb-release"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--executable-built", required=True, choices=("yes", "no"))
    ARGS = parser.parse_args()
    if ARGS.executable_built == "no":
        print(f"SKIP: the executable target {ARGS.executable} does not exist yet", file=sys.stderr)
        sys.exit(SKIP)
    unittest.main(argv=[sys.argv[0], "-v", ARGS.suite])
