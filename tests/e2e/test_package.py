"""The Debian package of the build (CPack's DEB generator), checked without changing the test
machine: apt-get resolves its dependencies in a simulation, dpkg installs it into a scratch
root (`dpkg --root`), the binary installed there runs against the system's libraries (the
packages its Depends name), and removing it leaves nothing behind."""

import os
import re
import subprocess

import pytest

from harness.app import DEFAULT_IDENTIFIER, binary_path, build_setting
from test_autostart_and_quit import desktop_entry

IDENTIFIER = build_setting("MURMEL_IDENTIFIER", DEFAULT_IDENTIFIER)


def run(*command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=600,
                          **options)


@pytest.fixture(scope="module")
def package(tmp_path_factory):
    out = tmp_path_factory.mktemp("package")
    run("cpack", "-G", "DEB", "-B", str(out), cwd=binary_path().parent)
    [deb] = out.glob("murmel_*.deb")
    return deb


def field(deb, name):
    return run("dpkg-deb", "--field", str(deb), name).stdout.strip()


def dependency_names(deb):
    return [re.split(r"[\s(]", alternative.strip())[0]
            for alternative in field(deb, "Depends").split(",")]


@pytest.fixture
def scratch_root(tmp_path):
    """An empty dpkg database of its own: installing there touches nothing of the system's."""
    root = tmp_path / "root"
    for folder in ("info", "updates", "triggers"):
        (root / "var/lib/dpkg" / folder).mkdir(parents=True)
    for name in ("status", "available"):
        (root / "var/lib/dpkg" / name).touch()
    return root


def dpkg(root, *arguments):
    # The scratch database holds none of the dependencies; the system has them (checked below).
    return run("dpkg", f"--root={root}", f"--log={root / 'dpkg.log'}", "--force-depends",
               *arguments)


def test_the_dependencies_are_computed_and_resolve(package, version):
    assert field(package, "Package") == "murmel"
    assert field(package, "Version") == version
    names = dependency_names(package)
    # From dpkg-shlibdeps, not written by hand: the libraries the executable links.
    for library in ("libc6", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libayatana-appindicator3-1",
                    "libkeybinder-3.0-0", "libcurl4", "libsodium23"):
        assert library in names
    assert "gstreamer1.0-libav" in names  # AAC decoding for the web view, loaded at run time
    # apt-get resolves them as it would on a clean system; here, where the build's own
    # dependencies are installed, it has nothing to add, so the run below uses what a real
    # installation of the package would use.
    simulated = run("apt-get", "install", "--simulate", "--no-install-recommends", str(package))
    assert re.findall(r"^(Inst|Remv) (\S+)", simulated.stdout, re.M) == [("Inst", "murmel")], (
        simulated.stdout)


@pytest.mark.skipif(os.geteuid() != 0, reason="dpkg sets the installed files' owner: needs root")
def test_installs_runs_and_removes_cleanly(package, scratch_root, launch):
    dpkg(scratch_root, "--install", str(package))
    listed = set(dpkg(scratch_root, "--listfiles", "murmel").stdout.split())
    for path in ("/usr/bin/murmel", f"/usr/share/applications/{IDENTIFIER}.desktop",
                 f"/usr/share/metainfo/{IDENTIFIER}.metainfo.xml",
                 f"/usr/share/icons/hicolor/scalable/apps/{IDENTIFIER}.svg"):
        assert path in listed
    entry = desktop_entry(scratch_root / f"usr/share/applications/{IDENTIFIER}.desktop")
    assert entry["Exec"] == "/usr/bin/murmel"

    def run_installed(app):
        app.binary = scratch_root / "usr/bin/murmel"
        environment = app.environment
        app.environment = lambda: {key: value for key, value in environment().items()
                                   if key != "LD_LIBRARY_PATH"}

    running = launch(prepare=run_installed)
    assert os.readlink(f"/proc/{running.app.pid}/exe") == str(scratch_root / "usr/bin/murmel")
    running.tray.wait_for_label("Focus History", timeout=60)
    running.app.stop()

    dpkg(scratch_root, "--remove", "murmel")
    left = [path for path in scratch_root.rglob("*")
            if not path.is_relative_to(scratch_root / "var") and path.name != "dpkg.log"]
    assert not left
    assert subprocess.run(["dpkg-query", f"--admindir={scratch_root / 'var/lib/dpkg'}", "-W",
                           "murmel"], capture_output=True).returncode != 0
