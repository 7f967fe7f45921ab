#!/usr/bin/env python3
"""Writes the README's pictures of the explorer page: the page in headless chromium, two
rectangles carried through the crop chain and on to a detector's input, the crop chain's
output box pointed at (its arithmetic and that of every rectangle of its stage shown), at a
desktop width and at a phone's.

  tools/explorer/screenshot.py build/wasm/explorer/index.html docs/images/explorer.png [WIDTH]

WIDTH is the window's width in CSS pixels (default 1280; 390 for a phone, whose box is
tapped rather than pointed at).
"""
import os
import sys
import tempfile
import time
import urllib.parse

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

STATE = ("crop 300,200,499,399 350,250,420,320 --src 800x600 --dst 384x216 --crop "
         "100,75,200,150 --base 400x300 | scale --src 384x216 --target 192x108")


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__.strip())
    page, out = sys.argv[1:3]
    width = int(sys.argv[3]) if len(sys.argv) == 4 else 1280
    phone = width <= 600
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in ("--headless=new", "--disable-gpu", "--no-first-run", "--hide-scrollbars",
                f"--window-size={width},{844 if phone else 1150}"):
        options.add_argument(arg)
    if phone:
        options.add_experimental_option("mobileEmulation", {
            "deviceMetrics": {"width": width, "height": 844, "pixelRatio": 2}})
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    with tempfile.TemporaryDirectory() as profile:
        options.add_argument(f"--user-data-dir={profile}")
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        try:
            driver.get("file://" + os.path.abspath(page) + "#" + urllib.parse.quote(STATE))
            end = time.time() + 10
            while driver.execute_script("return document.body.dataset.ready") != "true":
                if time.time() > end:
                    sys.exit("the page did not load")
                time.sleep(0.05)
            # The crop chain's output box pointed at (on a phone, tapped): its arithmetic
            # beside it, and every rectangle of its stage in the list under the pictures.
            event = "click" if phone else "pointerover"
            driver.execute_script(
                "const box = document.querySelector('#picture #result-rect');"
                "box.scrollIntoView({block: arguments[1] ? 'center' : 'nearest'});"
                "box.dispatchEvent(new PointerEvent(arguments[0], {bubbles: true}))",
                event, phone)
            time.sleep(0.2)
            if not driver.save_screenshot(out):
                sys.exit(f"screenshot.py: cannot write {out}")
        finally:
            driver.quit()
    return 0


if __name__ == "__main__":
    sys.exit(main())
