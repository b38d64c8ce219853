#!/usr/bin/env python3
"""Start-up benchmark body; run through bench/startup/run.sh, which provides the X display."""
import argparse
import functools
import http.server
import json
import os
import shutil
import signal
import statistics
import subprocess
import tempfile
import threading
import time
import urllib.request

SETTLE_SECONDS = float(os.environ.get("KORVA_BENCH_SETTLE", "3"))
# How long the launcher has, once the game runs and the window is covered, before it is measured.
PLAYING_SETTLE_SECONDS = float(os.environ.get("KORVA_BENCH_PLAYING_SETTLE", "8"))


def children_of():
    """Maps each pid to its child pids, from /proc."""
    tree = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            tree.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    return tree


def descendants(pid):
    tree, found, todo = children_of(), [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        todo.extend(tree.get(current, []))
    return found


def status_kib(pid, key):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def pss_by_process(pids):
    """PSS (MiB) of each process kind in the tree: the main process and the engine's helpers."""
    kinds = {}
    for pid in pids:
        try:
            with open(f"/proc/{pid}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue
        kinds[name] = kinds.get(name, 0) + pss_kib(pid) / 1024
    return kinds


def private_kib(pid):
    """Memory only this process holds (USS): unlike PSS, it does not move with other programs mapping the same libraries."""
    total = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith(("Private_Clean:", "Private_Dirty:")):
                    total += int(line.split()[1])
    except OSError:
        pass
    return total


def one_run(command, env, probe):
    """Milliseconds from spawn to a painted screen, main-process RSS, whole-tree PSS (MiB), process
    count and the PSS of each process kind."""
    watcher = subprocess.Popen([probe, "wait-painted", "30000"], stdout=subprocess.PIPE, text=True)
    assert watcher.stdout.readline().strip() == "ready"
    start = time.monotonic_ns()
    app = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           start_new_session=True)
    try:
        painted = watcher.stdout.readline().strip()
        if watcher.wait() != 0 or not painted:
            raise RuntimeError(f"{command[0]} never painted")
        millis = (int(painted) - start) / 1e6
        time.sleep(SETTLE_SECONDS)
        pids = descendants(app.pid)
        rss = status_kib(app.pid, "VmRSS") / 1024
        pss = sum(pss_kib(p) for p in pids) / 1024
        uss = sum(private_kib(p) for p in pids) / 1024
        return millis, rss, pss, len(pids), pss_by_process(pids), uss
    finally:
        try:
            os.killpg(app.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            app.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(app.pid, signal.SIGKILL)
            app.wait()
        time.sleep(1.0)  # let the screen go blank again


def free_port():
    import socket
    with socket.socket() as probe_socket:
        probe_socket.bind(("127.0.0.1", 0))
        return probe_socket.getsockname()[1]


def webdriver(base, method, path, body=None):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(base + path, data=data, method=method,
                                     headers={"content-type": "application/json"})
    with urllib.request.urlopen(request, timeout=60) as answer:
        text = answer.read().decode()
    return json.loads(text)["value"] if text else None


def playing_run(launcher, env, probe, driver, game, seconds):
    """Whole-tree PSS (MiB) of a launcher whose window shows the interface, has started the stand-in
    game through its own bridge and is covered by another window, as when the player is in the game."""
    port = free_port()
    env = dict(env, KORVA_GAME_EXECUTABLE=os.path.abspath(game), KORVA_DEVGAME_SECONDS=str(seconds))
    server = subprocess.Popen([driver, f"--port={port}", "--host=127.0.0.1"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, start_new_session=True)
    base = f"http://127.0.0.1:{port}"
    cover = None
    try:
        deadline = time.monotonic() + 20
        while True:
            try:
                if webdriver(base, "GET", "/status")["ready"]:
                    break
            except OSError:
                pass
            if time.monotonic() > deadline:
                raise RuntimeError("WebKitWebDriver did not become ready")
            time.sleep(0.1)
        options = {"binary": os.path.abspath(launcher), "args": []}
        session = webdriver(base, "POST", "/session",
                            {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": options}}})["sessionId"]
        path = f"/session/{session}"
        deadline = time.monotonic() + 30
        while not webdriver(base, "POST", path + "/execute/sync", {"script": (
                'return document.readyState === "complete" && document.getElementById("root")?.childElementCount > 0'),
                "args": []}):
            if time.monotonic() > deadline:
                raise RuntimeError("the launcher never showed its interface")
            time.sleep(0.2)
        time.sleep(SETTLE_SECONDS)
        launched = webdriver(base, "POST", path + "/execute/async", {"script": """
            const done = arguments[arguments.length - 1];
            window.__KORVA_HOST__.invoke('launch_singleplayer', {args: {matchId: 'bench', authToken: 'bench',
                playerFaction: '1', enemyFaction: '2', displayName: 'Bench', mode: 'campaign'}})
              .then(() => done('ok'), (error) => done('failed: ' + error));""", "args": []})
        if launched != "ok":
            raise RuntimeError(f"the stand-in game did not start: {launched}")
        cover = subprocess.Popen([probe, "cover", str(int((PLAYING_SETTLE_SECONDS + 10) * 1000))],
                                 stdout=subprocess.PIPE, text=True)
        assert cover.stdout.readline().strip() == "ready"
        time.sleep(PLAYING_SETTLE_SECONDS)
        launcher_pids = [p for p in descendants(server.pid) if p != server.pid]
        pss = sum(pss_kib(p) for p in launcher_pids) / 1024
        uss = sum(private_kib(p) for p in launcher_pids) / 1024
        return pss, pss_by_process(launcher_pids), uss
    finally:
        if cover is not None:
            cover.kill()
            cover.wait()
        try:
            os.killpg(server.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            server.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(server.pid, signal.SIGKILL)
            server.wait()
        time.sleep(1.0)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(site):
    handler = functools.partial(QuietHandler, directory=site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def median_kinds(runs):
    names = sorted({name for run in runs for name in run})
    return {name: statistics.median(run.get(name, 0.0) for run in runs) for name in names}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--before", help="another launcher build to compare, e.g. the main branch's")
    parser.add_argument("--floor", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--site", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--driver", help="WebKitWebDriver, for the while-playing row")
    parser.add_argument("--game", help="the stand-in game, for the while-playing row")
    options = parser.parse_args()

    server = serve(options.site)
    url = f"http://127.0.0.1:{server.server_address[1]}/index.html"
    scratch = tempfile.mkdtemp(prefix="korva-bench-")
    columns = [("korva-launcher", options.launcher)]
    if options.before:
        columns.append(("before", options.before))
    columns.append(("bare webview", options.floor))
    results = {name: [] for name, _ in columns}
    results["chromium --app"] = []
    playing = {name: [] for name, program in columns if program != options.floor}
    try:
        for run in range(options.runs):
            for name, program in columns:
                data = os.path.join(scratch, f"{name}-{run}".replace(" ", "-"))
                results[name].append(one_run([program], dict(os.environ, XDG_DATA_HOME=data), options.probe))
            profile = os.path.join(scratch, f"chromium-{run}")
            chromium = ["/usr/bin/chromium", f"--app={url}", f"--user-data-dir={profile}", "--window-size=1280,800",
                        "--window-position=0,0", "--no-first-run", "--no-default-browser-check",
                        "--disable-sync", "--password-store=basic"]
            if os.geteuid() == 0:
                chromium.append("--no-sandbox")  # Chromium refuses to run as root otherwise
            results["chromium --app"].append(one_run(chromium, dict(os.environ), options.probe))
            if options.driver and options.game:
                for name in playing:
                    program = dict(columns)[name]
                    data = os.path.join(scratch, f"playing-{name}-{run}".replace(" ", "-"))
                    seconds = int(PLAYING_SETTLE_SECONDS + SETTLE_SECONDS + 30)
                    playing[name].append(playing_run(program, dict(os.environ, XDG_DATA_HOME=data), options.probe,
                                                     options.driver, options.game, seconds))
            print(f"run {run + 1}: " + ", ".join(f"{name} {runs[-1][0]:.0f} ms" for name, runs in results.items())
                  + "".join(f", {name} playing {runs[-1][0]:.0f} MiB" for name, runs in playing.items() if runs),
                  flush=True)
    finally:
        server.shutdown()
        shutil.rmtree(scratch, ignore_errors=True)

    names = list(results)
    ours = results["korva-launcher"]
    ratio_to = ["chromium --app", "bare webview"] + (["before"] if options.before else [])
    rows = [("start to painted interface (ms)", 0), ("main process RSS (MiB)", 1), ("all processes PSS (MiB)", 2),
            ("all processes private (MiB)", 5)]
    print(f"\nmedian of {options.runs} runs, interface from {options.site}")
    print(f"{'':34}" + "".join(f"{name:>16}" for name in names) + "".join(f"{'/' + name[:10]:>13}" for name in ratio_to))
    for label, index in rows:
        medians = {name: statistics.median(r[index] for r in results[name]) for name in names}
        print(f"{label:34}" + "".join(f"{medians[name]:16.1f}" for name in names)
              + "".join(f"{medians['korva-launcher'] / medians[name]:13.2f}" for name in ratio_to))
    print(f"{'processes':34}" + "".join(f"{statistics.median(r[3] for r in results[name]):16.0f}" for name in names))
    for name in names:
        kinds = median_kinds([r[4] for r in results[name]])
        print(f"  PSS by process, {name}: " + ", ".join(f"{kind} {mib:.1f}" for kind, mib in kinds.items()))
    if any(playing.values()):
        print(f"\nwhile the stand-in game runs and the window is covered ({PLAYING_SETTLE_SECONDS:.0f} s after launch)")
        for name, runs in playing.items():
            kinds = median_kinds([r[1] for r in runs])
            print(f"  {name:16} all processes PSS {statistics.median(r[0] for r in runs):7.1f} MiB, "
                  f"private {statistics.median(r[2] for r in runs):7.1f} MiB  ("
                  + ", ".join(f"{kind} {mib:.1f}" for kind, mib in kinds.items()) + ")")
    print("goals: PSS at most 0.85 of the bare webview's, start at most 0.80 of Chromium's, "
          "at most 115 MiB while the game runs")


if __name__ == "__main__":
    main()
