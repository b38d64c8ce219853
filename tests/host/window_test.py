#!/usr/bin/env python3
"""Drives the real launcher window through WebKitWebDriver (plain WebDriver over HTTP JSON)."""
import argparse
import base64
import hashlib
import http.server
import io
import json
import os
import shutil
import socket
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request
import zipfile


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriver:
    def __init__(self, port):
        self.base = f"http://127.0.0.1:{port}"
        self.session = None

    def request(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=60) as res:
                return json.loads(res.read() or b"null")["value"]
        except urllib.error.HTTPError as error:
            raise AssertionError(f"{method} {path}: {error.code} {error.read().decode(errors='replace')}")

    def cmd(self, method, path, body=None):
        return self.request(method, f"/session/{self.session}{path}", body)


failures = []


def slow_game_server():
    """A loopback server for one game zip, sent in small pieces so an install shows its progress."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_STORED) as archive:
        archive.writestr("Korva.exe", "#!/bin/sh\n")
        archive.writestr("Data/pack.bin", os.urandom(256 * 1024))
    body = buffer.getvalue()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            for offset in range(0, len(body), 16 * 1024):
                self.wfile.write(body[offset:offset + 16 * 1024])
                self.wfile.flush()
                time.sleep(0.05)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, body


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--out", required=True)
    options = parser.parse_args()

    shutil.rmtree(options.out, ignore_errors=True)
    os.makedirs(options.out)
    # A stand-in xdg-open records what the launcher hands to the system browser.
    bin_dir = os.path.join(options.out, "bin")
    opened_file = os.path.join(options.out, "opened.txt")
    os.makedirs(bin_dir)
    with open(os.path.join(bin_dir, "xdg-open"), "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$*" >> "{opened_file}"\n')
    os.chmod(os.path.join(bin_dir, "xdg-open"), 0o755)
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(options.out, "data"),
               PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
    port = free_port()
    driver_log = open(os.path.join(options.out, "webdriver.log"), "w")
    driver = subprocess.Popen([options.driver, f"--port={port}", "--host=127.0.0.1"], env=env,
                              stdout=driver_log, stderr=subprocess.STDOUT)
    wd = WebDriver(port)
    try:
        deadline = time.monotonic() + 20
        while True:
            try:
                if wd.request("GET", "/status").get("ready"):
                    break
            except (OSError, AssertionError):
                pass
            if time.monotonic() > deadline:
                raise AssertionError("WebKitWebDriver did not become ready")
            time.sleep(0.1)

        created = wd.request("POST", "/session", {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": options.launcher, "args": []}}}})
        wd.session = created["sessionId"]

        # The page is served by the launcher itself; wait until its script has run.
        deadline = time.monotonic() + 20
        while wd.cmd("POST", "/execute/sync", {"script": "return document.readyState", "args": []}) != "complete":
            if time.monotonic() > deadline:
                raise AssertionError("the page never finished loading")
            time.sleep(0.1)

        check(wd.cmd("GET", "/title") == "Korva", "window title is Korva")
        check(wd.cmd("GET", "/url").startswith("korva://app/"), "page comes from korva://app")

        rect = wd.cmd("GET", "/window/rect")
        check((rect["width"], rect["height"]) == (1280, 800), f"initial size 1280x800 (got {rect['width']}x{rect['height']})")
        inner = wd.cmd("POST", "/execute/sync", {"script": "return [window.innerWidth, window.innerHeight]", "args": []})
        check(inner == [1280, 800], f"initial inner size 1280x800 (got {inner})")

        marker = wd.cmd("POST", "/execute/sync", {"script": """
            const host = window.__KORVA_HOST__;
            return host ? {kind: host.kind, invoke: typeof host.invoke, frozen: Object.isFrozen(host)} : null;""",
            "args": []})
        check(marker == {"kind": "desktop", "invoke": "function", "frozen": True}, f"desktop-host marker ({marker})")

        invoke = """
            const done = arguments[arguments.length - 1];
            window.__KORVA_HOST__.invoke(arguments[0], arguments[1]).then(
                (value) => done({ok: true, value}),
                (error) => done({ok: false, type: typeof error, error}));"""
        log_path = wd.cmd("POST", "/execute/async", {"script": invoke, "args": ["launcher_log_path", {}]})
        expected = os.path.join(options.out, "data", "com.korva.launcher", "logs", "korva-launcher.log")
        check(log_path == {"ok": True, "value": expected}, f"launcher_log_path answers {expected} (got {log_path})")
        unknown = wd.cmd("POST", "/execute/async", {"script": invoke, "args": ["no_such_command", {}]})
        check(unknown == {"ok": False, "type": "string", "error": "command no_such_command not found"},
              f"unknown command rejects with a plain string (got {unknown})")
        missing = wd.cmd("POST", "/execute/async", {"script": invoke, "args": ["launch_korva", {}]})
        check(missing == {"ok": False, "type": "string", "error": "command launch_korva missing required key args"},
              f"missing key rejects with its text (got {missing})")

        # A sandboxed srcdoc frame (origin "null") sees WebKit's message handler but not the bridge, and a
        # message naming the app's origin is still refused: the origin never comes from the message.
        frame_probe = wd.cmd("POST", "/execute/async", {"script": """
            const done = arguments[arguments.length - 1];
            const frame = document.createElement('iframe');
            frame.setAttribute('sandbox', 'allow-scripts');
            frame.srcdoc = `<script>
                const report = (result) => parent.postMessage(result, '*');
                const handlers = window.webkit && window.webkit.messageHandlers;
                const channel = handlers && handlers.korva;
                const result = {origin: String(self.origin), bridge: typeof window.__KORVA_HOST__, channel: !!channel};
                if (!channel) report(result);
                else Promise.resolve()
                    .then(() => channel.postMessage(JSON.stringify({name: 'launcher_log_path', args: {}, origin: 'korva://app'})))
                    .then((text) => report(Object.assign(result, {reply: JSON.parse(text)})),
                          (error) => report(Object.assign(result, {error: String(error)})));
            <\/script>`;
            window.addEventListener('message', function heard(event) {
                if (event.source !== frame.contentWindow) return;
                window.removeEventListener('message', heard);
                frame.remove();
                done(event.data);
            });
            document.body.appendChild(frame);""", "args": []})
        check(frame_probe.get("origin") == "null" and frame_probe.get("bridge") == "undefined",
              f"a sandboxed srcdoc frame has origin null and no bridge ({frame_probe})")
        check(not frame_probe.get("channel")
              or frame_probe.get("reply") == {"ok": False, "error": "calls from other frames are not allowed"},
              f"a sandboxed frame naming the app's origin is refused ({frame_probe})")
        again = wd.cmd("POST", "/execute/async", {"script": invoke, "args": ["launcher_log_path", {}]})
        check(again == {"ok": True, "value": expected}, f"the top frame still reaches the bridge (got {again})")

        # An install announces its progress to the page while it runs, under a name of its own.
        game_server, game_zip = slow_game_server()
        try:
            manifest = {"gameVersion": "0.2.0", "artifacts": [{
                "platform": "windows", "kind": "game", "archiveFormat": "zip",
                "url": f"http://127.0.0.1:{game_server.server_address[1]}/game.zip",
                "sha256": hashlib.sha256(game_zip).hexdigest()}]}
            heard = wd.cmd("POST", "/execute/async", {"script": """
                const done = arguments[arguments.length - 1];
                const seen = [];
                const stop = window.__KORVA_HOST__.on('install:progress', (value) => seen.push(value));
                window.__KORVA_HOST__.invoke('install_game_update', {manifest: arguments[0]}).then(
                    (value) => { stop(); done({ok: true, value, seen}); },
                    (error) => { stop(); done({ok: false, error, seen}); });""", "args": [manifest]})
        finally:
            game_server.shutdown()
            game_server.server_close()
        seen = heard.get("seen", [])
        check(heard.get("ok") is True, f"the install answers ({heard.get('error')})")
        phases = [snapshot["phase"] for snapshot in seen]
        downloading = [s for s in seen if s["phase"] == "downloading"]
        check(phases[:1] == ["downloading"] and "extracting" in phases and "swapping" in phases,
              f"progress reaches the page phase by phase ({sorted(set(phases))})")
        check(len(downloading) >= 2 and downloading[-1]["bytesDone"] == len(game_zip)
              and downloading[-1]["bytesExpected"] == len(game_zip),
              f"downloading snapshots count up to the archive's size ({[s['bytesDone'] for s in downloading]})")
        check(bool(seen) and seen[-1]["finished"] is True and all(not s["finished"] for s in seen[:-1]),
              "the last snapshot, and only it, is marked finished")

        # With the real interface embedded, the sidebar's game build box shows the running install's bar.
        if wd.cmd("POST", "/execute/sync", {"script": "return !!document.querySelector('.sidebar')", "args": []}):
            game_server, game_zip = slow_game_server()
            try:
                manifest = dict(manifest, gameVersion="0.2.1")
                manifest["artifacts"] = [dict(manifest["artifacts"][0], sha256=hashlib.sha256(game_zip).hexdigest(),
                                              url=f"http://127.0.0.1:{game_server.server_address[1]}/game.zip")]
                wd.cmd("POST", "/execute/sync", {"script": """
                    window.__korvaInstall = window.__KORVA_HOST__.invoke('install_game_update', {manifest: arguments[0]})
                        .then(() => 'ok', (error) => String(error));""", "args": [manifest]})
                bar_text = None
                deadline = time.monotonic() + 10
                while bar_text is None and time.monotonic() < deadline:
                    bar_text = wd.cmd("POST", "/execute/sync", {"script": """
                        // Shot once the bar has visibly moved.
                        const bar = document.querySelector('[role=progressbar]');
                        return bar && Number(bar.getAttribute('aria-valuenow')) >= 20 ? bar.getAttribute('aria-valuetext') : null;""",
                        "args": []})
                    if bar_text is None:
                        time.sleep(0.05)
                if bar_text is not None:
                    with open(os.path.join(options.out, "window-installing.png"), "wb") as f:
                        f.write(base64.b64decode(wd.cmd("GET", "/screenshot")))
                check(bar_text is not None and "Korva 0.2.1" in bar_text,
                      f"the interface's bar moves while the install runs ({bar_text})")
                outcome = wd.cmd("POST", "/execute/async", {"script": """
                    window.__korvaInstall.then(arguments[arguments.length - 1]);""", "args": []})
                check(outcome == "ok", f"the second install answers ({outcome})")
                gone = wd.cmd("POST", "/execute/sync", {"script": "return !document.querySelector('[role=progressbar]')",
                                                        "args": []})
                check(gone, "the bar leaves once the install has ended")
            finally:
                game_server.shutdown()
                game_server.server_close()

        # Links to other sites never take the window away from the app.
        wd.cmd("POST", "/execute/sync", {"script": "window.location.href = 'http://127.0.0.1:9/elsewhere'", "args": []})
        time.sleep(0.5)
        check(wd.cmd("GET", "/url").startswith("korva://app/"), "the window stays on korva://app")

        screenshot = wd.cmd("GET", "/screenshot")
        shot_path = os.path.join(options.out, "window.png")
        with open(shot_path, "wb") as f:
            f.write(base64.b64decode(screenshot))
        print(f"screenshot: {shot_path}")

        small = wd.cmd("POST", "/window/rect", {"width": 700, "height": 400})
        time.sleep(0.3)
        small = wd.cmd("GET", "/window/rect")
        check(small["width"] >= 960 and small["height"] >= 640,
              f"never smaller than 960x640 (asked 700x400, got {small['width']}x{small['height']})")
        wd.cmd("POST", "/window/rect", {"width": 1000, "height": 700})
        time.sleep(0.3)
        resized = wd.cmd("GET", "/window/rect")
        check((resized["width"], resized["height"]) == (1000, 700),
              f"resizable above the minimum (got {resized['width']}x{resized['height']})")

        # New windows and clicked web links go to the system browser; the launcher keeps one window.
        wd.cmd("POST", "/execute/sync", {"script": """
            const box = document.createElement('div');
            box.style.cssText = 'position:fixed;top:0;left:0;z-index:2147483647;background:#fff';
            box.innerHTML = '<a id="t-blank" target="_blank" href="https://example.invalid/sign-in">blank</a> ' +
                '<a id="t-plain" href="https://example.invalid/plain">plain</a> ' +
                '<a id="t-file" target="_blank" href="file:///etc/passwd">file</a> ' +
                '<button id="t-open" onclick="window.open(\\'https://example.invalid/download\\', \\'_blank\\', \\'noopener,noreferrer\\')">open</button>';
            document.body.appendChild(box);""", "args": []})
        for element_id in ("t-blank", "t-plain", "t-file", "t-open"):
            found = wd.cmd("POST", "/element", {"using": "css selector", "value": f"#{element_id}"})
            wd.cmd("POST", f"/element/{next(iter(found.values()))}/click", {})
        expected_opened = ["https://example.invalid/sign-in", "https://example.invalid/plain",
                           "https://example.invalid/download"]
        deadline = time.monotonic() + 10
        opened = []
        while time.monotonic() < deadline:
            if os.path.exists(opened_file):
                with open(opened_file) as f:
                    opened = f.read().split()
                if len(opened) >= len(expected_opened):
                    break
            time.sleep(0.1)
        time.sleep(0.5)
        with open(opened_file) if os.path.exists(opened_file) else open(os.devnull) as f:
            opened = f.read().split()
        check(sorted(opened) == sorted(expected_opened), f"web links and window.open go to the system browser ({opened})")
        check(len(wd.cmd("GET", "/window/handles")) == 1, "still exactly one window")
        check(wd.cmd("GET", "/url").startswith("korva://app/"), "the window is still on korva://app after the clicks")
        wd.cmd("POST", "/execute/sync", {"script": "document.body.lastChild.remove()", "args": []})

        check(wd.cmd("GET", "/title") == "Korva", "the window still answers")
    finally:
        if wd.session:
            try:
                wd.request("DELETE", f"/session/{wd.session}")
            except (OSError, AssertionError):
                pass
        driver.terminate()
        try:
            driver.wait(10)
        except subprocess.TimeoutExpired:
            driver.kill()
        driver_log.close()

    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
