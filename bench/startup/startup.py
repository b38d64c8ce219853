#!/usr/bin/env python3
"""Start-up benchmark body; run through bench/startup/run.sh, which provides the X display."""
import argparse
import functools
import http.server
import os
import shutil
import signal
import statistics
import subprocess
import tempfile
import threading
import time

SETTLE_SECONDS = float(os.environ.get("KORVA_BENCH_SETTLE", "3"))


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


def one_run(command, env, probe):
    """Milliseconds from spawn to a painted screen, main-process RSS and whole-tree PSS (MiB)."""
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
        return millis, rss, pss, len(pids)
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


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(site):
    handler = functools.partial(QuietHandler, directory=site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--site", required=True)
    parser.add_argument("--runs", type=int, default=5)
    options = parser.parse_args()

    server = serve(options.site)
    url = f"http://127.0.0.1:{server.server_address[1]}/index.html"
    scratch = tempfile.mkdtemp(prefix="korva-bench-")
    results = {"launcher": [], "chromium": []}
    try:
        for run in range(options.runs):
            data = os.path.join(scratch, f"launcher-{run}")
            results["launcher"].append(one_run([options.launcher], dict(os.environ, XDG_DATA_HOME=data), options.probe))
            profile = os.path.join(scratch, f"chromium-{run}")
            chromium = ["/usr/bin/chromium", f"--app={url}", f"--user-data-dir={profile}", "--window-size=1280,800",
                        "--window-position=0,0", "--no-first-run", "--no-default-browser-check",
                        "--disable-sync", "--password-store=basic"]
            if os.geteuid() == 0:
                chromium.append("--no-sandbox")  # Chromium refuses to run as root otherwise
            results["chromium"].append(one_run(chromium, dict(os.environ), options.probe))
            print(f"run {run + 1}: launcher {results['launcher'][-1][0]:.0f} ms, "
                  f"chromium {results['chromium'][-1][0]:.0f} ms", flush=True)
    finally:
        server.shutdown()
        shutil.rmtree(scratch, ignore_errors=True)

    rows = [("start to painted interface (ms)", 0), ("main process RSS (MiB)", 1), ("all processes PSS (MiB)", 2)]
    print(f"\nmedian of {options.runs} runs, interface from {options.site}")
    print(f"{'':34}{'korva-launcher':>16}{'chromium --app':>16}{'ratio':>8}")
    for label, index in rows:
        ours = statistics.median(r[index] for r in results["launcher"])
        theirs = statistics.median(r[index] for r in results["chromium"])
        print(f"{label:34}{ours:16.1f}{theirs:16.1f}{ours / theirs:8.2f}")
    processes = (statistics.median(r[3] for r in results["launcher"]), statistics.median(r[3] for r in results["chromium"]))
    print(f"{'processes':34}{processes[0]:16.0f}{processes[1]:16.0f}")
    print("target: ratios at most 0.50")


if __name__ == "__main__":
    main()
