#!/usr/bin/python3
"""The deepin / UOS app store's package: built from the tree
(packaging/linux/store_package.cmake), it holds /opt/apps/<identifier>/ alone
in the store's layout, its `info` and no maintainer scripts; dpkg installs it
into a scratch root of the test's own; and the client starts from the
installed desktop entry's Exec, with that root's /opt in place of the
machine's (a mount namespace of its own), to the stand-in's login page and a
clean close.

usage: check_store_package.py --cmake CMAKE --build TREE --source SRC
    --identifier ID --name NAME --description TEXT --authors TEXT
    --version V --executable EXE --arch ARCH --cert PEM --key PEM
"""
import argparse
import configparser
import json
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
import e2e_support as e2e  # noqa: E402

CLOSE_LINE = "窗口关闭请求\n".encode("utf-8")
SKIP = 77


def run(*command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    assert result.returncode == 0, f"{' '.join(command)} exited with {result.returncode}:\n{result.stdout}{result.stderr}"
    return result.stdout


def build(args, out):
    run(args.cmake, f"-DBUILD={args.build}", f"-DOUT={out}", f"-DIDENTIFIER={args.identifier}",
        f"-DNAME={args.name}", f"-DDESCRIPTION={args.description}", f"-DAUTHORS={args.authors}",
        f"-DVERSION={args.version}", f"-DEXECUTABLE={args.executable}", f"-DARCH={args.arch}",
        "-P", str(Path(args.source) / "packaging/linux/store_package.cmake"))
    debs = sorted(Path(out).glob("*.deb"))
    assert len(debs) == 1, debs
    return debs[0]


def check_package(args, deb):
    version4 = ".".join((args.version.split(".") + ["0"] * 4)[:4])
    assert deb.name == f"{args.identifier}_{version4}_{args.arch}.deb", deb.name
    app = f"opt/apps/{args.identifier}"
    files = sorted(line.split()[-1].removeprefix("./") for line in run("dpkg-deb", "--contents", str(deb)).splitlines()
                   if not line.startswith("d"))
    assert all(p.startswith(app + "/") for p in files), files
    expected = {f"{app}/info", f"{app}/files/bin/{args.executable}",
                f"{app}/entries/applications/{args.identifier}.desktop",
                f"{app}/entries/icons/hicolor/scalable/apps/{args.identifier}.svg"}
    expected |= {f"{app}/entries/icons/hicolor/{n}x{n}/apps/{args.identifier}.png" for n in (16, 24, 32, 48, 64, 128, 256)}
    expected.add(f"{app}/entries/icons/hicolor/128x128@2/apps/{args.identifier}.png")
    assert set(files) == expected, sorted(set(files) ^ expected)
    # No maintainer scripts: the control archive holds the control file alone.
    with tempfile.TemporaryDirectory() as control:
        run("dpkg-deb", "--control", str(deb), control)
        assert os.listdir(control) == ["control"], os.listdir(control)
    fields = {k: run("dpkg-deb", "--field", str(deb), k).strip() for k in ("Package", "Version", "Architecture", "Depends")}
    assert (fields["Package"], fields["Version"], fields["Architecture"]) == (args.identifier, version4, args.arch), fields
    depends = [d.split("(")[0].strip() for d in fields["Depends"].split(",")]
    for stem in ("libc6", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libicu"):
        assert any(d.startswith(stem) for d in depends), (stem, depends)
    return version4


def check_installed(args, root, version4):
    app = root / "opt/apps" / args.identifier
    info = json.loads((app / "info").read_text(encoding="utf-8"))
    assert info["appid"] == args.identifier and info["name"] == args.name, info
    assert re.fullmatch(r"\d+\.\d+\.\d+\.\d+", info["version"]) and info["version"] == version4, info
    assert info["arch"] == [args.arch], info
    assert info["permissions"]["notification"] and info["permissions"]["trayicon"], info
    assert not info["permissions"]["autostart"], info

    desktop = app / "entries/applications" / f"{args.identifier}.desktop"
    result = subprocess.run(["desktop-file-validate", str(desktop)], capture_output=True, text=True)
    assert (result.returncode, result.stdout + result.stderr) == (0, ""), result.stdout + result.stderr
    entry = configparser.ConfigParser(interpolation=None, delimiters=("="))
    entry.optionxform = str
    entry.read(desktop, encoding="utf-8")
    fields = dict(entry["Desktop Entry"])
    executable = f"/opt/apps/{args.identifier}/files/bin/{args.executable}"
    assert fields["Exec"] == executable, fields["Exec"]
    # The store puts entries/ on the desktop's data folders: the icon name
    # resolves in its hicolor theme.
    assert (app / "entries/icons/hicolor/48x48/apps" / (fields["Icon"] + ".png")).is_file(), fields["Icon"]
    return fields["Exec"]


def start_from_entry(args, root, exec_line):
    """The entry's Exec, run with the scratch root's /opt in place."""
    with e2e.home_folder() as home, e2e.xvfb() as display, e2e.standin(args.cert, args.key) as server:
        screen = e2e.Screen(display)
        client = subprocess.Popen(
            ["unshare", "--mount", "--propagation", "private", "sh", "-c",
             'mount --bind "$1" /opt && shift && exec "$@"', "sh", str(root / "opt"), *exec_line.split()],
            env=e2e.client_environment(display, home), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            window = screen.wait_for_mapped_window()
        except TimeoutError:
            client.kill()
            raise AssertionError("no window; the client wrote: %s" % client.communicate()[1].decode(errors="replace"))
        server.wait_for(lambda e: e["event"] == "report" and e.get("page") == "login", 60,
                        "the login page to report that it loaded")
        code, out, err = e2e.close_and_collect(screen, window, client)
        assert code == 0, "exit code %d, stderr: %s" % (code, err.decode(errors="replace"))
        assert out == CLOSE_LINE, out


def main():
    parser = argparse.ArgumentParser()
    for option in ("cmake", "build", "source", "identifier", "name", "description", "authors", "version",
                   "executable", "arch", "cert", "key"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("SKIP: starting the installed client needs a mount namespace (root)", file=sys.stderr)
        return SKIP
    with tempfile.TemporaryDirectory(prefix="qerp-store-") as temp:
        deb = build(args, Path(temp, "out"))
        version4 = check_package(args, deb)
        root = Path(temp, "root")
        admin = root / "var/lib/dpkg"
        for folder in ("info", "updates", "triggers"):
            (admin / folder).mkdir(parents=True)
        for file in ("status", "available"):
            (admin / file).touch()
        # An arm64 package is installed the same way in the arm64 build's root.
        foreign = args.arch != run("dpkg", "--print-architecture").strip()
        run("dpkg", f"--root={root}", "--force-depends", *(["--force-architecture"] if foreign else []),
            "--install", str(deb))
        exec_line = check_installed(args, root, version4)
        start_from_entry(args, root, exec_line)
    print("store package: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
