#!/usr/bin/env python3
"""Peak resident memory of the app when a service sends a hostile reply.

Starts zanli-ai-native in simulator mode against a fake service on 127.0.0.1 and reports, per
case, how much the app's peak resident memory (VmHWM) grew while it handled:
  word      a Gemini answer that is one 10 MB word (asked through the command file)
  brackets  a reply of 10 MB of "[" (asked through the command file)
  manifest  an endless update manifest (the check at start-up and its fallback)
and, for comparison, the same for an ordinary short answer ("short").

Usage: bench/hostile_replies.py [path/to/zanli-ai-native]   (default: the release build)
"""
import http.server
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
APP = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                      os.path.join(HERE, "build/release/bin/zanli-ai-native"))
TEN_MB = 10 * 1000 * 1000
WORD_REPLY = ('{"candidates":[{"content":{"parts":[{"text":"' + "a" * TEN_MB +
              '"}],"role":"model"}}]}').encode()
BRACKETS = b"[" * TEN_MB
SHORT_REPLY = b'{"candidates":[{"content":{"parts":[{"text":"Hello there."}],"role":"model"}}]}'


def make_handler(case, seen):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def log_message(self, *args):
            pass

        def answer(self, body, content_type="application/json"):
            self.send_response(200)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            try:
                self.wfile.write(body)
            except OSError:
                pass

        def do_GET(self):
            seen.append(self.path)
            if self.path.endswith("zanli-ai.json") and case == "manifest":
                # No length and no end: the client decides when it has had enough.
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.end_headers()
                chunk = b"x" * 65536
                try:
                    self.wfile.write(b'{"version":"9.0.0","changelog":"')
                    for _ in range(40000):
                        self.wfile.write(chunk)
                except OSError:
                    pass
                return
            self.send_error(404)

        def do_POST(self):
            seen.append(self.path)
            length = int(self.headers.get("Content-Length", "0"))
            self.rfile.read(length)
            replies = {"word": WORD_REPLY, "brackets": BRACKETS}
            self.answer(replies.get(case, SHORT_REPLY))

    return Handler


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def run(case):
    seen = []
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(case, seen))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base_url = f"http://127.0.0.1:{server.server_address[1]}"
    with tempfile.TemporaryDirectory() as root:
        app_dir, tmp_dir, sysroot = (os.path.join(root, d) for d in ("app", "tmp", "sysroot"))
        for d in (app_dir, tmp_dir, sysroot):
            os.makedirs(d)
        with open(os.path.join(app_dir, "settings.json"), "w") as settings:
            settings.write('{"provider":"gemini","gemini_key":"AIzaSyBENCHMARK",'
                           '"voice_output":false}')
        png = os.path.join(tmp_dir, "frame.png")
        env = dict(os.environ, TRIMUI_SIMULATOR="1", ZANLI_SIM_PNG=png, ZANLI_APP_DIR=app_dir,
                   ZANLI_TMP_DIR=tmp_dir, ZANLI_SYSROOT=sysroot, ZANLI_GEMINI_API_ROOT=base_url,
                   ZANLI_OPENAI_BASE_URL=base_url + "/v1", ZANLI_UPDATE_SERVER=base_url,
                   ZANLI_LOCAL_MANIFEST_URL=base_url + "/ota/zanli-ai.json",
                   ZANLI_TTS_ENDPOINT=base_url + "/tts")
        env.pop("ZANLI_WINDOW", None)
        app = subprocess.Popen([APP], cwd=app_dir, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        try:
            deadline = time.time() + 30
            while not os.path.exists(png) and time.time() < deadline:
                time.sleep(0.05)
            before = peak_kib(app.pid)
            if case != "manifest":
                time.sleep(3)  # past the update check at start-up
                before = peak_kib(app.pid)
                # Renamed into place whole: a half-written command file is deleted unread.
                command_path = os.path.join(tmp_dir, "zanli_ai_cmd")
                with open(command_path + ".part", "w") as command:
                    command.write("ask:hi")
                os.rename(command_path + ".part", command_path)
            # Until the peak has not moved for 3 s (at most 40 s).
            last, still_since, deadline = peak_kib(app.pid), time.time(), time.time() + 40
            while time.time() < deadline and time.time() - still_since < 3:
                time.sleep(0.25)
                now = peak_kib(app.pid)
                if now != last:
                    last, still_since = now, time.time()
            after = peak_kib(app.pid)
        finally:
            app.send_signal(signal.SIGTERM)
            try:
                app.wait(10)
            except subprocess.TimeoutExpired:
                app.kill()
                app.wait()
            server.shutdown()
    return before, after, len(seen)


def main():
    if not os.access(APP, os.X_OK):
        sys.exit(f"no app at {APP}; build the release preset first")
    print("case       peak before   peak after   growth   (KiB, VmHWM)")
    for case in ("short", "word", "brackets", "manifest"):
        before, after, requests = run(case)
        print(f"{case:<10} {before:>11} {after:>12} {after - before:>8}   ({requests} requests)")


if __name__ == "__main__":
    main()
