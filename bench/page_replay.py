#!/usr/bin/python3
"""Replays a large device log in the explorer page (Debian's chromium, headless) and beside
it with `roicalc replay`, and prints:

  the seconds to the page's summary, against the larger of 3 s and five times roicalc's;
  the longest task on the page's main thread while the log is read (aim: under 100 ms);
  the browser's memory (the resident size of all its processes) before the log, with it
  replayed, and after a small log has been opened in its place (the first one's returned).

  page_replay.py [--wasm build/wasm] [--host build/host] [--megabytes 50]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

import replay_throughput as throughput  # its log of a camera's shape (this folder's)


def browser_memory():
    """The resident kilobytes of headless chromium's processes."""
    total = 0
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read()
            with open(f"/proc/{pid}/status") as f:
                status = f.read()
        except OSError:
            continue
        if b"chromium" in command and (b"--headless" in command or b"--type=" in command):
            for line in status.splitlines():
                if line.startswith("VmRSS:"):
                    total += int(line.split()[1])
    return total


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wasm", default="build/wasm")
    parser.add_argument("--host", default="build/host")
    parser.add_argument("--megabytes", type=int, default=50)
    args = parser.parse_args()
    tool = os.path.abspath(os.path.join(args.host, "tools", "roicalc", "roicalc"))
    driver_tool = os.path.join(args.host, "tools", "identity", "roi_identity_driver")
    with tempfile.TemporaryDirectory() as tmp:
        big = os.path.join(tmp, "camera.log")
        lines = throughput.realistic(driver_tool, args.megabytes * 730)
        with open(big, "w") as f:
            f.writelines(lines)
        small = os.path.join(tmp, "small.log")
        with open(small, "w") as f:
            f.writelines(lines[:2000])
        start = time.perf_counter()
        subprocess.run([tool, "replay", "--jobs", "1", big], capture_output=True)
        tool_seconds = time.perf_counter() - start

        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for arg in ("--headless=new", "--disable-gpu", "--no-first-run", "--window-size=1280,1100",
                    f"--user-data-dir={os.path.join(tmp, 'profile')}"):
            options.add_argument(arg)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        try:
            driver.get("file://" + os.path.abspath(os.path.join(args.wasm, "explorer", "index.html")))
            while driver.execute_script("return document.body.dataset.ready") != "true":
                time.sleep(0.05)
            driver.execute_script("""
                window.longTasks = [];
                new PerformanceObserver((list) => {
                  for (const e of list.getEntries()) window.longTasks.push(e.duration);
                }).observe({type: "longtask"});""")
            before = browser_memory()

            def replay(path):
                driver.find_element(By.ID, "log-file").send_keys(path)
                begun = time.perf_counter()
                while driver.execute_script("return document.body.dataset.replayed") != "true":
                    time.sleep(0.02)
                return time.perf_counter() - begun
            page_seconds = replay(big)
            longest = max(driver.execute_script("return window.longTasks") or [0])
            calls = driver.find_element(By.ID, "replay-count").text
            rows = len(driver.find_elements(By.CSS_SELECTOR, "#replay-calls li"))
            with_log = browser_memory()
            replay(small)
            time.sleep(5)
            after = browser_memory()
            driver.execute_cdp_cmd("HeapProfiler.enable", {})
            driver.execute_cdp_cmd("HeapProfiler.collectGarbage", {})
            time.sleep(2)
            collected = browser_memory()
        finally:
            driver.quit()
        size = os.path.getsize(big) / 1048576
    print(f"log: {size:.1f} MiB, {len(lines)} lines, {calls}, {rows} rows in the page")
    print(f"roicalc replay: {tool_seconds:.2f} s; page: {page_seconds:.2f} s to its summary "
          f"(aim at most {max(3.0, 5 * tool_seconds):.2f} s)")
    print(f"longest main-thread task while reading: {longest:.0f} ms (aim under 100)")
    print(f"browser memory: {before / 1024:.0f} MiB before, {with_log / 1024:.0f} MiB with the "
          f"log, {after / 1024:.0f} MiB after a small log in its place, {collected / 1024:.0f} MiB "
          f"once the page's garbage is collected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
