#!/usr/bin/env python3
"""Compiles the generated Windows resource script with mingw-w64's windres and
reads the object back with llvm-readobj: the icon group, the version
information and the manifest, as the Windows executable will carry them."""
import argparse
import re
import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path

ARGS = None
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
LANG_EN_US = 1033


def compile_and_read():
    obj = Path(ARGS.work) / "app_resources.o"
    obj.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run([ARGS.windres, f"--preprocessor={ARGS.preprocessor}", "-O", "coff",
                    "-i", ARGS.rc, "-o", str(obj)], check=True)
    dump = subprocess.run([ARGS.readobj, "--coff-resources", str(obj)], check=True,
                          capture_output=True, text=True).stdout
    return parse_dump(dump)


def parse_dump(dump):
    """{(type, name, language): data} from llvm-readobj's resource tree."""
    resources, path, data = {}, [], None
    for line in dump.splitlines():
        text = line.strip()
        level = re.match(r"(Type|Name|Language): .*\(ID (\d+)\) \[$", text)
        if level:
            depth = ("Type", "Name", "Language").index(level.group(1))
            path = path[:depth] + [int(level.group(2))]
        elif text == "Data (":
            data = bytearray()
        elif data is not None and text == ")":
            resources[tuple(path)] = bytes(data)
            data = None
        elif data is not None:
            data += bytes.fromhex(text.split(":", 1)[1].split("|", 1)[0].replace(" ", ""))
    return resources


def ico_images(path):
    raw = Path(path).read_bytes()
    _, _, count = struct.unpack_from("<HHH", raw, 0)
    images = []
    for i in range(count):
        size, offset = struct.unpack_from("<II", raw, 6 + 16 * i + 8)
        images.append(raw[offset:offset + size])
    return images


def version_node(blob, offset):
    """One node of the version tree: (key, type, value bytes, children, end)."""
    length, value_length, kind = struct.unpack_from("<HHH", blob, offset)
    end = offset + length
    key_end = offset + 6
    while blob[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = blob[offset + 6:key_end].decode("utf-16-le")
    value_start = (key_end + 2 + 3) & ~3
    value_size = value_length * 2 if kind == 1 else value_length
    value = blob[value_start:value_start + value_size]
    children, child = [], (value_start + value_size + 3) & ~3
    while child < end:
        node = version_node(blob, child)
        children.append(node)
        child = (node[4] + 3) & ~3
    return key, kind, value, children, end


class WindowsResources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.resources = compile_and_read()

    def one(self, kind, name):
        entries = {key: data for key, data in self.resources.items() if key[0] == kind}
        self.assertEqual(list(entries), [(kind, name, LANG_EN_US)])
        return entries[(kind, name, LANG_EN_US)]

    def test_holds_only_icons_version_and_manifest(self):
        self.assertEqual(sorted({key[0] for key in self.resources}),
                         [RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST])

    def test_icon_group_32512_lists_the_six_images_of_the_icon_file_in_order(self):
        group = self.one(RT_GROUP_ICON, 32512)
        reserved, kind, count = struct.unpack_from("<HHH", group, 0)
        self.assertEqual((reserved, kind, count), (0, 1, 6))
        images = ico_images(ARGS.icon)
        sizes = []
        for i in range(count):
            width, height, colours, _, planes, bits, size, ident = struct.unpack_from(
                "<BBBBHHIH", group, 6 + 14 * i)
            sizes.append((width or 256, height or 256))
            self.assertEqual((colours, planes, bits, ident), (0, 1, 32, i + 1))
            stored = self.resources[(RT_ICON, ident, LANG_EN_US)]
            self.assertEqual(stored, images[i])
            self.assertEqual(size, len(stored))
            self.assertEqual(stored[:8], b"\x89PNG\r\n\x1a\n")
            png_width, png_height, depth, colour_type = struct.unpack_from(">IIBB", stored, 16)
            self.assertEqual((png_width, png_height, depth, colour_type), (sizes[-1][0], sizes[-1][1], 8, 6))
        self.assertEqual(sizes, [(n, n) for n in (32, 16, 24, 48, 64, 256)])
        self.assertEqual(sorted(k[1] for k in self.resources if k[0] == RT_ICON), [1, 2, 3, 4, 5, 6])

    def test_version_information(self):
        key, _, fixed, children, _ = version_node(self.one(RT_VERSION, 1), 0)
        self.assertEqual(key, "VS_VERSION_INFO")
        fields = struct.unpack("<13I", fixed)
        major, minor, patch = (int(part) for part in ARGS.version.split("."))
        self.assertEqual(fields[0], 0xFEEF04BD)
        self.assertEqual(fields[2:4], ((major << 16) | minor, patch << 16))  # file version
        self.assertEqual(fields[4:6], ((major << 16) | minor, patch << 16))  # product version
        self.assertEqual(fields[6:11], (0x3F, 0, 0x40004, 1, 0))
        self.assertEqual([child[0] for child in children], ["StringFileInfo", "VarFileInfo"])

        tables = children[0][3]
        self.assertEqual([table[0] for table in tables], ["000004b0"])
        expected = [("CompanyName", ARGS.authors), ("FileDescription", ARGS.display_name),
                    ("FileVersion", ARGS.version), ("LegalCopyright", ARGS.copyright),
                    ("ProductName", ARGS.display_name), ("ProductVersion", ARGS.version)]
        strings = [(name, value) for name, _, value, _, _ in tables[0][3]]
        self.assertEqual([name for name, _ in strings], [name for name, _ in expected])
        for (name, value), (_, text) in zip(strings, expected):
            with self.subTest(key=name):
                self.assertEqual(value, text.encode("utf-16-le") + b"\0\0")

        variables = children[1][3]
        self.assertEqual([(name, value) for name, _, value, _, _ in variables],
                         [("Translation", struct.pack("<HH", 0x0000, 0x04B0))])

    def test_manifest_declares_only_the_common_controls_6_dependency(self):
        root = ET.fromstring(self.one(RT_MANIFEST, 1))
        ns = "{urn:schemas-microsoft-com:asm.v1}"
        self.assertEqual(root.tag, ns + "assembly")
        self.assertEqual(root.attrib, {"manifestVersion": "1.0"})
        self.assertEqual([element.tag for element in root.iter()],
                         [ns + "assembly", ns + "dependency", ns + "dependentAssembly", ns + "assemblyIdentity"])
        self.assertEqual(root.find(f"{ns}dependency/{ns}dependentAssembly/{ns}assemblyIdentity").attrib, {
            "type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
            "processorArchitecture": "*", "publicKeyToken": "6595b64144ccf1df", "language": "*"})


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for option in ("windres", "preprocessor", "readobj", "rc", "work", "icon",
                   "display-name", "version", "authors", "copyright"):
        parser.add_argument("--" + option, required=True)
    ARGS = parser.parse_args()
    for tool, package in ((ARGS.windres, "binutils-mingw-w64-x86-64"), (ARGS.preprocessor, "cpp"),
                          (ARGS.readobj, "llvm")):
        if not Path(tool).is_file():
            sys.exit(f"{tool} is missing: install Debian's {package} package")
    unittest.main(argv=[sys.argv[0], "-v"])
