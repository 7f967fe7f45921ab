#!/usr/bin/env python3
"""Writes the README's picture of the explorer page: the page in headless chromium at a
desktop size, two rectangles carried through the crop chain and on to a detector's input,
the crop chain's output box pointed at (its arithmetic shown).

  tools/explorer/screenshot.py build/wasm/explorer/index.html docs/images/explorer.png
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
    page, out = sys.argv[1:3]
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in ("--headless=new", "--disable-gpu", "--no-first-run", "--window-size=1400,1200",
                "--hide-scrollbars"):
        options.add_argument(arg)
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
            # The output's box pointed at: its arithmetic under the picture.
            driver.execute_script("document.querySelector('#picture #result-rect').dispatchEvent("
                                  "new PointerEvent('pointerover', {bubbles: true}))")
            driver.save_screenshot(out)
        finally:
            driver.quit()
    return 0


if __name__ == "__main__":
    sys.exit(main())
