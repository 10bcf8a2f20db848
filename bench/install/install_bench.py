"""The updater's install of a 50 MB release package against plain `tar -xzf` of the same file.

Called by bench/run. Builds the core library of the given build (cmake --build --target
deskview_core) and the small driver install_package_driver.cpp against it, makes one package
shaped like a release (the built murmel, incompressible resources up to 50 MB of .tar.gz, and
a few hundred small files), then times both in turns, each into a fresh folder on the build
folder's file system. See bench/README.md."""

import gzip
import os
import random
import shutil
import statistics
import subprocess
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parents[1]
DRIVER_SOURCE = HERE / "install_package_driver.cpp"
RELEASE_FILES = ".release-files"
RELEASE_FILES_HEADER = "deskview release files 1\n"
PACKAGE_BYTES = 50 * 1000 * 1000
SMALL_FILES = 300
RESOURCE_FILES = 24
GOAL_RATIO = 1.5
SEED = 20250314


class CannotMeasure(Exception):
    pass


def run(command, what):
    result = subprocess.run(command, capture_output=True, text=True, stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        raise CannotMeasure(f"{what} failed (status {result.returncode}):\n{result.stderr[-2000:]}")
    return result.stdout


def build_driver(build_dir, out_dir):
    """The driver linked against this build's deskview_core, rebuilt when either is newer."""
    run(["cmake", "--build", str(build_dir), "--target", "deskview_core", f"-j{os.cpu_count()}"],
        "building deskview_core")
    library = build_dir / "framework" / "core" / "libdeskview_core.a"
    if not library.is_file():
        raise CannotMeasure(f"{library} is missing after building deskview_core")
    out_dir.mkdir(parents=True, exist_ok=True)
    driver = out_dir / "install_package_driver"
    inputs = (DRIVER_SOURCE, library)
    if driver.exists() and all(driver.stat().st_mtime >= i.stat().st_mtime for i in inputs):
        return driver
    flags = run(["pkg-config", "--cflags", "--libs", "libarchive", "libsodium", "spdlog"],
                "pkg-config libarchive libsodium spdlog").split()
    run(["g++", "-std=c++20", "-O2", "-Wall", "-Wextra", "-o", str(driver), str(DRIVER_SOURCE),
         f"-I{REPO / 'framework' / 'core'}", str(library), *flags, "-pthread"],
        "building install_package_driver")
    return driver


def make_package(app, work):
    """work/package.tar.gz of about PACKAGE_BYTES holding murmel-bench/ with the app in it."""
    tree = work / "tree" / "murmel-bench"
    (tree / "resources").mkdir(parents=True)
    (tree / "locales").mkdir()
    executable = app.read_bytes()
    (tree / "murmel").write_bytes(executable)
    (tree / "murmel").chmod(0o755)
    rng = random.Random(SEED)
    for index in range(SMALL_FILES):
        text = f'{{"id": {index}, "words": "{" ".join(str(rng.random()) for _ in range(40))}"}}\n'
        (tree / "locales" / f"strings-{index:03}.json").write_text(text)
    # Random bytes do not compress: they fill the package up to its size.
    left = PACKAGE_BYTES - len(gzip.compress(executable, compresslevel=6))
    for index in range(RESOURCE_FILES):
        size = max(0, left // (RESOURCE_FILES - index))
        (tree / "resources" / f"blob-{index:02}.bin").write_bytes(rng.randbytes(size))
        left -= size
    # A release tree names its files, so the updater may replace it again.
    files = sorted(str(path.relative_to(tree)) for path in tree.rglob("*") if path.is_file())
    (tree / RELEASE_FILES).write_text(RELEASE_FILES_HEADER + "".join(f"{f}\n" for f in files))
    package = work / "package.tar.gz"
    run(["tar", "-C", str(tree.parent), "-czf", str(package), tree.name], "packing the tree")
    shutil.rmtree(tree.parent)
    return package


def timed(command):
    started = time.monotonic()
    run(command, " ".join(command[:1]))
    return (time.monotonic() - started) * 1000


def install_once(driver, package, work):
    """The updater's install over an existing one-file tree, in ms."""
    app_dir = work / "run" / "murmel"
    app_dir.mkdir(parents=True)
    (app_dir / "murmel").write_bytes(b"old version")
    (app_dir / RELEASE_FILES).write_text(RELEASE_FILES_HEADER + "murmel\n")
    try:
        return timed([str(driver), str(package), str(app_dir), "murmel"])
    finally:
        clear(work / "run")


def tar_once(package, work):
    """`tar -xzf` into an empty folder, in ms."""
    target = work / "run"
    target.mkdir()
    try:
        return timed(["tar", "-xzf", str(package), "-C", str(target)])
    finally:
        clear(target)


def clear(folder):
    shutil.rmtree(folder)
    # Each run starts with nothing left to write back from the one before.
    os.sync()


def measure_install(build_dir, runs):
    app = build_dir / "murmel"
    if not os.access(app, os.X_OK):
        raise CannotMeasure(f"{app} is missing; build the app first (make build)")
    driver = build_driver(build_dir, build_dir / "bench")
    work = Path(tempfile.mkdtemp(prefix="install-bench-", dir=build_dir / "bench"))
    try:
        package = make_package(app, work)
        size_mb = package.stat().st_size / 1e6
        print(f"Install benchmark: {runs} runs each, medians, the updater's install against "
              f"tar -xzf of the same {size_mb:.1f} MB package", flush=True)
        contenders = {
            "install": lambda: install_once(driver, package, work),
            "tar": lambda: tar_once(package, work),
        }
        for measure in contenders.values():
            measure()  # warms the page cache with the package
        times = {name: [] for name in contenders}
        for round_number in range(runs):
            order = list(contenders) if round_number % 2 == 0 else list(contenders)[::-1]
            for name in order:
                times[name].append(contenders[name]())
            print(f"  run {round_number + 1}/{runs}: install {times['install'][-1]:5.0f} ms, "
                  f"tar {times['tar'][-1]:5.0f} ms", flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    install, tar = (statistics.median(times[name]) for name in ("install", "tar"))
    print(f"install_50mb_package: install {install:.0f} ms, tar -xzf {tar:.0f} ms, "
          f"ratio {install / tar:.2f} (goal <= {GOAL_RATIO})")
