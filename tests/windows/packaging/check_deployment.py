#!/usr/bin/env python3
"""What an office's deployment meets, with the real installers under Wine:

  Msi           the MSI silently per machine, a newer MSI over it (refused
                while a client runs, then in place), its uninstall; the
                crash dumps' LocalDumps values set, kept and removed
  NsisUpgrade   the NSIS installer per machine, the same sequence
  RuntimeCheck  both installers with and without the WebView2 runtime's
                version value, silently (log line, exit code) and
                interactively (the message, read back through Win32)

The newer installers (built by the tests' CMakeLists) carry the test program
that makes no web view under the program's name, so that the files an
upgrade leaves tell which version laid them down. A running client is the
real program, which under Wine (no WebView2 runtime) stays up showing its
missing-runtime dialog until Return.

Each group runs in the packaging tests' Wine prefix under an Xvfb of its own
(every Wine process of the group on that display), and starts and ends with
nothing installed. Exit codes and log lines are the documented ones (README,
"Deploying in an office")."""
import argparse
import contextlib
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path, PureWindowsPath

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parents[1] / "e2e"))
import check_installer as base  # noqa: E402 (the prefix's probe, paths, the runtime value)
import e2e_support  # noqa: E402 (Xvfb, X events, key presses)

ARGS = None
DOWNLOAD_PAGE = "https://developer.microsoft.com/microsoft-edge/webview2/"
RUNTIME_VERSION = "120.0.2210.91"
# The NSIS installer's exit codes besides 0.
NSIS_CLIENT_RUNNING = 32
NSIS_RUNTIME_MISSING = 10
# msiexec's for a failed installation (a custom action's refusal, a launch
# condition): 1603 on Windows; Wine 8's msiexec ends every failed one with 67.
MSI_INSTALL_FAILURE = 67
# Windows Error Reporting's settings for the program's crashes, in the
# machine's 64-bit registry (the probe reads that view).
LOCAL_DUMPS_KEY = r"SOFTWARE\Microsoft\Windows\Windows Error Reporting\LocalDumps"


def wine_text(*command):
    """A program's standard output under Wine, through a file (see base.probe)."""
    with tempfile.TemporaryFile() as out:
        status = subprocess.run(["sh", ARGS.wine, ARGS.prefix, *command], stdout=out).returncode
        out.seek(0)
        return status, out.read().decode("utf-8", "replace")


def z_path(host):
    """A host path as Wine's drive Z: shows it, with backslashes: NSIS's
    options end at a "/"."""
    return "Z:" + str(host).replace("/", "\\")


def run(command_line, every_process=False):
    """A Windows command line run to its end; its exit code."""
    return base.probe("run", command_line, every_process=every_process)[0]


def await_line(log, marker, encoding):
    """Waits until the log holds a line with `marker` (woken by inotify)."""
    def seen(_names):
        return log.exists() and marker in log.read_bytes().decode(encoding, "replace")
    e2e_support.wait_for_folder(log.parent, seen, 120, f"{marker!r} in {log.name}")


class Deployment(unittest.TestCase):
    """One group: its display, its folders, a user's browsing data."""

    @classmethod
    def setUpClass(cls):
        # Wine's desktop process binds to the display it starts on: every
        # process of the prefix ends before the group's first one starts.
        subprocess.run(["sh", ARGS.wine, ARGS.prefix, "--wait"], check=True)
        cls.stack = contextlib.ExitStack()
        display = cls.stack.enter_context(e2e_support.xvfb())
        cls.stack.callback(os.environ.pop, "DISPLAY", None)
        os.environ["DISPLAY"] = display
        cls.screen = e2e_support.Screen(display)
        cls.stack.callback(cls.screen.close)
        cls.logs = Path(cls.stack.enter_context(tempfile.TemporaryDirectory(prefix="qerp-deploy-")))
        cls.folders = base.probe_json("folders")
        cls.machine_folder = PureWindowsPath(cls.folders["ProgramFiles"], ARGS.display_name)
        cls.exe_name = Path(ARGS.exe).name

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["sh", ARGS.wine, ARGS.prefix, "--wait"])
        cls.stack.close()

    def tearDown(self):
        # Whatever a failed step left installed goes, so that the next group
        # starts from nothing.
        subprocess.run(["sh", ARGS.wine, ARGS.prefix, "--wait"])
        for product in self.products():
            self.msiexec("/x", product["productCode"], "/qn")
        state = base.probe_json("state", f"{base.UNINSTALL_KEY}\\{ARGS.identifier}", "none.lnk")
        for root in ("HKLM", "HKCU"):
            if state[root]:
                run(state[root]["QuietUninstallString"], every_process=True)

    def user_data(self):
        """A file in the user's browsing data, as the program keeps it."""
        marker = base.host_path(PureWindowsPath(self.folders["LocalAppData"], ARGS.identifier, "EBWebView", "marker"))
        marker.parent.mkdir(parents=True, exist_ok=True)
        marker.write_bytes(b"the user's sign-in")
        self.addCleanup(marker.unlink, missing_ok=True)
        return marker

    def entries(self):
        return base.probe_json("entries", ARGS.display_name)

    def local_dumps(self):
        """The LocalDumps values for the program's executable under HKLM
        (None without the key), and that no user's key holds any."""
        state = base.probe_json("state", f"{LOCAL_DUMPS_KEY}\\{self.exe_name}", "none.lnk")
        self.assertIsNone(state["HKCU"])
        return state["HKLM"]

    def assert_local_dumps(self):
        """Mini dumps of the program alone, five at most, in the user's data folder."""
        self.assertEqual(self.local_dumps(), {
            "DumpFolder": {"expand": f"%LOCALAPPDATA%\\{ARGS.identifier}\\CrashDumps"},
            "DumpCount": 5, "DumpType": 1})
        # Nothing for every program: LocalDumps itself holds no values.
        self.assertFalse(base.probe_json("state", LOCAL_DUMPS_KEY, "none.lnk")["HKLM"])

    def products(self):
        return base.probe_json("products", "{%s}" % ARGS.upgrade_code)

    def installed_files(self, folder):
        host = base.host_path(folder)
        return {p.name: p.read_bytes() for p in host.iterdir()} if host.exists() else None

    def assert_program(self, folder, exe, extra=()):
        """The folder holds exactly the program `exe` (by its bytes), the loader and `extra`."""
        files = self.installed_files(folder)
        self.assertIsNotNone(files, f"{folder} is missing")
        self.assertEqual(sorted(files), sorted([self.exe_name, "WebView2Loader.dll", *extra]))
        self.assertTrue(files[self.exe_name] == Path(exe).read_bytes(), f"{self.exe_name} is not {exe}")
        self.assertEqual(files["WebView2Loader.dll"], Path(ARGS.loader_dll).read_bytes())

    @contextlib.contextmanager
    def running_client(self, exe):
        """The installed program running (showing its missing-runtime dialog);
        closed with Return afterwards."""
        self.screen.windows_mapped_so_far()
        client = subprocess.Popen(["sh", ARGS.wine, ARGS.prefix, str(exe)],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            dialog = self.screen.wait_for_mapped_window(120)
            yield
            self.screen.press(dialog, "Return")
            e2e_support.wait_for_exit(client, 60)
        finally:
            if client.poll() is None:
                client.kill()
                client.wait()

    def msiexec(self, *switches, log=None):
        line = "msiexec " + " ".join(switches)
        if log:
            line += f' /l*v "{z_path(log)}"'
        return run(line)


class Msi(Deployment):
    def test_installs_upgrades_in_place_and_uninstalls(self):
        self.assertEqual((self.products(), self.entries()), ([], []))
        marker = self.user_data()
        folder = self.machine_folder

        log = self.logs / "install.log"
        self.assertEqual(self.msiexec("/i", f'"{z_path(ARGS.msi)}"', "/qn", log=log), 0)
        products = self.products()
        self.assertEqual([(p["version"], p["name"], p["location"]) for p in products],
                         [(ARGS.version, ARGS.display_name, f"{folder}\\")])
        self.assertEqual([(e["root"], e["key"], e["version"]) for e in self.entries()],
                         [("HKLM", products[0]["productCode"], ARGS.version)])
        self.assert_program(folder, ARGS.exe)
        # The shortcut goes into the Start menu as the installer resolved it:
        # the common one on Windows; Wine's msi keeps the user's even per machine.
        menu = next(line.split(" = ", 1)[1].strip() for line in log.read_bytes().decode("latin-1").splitlines()
                    if line.startswith("Property(S): ProgramMenuFolder = "))
        self.assertIn(menu.rstrip("\\"), (self.folders["CommonPrograms"], self.folders["Programs"]))
        shortcut = PureWindowsPath(menu, f"{ARGS.display_name}.lnk")
        key = f"{base.UNINSTALL_KEY}\\{products[0]['productCode']}"
        state = base.probe_json("state", key, str(shortcut))
        exe = str(folder / self.exe_name)
        self.assertEqual({k: v for k, v in state["shortcut"].items() if k != "icon"}, {
            "target": exe, "folder": f"{folder}\\", "iconIndex": 0})
        self.assertEqual(base.host_path(state["shortcut"]["icon"]).read_bytes(), Path(ARGS.icon).read_bytes())
        self.assertIsNone(state["HKCU"])
        self.assert_local_dumps()

        # A newer version while a client runs: refused, the older one as it was.
        log = self.logs / "refused.log"
        with self.running_client(folder / self.exe_name):
            self.assertEqual(self.msiexec("/i", f'"{z_path(ARGS.next_msi)}"', "/qn", log=log),
                             MSI_INSTALL_FAILURE)
        # Wine writes the log in the ANSI code page, where the folder's
        # Chinese name is lost: the line is matched around it.
        self.assertRegex(log.read_bytes().decode("latin-1"),
                         rf"CLIENT_RUNNING: .*\\{self.exe_name} is in use by a running client; nothing was changed\.")
        self.assertEqual([p["version"] for p in self.products()], [ARGS.version])
        self.assert_program(folder, ARGS.exe)

        self.assertEqual(self.msiexec("/i", f'"{z_path(ARGS.next_msi)}"', "/qn"), 0)
        products = self.products()
        self.assertEqual([p["version"] for p in products], [ARGS.next_version])
        self.assertEqual([(e["root"], e["version"]) for e in self.entries()], [("HKLM", ARGS.next_version)])
        self.assert_program(folder, ARGS.next_exe)
        self.assertEqual(marker.read_bytes(), b"the user's sign-in")
        self.assert_local_dumps()

        # The older version over the newer one: refused, the newer one stays.
        self.assertEqual(self.msiexec("/i", f'"{z_path(ARGS.msi)}"', "/qn"), MSI_INSTALL_FAILURE)
        self.assertEqual([p["version"] for p in self.products()], [ARGS.next_version])
        self.assert_program(folder, ARGS.next_exe)

        self.assertEqual(self.msiexec("/x", products[0]["productCode"], "/qn"), 0)
        self.assertEqual((self.products(), self.entries()), ([], []))
        self.assertIsNone(self.installed_files(folder))
        self.assertIsNone(base.probe_json("state", key, str(shortcut))["shortcut"])
        self.assertEqual(marker.read_bytes(), b"the user's sign-in")
        self.assertIsNone(self.local_dumps())


class NsisUpgrade(Deployment):
    def test_upgrades_in_place_per_machine(self):
        self.assertEqual(self.entries(), [])
        marker = self.user_data()
        folder = self.machine_folder
        log = self.logs / "setup.log"

        def install(installer):
            # Its own exit code; not every process: a running client is one.
            return run(f'"{z_path(installer)}" /S /ALLUSERS /LOG={z_path(log)}')

        # Wine has no WebView2 runtime: installed, and the exit code says so.
        self.assertEqual(install(ARGS.installer), NSIS_RUNTIME_MISSING)
        self.assertEqual([(e["root"], e["version"]) for e in self.entries()], [("HKLM", ARGS.version)])
        self.assert_program(folder, ARGS.exe, ["uninstall.exe"])
        self.assert_local_dumps()

        with self.running_client(folder / self.exe_name):
            self.assertEqual(install(ARGS.next_installer), NSIS_CLIENT_RUNNING)
        self.assertIn(f"{ARGS.package} {ARGS.next_version} setup: CLIENT_RUNNING: {folder}\\{self.exe_name} "
                      "is in use by a running client; nothing was changed.", log.read_text("utf-16"))
        self.assertEqual([e["version"] for e in self.entries()], [ARGS.version])
        self.assert_program(folder, ARGS.exe, ["uninstall.exe"])

        self.assertEqual(install(ARGS.next_installer), NSIS_RUNTIME_MISSING)
        self.assertIn(f"replacing version {ARGS.version} in place", log.read_text("utf-16"))
        entries = self.entries()
        self.assertEqual([(e["root"], e["version"]) for e in entries], [("HKLM", ARGS.next_version)])
        self.assert_program(folder, ARGS.next_exe, ["uninstall.exe"])
        self.assertEqual(marker.read_bytes(), b"the user's sign-in")
        self.assert_local_dumps()

        state = base.probe_json("state", f"{base.UNINSTALL_KEY}\\{ARGS.identifier}", "none.lnk")
        self.assertEqual(run(state["HKLM"]["QuietUninstallString"], every_process=True), 0)
        self.assertEqual(self.entries(), [])
        self.assertIsNone(self.installed_files(folder))
        self.assertEqual(marker.read_bytes(), b"the user's sign-in")
        self.assertIsNone(self.local_dumps())


class RuntimeCheck(Deployment):
    """Each case installs for the current user (NSIS) or the machine (MSI),
    with the runtime's value as given, and uninstalls again."""

    def tearDown(self):
        base.set_runtime(None)
        super().tearDown()

    def test_missing_runtime_is_told_and_a_present_one_is_not(self):
        missing = "WEBVIEW2_RUNTIME_MISSING: the Microsoft Edge WebView2 Runtime is not installed; " \
                  f"download it from {DOWNLOAD_PAGE}"
        found = f"WEBVIEW2_RUNTIME: found, version {RUNTIME_VERSION}."
        cases = [
            # installer, silent, the runtime's pv, exit code, log line
            ("nsis", True, None, NSIS_RUNTIME_MISSING, missing),
            ("nsis", True, "0.0.0.0", NSIS_RUNTIME_MISSING, missing),
            ("nsis", True, RUNTIME_VERSION, 0, found),
            ("nsis", False, None, None, missing),
            ("nsis", False, RUNTIME_VERSION, None, found),
            ("msi", True, None, 0, missing),
            ("msi", True, RUNTIME_VERSION, 0, found),
            ("msi", False, None, 0, missing),
            ("msi", False, RUNTIME_VERSION, 0, found),
        ]
        for installer, silent, runtime, code, line in cases:
            with self.subTest(installer=installer, silent=silent, runtime=runtime):
                base.set_runtime(runtime)
                self.screen.windows_mapped_so_far()
                run_case = self.nsis_case if installer == "nsis" else self.msi_case
                log_text, message = run_case(silent, runtime is None, code)
                self.assertIn(line, log_text)
                if not silent and runtime is None:
                    self.assertIn(f"{ARGS.display_name} needs the Microsoft Edge WebView2 Runtime, which is not "
                                  f"installed on this computer. Download it from:\n{DOWNLOAD_PAGE}", message)
                self.assertEqual(self.entries(), [])

    def message_texts(self, box):
        """The texts of a message box (title first), read through Win32."""
        title = self.screen.property_text(box, "_NET_WM_NAME")
        status, out = wine_text(ARGS.win32_probe, "texts", title)
        self.assertEqual(status, 0, f"no window titled {title!r}")
        return out.replace("\\n", "\n")

    def nsis_case(self, silent, message_due, code):
        log = self.logs / "runtime-setup.log"
        log.unlink(missing_ok=True)
        command = f'"{z_path(ARGS.installer)}" /LOG={z_path(log)}'
        message = None
        if silent:
            self.assertEqual(run(command + " /S", every_process=True), code)
        else:
            installer = subprocess.Popen(["sh", ARGS.wine, ARGS.prefix, ARGS.installer,
                                          f"/LOG={z_path(log)}"], stdout=subprocess.DEVNULL)
            try:
                window = self.screen.wait_for_mapped_window(120)
                self.screen.press(window, "Return")  # for whom: the current user
                self.screen.press(window, "Return")  # the folder: Install
                if message_due:
                    box = self.screen.wait_for_mapped_window(120)
                    message = self.message_texts(box)
                    self.screen.press(box, "Return")
                # The last line comes after the check: any message has been shown by then.
                await_line(log, "INSTALLED: ", "utf-16")
                self.assertEqual(self.screen.windows_mapped_so_far(), [])
            finally:
                # What is left is the finish page.
                installer.kill()
                installer.wait()
        subprocess.run(["sh", ARGS.wine, ARGS.prefix, "--wait"], check=True)
        # Per user, the machine's crash settings are not the installer's to set.
        self.assertIsNone(self.local_dumps())
        state = base.probe_json("state", f"{base.UNINSTALL_KEY}\\{ARGS.identifier}", "none.lnk")
        self.assertEqual(run(state["HKCU"]["QuietUninstallString"], every_process=True), 0)
        return log.read_text("utf-16"), message

    def msi_case(self, silent, message_due, code):
        log = self.logs / "runtime-msi.log"
        log.unlink(missing_ok=True)
        message = None
        command = ["msiexec", "/i", z_path(ARGS.msi), "/l*v", z_path(log)] + (["/qn"] if silent else [])
        msiexec = subprocess.Popen(["sh", ARGS.wine, ARGS.prefix, *command], stdout=subprocess.DEVNULL)
        try:
            if message_due and not silent:
                box = self.screen.wait_for_mapped_window(120)
                message = self.message_texts(box)
                self.screen.press(box, "Return")
            self.assertEqual(e2e_support.wait_for_exit(msiexec, 120), code)
        finally:
            if msiexec.poll() is None:
                msiexec.kill()
                msiexec.wait()
        self.assertEqual(self.screen.windows_mapped_so_far(), [])
        products = self.products()
        self.assertEqual(len(products), 1)
        self.assertEqual(self.msiexec("/x", products[0]["productCode"], "/qn"), 0)
        return log.read_bytes().decode("latin-1"), message


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("group", choices=("Msi", "NsisUpgrade", "RuntimeCheck"))
    for option in ("wine", "prefix", "probe", "win32-probe", "installer", "msi", "next-installer", "next-msi", "exe",
                   "next-exe", "loader-dll", "icon", "display-name", "version", "next-version", "identifier",
                   "package", "upgrade-code"):
        parser.add_argument("--" + option, required=True)
    ARGS = parser.parse_args()
    base.ARGS = ARGS
    unittest.main(argv=[sys.argv[0], "-v", ARGS.group])
