#!/usr/bin/env python3
"""Boots the release on Debian's ARM kernels under qemu-system and checks it as a console would
run it: the app started by launch.sh from a FAT SD card, drawing into /dev/fb0, driven by evdev
keys and a uinput gamepad, its daemon reached through a port forward; then power cuts (the whole
VM killed) during an update from a server on the host, each followed by a boot on the card as
the cut left it.

One VM at a time. Nothing leaves the machine: qemu's user network runs with restrict=on, and its
only ways out are the daemon's port forward to 127.0.0.1 and the update server on 127.0.0.1."""

import argparse
import gzip
import hashlib
import http.server
import json
import os
import random
import re
import math
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
HERE = ROOT / "tests" / "kernel"
CACHE = ROOT / "build" / "kernel"
DIST = ROOT / "dist" / "zanli-ai"

ARCHES = {
    "aarch64": {
        "deb": "arm64",
        "meta": "linux-image-arm64",
        "qemu": ["qemu-system-aarch64", "-M", "virt", "-cpu", "cortex-a53"],
        "bits": 64,
        "cc": "aarch64-linux-gnu-gcc",
        "elf_machine": 183,
    },
    "armhf": {
        "deb": "armhf",
        "meta": "linux-image-armmp",
        "qemu": ["qemu-system-arm", "-M", "virt,highmem=off", "-cpu", "cortex-a15"],
        "bits": 32,
        "cc": "arm-linux-gnueabihf-gcc",
        "elf_machine": 40,
    },
}
SMART_PRO = ("smart pro", 1280, 720, "TrimUI Smart Pro\n")
BRICK = ("brick", 1024, 768, "TrimUI Brick\n")
# Screens of other handhelds, with the Smart Pro's keys: the size comes from the frame buffer.
SMALL_SCREENS = {"aarch64": ("smart pro", 640, 480, "TrimUI Smart Pro\n"),
                 "armhf": ("smart pro", 720, 720, "TrimUI Smart Pro\n")}
# An H700 console (RG35XX Plus) under muOS: no TrimUI device file, muOS's board file instead;
# its own key codes, and its volume left to the firmware.
H700 = ("h700", 640, 480, None)
H700_BOARD = "rg35xx-plus\n"
H700_KEYS = {"a": 304, "b": 305, "x": 307, "menu": 354, "volume_up": 115,
             "up": 103, "down": 108, "left": 105, "right": 106}

MODULES = [
    "virtio_pci", "virtio_mmio", "virtio_blk", "virtio_net", "virtio_input", "virtio_gpu",
    "evdev", "uinput", "9p", "9pnet_virtio", "vfat", "nls_cp437", "nls_iso8859-1", "nls_utf8",
]
# curl and the libraries it loads, as the console's firmware has them.
CURL_PACKAGES = [
    "curl", "libcurl4", "gcc-12-base", "libbrotli1", "libc6", "libcom-err2", "libdb5.3",
    "libffi8", "libgcc-s1", "libgmp10", "libgnutls30", "libgssapi-krb5-2", "libhogweed6",
    "libidn2-0", "libk5crypto3", "libkeyutils1", "libkrb5-3", "libkrb5support0",
    "libldap-2.5-0", "libnettle8", "libnghttp2-14", "libp11-kit0", "libpsl5", "librtmp1",
    "libsasl2-2", "libsasl2-modules-db", "libssh2-1", "libssl3", "libtasn1-6", "libunistring2",
    "libzstd1", "zlib1g",
]
GUEST_IP, GATEWAY, UPDATE_HOST = "192.168.1.23", "192.168.1.2", "192.168.1.100"
SETTINGS = {"provider": "gemini", "api_key": "AIzaSyGalleryKey", "theme": "dark"}
SYSTEM_JSON = {"vol": 10, "bgmvol": 7, "brightness": 5}
NEW_BUILD_TAIL = b"\0zanli-ai device test: the update\0"
PROMPT, ANSWER = "Hello from the device test", "Hello back from the fake model, word for word."
# What a power cut may not harm (fsck.vfat -n names them in its findings).
PROTECTED = re.compile(r"(^|/)(zanli-ai-native(64|32)?(\.bak)?|settings\.json)(\s|,|$)",
                       re.IGNORECASE)
KEEP_RUNS = 3  # runs kept in build/kernel/runs, each several hundred MB
PAD_MENU, PAD_X, PAD_B, PAD_VOLUME_UP = 316, 308, 304, 115

FAILURES = []


def log(text):
    print(text, flush=True)


def check(ok, what):
    log(("  ok    " if ok else "  FAIL  ") + what)
    if not ok:
        FAILURES.append(what)
    return ok


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


# ---------------------------------------------------------------------------------------------
# Cached kernel, modules, busybox, curl and initramfs


def apt_download(packages, into):
    into.mkdir(parents=True, exist_ok=True)
    # _apt cannot write into a root-owned build folder; fetching as root is fine here.
    run(["apt-get", "download", "-qq", *packages], cwd=into, stderr=subprocess.DEVNULL)


def kernel_package(arch):
    info = subprocess.run(["apt-cache", "depends", f"{arch['meta']}:{arch['deb']}"],
                          capture_output=True, text=True, check=True).stdout
    found = re.search(r"Depends: (linux-image-[0-9][^\s:]*)", info)
    if not found:
        sys.exit(f"device-test: no kernel package behind {arch['meta']}:{arch['deb']}")
    return found.group(1)


def module_closure(modules_dir):
    deps = {}
    for line in (modules_dir / "modules.dep").read_text().splitlines():
        name, _, rest = line.partition(":")
        deps[name] = rest.split()
    by_name = {Path(p).name.split(".ko")[0].replace("-", "_"): p for p in deps}
    order = []

    def visit(path):
        if path in order:
            return
        for dep in reversed(deps[path]):
            visit(dep)
        order.append(path)

    for m in MODULES:
        visit(by_name[m.replace("-", "_")])
    return order


def prepare_arch(name):
    """Kernel, initramfs and guest tools of one architecture, built once and kept in build/."""
    arch = ARCHES[name]
    kpkg = kernel_package(arch)
    out = CACHE / name
    rootfs = out / "rootfs"
    packages = f"{kpkg} {MODULES} {CURL_PACKAGES}"
    if not (out / "packages").exists() or (out / "packages").read_text() != packages:
        log(f"[{name}] fetching {kpkg}, busybox and curl (cached in {out})")
        shutil.rmtree(out, ignore_errors=True)
        debs = out / "debs"
        apt_download([f"{kpkg}:{arch['deb']}", f"busybox-static:{arch['deb']}"] +
                      [f"{p}:{arch['deb']}" for p in CURL_PACKAGES], debs)
        kernel_root = out / "kernel"
        for deb in sorted(debs.glob("*.deb")):
            target = kernel_root if deb.name.startswith("linux-image") else rootfs
            run(["dpkg-deb", "-x", str(deb), str(target)])
        version = next((kernel_root / "lib/modules").iterdir()).name
        run(["depmod", "-b", str(kernel_root), version])
        shutil.copy(next((kernel_root / "boot").glob("vmlinuz-*")), out / "vmlinuz")
        # Only what the guest runs: no documentation, locales or character set tables.
        for extra in ("usr/share", "usr/lib/aarch64-linux-gnu/gconv",
                      "usr/lib/arm-linux-gnueabihf/gconv", "etc"):
            shutil.rmtree(rootfs / extra, ignore_errors=True)
        modules_dir = kernel_root / "lib/modules" / version
        order = module_closure(modules_dir)
        for rel in order:
            target = rootfs / "lib/modules" / rel
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy(modules_dir / rel, target)
        (rootfs / "modules.list").write_text("".join(o + "\n" for o in order))
        shutil.rmtree(debs)
        shutil.rmtree(kernel_root)
        (out / "packages").write_text(packages)
        (out / "stamp").unlink(missing_ok=True)

    inputs = hashlib.sha256((HERE / "init.sh").read_bytes() + (HERE / "guest_tool.c").read_bytes() +
                            Path(__file__).read_bytes()).hexdigest()
    if (out / "stamp").exists() and (out / "stamp").read_text() == inputs:
        return out
    shutil.copy(HERE / "init.sh", rootfs / "init")
    (rootfs / "bin" / "sh").unlink(missing_ok=True)
    (rootfs / "bin" / "sh").symlink_to("busybox")
    os.chmod(rootfs / "init", 0o755)
    files = subprocess.run("find . | sort", shell=True, cwd=rootfs, capture_output=True,
                           check=True).stdout
    cpio = subprocess.run(["cpio", "-o", "-H", "newc", "--quiet"], cwd=rootfs, input=files,
                          capture_output=True, check=True).stdout
    (out / "initrd").write_bytes(gzip.compress(cpio, 6))
    run([arch["cc"], "-static", "-O2", "-Wall", "-Wextra", "-o", str(out / "guest_tool"),
         str(HERE / "guest_tool.c")])
    (out / "stamp").write_text(inputs)
    return out


# ---------------------------------------------------------------------------------------------
# Images


def png_rgb(path):
    """(width, height, RGB bytes) of a PNG file."""
    size = subprocess.run(["identify", "-format", "%w %h", str(path)], capture_output=True,
                          text=True, check=True).stdout.split()
    pixels = subprocess.run(["convert", str(path), "-alpha", "off", "-depth", "8", "rgb:-"],
                            capture_output=True, check=True).stdout
    return int(size[0]), int(size[1]), pixels


def ppm_rgb(path):
    data = Path(path).read_bytes()
    fields = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    return int(fields.group(1)), int(fields.group(2)), data[fields.end():]


def make_fat(path, size_mb, label):
    path.unlink(missing_ok=True)
    run(["mkfs.vfat", "-C", "-n", label, str(path), str(size_mb * 1024)],
        stdout=subprocess.DEVNULL)


def mtools_env():
    return dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLS_NO_VFAT="0")


def make_card(path, app_dir):
    """The SD card as a user prepares it: the release folder copied to Apps/zanli-ai."""
    make_fat(path, 160, "SDCARD")
    env = mtools_env()
    run(["mmd", "-i", str(path), "::/Apps"], env=env)
    run(["mcopy", "-s", "-i", str(path), str(app_dir), "::/Apps/zanli-ai"], env=env)


def card_listing(card, folder="/Apps/zanli-ai/bin"):
    """The names in a card folder with their sizes, read without mounting it."""
    return subprocess.run(["mdir", "-i", str(card), "::" + folder], env=mtools_env(),
                          capture_output=True, text=True).stdout


def card_files(card, folder="/Apps/zanli-ai/bin"):
    """{name: sha256} of the files of a card folder, read without mounting it."""
    env = mtools_env()
    listing = subprocess.run(["mdir", "-b", "-i", str(card), "::" + folder], env=env,
                             capture_output=True, text=True).stdout.split()
    files = {}
    for entry in listing:
        name = entry.rstrip("/").rsplit("/", 1)[-1]
        got = subprocess.run(["mtype", "-i", str(card), "::" + folder + "/" + name], env=env,
                             capture_output=True)
        files[name] = hashlib.sha256(got.stdout).hexdigest() if got.returncode == 0 else None
    return files


# ---------------------------------------------------------------------------------------------
# Update server on the host's loopback address


class UpdateServer:
    """Serves folder while armed, answers 404 otherwise: the app's own check at start-up finds
    no update, so its screen stays the gallery's."""

    def __init__(self, folder):
        self.armed = False
        self.manifest_answers = 0
        self.answered = threading.Condition()
        self.prompts = []  # the bodies of chat requests
        self.download_served = threading.Event()  # the program's download sent whole

        def handler(*args, **kw):
            return QuietHandler(*args, directory=str(folder), updates=self, **kw)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()

    def count_manifest_answer(self):
        with self.answered:
            self.manifest_answers += 1
            self.answered.notify_all()

    def wait_manifest_answers(self, count, timeout):
        """True once count manifest requests have been answered in all."""
        with self.answered:
            return self.answered.wait_for(lambda: self.manifest_answers >= count, timeout)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, updates, **kw):
        self.update_server = updates
        super().__init__(*args, **kw)

    def do_GET(self):
        if not self.update_server.armed:
            self.send_error(404)
        else:
            super().do_GET()
            if self.path.startswith("/downloads/"):
                self.update_server.download_served.set()
        if self.path.endswith("/ota/zanli-ai.json"):
            self.update_server.count_manifest_answer()

    def do_POST(self):
        """The chat service: every streamed generateContent request gets ANSWER as one event."""
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        if not re.fullmatch(r"/v1beta/models/[^/:]+:streamGenerateContent\?alt=sse", self.path):
            self.send_error(404)
            return
        self.update_server.prompts.append(body.decode("utf-8", "replace"))
        event = json.dumps({"candidates": [{"content": {"parts": [{"text": ANSWER}],
                                                        "role": "model"},
                                            "finishReason": "STOP"}]})
        answer = ("data: " + event + "\r\n\r\n").encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def log_message(self, *args):
        pass


def make_update(folder, program, version, bits=64):
    """An update server's files: the manifest, as a release writes it, and the program of the
    given width. A 32-bit program is listed under "programs", where consoles running a 32-bit
    kernel look for theirs; the main download names the 64-bit program, absent here."""
    shutil.rmtree(folder, ignore_errors=True)
    (folder / "ota").mkdir(parents=True)
    (folder / "downloads").mkdir()
    name = f"zanli-ai-native{bits}"
    (folder / "downloads" / name).write_bytes(program)
    digest = hashlib.sha256(program).hexdigest()
    entry = {"download_url": f"http://{UPDATE_HOST}/downloads/{name}",
             "size_mb": round(len(program) / (1024 * 1024), 2), "sha256": digest}
    manifest = {"version": version, "name": f"ZANLI-AI {version}",
                "changelog": "- Device test build"}
    if bits == 64:
        manifest.update(entry)
    else:
        manifest["download_url"] = f"http://{UPDATE_HOST}/downloads/zanli-ai-native64"
        manifest["programs"] = {str(bits): entry}
    (folder / "ota" / "zanli-ai.json").write_text(json.dumps(manifest, indent=2) + "\n")
    return digest


# ---------------------------------------------------------------------------------------------
# One VM


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Guest:
    def __init__(self, arch_name, prepared, work, card, udisk, device, mode="ui", overalloc=None,
                 server_port=None):
        arch = ARCHES[arch_name]
        self.name, (self.label, self.width, self.height, device_text) = arch_name, device
        share = work / "share"
        shutil.rmtree(share, ignore_errors=True)
        share.mkdir(parents=True)
        shutil.copy(HERE / "guest.sh", share / "guest.sh")
        shutil.copy(prepared / "guest_tool", share / "guest_tool")
        if device_text is not None:
            (share / "trimui_device.txt").write_text(device_text)
        else:
            (share / "muos_board").write_text(H700_BOARD)
        (share / "launch.env").write_text(
            f"ZANLI_UPDATE_SERVER=http://{UPDATE_HOST}\n"
            # The chat service is the host's update server; speech has none and fails at once.
            f"ZANLI_GEMINI_API_ROOT=http://{UPDATE_HOST}\n"
            "ZANLI_OPENAI_BASE_URL=http://127.0.0.1:9/v1\n"
            "ZANLI_TTS_ENDPOINT=http://127.0.0.1:9\n")
        self.qmp_path = work / "qmp.sock"
        self.qmp_path.unlink(missing_ok=True)
        self.port = free_port()
        net = (f"user,id=n0,restrict=on,net=192.168.1.0/24,host={GATEWAY},"
               f"hostfwd=tcp:127.0.0.1:{self.port}-{GUEST_IP}:4549")
        if server_port:
            net += f",guestfwd=tcp:{UPDATE_HOST}:80-cmd:python3 {HERE / 'relay.py'} {server_port}"
        append = f"console=ttyAMA0 quiet zmode={mode} zip={GUEST_IP} zgw={GATEWAY}"
        if overalloc:
            append += f" zoveralloc={overalloc}"
        cmd = arch["qemu"] + [
            "-m", "512", "-smp", "1", "-nodefaults", "-display", "none", "-serial", "stdio",
            "-qmp", f"unix:{self.qmp_path},server=on,wait=off",
            "-kernel", str(prepared / "vmlinuz"), "-initrd", str(prepared / "initrd"),
            "-append", append,
            "-device", f"virtio-gpu-pci,xres={self.width},yres={self.height}",
            "-device", "virtio-keyboard-pci",
            "-drive", f"file={card},format=raw,if=none,id=card",
            "-device", "virtio-blk-pci,drive=card",
            "-drive", f"file={udisk},format=raw,if=none,id=udisk",
            "-device", "virtio-blk-pci,drive=udisk",
            "-virtfs", f"local,path={share},mount_tag=host0,security_model=none,readonly=on",
            "-netdev", net, "-device", "virtio-net-pci,netdev=n0,romfile=",
        ]
        self.log_path = work / "console.log"
        self.console = open(self.log_path, "a", encoding="utf-8", errors="replace")
        self.console.write(f"==== boot {time.strftime('%H:%M:%S')} {mode} {self.label}\n")
        self.lines, self.cond, self.next_id = [], threading.Condition(), 0
        self.started = time.monotonic()
        self.proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT)
        threading.Thread(target=self._read, daemon=True).start()
        self.qmp = None

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            self.console.write(line + "\n")
            self.console.flush()
            with self.cond:
                self.lines.append(line)
                self.cond.notify_all()
        with self.cond:
            self.lines.append(None)
            self.cond.notify_all()

    def wait_line(self, pattern, timeout, since=0):
        """Index and match of the first console line from index since that matches pattern."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for i in range(since, len(self.lines)):
                    if self.lines[i] is None:
                        return None, None
                    found = regex.search(self.lines[i])
                    if found:
                        return i, found
                since = len(self.lines)
                left = deadline - time.monotonic()
                if left <= 0:
                    return None, None
                self.cond.wait(left)

    def boot(self, timeout):
        i, found = self.wait_line(r"@@GUEST-READY|Kernel panic", timeout)
        if i is None or found.group(0) != "@@GUEST-READY":
            return False
        self.qmp = socket.socket(socket.AF_UNIX)
        self.qmp.connect(str(self.qmp_path))
        self.qmp_file = self.qmp.makefile("rw")
        self.qmp_file.readline()
        self.command("qmp_capabilities")
        return True

    def command(self, name, **arguments):
        self.qmp_file.write(json.dumps({"execute": name, "arguments": arguments}) + "\n")
        self.qmp_file.flush()
        while True:
            answer = json.loads(self.qmp_file.readline())
            if "return" in answer or "error" in answer:
                return answer

    def key(self, *qcodes):
        for code in qcodes:
            self.command("send-key", keys=[{"type": "qcode", "data": code}], **{"hold-time": 60})
            time.sleep(0.25)

    def shell(self, text, timeout=30):
        """Runs a shell command in the guest; its status and its "@@OUT " lines."""
        self.next_id += 1
        with self.cond:
            since = len(self.lines)
        self.proc.stdin.write(f"{self.next_id} {text}\n".encode())
        self.proc.stdin.flush()
        end, found = self.wait_line(rf"@@END {self.next_id} (\d+)", timeout, since)
        if end is None:
            return None, []
        out = [line[6:] for line in self.lines[since:end] if line and line.startswith("@@OUT ")]
        return int(found.group(1)), out

    def pad(self, *codes):
        for code in codes:
            self.shell(f"echo {code} > /tmp/pad")
            time.sleep(0.3)

    def screen(self, path):
        self.command("screendump", filename=str(path))
        return ppm_rgb(path)

    def wait_screen(self, expected, timeout, shot):
        """Waits until the screen equals the expected frame; the differing pixels otherwise."""
        width, height, want = expected
        deadline, diff = time.monotonic() + timeout, None
        while True:
            w, h, got = self.screen(shot)
            if (w, h) == (width, height):
                if got == want:
                    return 0
                row = width * 3
                diff = sum(got[y * row:(y + 1) * row] != want[y * row:(y + 1) * row]
                           for y in range(height))
                diff = f"{diff} rows"
            else:
                diff = f"size {w}x{h}"
            if time.monotonic() > deadline:
                return diff
            time.sleep(0.5)

    def http(self, path, body=None, timeout=10):
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=body,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as answer:
                return answer.status, answer.read().decode()
        except urllib.error.HTTPError as error:
            return error.code, error.read().decode()
        except OSError as error:
            return None, str(error)

    def kill(self):
        """A power cut: the VM ends at once, with whatever the card holds at that moment."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
        self.proc.wait()
        if self.qmp:
            self.qmp.close()
        self.console.close()


# ---------------------------------------------------------------------------------------------
# Scenarios


class Run:
    def __init__(self, arch_name, prepared, out):
        self.arch_name, self.prepared, self.out = arch_name, prepared, out
        self.arch = ARCHES[arch_name]
        self.slow = 2 if arch_name == "armhf" else 1
        self.frames = {}
        self.server = None

    def frame(self, scene, device):
        key = (scene, device[1], device[2])
        if key not in self.frames:
            self.frames[key] = png_rgb(GALLERY / f"{scene}_{device[1]}x{device[2]}_dark.png")
        return self.frames[key]

    def fresh_images(self, work):
        work.mkdir(parents=True, exist_ok=True)
        card, udisk = work / "card.img", work / "udisk.img"
        shutil.copy(PRISTINE_CARD, card)
        make_fat(udisk, 4, "UDISK")
        system = work / "system.json"
        system.write_text(json.dumps(SYSTEM_JSON, indent=2))
        run(["mcopy", "-i", str(udisk), str(system), "::/system.json"], env=mtools_env())
        return card, udisk

    def start(self, work, device, **kw):
        card, udisk = self.fresh_images(work) if "card" not in kw else (kw.pop("card"),
                                                                         kw.pop("udisk"))
        guest = Guest(self.arch_name, self.prepared, work, card, udisk, device, **kw)
        return guest, card, udisk

    def expect_screen(self, guest, scene, device, what, timeout=20):
        shot = self.out / f"{self.arch_name}-{device[1]}x{device[2]}-{scene}.ppm"
        diff = guest.wait_screen(self.frame(scene, device), timeout * self.slow, shot)
        return check(diff == 0, f"{what}: screen equals gallery {scene}" +
                     ("" if diff == 0 else f" ({diff} differ, see {shot})"))

    def answer_frame(self, device, prompt=PROMPT):
        """The frame the host's build of the app shows after prompt was answered with ANSWER,
        on the same device with the same settings and the same failing speech."""
        with tempfile.TemporaryDirectory(prefix="zanli-answer-") as root:
            root = Path(root)
            for sub in ("tmp", "app", "sysroot/etc"):
                (root / sub).mkdir(parents=True)
            if device[3] is not None:
                (root / "sysroot/etc/trimui_device.txt").write_text(device[3])
            (root / "app/settings.json").write_text(json.dumps(SETTINGS, indent=2))
            png = root / "frame.png"
            closed = "http://127.0.0.1:9"
            env = dict(os.environ, TRIMUI_SIMULATOR="1", ZANLI_SIM_PNG=str(png),
                       ZANLI_TMP_DIR=str(root / "tmp"), ZANLI_APP_DIR=str(root / "app"),
                       ZANLI_SYSROOT=str(root / "sysroot"), ZANLI_UPDATE_SERVER=closed,
                       ZANLI_LOCAL_MANIFEST_URL=closed + "/ota.json", ZANLI_TTS_ENDPOINT=closed,
                       ZANLI_OPENAI_BASE_URL=closed + "/v1",
                       ZANLI_GEMINI_API_ROOT=f"http://127.0.0.1:{self.server.port}")
            if device[3] is None:
                env["ZANLI_CONSOLE"] = device[0]
            app = subprocess.Popen([str(HOST_APP)], cwd=root / "app", env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                deadline = time.monotonic() + 60
                while not png.exists() and time.monotonic() < deadline:
                    time.sleep(0.1)
                asked = len(self.server.prompts)
                (root / "tmp/zanli_ai_cmd.part").write_text("ask:" + prompt)
                os.rename(root / "tmp/zanli_ai_cmd.part", root / "tmp/zanli_ai_cmd")
                while len(self.server.prompts) == asked and time.monotonic() < deadline:
                    time.sleep(0.1)
                # Settled: the same frame for two seconds (previews come at most 4 a second).
                last, since = None, time.monotonic()
                while time.monotonic() < deadline and time.monotonic() - since < 2:
                    time.sleep(0.25)
                    frame = png.read_bytes()
                    if frame != last:
                        last, since = frame, time.monotonic()
                return png_rgb(png)
            finally:
                app.kill()
                app.wait()

    def running_programs(self, guest):
        # Only the app's digest is needed; hashing under TCG is slow.
        _, out = guest.shell("for p in /proc/[0-9]*; do e=$(readlink $p/exe); case $e in "
                             "*zanli-ai-native*) echo \"@@OUT $e $(sha256sum $p/exe | cut -c1-64)"
                             "\";; *zanli-ai*) echo \"@@OUT $e -\";; esac; done", 120)
        return [line.split() for line in out]

    def press_menu_until(self, guest, pattern, since, menu=PAD_MENU):
        """The match of pattern after MENU, or None. The app ignores MENU in its first seconds
        (a press held from the launcher), so the press is repeated."""
        for _ in range(4):
            guest.pad(menu)
            _, found = guest.wait_line(pattern, 5 * self.slow, since)
            if found:
                return found
        return None

    def clean_exit(self, guest, device, since, menu=PAD_MENU):
        found = self.press_menu_until(guest, r"@@LAUNCH-EXIT (\d+)", since, menu)
        check(found is not None and found.group(1) == "0",
              f"MENU ends the app and launch.sh with status 0 (got {found and found.group(1)})")
        check(self.running_programs(guest) == [], "no zanli-ai process left after launch.sh")
        w, h, pixels = guest.screen(self.out / "exit.ppm")
        check(pixels.count(0) == len(pixels), "the screen is left black at exit")

    def ui(self, device, pan=False):
        label = f"[{self.arch_name} {device[0]} {device[1]}x{device[2]}{' panned' if pan else ''}]"
        log(f"{label} boot")
        work = self.out / "ui"
        t0 = time.monotonic()
        guest, card, udisk = self.start(work, device, mode="pan" if pan else "ui",
                                        overalloc=200 if pan else None,
                                        server_port=self.server.port)
        try:
            if not check(guest.boot(60 * self.slow), f"{label} guest ready"):
                return
            log(f"  boot to a ready guest: {time.monotonic() - t0:.1f} s")
            if pan:
                _, pan_line = guest.wait_line(r"pan: offset (\d+),(\d+)", 1)
                shown = pan_line and pan_line.group(0)
                check(pan_line is not None and pan_line.group(2) != "0",
                      f"a helper left fb0 panned to its second page ({shown})")
            self.expect_screen(guest, "chat_empty", device, f"{label} first frame", 40)
            log(f"  first frame equal: {time.monotonic() - t0:.1f} s after start")
            if pan:
                self.clean_exit(guest, device, 0)
                return
            # Keyboard: arrows move over the starter cards, Enter opens the keyboard.
            guest.key("up", "up")
            self.expect_screen(guest, "chat_empty_card_focus", device, "arrow keys")
            guest.key("down", "down", "left", "ret")
            guest.key("down", "right", "right", "right")
            self.expect_screen(guest, "keyboard_placeholder", device, "Enter opens the keyboard")
            guest.key("esc")
            guest.key("right")
            self.expect_screen(guest, "chat_empty", device, "Escape goes back")
            # Gamepad codes from a uinput device.
            guest.pad(PAD_X)
            self.expect_screen(guest, "keyboard_placeholder", device,
                               "gamepad X opens the keyboard")
            guest.pad(PAD_B)
            self.expect_screen(guest, "chat_empty", device, "gamepad B goes back")
            # Volume: the firmware's settings file is rewritten whole, other keys kept.
            guest.pad(PAD_VOLUME_UP)
            time.sleep(1)
            _, out = guest.shell("sed 's/^/@@OUT /' /mnt/UDISK/system.json; echo; "
                                 "ls -a /mnt/UDISK | sed 's/^/@@OUT file /'")
            text = "\n".join(l for l in out if not l.startswith("file "))
            try:
                system = json.loads(text)
            except ValueError:
                system = None
            files = sorted(l[5:] for l in out if l.startswith("file ") and l[5:] not in (".", ".."))
            check(system is not None and system.get("vol") == SYSTEM_JSON["vol"] + 1 and
                  all(system.get(k) == v for k, v in SYSTEM_JSON.items() if k != "vol"),
                  f"volume up rewrites /mnt/UDISK/system.json ({system})")
            check(files == ["system.json"], f"no temporary file left beside it ({files})")
            # The daemon through the port forward, and a prompt from the phone on the screen.
            status, body = guest.http("/api/status")
            check(status == 200 and body.startswith("{"), f"/api/status answers ({status})")
            asked = len(self.server.prompts)
            status, body = guest.http("/api/ask", json.dumps({"prompt": PROMPT}).encode())
            check(status == 200, f"/api/ask accepts a prompt ({status} {body})")
            # The app sends the prompt to the chat service and shows its answer: the screen
            # becomes the frame the host's build of the app draws for the same prompt and answer.
            deadline = time.monotonic() + 60 * self.slow
            while len(self.server.prompts) == asked and time.monotonic() < deadline:
                time.sleep(0.2)
            check(any(PROMPT in p for p in self.server.prompts[asked:]),
                  "the prompt reaches the chat service")
            shot = self.out / f"{self.arch_name}-{device[1]}x{device[2]}-ask.ppm"
            diff = guest.wait_screen(self.answer_frame(device), 30 * self.slow, shot)
            check(diff == 0, "the answer is shown: the screen equals the host's frame of it" +
                  ("" if diff == 0 else f" ({diff} differ, see {shot})"))
            self.clean_exit(guest, device, 0)
        finally:
            guest.kill()
            log(f"  cycle: {time.monotonic() - t0:.1f} s")

    def other_size(self, device):
        """The release on a frame buffer of another size: the layout scales to it, and each
        screen equals the gallery's at that size."""
        label = f"[{self.arch_name} {device[1]}x{device[2]}]"
        log(f"{label} boot")
        t0 = time.monotonic()
        guest, _, _ = self.start(self.out / "size", device, server_port=self.server.port)
        try:
            if not check(guest.boot(60 * self.slow), f"{label} guest ready"):
                return
            self.expect_screen(guest, "chat_empty", device, f"{label} first frame", 40)
            # The gallery's keyboard has its cursor on "r": down once, right three times.
            guest.pad(PAD_X)
            guest.key("down", "right", "right", "right")
            self.expect_screen(guest, "keyboard_placeholder", device,
                               f"{label} gamepad X opens the keyboard, arrows move")
            guest.pad(PAD_B)
            self.expect_screen(guest, "chat_empty", device, f"{label} gamepad B goes back")
            self.clean_exit(guest, device, 0)
        finally:
            guest.kill()
            log(f"  cycle: {time.monotonic() - t0:.1f} s")

    def h700(self):
        """An H700 console under muOS at 640 x 480, detected from muOS's board file: its own key
        codes drive the screens and a prompt typed on the on-screen keyboard, its volume keys are
        left to the firmware, and its MENU (354) ends the app."""
        device, keys = H700, H700_KEYS
        label = f"[{self.arch_name} h700 {device[1]}x{device[2]}]"
        log(f"{label} boot")
        t0 = time.monotonic()
        guest, _, _ = self.start(self.out / "h700", device, server_port=self.server.port)
        try:
            if not check(guest.boot(60 * self.slow), f"{label} guest ready"):
                return
            self.expect_screen(guest, "chat_empty", device, f"{label} first frame", 40)
            # The gallery's keyboard has its cursor on "r": down once, right three times.
            guest.pad(keys["x"], keys["down"], keys["right"], keys["right"], keys["right"])
            self.expect_screen(guest, "keyboard_placeholder", device,
                               f"{label} X (307) opens the keyboard, arrows move")
            guest.pad(keys["b"])
            self.expect_screen(guest, "chat_empty", device, f"{label} B (305) goes back")
            # The volume is the firmware's: its file is not the app's to write.
            guest.pad(keys["volume_up"])
            time.sleep(1)
            _, out = guest.shell("sed 's/^/@@OUT /' /mnt/UDISK/system.json")
            try:
                system = json.loads("\n".join(out))
            except ValueError:
                system = None
            check(system == SYSTEM_JSON, f"{label} volume up leaves system.json alone ({system})")
            # "hi" typed on the keyboard and sent; the cursor is still on "r".
            asked = len(self.server.prompts)
            guest.pad(keys["x"], keys["down"], keys["right"], keys["right"], keys["a"],
                      keys["up"], keys["right"], keys["right"], keys["a"],
                      keys["down"], keys["down"], keys["down"], keys["a"])
            deadline = time.monotonic() + 60 * self.slow
            while len(self.server.prompts) == asked and time.monotonic() < deadline:
                time.sleep(0.2)
            check(any("hi" in p for p in self.server.prompts[asked:]),
                  f"{label} the prompt typed with A (304) and SEND reaches the chat service")
            shot = self.out / f"{self.arch_name}-h700-ask.ppm"
            diff = guest.wait_screen(self.answer_frame(device, "hi"), 30 * self.slow, shot)
            check(diff == 0, f"{label} the answer is shown: the screen equals the host's frame" +
                  ("" if diff == 0 else f" ({diff} differ, see {shot})"))
            self.clean_exit(guest, device, 0, menu=keys["menu"])
        finally:
            guest.kill()
            log(f"  cycle: {time.monotonic() - t0:.1f} s")

    def install(self, guest, timeout):
        self.server.armed = True
        try:
            return guest.http("/api/ota/apply", b"{}", timeout=timeout)
        finally:
            self.server.armed = False

    def trial(self, device, server, update_dir):
        """A new program that fails at start (exit 101) twice is replaced by its backup."""
        label = f"[{self.arch_name} trial]"
        log(f"{label} boot")
        old = hashlib.sha256((DIST / "bin" / "zanli-ai-native64").read_bytes()).hexdigest()
        make_update(update_dir, (self.prepared / "guest_tool").read_bytes(), "99.0.0")
        work = self.out / "trial"
        t0 = time.monotonic()
        answered = server.manifest_answers
        guest, card, udisk = self.start(work, device, server_port=server.port)
        try:
            if not check(guest.boot(60 * self.slow), f"{label} guest ready"):
                return None
            self.expect_screen(guest, "chat_empty", device, f"{label} first frame", 40)
            # The app's own check at start-up must not see the update the daemon installs, or
            # its badge would cover the restored program's screen.
            check(server.wait_manifest_answers(answered + 1, 30 * self.slow),
                  "the app's start-up check is answered before the install")
            t1 = time.monotonic()
            status, body = self.install(guest, 120)
            took = time.monotonic() - t1
            check(status == 200 and '"success":true' in body,
                  f"the daemon installs the update ({body}, {took:.1f} s)")
            with guest.cond:
                since = len(guest.lines)
            check(self.press_menu_until(guest, r"MENU pressed", since) is not None,
                  "MENU ends the running app")
            i, _ = guest.wait_line(r"\[Launch\].*restored", 60 * self.slow, since)
            check(i is not None, "two failed starts of the new program bring the .bak back")
            self.expect_screen(guest, "chat_empty", device, "the restored program starts", 40)
            _, out = guest.shell("cd /mnt/SDCARD/Apps/zanli-ai/bin && for f in *; do "
                                 "echo \"@@OUT $f $(sha256sum $f | cut -c1-64)\"; done")
            files = dict(line.split() for line in out)
            check(files.get("zanli-ai-native64") == old and "zanli-ai-native64.trial" not in files,
                  "zanli-ai-native64 is the old program again and its trial is over")
            self.clean_exit(guest, device, since)
            return took
        finally:
            guest.kill()
            log(f"  cycle: {time.monotonic() - t0:.1f} s")

    def after_cut(self, guest, label, native, known):
        """Checks of a boot on a card as a cut left it; the program that runs, or None."""
        ok = check(guest.boot(60 * self.slow), f"{label}: boot")
        ok = ok and self.expect_screen(guest, "chat_empty", device_of(guest),
                                       f"{label}: a program starts and draws", 50)
        programs = self.running_programs(guest) if ok else []
        ran = [p for p in programs if Path(p[0]).name.startswith("zanli-ai-native")]
        kind = known.get(ran[0][1], "unknown") if ran else "none"
        ok &= check(len(ran) == 1 and Path(ran[0][0]).name in (native, native + ".bak") and
                    kind != "unknown", f"{label}: a whole {self.arch['bits']}-bit program runs "
                    f"({[Path(p[0]).name for p in programs]}, {kind})")
        _, out = guest.shell("sed 's/^/@@OUT /' /mnt/SDCARD/Apps/zanli-ai/settings.json")
        try:
            settings = json.loads("\n".join(out))
        except ValueError:
            settings = None
        ok &= check(isinstance(settings, dict) and
                    all(settings.get(k) == v for k, v in SETTINGS.items()),
                    f"{label}: settings.json parses and keeps its keys")
        return ok, kind

    def cuts(self, device, server, update_dir, count):
        """Power cuts during the daemon's install of an update. Each boot first checks the card
        as the last cut left it, then starts the next install and is killed inside it."""
        label = f"[{self.arch_name} power cuts]"
        # An update brings the program of the kernel's width, the one launch.sh starts.
        native = f"zanli-ai-native{self.arch['bits']}"
        release = DIST.joinpath("bin", native).read_bytes()
        known = {hashlib.sha256(DIST.joinpath("bin", name).read_bytes()).hexdigest(): "old"
                 for name in ("zanli-ai-native64", "zanli-ai-native32")}
        builds = []
        for n in (1, 2):
            program = release + NEW_BUILD_TAIL + bytes([n])
            known[hashlib.sha256(program).hexdigest()] = f"new{n}"
            builds.append(program)
        tally = {"before": 0, "inside": 0, "after": 0}
        fsck_damaged, fsck_leaked, working, results = 0, 0, 0, []
        window, span = None, None
        work = self.out / "cut"
        card, udisk = self.fresh_images(work)
        for n in range(1, count + 2):
            t0 = time.monotonic()
            before = card_files(card)
            guest = Guest(self.arch_name, self.prepared, work, card, udisk, device,
                          server_port=server.port)
            cut_at, kind = None, "none"
            try:
                if n > 1:
                    ok, kind = self.after_cut(guest, f"{label} after cut {n - 1}", native, known)
                    working += ok
                    results[-1].update(program=kind, ok=bool(ok))
                elif not check(guest.boot(60 * self.slow), f"{label}: first boot"):
                    return
                if n > count:
                    self.clean_exit(guest, device, 0)
                    break
                for _ in range(40):
                    if guest.http("/api/status", timeout=2)[0] == 200:
                        break
                    time.sleep(0.5)
                if n == 1:
                    # Two whole installs first (the first also starts curl cold); the second
                    # shows when the card changes, counted from the moment the update server
                    # has sent the program: the span the cuts are drawn from.
                    for build in (builds[1], builds[0]):
                        make_update(update_dir, build, "99.0.0", self.arch["bits"])
                        t1 = time.monotonic()
                        status, body, span = self.watched_install(guest, card)
                        window = time.monotonic() - t1
                    check(status == 200 and '"success":true' in body,
                          f"{label}: a whole install takes {window:.1f} s, the card changes "
                          f"{span[0]:.2f} to {span[1]:.2f} s after the download")
                    # Flushed by the installer, so the host can read it under the running VM.
                    before = card_files(card)
                new_sum = make_update(update_dir, builds[n % 2], "99.0.0", self.arch["bits"])
                delay = random.uniform(*span)
                answer = {}
                apply = threading.Thread(target=lambda: answer.update(
                    zip(("status", "body"), self.install(guest, 120))), daemon=True)
                server.download_served.clear()
                t1 = time.monotonic()
                apply.start()
                server.download_served.wait(120 * self.slow)
                apply.join(delay)
                cut_at = time.monotonic() - t1
            finally:
                guest.kill()
            # The card as the cut left it, read from the host.
            files = card_files(card)
            programs = (native, "zanli-ai-native", native + ".bak", "zanli-ai-native.bak")
            temporary = sorted(k for k in files if k.endswith((".tmp", ".new")) or ".tmp-" in k)
            changed = sorted(k for k in programs if files.get(k) != before.get(k)) + temporary
            complete = (files.get(native) == new_sum and
                        files.get("zanli-ai-native") == new_sum and not temporary)
            where = "before" if not changed else "after" if complete else "inside"
            tally[where] += 1
            fsck_note = fsck_findings(card)
            # Clusters no name reaches (a replaced program still open at the cut) are counted
            # apart from damage to a file or the table.
            leaked = any(line.startswith("Reclaimed") for line in fsck_note)
            damaged = any(not line.startswith("Reclaimed") for line in fsck_note)
            fsck_damaged += damaged
            fsck_leaked += leaked
            # Findings on temporary files are FAT's to report; the programs, their backups and
            # the settings must come through whole.
            harmed = [line for line in fsck_note if PROTECTED.search(line)]
            check(not harmed, f"{label} cut {n}: fsck.vfat -n finds nothing wrong with the "
                  f"programs, their backups or settings.json ({'; '.join(harmed) or 'clean'})")
            results.append({"cut": n, "after_apply_s": round(cut_at, 2),
                            "after_download_s": round(delay, 2), "card": where,
                            "changed": changed, "fsck": fsck_note})
            log(f"  cut {n}: {cut_at:.2f} s after apply ({delay:.2f} s after the download), "
                f"card {where} "
                f"({', '.join(changed) or 'unchanged'}), fsck -n: "
                f"{'; '.join(fsck_note) or 'clean'}; "
                f"{time.monotonic() - t0:.1f} s")
        log(f"{label} {count} cuts: {tally['inside']} inside the install, {tally['before']} "
            f"before it, {tally['after']} after it; fsck.vfat -n found damage after "
            f"{fsck_damaged}, unreachable clusters after {fsck_leaked}; {working} left a working "
            f"program and intact settings "
            f"(a whole install takes about {window:.1f} s)")
        (self.out / "cuts.json").write_text(json.dumps(results, indent=2))
        need = math.ceil(count * 3 / 5)
        check(tally["inside"] >= need,
              f"{label} at least {need} of {count} cuts inside the install ({tally['inside']})")

    def watched_install(self, guest, card):
        """A whole install with the card's program folder listed from the host meanwhile: its
        answer, and the span (from, to) in seconds after the program was sent from the first to
        the last change of the listing (temporary files, backups and renames; only names are
        read, which is quick enough not to slow the guest down). Without a change seen, the span
        runs from the sending to the answer."""
        self.server.download_served.clear()
        answer = {}
        listing = card_listing(card)
        apply = threading.Thread(target=lambda: answer.update(
            zip(("status", "body"), self.install(guest, 180))), daemon=True)
        apply.start()
        self.server.download_served.wait(180 * self.slow)
        served = time.monotonic()
        changes = []
        while apply.is_alive():
            now = card_listing(card)
            if now != listing:
                listing = now
                changes.append(time.monotonic() - served)
            time.sleep(0.01)
        apply.join()
        done = time.monotonic() - served
        if changes and changes[-1] > changes[0]:
            return answer.get("status"), answer.get("body", ""), (changes[0], changes[-1])
        return answer.get("status"), answer.get("body", ""), (0.0, done)


def fsck_findings(card):
    """What fsck.vfat -n reports beyond the dirty bit every cut of a mounted card leaves."""
    fsck = subprocess.run(["fsck.vfat", "-n", str(card)], capture_output=True, text=True)
    lines = [line.strip() for line in (fsck.stdout + fsck.stderr).splitlines()[1:]]
    routine = ("Dirty bit is set", "Automatically removing dirty bit", "Leaving filesystem",
               f"{card}:")
    return [line for line in lines if line and not line.startswith(routine)]


def device_of(guest):
    return (guest.label, guest.width, guest.height)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--arch", choices=[*ARCHES, "both"], default="both")
    parser.add_argument("--cuts", type=int, default=5, help="power cuts per architecture")
    parser.add_argument("--no-build", action="store_true",
                        help="use dist/zanli-ai and the gallery tool as they are")
    parser.add_argument("--only", choices=["ui", "h700", "trial", "cuts"], action="append",
                        help="run only these scenarios (default: all; ui includes h700)")
    parser.add_argument("--seed", type=int, default=None,
                        help="replays a run's cut moments (also ZANLI_TEST_SEED)")
    args = parser.parse_args()
    only = set(args.only or ["ui", "trial", "cuts"])
    if "ui" in only:
        only.add("h700")
    if args.seed is None and os.environ.get("ZANLI_TEST_SEED"):
        args.seed = int(os.environ["ZANLI_TEST_SEED"])
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    random.seed(seed)

    started = time.monotonic()
    if os.geteuid() == 0:
        run([str(ROOT / "scripts/setup")], stdout=subprocess.DEVNULL)
    if not args.no_build or not DIST.exists():
        run([str(ROOT / "scripts/release")], stdout=subprocess.DEVNULL)
        run(["cmake", "--build", "--preset", "release", "--target", "screen_gallery",
             "zanli-ai-native"],
            cwd=ROOT, stdout=subprocess.DEVNULL)
    global GALLERY, PRISTINE_CARD, HOST_APP
    GALLERY = CACHE / "gallery"
    HOST_APP = ROOT / "build/release/bin/zanli-ai-native"
    run([str(ROOT / "build/release/bin/screen_gallery"), str(GALLERY)], stdout=subprocess.DEVNULL)

    out = CACHE / "runs" / time.strftime("%Y%m%d-%H%M%S")
    out.mkdir(parents=True)
    # The newest runs only: each holds card images and screenshots of several hundred MB.
    for old in sorted(p for p in out.parent.iterdir() if p.is_dir())[:-KEEP_RUNS]:
        shutil.rmtree(old, ignore_errors=True)
    app = out / "app" / "zanli-ai"
    shutil.copytree(DIST, app)
    (app / "settings.json").write_text(json.dumps(SETTINGS, indent=2))
    PRISTINE_CARD = out / "pristine-card.img"
    make_card(PRISTINE_CARD, app)
    log(f"device-test: seed {seed} (replay with --seed {seed}), output in {out}")

    server_dir = out / "update-server"
    server_dir.mkdir()
    server = UpdateServer(server_dir)
    try:
        for name in (list(ARCHES) if args.arch == "both" else [args.arch]):
            prepared = prepare_arch(name)
            runner = Run(name, prepared, out / name)
            runner.out.mkdir()
            runner.server = server
            main_device, other = (SMART_PRO, BRICK) if name == "aarch64" else (BRICK, SMART_PRO)
            if "ui" in only:
                runner.ui(main_device)
                runner.ui(other, pan=True)
                # One smaller screen per architecture, to keep the run short.
                runner.other_size(SMALL_SCREENS[name])
            if "h700" in only and name == "aarch64":
                runner.h700()
            if "trial" in only and ARCHES[name]["bits"] == 64:
                runner.trial(main_device, server, server_dir)
            if "cuts" in only and args.cuts > 0:
                runner.cuts(main_device, server, server_dir, args.cuts)
    finally:
        server.close()
    log(f"device-test: {len(FAILURES)} failures, {time.monotonic() - started:.0f} s")
    for failure in FAILURES:
        log(f"  {failure}")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
