#!/usr/bin/env python3
"""The explorer page in a real browser: Debian's chromium, headless, driven by selenium.

  test_explorer.py --page build/wasm/explorer/index.html --roicalc build/host/tools/roicalc/roicalc

The page's results are compared with roicalc's own for the same commands.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

PAGE = ""
ROICALC = ""
AXE = ""  # axe-core's axe.min.js, from npm
TYPICAL = ("crop 300,200,499,399 --src 800x600 --dst 384x216 --crop 100,75,200,150 "
           "--base 400x300")


def drift(round_trip, original):
    """A round trip's drift from its original, edge by edge, as the page says it: "-1 +0 +2 +1"."""
    return " ".join(("+" if d > 0 else "") + str(d)
                    for d in (int(v) - o for v, o in zip(round_trip.split(), original)))


def roicalc(command):
    r = subprocess.run([ROICALC] + command.split(), capture_output=True, text=True, timeout=30)
    return r.stdout.strip()


class ExplorerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for arg in ("--headless=new", "--disable-gpu", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync", "--no-first-run",
                    "--window-size=1280,1100"):
            options.add_argument(arg)
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # chromium will not start as root without it
        cls.profile = tempfile.TemporaryDirectory()
        options.add_argument(f"--user-data-dir={cls.profile.name}")
        # The console's lines (an uncaught error among them), for a wait that ends unmet.
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        cls.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        cls.url = "file://" + os.path.abspath(PAGE)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.profile.cleanup()

    def open(self, command):
        self.driver.get("about:blank")
        self.driver.get(self.url + "#" + urllib.parse.quote(command))
        self.wait(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
        self.assert_printed_pipeline_runs()

    def tearDown(self):
        self.assert_printed_pipeline_runs()

    def assert_printed_pipeline_runs(self):
        """Every chain the page shows as current: the pipeline it prints, run in bash, gives
        its result."""
        shown = self.driver.execute_script("""
            const b = document.body;
            if (b.dataset.ready !== 'true' || b.classList.contains('is-stale')) return null;
            return [document.getElementById('command').value,
                    document.getElementById('result').textContent];""")
        if not shown or " | " not in shown[0]:
            return
        command, result = shown
        ran = subprocess.run(["bash", "-c", command], capture_output=True, text=True, timeout=60,
                             env=dict(os.environ, PATH=os.path.dirname(os.path.abspath(ROICALC)) +
                                      ":" + os.environ["PATH"]))
        self.assertEqual(ran.stdout.strip(), result, command)

    def wait(self, condition, seconds=10):
        start = time.time()
        while time.time() < start + seconds:
            value = condition(self.driver)
            if value:
                return value
            time.sleep(0.05)
        self.fail(f"the page did not get there in {time.time() - start:.1f} s; "
                  + self.page_says())

    def page_says(self):
        """What the page shows of its state and errors, and what its console said: for a
        wait that ended unmet."""
        shown = self.driver.execute_script("""
            const text = (id) => {
              const e = document.getElementById(id);
              return e ? e.textContent.trim().slice(0, 400) : null;
            };
            return {ready: document.body.dataset.ready || "", error: text("error"),
                    command: document.getElementById("command").value,
                    replay: text("replay-progress")};""")
        try:
            console = [e["message"][:400] for e in self.driver.get_log("browser")
                       if e.get("level") in ("SEVERE", "WARNING")]
        except Exception as e:  # a driver without the console's log
            console = [f"(no console log: {e})"]
        return f"the page shows {shown!r}; its console said {console[-10:]!r}"

    def text(self, ident):
        """What an element shows: a field's value, or its text."""
        element = self.driver.find_element(By.ID, ident)
        if element.tag_name in ("textarea", "input"):
            return element.get_attribute("value")
        return element.text

    def fragment(self):
        """The command the link holds, without the members after it (the rest of the view,
        the build that made it): the command's own & are escaped."""
        hash_ = self.driver.execute_script("return location.hash")
        return urllib.parse.unquote(hash_[1:].split("&")[0])

    def members(self):
        """The link's members after the command, by name."""
        hash_ = self.driver.execute_script("return location.hash")
        return dict(m.split("=", 1) for m in hash_[1:].split("&")[1:] if "=" in m)

    def test_an_unmet_wait_says_what_the_page_shows(self):
        self.open("crop 1,2,3,4 --src 800x600")  # no --dst: the page says so
        error = self.text("error")
        self.assertIn("--dst", error)
        with self.assertRaises(AssertionError) as raised:
            self.wait(lambda d: False, seconds=0.3)
        said = str(raised.exception)
        self.assertIn(error.splitlines()[0][:80], said)
        self.assertRegex(said, r"did not get there in 0\.\d s")

    def test_results_equal_roicalc(self):
        for command in (
                "check -20,10,50,60 --size 100x100",
                "check -80,10,50,60 --size 100x100",
                "zoom 40,40,59,59 --size 100x100 --ratio 2",
                "zoom 50,50,54,54 --size 100x100 --ratio 1.3",
                "scale 100,100,199,199 --src 400x300 --target 192x108",
                "scale 2,10,42,40 --src 192x108 --target 64x48 --reverse",
                TYPICAL,
                "crop 96,12,288,204 --src 384x216 --dst 800x600 --crop 100,75,200,150 --base 400x300 --out",
                "crop 150,100,249,199 --src 400x300 --dst 200x150 --crop 100,75,200,150 --base 400x300 --shift 0.6,-0.5",
                "--size 100x100 check 1,2,3,4"):
            with self.subTest(command):
                self.open(command)
                self.assertEqual(self.text("result"), roicalc(command))
                self.assertEqual(self.text("error"), "")
                # The debug lines, in the threadtime form, the calculator's own bodies.
                log = self.text("log").splitlines()
                lines = subprocess.run([ROICALC] + command.split() + ["--log-level", "2"],
                                       capture_output=True, text=True).stderr.splitlines()
                self.assertEqual([l.split("_K_PMXRoiCalculator: ", 1)[1] for l in log],
                                 [l[l.index("roiCalculator.cpp"):] for l in lines])
                for line in log:
                    self.assertRegex(line, r"^\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} +\d+ +\d+ D "
                                           r"_K_PMXRoiCalculator: ")

    def test_drag_moves_and_resizes_the_rectangle(self):
        self.open(TYPICAL)
        before = self.fragment()
        rect = self.driver.find_element(By.ID, "rect-0")
        ActionChains(self.driver).move_to_element(rect).click_and_hold().move_by_offset(
            40, 25).release().perform()
        self.wait(lambda d: self.fragment() != before)
        moved = self.fragment()
        l, t, r, b = map(int, moved.split()[1].split(","))
        self.assertGreater(l, 300)
        self.assertGreater(t, 200)
        self.assertEqual((r - l, b - t), (199, 199))  # moved, not resized
        self.assertEqual(self.text("result"), roicalc(moved))
        self.assertNotEqual(self.text("result"), "96 12 288 204")
        # The bottom-right corner resizes.
        rect = self.driver.find_element(By.ID, "rect-0")
        size = rect.size
        ActionChains(self.driver).move_to_element_with_offset(
            rect, size["width"] / 2 - 1, size["height"] / 2 - 1).click_and_hold().move_by_offset(
            -30, -20).release().perform()
        self.wait(lambda d: self.fragment() != moved)
        l2, t2, r2, b2 = map(int, self.fragment().split()[1].split(","))
        self.assertEqual((l2, t2), (l, t))
        self.assertLess(r2, r)
        self.assertLess(b2, b)
        self.assertEqual(self.text("result"), roicalc(self.fragment()))

    def test_keyboard_moves_the_rectangle(self):
        self.open(TYPICAL)
        picture = self.driver.find_element(By.ID, "picture")
        self.driver.execute_script("arguments[0].focus()", picture)
        picture.send_keys(Keys.ARROW_RIGHT, Keys.ARROW_RIGHT, Keys.ARROW_DOWN)
        self.wait(lambda d: self.fragment().split()[1] == "302,201,501,400")
        picture.send_keys(Keys.SHIFT + Keys.ARROW_LEFT)
        self.wait(lambda d: self.fragment().split()[1] == "302,201,500,400")
        self.assertEqual(self.text("result"), roicalc(self.fragment()))
        self.assertEqual(self.text("command"), "roicalc " + self.fragment())

    def test_a_pasted_fragment_opens_the_view(self):
        self.open(TYPICAL)
        command = "roicalc zoom 40,40,59,59 --size 100x100 --ratio 2"
        self.driver.execute_script("location.hash = arguments[0]", urllib.parse.quote(command))
        self.wait(lambda d: self.text("result") == "30 30 70 70")
        self.assertEqual(self.driver.find_element(By.ID, "conversion").get_attribute("value"),
                         "zoom")
        self.assertEqual(self.driver.find_element(By.ID, "ratio").get_attribute("value"), "2")
        self.assertEqual(self.fragment(), command[len("roicalc "):])
        # A command the tool refuses is refused here, in the tool's own words.
        self.driver.execute_script("location.hash = arguments[0]",
                                   urllib.parse.quote("zoom 1,2,3 --size 10x10 --ratio 2"))
        self.wait(lambda d: "expected l,t,r,b" in self.text("error"))

    def test_rejected_call_says_so(self):
        command = ("crop -10,5,0,20 --src 800x600 --dst 384x216 --crop 100,75,200,150 "
                   "--base 400x300")
        self.open(command)
        self.assertEqual(self.text("result"), "-10 5 0 20")
        self.assertIn("rejected", self.text("rejected-note"))
        self.assertIn("left as it was", self.text("rejected-note"))
        self.assertIn("param is inValid!!", self.text("log"))
        self.assertIn("parameters rejected", self.text("picture"))

    def test_controls_change_the_result_and_the_fragment(self):
        self.open(TYPICAL)
        field = self.driver.find_element(By.ID, "dst")
        field.clear()
        field.send_keys("192x108")
        self.wait(lambda d: "--dst 192x108" in self.fragment())
        self.assertEqual(self.text("result"), roicalc(self.fragment()))

    def test_every_parameter_round_trips_through_the_form(self):
        """Each field the tool's table of parameters gives the form, changed in the page,
        reaches the command; the command opened again shows the change in that field."""
        self.open(TYPICAL)
        form = json.loads(self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "createExplorer().then((m) => done(m.cwrap('roiParameters', 'string', [])()));"))
        samples = {"WxH": "321x123", "RATIO": "1.25", "x,y,w,h": "7,8,90,60", "X,Y": "0.5,-0.25"}
        fields = {f["id"]: f for f in form["fields"]}
        Select = __import__("selenium.webdriver.support.select", fromlist=["Select"]).Select
        for conversion in form["conversions"]:
            for ident in conversion["fields"]:
                f = fields[ident]
                with self.subTest(conversion["name"], field=ident):
                    self.open(conversion["example"])
                    element = self.driver.find_element(By.ID, ident)
                    words = self.text("command").split()
                    if f["kind"] == "text":
                        element.clear()
                        element.send_keys(samples[f["form"]])
                        given = lambda words: (f["option"] in words and
                                               words[words.index(f["option"]) + 1] ==
                                               samples[f["form"]])
                    else:
                        had = f["option"] in words
                        if f["kind"] == "checkbox":
                            element.click()
                        else:
                            Select(element).select_by_value("off" if had else "on")
                        given = lambda words: (f["option"] in words) != had
                    self.wait(lambda d: given(self.text("command").split()))
                    self.open(self.text("command")[len("roicalc "):])
                    self.assertTrue(given(self.text("command").split()))
                    element = self.driver.find_element(By.ID, ident)
                    if f["kind"] == "text":
                        self.assertEqual(element.get_attribute("value"), samples[f["form"]])
                    elif f["kind"] == "checkbox":
                        self.assertEqual(element.is_selected(), not had)
                    else:
                        self.assertEqual(element.get_attribute("value"), "off" if had else "on")

    def test_screenshot_shows_the_frames_and_the_rectangle(self):
        self.open(TYPICAL)
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "page.png")
            self.driver.save_screenshot(path)
            image = Image.open(path).convert("RGB")
        ratio = self.driver.execute_script("return window.devicePixelRatio")
        def centre(ident, dx=0.0, dy=0.0):
            box = self.driver.execute_script(
                "const r = document.getElementById(arguments[0]).getBoundingClientRect();"
                "return [r.left, r.top, r.width, r.height];", ident)
            return (int((box[0] + box[2] * (0.5 + dx)) * ratio),
                    int((box[1] + box[3] * (0.5 + dy)) * ratio))
        def near(pixel, colour, tolerance=6):
            return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))
        # The source frame's fill away from the rectangle, the blue input inside it, the
        # orange result in the output frame.
        self.assertTrue(near(image.getpixel(centre("frame-0", 0.4, 0.4)), (0xf4, 0xf4, 0xf4)))
        self.assertTrue(near(image.getpixel(centre("rect-0")), (0xae, 0xca, 0xe1)),
                        image.getpixel(centre("rect-0")))
        self.assertTrue(near(image.getpixel(centre("result-rect")), (0xf9, 0xc9, 0x9f)),
                        image.getpixel(centre("result-rect")))

    def test_replay_links_open_the_call(self):
        log = subprocess.run([ROICALC] + "zoom 10,20,60,70 --size 100x100 --ratio 1.7 "
                             "--log-level 2".split(), capture_output=True, text=True).stderr
        edited = log.replace("afterZoom new rect:[0 0 69 86]", "afterZoom new rect:[0 0 69 87]")
        self.assertNotEqual(edited, log)
        with tempfile.NamedTemporaryFile("w", suffix=".log") as f:
            f.write(edited)
            f.flush()
            r = subprocess.run([ROICALC, "replay", "--page", PAGE, f.name], capture_output=True,
                               text=True)
        self.assertEqual(r.returncode, 1, r.stdout)
        link = [l.split("page:", 1)[1].strip() for l in r.stdout.splitlines() if "page:" in l][0]
        self.driver.get("about:blank")
        self.driver.get(link)
        self.wait(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
        self.assertEqual(self.text("result"), "0 0 69 86")
        self.assertEqual(self.fragment(), "zoom 10,20,60,70 --size 100x100 --ratio 1.7")
        # Made by roicalc of this tree: the same build as the page's, so nothing to say.
        self.assertIn("&build=", link)
        self.assertEqual(self.text("build-note"), "")

    def test_links_name_the_build_that_made_them(self):
        version = subprocess.run([ROICALC, "--version"], capture_output=True, text=True).stdout
        build = re.search(r"^library build ([0-9a-f]{12})$", version, re.M).group(1)
        self.open(TYPICAL)
        # The page's build is roicalc's: the same library sources.
        self.assertIn(build, self.text("build"))
        self.assertTrue(self.driver.execute_script("return location.hash").endswith(
            f"&build={build}&version=1.0.0"))
        self.assertEqual(self.text("build-note"), "")
        # A link of another build is computed here all the same, and says so with both ids.
        self.driver.get("about:blank")
        self.driver.get(self.url + "#" + urllib.parse.quote(TYPICAL) +
                        "&build=0123456789ab&version=0.9.0")
        self.wait(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
        note = self.text("build-note")
        self.assertIn("0123456789ab (roicalc 0.9.0)", note)
        self.assertIn(f"{build} (roicalc 1.0.0)", note)
        self.assertEqual(self.text("result"), roicalc(TYPICAL))

    def test_nothing_stale_looks_current(self):
        self.open("zoom 300,200,499,399 --size 800x600 --ratio 1.5")
        command = self.text("command")
        field = self.driver.find_element(By.ID, "ratio")
        field.clear()
        field.send_keys("2x")
        self.wait(lambda d: "--ratio" in self.text("error"))
        self.assertIn("stale", self.driver.find_element(By.ID, "command").get_attribute("class"))
        # The last valid command ("2" before the "x" was typed), marked.
        self.assertEqual(self.text("command"), command.replace("--ratio 1.5", "--ratio 2"))
        for ident in ("copy", "copy-link", "copy-log", "copy-cpp", "download-svg",
                      "download-png"):
            button = self.driver.find_element(By.ID, ident)
            self.assertFalse(button.is_enabled(), ident)
            self.assertIn('--ratio: expected a number, got "2x"', button.get_attribute("title"))
        field.clear()
        field.send_keys("1.5")
        self.wait(lambda d: self.text("error") == "")
        self.assertTrue(self.driver.find_element(By.ID, "copy-cpp").is_enabled())
        self.assertFalse(self.driver.find_element(By.ID, "copy").get_attribute("title"))
        self.assertNotIn("stale", self.driver.find_element(By.ID, "command").get_attribute("class"))
        # A pasted request that does not parse keeps nothing of the state before it.
        self.open("scale 2,10,42,40 --src 192x108 --target 64x48 --reverse")
        self.assertTrue(self.driver.find_element(By.ID, "reverse").is_selected())
        self.driver.get(self.url + "#" + urllib.parse.quote("scale 2,10,42 --src 192x108"))
        self.wait(lambda d: self.text("error") != "")
        self.assertFalse(self.driver.find_element(By.ID, "reverse").is_selected())
        self.assertEqual(self.driver.find_element(By.ID, "target").get_attribute("value"), "")

    def test_a_later_step_s_rejection_and_errors_are_its_own(self):
        first = "zoom 300,200,499,399 --size 800x600 --ratio 1.5"
        rejecting = "crop --src 384x216 --dst 192x108 --crop 0,0,0,10 --base 384x216"
        self.open(first + " | " + rejecting)
        note = self.text("rejected-note")
        self.assertIn("step 2 rejected: the crop chain rejected its parameters", note)
        self.assertEqual(self.text("result"), roicalc(first))
        # A bad step 2 marks step 2's own field, not the first step's.
        self.open(first + " | zoom --size 100x100 --ratio x")
        self.assertIn("step 2:", self.text("error"))
        self.assertEqual(self.driver.find_element(By.ID, "step-2").get_attribute("aria-invalid"),
                         "true")
        self.assertIsNone(self.driver.find_element(By.ID, "ratio").get_attribute("aria-invalid"))
        # A bad second rectangle marks the rectangles' field.
        self.open("check 300,200,499,399 --size 800x600")
        rects = self.driver.find_element(By.ID, "rect")
        rects.send_keys("; 5,6")
        self.wait(lambda d: "rect 2" in self.text("error"))
        self.assertEqual(self.driver.find_element(By.ID, "rect").get_attribute("aria-invalid"),
                         "true")

    def settled(self):
        """The fragment once the page has written it (a second after the last change)."""
        time.sleep(1.3)
        return self.fragment()

    def test_a_burst_of_moves_ends_with_fragment_command_and_screen_agreeing(self):
        self.open(TYPICAL)
        picture = self.driver.find_element(By.ID, "picture")
        self.driver.execute_script("arguments[0].focus()", picture)
        for _ in range(30):
            picture.send_keys(*([Keys.ARROW_RIGHT] * 10))
        fragment = self.settled()
        self.assertEqual(fragment.split()[1], "600,200,799,399")
        self.assertEqual(self.text("command"), "roicalc " + fragment)
        self.assertEqual(self.text("result"), roicalc(fragment))
        # The link reproduces the screen.
        self.driver.refresh()
        self.wait(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
        self.assertEqual(self.text("result"), roicalc(fragment))

    def test_back_undoes_a_settled_change(self):
        self.open(TYPICAL)
        field = self.driver.find_element(By.ID, "dst")
        field.clear()
        field.send_keys("192x108")
        self.wait(lambda d: "--dst 192x108" in self.fragment())
        changed = self.text("result")
        self.driver.back()
        self.wait(lambda d: "--dst 384x216" in self.fragment())
        self.wait(lambda d: self.text("result") == "96 12 288 204")
        self.assertNotEqual(changed, "96 12 288 204")

    def test_invalid_input_marks_the_field_and_the_answer_not_current(self):
        self.open(TYPICAL)
        top = self.driver.find_element(By.ID, "picture").location["y"]
        field = self.driver.find_element(By.ID, "base")
        field.clear()
        field.send_keys("abc")
        self.wait(lambda d: "--base" in self.text("error"))
        self.assertEqual(field.get_attribute("aria-invalid"), "true")
        self.assertIn("stale", self.driver.find_element(By.ID, "picture").get_attribute("class"))
        self.assertIn("not current", self.text("answer"))
        self.assertEqual(self.driver.find_element(By.ID, "picture").location["y"], top)
        # Nothing invalid reaches the link.
        self.assertNotIn("abc", self.settled())
        field.clear()
        field.send_keys("400x300")
        self.wait(lambda d: self.text("error") == "")
        self.assertIsNone(field.get_attribute("aria-invalid"))
        self.assertNotIn("stale", self.driver.find_element(By.ID, "picture").get_attribute("class"))

    def test_fragments_that_fail_are_kept_as_typed(self):
        # Each sets the fields from itself alone: what it does not name is at its default.
        for fragment, said, size in (
                ("zoom 1,2,3 --size 100x100 --ratio 2", "expected l,t,r,b", "100x100"),
                ("zoom%2010%", "", "")):
            with self.subTest(fragment):
                self.driver.get("about:blank")
                self.driver.get(self.url + "#" + (fragment if "%" in fragment
                                                  else urllib.parse.quote(fragment)))
                self.wait(lambda d: d.execute_script(
                    "return document.body.dataset.ready === 'true'"))
                self.assertNotEqual(self.text("error"), "")
                self.assertIn(said, self.text("error"))
                self.assertIn("zoom", self.text("command"))
                self.assertEqual(
                    self.driver.find_element(By.ID, "conversion").get_attribute("value"), "zoom")
                self.assertEqual(self.driver.find_element(By.ID, "size").get_attribute("value"),
                                 size)

    def test_each_conversion_starts_from_its_example(self):
        self.open("check -20,10,50,60 --size 100x100")
        Select = __import__("selenium.webdriver.support.select", fromlist=["Select"]).Select
        Select(self.driver.find_element(By.ID, "conversion")).select_by_value("crop")
        self.wait(lambda d: self.text("result") == "96 12 288 204")
        self.assertEqual(self.text("rejected-note"), "")
        Select(self.driver.find_element(By.ID, "conversion")).select_by_value("scale")
        self.wait(lambda d: self.text("result") ==
                  roicalc("scale 48,30,96,78 --src 400x300 --target 192x108 --reverse"))

    def test_log_level_priorities_and_pasted_commands(self):
        self.open("crop -10,5,0,20 --src 800x600 --dst 384x216 --crop 100,75,200,150 --base "
                  "400x300 --log-level 3")
        lines = self.text("log").splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertRegex(lines[0], r" E _K_PMXRoiCalculator: .*param is inValid!!$")
        self.assertIn("--log-level 3", self.text("command"))
        self.open("$ roicalc zoom 40,40,59,59 --size 100x100 \\\n  --ratio 2 --svg x.svg --json")
        self.assertEqual(self.text("result"), "30 30 70 70")
        self.assertIn("--svg is ignored in the page", self.text("notes"))
        self.assertIn("--json is ignored in the page", self.text("notes"))
        self.open("zoom 40,40,59,59 --size 100x100 --ratio 1e+0")
        self.assertEqual(self.text("result"), roicalc("zoom 40,40,59,59 --size 100x100 --ratio 1"))

    def test_every_move_of_a_drag_counts_up_to_the_release(self):
        self.open(TYPICAL)
        rect = self.driver.find_element(By.ID, "rect-0")
        frame = self.driver.find_element(By.ID, "frame-0")
        scale = frame.size["width"] / 800  # CSS pixels an image pixel
        chain = ActionChains(self.driver, duration=0).move_to_element(rect).click_and_hold()
        for _ in range(10):
            chain.move_by_offset(10, 0)
        chain.release().perform()
        fragment = self.settled()
        left = int(fragment.split()[1].split(",")[0])
        self.assertAlmostEqual(left - 300, 100 / scale, delta=2 / scale + 1)

    def test_copy_says_what_it_did(self):
        self.open(TYPICAL)
        self.driver.find_element(By.ID, "copy").click()
        self.wait(lambda d: self.text("copied") in ("copied", "could not copy"))

    def device_log(self, tmp, calls=3):
        """A log of this build's calls as roicalc's stderr shows them, one result edited."""
        log = ""
        for command in ("zoom 40,40,59,59 --size 100x100 --ratio 2",
                        "scale 48,30,96,78 --src 400x300 --target 192x108 --reverse", TYPICAL):
            log += subprocess.run([ROICALC] + command.split() + ["--log-level", "2"],
                                  capture_output=True, text=True).stderr
        log = log.replace("afterZoom new rect:[30 30 70 70]", "afterZoom new rect:[30 30 70 71]")
        path = os.path.join(tmp, "camera.log")
        with open(path, "w") as f:
            f.write(log)
        return path

    def replay_in_page(self, path):
        self.driver.find_element(By.ID, "log-file").send_keys(path)
        self.wait(lambda d: d.execute_script("return document.body.dataset.replayed") == "true",
                  seconds=60)

    def roicalc_report(self, path):
        """roicalc replay's summary (the digest and the summary line) and its calls, in log
        order."""
        out = subprocess.run([ROICALC, "replay", path], capture_output=True, text=True).stdout
        lines = out.splitlines()
        start = next((i for i, l in enumerate(lines) if l.startswith("digest:")), len(lines) - 1)
        calls = [json.loads(l) for l in subprocess.run(
            [ROICALC, "replay", "--json", path], capture_output=True,
            text=True).stdout.splitlines()[:-1]]
        return "\n".join(lines[start:]), sorted(calls, key=lambda c: c["line"])

    @staticmethod
    def row(c):
        thread = "" if c["pid"] is None else f" (pid {c['pid']}" + (
            "" if c["tid"] is None else f", tid {c['tid']}") + ")"
        return f"line {c['line']}: {c['method']}: {c['status']}{thread}"

    def rows(self):
        return [i.text for i in self.driver.find_elements(By.CSS_SELECTOR, "#replay-calls li")]

    def test_a_device_log_is_replayed_in_the_page_as_roicalc_replays_it(self):
        self.open(TYPICAL)
        with tempfile.TemporaryDirectory() as tmp:
            path = self.device_log(tmp)
            summary, calls = self.roicalc_report(path)
            self.assertIn("digest: 1 inconsistent calls", summary)
            self.replay_in_page(path)
            self.assertEqual(self.text("replay-summary"), summary)
            self.assertEqual(self.rows(), [self.row(c) for c in calls])
            self.assertIn("exit 1", self.text("replay-progress"))
            # The same log compressed by Debian's gzip.
            gz = os.path.join(tmp, "camera.log.gz")
            with open(gz, "wb") as f:
                subprocess.run(["gzip", "-c", "-n", path], stdout=f, check=True)
            self.replay_in_page(gz)
            self.assertEqual(self.text("replay-summary"), summary)
        # Filtered by status, then opened: the logged lines beside this build's, the first
        # that differs marked, and the picture and table with the logged result.
        Select(self.driver.find_element(By.ID, "replay-status")).select_by_value("inconsistent")
        self.assertEqual(self.rows(), [self.row(c) for c in calls if c["status"] == "inconsistent"])
        self.driver.find_element(By.CSS_SELECTOR, "#replay-calls li button").click()
        self.wait(lambda d: d.find_elements(By.ID, "first-difference"))
        differs = self.driver.find_element(By.ID, "first-difference").find_elements(
            By.CSS_SELECTOR, ".logged, .built")
        self.assertEqual([d.text for d in differs],
                         ["logged: convertRectByZoomRatio() [PMXRoiCalculator]: afterZoom new rect:[30 30 70 71]",
                          "this build: convertRectByZoomRatio() [PMXRoiCalculator]: afterZoom new rect:[30 30 70 70]"])
        self.wait(lambda d: "logged [30 30 70 71]" in self.text("replay-picture"))
        tsv = self.driver.execute_script("return window.roiReplayTable('\\t')")
        self.assertIn("logged where it differs\t\t30 30 70 71", tsv)
        line = [c for c in calls if c["status"] == "inconsistent"][0]["line"]
        with tempfile.TemporaryDirectory() as tmp:
            csv = self.downloaded("download-replay-table", f"roi-replayed-line{line}.csv", tmp)
            with open(csv) as f:
                self.assertEqual(f.read(), tsv.replace("\t", ","))
        # The workbench opens the call with the logged result beside this build's.
        self.driver.find_element(By.ID, "replay-call-open").click()
        self.wait(lambda d: self.text("result") == "30 30 70 70")
        self.assertIn("&logged=30,30,70,71", self.driver.execute_script("return location.hash"))
        self.assertIn("logged [30 30 70 71]", self.text("picture"))

    def test_calls_of_threads_are_listed_in_log_order(self):
        """Two threads' calls interleaved: the zoom, begun second, ends first (and roicalc
        reports it first); the page lists the calls by their first lines."""
        def lines(command, tid):
            err = subprocess.run([ROICALC] + command.split() + ["--log-level", "2"],
                                 capture_output=True, text=True).stderr.splitlines()
            return [re.sub(r" (\d+) +\1 ", rf" \1 {tid} ", l, count=1) for l in err]
        crop, zoom = lines(TYPICAL, 100), lines("zoom 40,40,59,59 --size 100x100 --ratio 2", 200)
        self.assertEqual(len(zoom), 2)
        self.assertTrue(all(" 200 " in l for l in zoom) and all(" 100 " in l for l in crop))
        log = crop[:1] + zoom + crop[1:]
        self.open(TYPICAL)
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "threads.log")
            with open(path, "w") as f:
                f.write("\n".join(log) + "\n")
            reported = [json.loads(l)["method"] for l in subprocess.run(
                [ROICALC, "replay", "--json", path], capture_output=True,
                text=True).stdout.splitlines()[:-1]]
            summary, calls = self.roicalc_report(path)
            self.replay_in_page(path)
        self.assertEqual(reported, ["zoom", "crop"])
        self.assertEqual(self.rows(), [self.row(c) for c in calls])
        self.assertTrue(self.rows()[0].startswith("line 1: crop: consistent (pid "), self.rows())
        # Filtered by thread: the zoom's alone.
        thread = Select(self.driver.find_element(By.ID, "replay-thread"))
        self.assertEqual(len(thread.options), 3)
        thread.select_by_index(2)
        self.assertEqual(self.rows(), [self.row(c) for c in calls if c["tid"] == 200])

    def test_a_log_without_calls_gives_roicalc_s_hint(self):
        self.open(TYPICAL)
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "quiet.log")
            with open(path, "w") as f:
                f.write("12-21 10:00:00.000  1000  1001 I ActivityManager: nothing here\n")
            tool = subprocess.run([os.path.abspath(ROICALC), "replay", "quiet.log"], capture_output=True,
                                  text=True, cwd=tmp)
            self.replay_in_page(path)
        self.assertIn("debug lines need the camera log level at 2 or less", tool.stderr)
        self.assertEqual(self.text("replay-messages"), tool.stderr.strip())
        self.assertIn(f"exit {tool.returncode}", self.text("replay-progress"))
        self.assertEqual(self.rows(), [])

    def test_a_large_log_does_not_hold_up_the_page(self):
        self.open(TYPICAL)
        with tempfile.TemporaryDirectory() as tmp:
            rects = "".join(f"{100 + i % 300},{50 + i % 200},{300 + i % 400},{250 + i % 300}\n"
                            for i in range(5000))
            log = subprocess.run([ROICALC] + TYPICAL.split()[:1] + TYPICAL.split()[2:] +
                                 ["--log-level", "2"], input=rects, capture_output=True,
                                 text=True).stderr
            path = os.path.join(tmp, "large.log")
            with open(path, "w") as f:
                f.write(log)
            self.assertGreater(os.path.getsize(path), 9_000_000)
            small = self.device_log(tmp)
            self.driver.execute_script("""
                window.longTasks = [];
                new PerformanceObserver((list) => {
                  for (const e of list.getEntries()) window.longTasks.push(e.duration);
                }).observe({type: "longtask"});""")
            self.replay_in_page(path)
            summary, calls = self.roicalc_report(path)
            self.assertEqual(self.text("replay-summary"), summary)
            long_tasks = self.driver.execute_script("return window.longTasks")
            self.assertEqual([t for t in long_tasks if t > 100], [], long_tasks)
            # Only the rows in view are in the page, and they scroll to any call.
            self.assertEqual(self.text("replay-count"), f"{len(calls)} of {len(calls)} calls")
            self.assertLess(len(self.rows()), 60)
            self.driver.execute_script(
                "const b = document.getElementById('replay-list'); b.scrollTop = b.scrollHeight;")
            self.wait(lambda d: self.rows() and self.rows()[-1] == self.row(calls[-1]))
            # A log chosen while another is read ends the first: only the second's calls.
            self.driver.find_element(By.ID, "log-file").send_keys(path)
            self.replay_in_page(small)
            summary, calls = self.roicalc_report(small)
            self.assertEqual(self.text("replay-summary"), summary)
            time.sleep(1)
            self.assertEqual(self.rows(), [self.row(c) for c in calls])

    def downloaded(self, button, name, folder):
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": folder})
        self.driver.find_element(By.ID, button).click()
        path = os.path.join(folder, name)
        self.wait(lambda d: os.path.exists(path) and os.path.getsize(path) > 0, seconds=20)
        time.sleep(0.3)
        return path

    def svg_download_is_roicalc_s(self, tmp):
        """The page's SVG download of TYPICAL against `roicalc --svg`; the tool's file."""
        svg = self.downloaded("download-svg", "roi-crop.svg", tmp)
        tool = os.path.join(tmp, "tool.svg")
        subprocess.run([ROICALC] + TYPICAL.split() + ["--svg", tool], check=True,
                       capture_output=True)
        with open(svg, "rb") as a, open(tool, "rb") as b:
            self.assertEqual(a.read(), b.read())  # the tool's own picture
        return tool

    def test_take_the_picture_and_the_call_away(self):
        self.open(TYPICAL)
        with tempfile.TemporaryDirectory() as tmp:
            tool = self.svg_download_is_roicalc_s(tmp)
            png = self.downloaded("download-png", "roi-crop.png", tmp)
            with open(tool) as f:
                width = float(re.search(r'width="([0-9.]+)"', f.read()).group(1))
            with Image.open(png) as image:
                self.assertEqual(image.size[0], round(width * 2))
        # The C++ call, built against the library and run, gives the page's result.
        code = self.driver.execute_script("return window.roiCppCall()")
        self.assertIn("calc.convertRect2DstSizeByCrop(rect, {800, 600}, {384, 216}, "
                      "{100, 75, 200, 150}, {400, 300}, true, {0.0f, 0.0f});", code)
        self.assertEqual(self.run_cpp(code, "rect"), self.text("result"))
        # A chain of three steps on two rectangles: the calls one after another on each.
        self.open("zoom 300,200,499,399 350,250,400,300 --size 800x600 --ratio 1.5 | "
                  "crop --src 800x600 --dst 384x216 --crop 100,75,200,150 --base 400x300 | "
                  "scale --src 384x216 --target 192x108")
        code = self.driver.execute_script("return window.roiCppCall()")
        self.assertEqual(code.count("calc."), 3, code)
        self.assertEqual(self.run_cpp(code, "rects"), self.text("result"))

    def run_cpp(self, code, name):
        """The page's C++ built against the library and run: each rectangle it ends with."""
        library = os.path.join(os.path.dirname(ROICALC), "..", "..", "utils", "roiCalculator")
        source = os.path.join(os.path.dirname(__file__), "..", "..", "utils", "roiCalculator")
        show = ("std::printf(\"%d %d %d %d\\n\", rect.left, rect.top, rect.right, rect.bottom);")
        if name == "rects":
            show = "for (const __tagKelnRect& rect : rects) " + show
        with tempfile.TemporaryDirectory() as tmp:
            program = os.path.join(tmp, "call.cpp")
            with open(program, "w") as f:
                f.write("#include <cstdio>\n#include <limits>\n#include \"roiCalculator.h\"\n"
                        "int main() {\n" + code + "\n" + show + "\n}\n")
            built = subprocess.run(["g++", "-std=c++17", "-Wall", "-Werror", "-I", source,
                                    program, os.path.join(library, "libkeln.pmx.roi.calculator.so"),
                                    "-Wl,-rpath," + os.path.abspath(library), "-o",
                                    os.path.join(tmp, "call")], capture_output=True, text=True)
            self.assertEqual(built.returncode, 0, built.stderr)
            ran = subprocess.run([os.path.join(tmp, "call")], capture_output=True, text=True)
            return ran.stdout.strip()

    def test_the_svg_download_is_roicalc_s_at_phone_width(self):
        self.driver.set_window_size(390, 844)
        try:
            self.open(TYPICAL)
            with tempfile.TemporaryDirectory() as tmp:
                self.svg_download_is_roicalc_s(tmp)
        finally:
            self.driver.set_window_size(1280, 1100)

    def test_copy_log_holds_every_step_s_lines(self):
        self.open("zoom 300,200,499,399 --size 800x600 --ratio 1.5 | "
                  "scale --src 800x600 --target 400x300")
        # The clipboard as the copy sees it: what it was handed is kept.
        self.driver.execute_script(
            "window.copiedText = null; Object.defineProperty(navigator, 'clipboard', "
            "{configurable: true, value: {writeText: (t) => { window.copiedText = t; "
            "return Promise.resolve(); }}});")
        self.driver.find_element(By.ID, "copy-log").click()
        copied = self.wait(lambda d: d.execute_script("return window.copiedText"))
        self.assertIn("convertRectByZoomRatio()", copied)
        self.assertIn("convertRect2DstSizeByOnlyScale()", copied)
        self.assertEqual(copied, self.text("log"))

    def test_readable_and_handled_on_a_phone(self):
        self.driver.set_window_size(390, 844)
        try:
            self.open(TYPICAL)
            sizes = self.driver.execute_script("""
                const svg = document.querySelector('#picture svg');
                const scale = svg.getScreenCTM().a;
                return [...svg.querySelectorAll('text')].map((t) =>
                    parseFloat(getComputedStyle(t).fontSize) * scale);""")
            self.assertGreater(len(sizes), 5)
            self.assertGreaterEqual(min(sizes), 11, sizes)
            result = self.driver.find_element(By.ID, "result").location["y"]
            controls = self.driver.find_element(By.ID, "controls").location["y"]
            self.assertLess(result, controls)
            self.assertEqual(self.text("result"), "96 12 288 204")
            # No two texts of the stacked picture overlap.
            piled = self.driver.execute_script("""
                const boxes = [...document.querySelectorAll('#picture svg text')].map((t) =>
                    [t.textContent, t.getBoundingClientRect()]);
                const out = [];
                for (let i = 0; i < boxes.length; ++i) for (let j = i + 1; j < boxes.length; ++j) {
                  const [a, p] = boxes[i], [b, q] = boxes[j];
                  if (p.left < q.right - 0.5 && q.left < p.right - 0.5 &&
                      p.top < q.bottom - 0.5 && q.top < p.bottom - 0.5) out.push([a, b]);
                }
                return out;""")
            self.assertEqual(piled, [])
            # Every control a finger can hit is at least 24 px each way.
            small = self.driver.execute_script("""
                return [...document.querySelectorAll('button, input, select, a[href], [tabindex]')]
                  .filter((e) => e.offsetParent !== null && !(e instanceof SVGElement))
                  .map((e) => [e.id || e.textContent.slice(0, 20), e.getBoundingClientRect()])
                  .filter(([, r]) => r.width < 24 || r.height < 24).map(([n]) => n);""")
            self.assertEqual(small, [])
            # A field's message stands beside the field.
            field = self.driver.find_element(By.ID, "rect")
            field.send_keys("x")
            self.wait(lambda d: self.text("field-error") != "")
            gap = self.driver.execute_script("""
                const f = document.getElementById('rect').getBoundingClientRect();
                const m = document.getElementById('field-error').getBoundingClientRect();
                return m.top - f.bottom;""")
            self.assertLess(abs(gap), 40)
            self.assertEqual(self.text("field-error"), self.text("error"))
            self.assertEqual(field.get_attribute("aria-describedby"), "field-error")
            # A replayed call opens where it is tapped.
            with tempfile.TemporaryDirectory() as tmp:
                self.replay_in_page(self.device_log(tmp))
            self.driver.find_element(By.CSS_SELECTOR, "#replay-calls li button").click()
            self.wait(lambda d: self.driver.execute_script("""
                const r = document.getElementById('replay-call-title').getBoundingClientRect();
                return r.top >= 0 && r.bottom <= window.innerHeight;"""))
        finally:
            self.driver.set_window_size(1280, 1100)

    def test_labels_at_aa_contrast_and_nothing_clipped_or_piled(self):
        def luminance(colour):
            c = [int(colour[i:i + 2], 16) / 255 for i in (1, 3, 5)]
            c = [x / 12.92 if x <= 0.03928 else ((x + 0.055) / 1.055) ** 2.4 for x in c]
            return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]
        for command in (TYPICAL, "scale 48,30,96,78 --src 400x300 --target 192x108 --reverse",
                        "crop -10,5,0,20 --src 800x600 --dst 384x216 --crop 100,75,200,150 "
                        "--base 400x300", "check 1,2,3,4 --size 0x0"):
            with self.subTest(command):
                self.open(command)
                fills = self.driver.execute_script("""
                    return [...document.querySelectorAll('#picture svg text')].map((t) =>
                        t.getAttribute('fill') || '#000000');""")
                for fill in fills:
                    self.assertGreaterEqual(1.05 / (luminance(fill) + 0.05), 4.5, fill)
                inside = self.driver.execute_script("""
                    const svg = document.querySelector('#picture svg');
                    const width = svg.viewBox.baseVal.width;
                    return [...svg.querySelectorAll('text')].every((t) => {
                        const b = t.getBBox(); return b.x >= 0 && b.x + b.width <= width + 0.5; });""")
                self.assertTrue(inside)
                markers = self.driver.find_elements(By.CSS_SELECTOR, "#picture [id^=clipped-]")
                if "0x0" in command:
                    self.assertEqual(markers, [])

    def test_a_small_rectangle_moves_from_its_centre(self):
        self.open("crop 300,200,309,209 --src 800x600 --dst 384x216 --crop 100,75,200,150 "
                  "--base 400x300")
        rect = self.driver.find_element(By.ID, "rect-0")
        ActionChains(self.driver).move_to_element(rect).click_and_hold().move_by_offset(
            30, 0).release().perform()
        fragment = self.settled()
        l, t, r, b = map(int, fragment.split()[1].split(","))
        self.assertGreater(l, 300)
        self.assertEqual((r - l, b - t), (9, 9))  # moved, not resized

    def test_the_way_back_and_its_drift(self):
        for command, back in (
                (TYPICAL, "crop 96,12,288,204 --src 384x216 --dst 800x600 --crop 100,75,200,150 "
                          "--base 400x300 --out --shift 0,0"),
                ("scale 48,30,96,78 --src 400x300 --target 192x108 --reverse",
                 "scale 100,100,200,200 --src 400x300 --target 192x108")):
            with self.subTest(command):
                self.open(command)
                box = self.driver.find_element(By.ID, "way-back")
                if not box.is_selected():
                    box.click()
                self.wait(lambda d: self.text("way-back-command") == "roicalc " + back)
                expected = roicalc(back)
                self.assertEqual(self.text("way-back-result"), expected)
                original = [int(v) for v in command.split()[1].split(",")]
                self.assertEqual(self.text("way-back-drift"), drift(expected, original))
                self.assertIn(f"original [{' '.join(map(str, original))}]",
                              self.text("way-back-picture"))
        # Several rectangles: every result goes back, and each one's drift is said.
        self.open("crop 300,200,499,399 350,250,400,300 --src 800x600 --dst 384x216 "
                  "--crop 100,75,200,150 --base 400x300")
        box = self.driver.find_element(By.ID, "way-back")
        if not box.is_selected():
            box.click()
        results = roicalc("crop 300,200,499,399 350,250,400,300 --src 800x600 --dst 384x216 "
                          "--crop 100,75,200,150 --base 400x300").splitlines()
        back = ("crop " + " ".join(r.replace(" ", ",") for r in results) + " --src 384x216 "
                "--dst 800x600 --crop 100,75,200,150 --base 400x300 --out --shift 0,0")
        self.wait(lambda d: self.text("way-back-command") == "roicalc " + back)
        rounds = roicalc(back).splitlines()
        self.assertEqual(self.text("way-back-result").splitlines(), rounds)
        self.assertEqual(self.text("way-back-drift"), "; ".join(
            f"rect {k + 1}: " + drift(r, o)
            for k, (r, o) in enumerate(zip(rounds, ([300, 200, 499, 399], [350, 250, 400, 300])))))

    def test_several_rectangles_each_drawn_dragged_and_converted(self):
        command = ("crop 300,200,499,399 350,250,400,300 --src 800x600 --dst 384x216 --crop "
                   "100,75,200,150 --base 400x300")
        self.open(command)
        self.assertEqual(self.text("result"), roicalc(command).replace("\n", "\n"))
        self.assertEqual(len(self.text("result").splitlines()), 2)
        self.assertIn("rect 2 [", self.text("picture"))
        # The second is dragged on its own; the keys then move it.
        second = self.driver.find_element(By.ID, "rect-0-1")
        ActionChains(self.driver).move_to_element(second).click_and_hold().move_by_offset(
            -20, 0).release().perform()
        fragment = self.settled()
        first, moved = fragment.split()[1:3]
        self.assertEqual(first, "300,200,499,399")
        self.assertLess(int(moved.split(",")[0]), 350)
        self.assertEqual(self.text("result"), roicalc(fragment))
        picture = self.driver.find_element(By.ID, "picture")
        picture.send_keys(Keys.ARROW_DOWN)
        fragment = self.settled()
        self.assertEqual(fragment.split()[1], "300,200,499,399")
        self.assertEqual(int(fragment.split()[2].split(",")[1]), int(moved.split(",")[1]) + 1)

    def test_a_chain_of_steps_gives_the_shell_pipeline_s_results(self):
        steps = ["zoom 300,200,499,399 350,250,400,300 --size 800x600 --ratio 1.5",
                 "crop --src 800x600 --dst 384x216 --crop 100,75,200,150 --base 400x300",
                 "roicalc scale --src 384x216 --target 192x108"]
        pipeline = " | ".join(f"{ROICALC} {s.replace('roicalc ', '')}" for s in steps)
        shell = subprocess.run(["bash", "-c", pipeline], capture_output=True, text=True)
        self.assertEqual(shell.returncode, 0, shell.stderr)
        self.open(" | ".join(steps))
        self.assertEqual(self.text("result"), shell.stdout.strip())
        self.assertEqual(self.text("command"), " | ".join(
            "roicalc " + s.replace("roicalc ", "") for s in steps))
        # The command box's text, run in bash as it stands, gives the page's result.
        copied = subprocess.run(["bash", "-c", self.text("command")], capture_output=True, text=True,
                                env=dict(os.environ, PATH=os.path.dirname(os.path.abspath(ROICALC)) +
                                         ":" + os.environ["PATH"]))
        self.assertEqual(copied.stdout.strip(), self.text("result"))
        self.assertEqual(self.fragment(), " | ".join(s.replace("roicalc ", "") for s in steps))
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#chain-pictures svg")), 2)
        # Each step's field shows all of its text.
        hidden = self.driver.execute_script("""
            return [...document.querySelectorAll('#step-list textarea')].filter((t) =>
                t.scrollHeight > t.clientHeight + 1 || t.scrollWidth > t.clientWidth + 1)
              .map((t) => t.id);""")
        self.assertEqual(hidden, [])
        # A step added in the page, and a change in the first step, feed through.
        self.driver.find_element(By.ID, "add-step").click()
        step = self.driver.find_element(By.ID, "step-4")
        step.clear()
        step.send_keys("check --size 100x100")
        fragment = self.settled()
        self.assertTrue(fragment.endswith(" | check --size 100x100"), fragment)
        shell = subprocess.run(["bash", "-c", pipeline + f" | {ROICALC} check --size 100x100"],
                               capture_output=True, text=True)
        self.assertEqual(self.text("result"), shell.stdout.strip())

    def test_a_chain_s_way_back_and_downloads_cover_every_step(self):
        steps = [TYPICAL.replace("300,200,499,399", "300,200,499,399 350,250,400,300"),
                 "scale --src 384x216 --target 192x108"]
        self.open(" | ".join(steps))
        box = self.driver.find_element(By.ID, "way-back")
        if not box.is_selected():
            box.click()
        # The last step undone first, then the one before: the way back as a shell pipeline,
        # which gives the page's round trip in bash.
        shell = subprocess.run(["bash", "-c", f"{ROICALC} {steps[0]} | {ROICALC} {steps[1]}"],
                               capture_output=True, text=True).stdout.split("\n")
        results = [r.replace(" ", ",") for r in shell if r]
        back = (f"roicalc scale {' '.join(results)} --src 384x216 --target 192x108 --reverse | "
                "roicalc crop --src 384x216 --dst 800x600 --crop 100,75,200,150 --base 400x300 "
                "--out --shift 0,0")
        self.wait(lambda d: self.text("way-back-command") == back)
        rounds = subprocess.run(["bash", "-c", back.replace("roicalc ", ROICALC + " ")],
                                capture_output=True, text=True).stdout.splitlines()
        self.assertEqual(self.text("way-back-result").splitlines(), rounds)
        self.assertEqual(self.text("way-back-drift"), "; ".join(
            f"rect {k + 1}: " + drift(r, o)
            for k, (r, o) in enumerate(zip(rounds, ([300, 200, 499, 399], [350, 250, 400, 300])))))
        # The way back's picture fits the window.
        width = self.driver.execute_script(
            "return document.querySelector('#way-back-picture svg').getBoundingClientRect().right")
        self.assertLessEqual(width, self.driver.execute_script("return window.innerWidth"))
        # One SVG a step, each roicalc's own bytes for the step with the rectangles it was handed.
        with tempfile.TemporaryDirectory() as tmp:
            first = self.downloaded("download-svg", "roi-step1-crop.svg", tmp)
            second = os.path.join(tmp, "roi-step2-scale.svg")
            self.wait(lambda d: os.path.exists(second) and os.path.getsize(second) > 0)
            time.sleep(0.3)
            tool = os.path.join(tmp, "tool.svg")
            middle = subprocess.run([ROICALC] + steps[0].split(), capture_output=True,
                                    text=True).stdout.split("\n")
            for path, command in ((first, steps[0].split()),
                                  (second, ["scale"] + [r.replace(" ", ",") for r in middle if r] +
                                   steps[1].split()[1:])):
                subprocess.run([ROICALC] + command + ["--svg", tool], check=True, capture_output=True)
                with open(path, "rb") as a, open(tool, "rb") as b:
                    self.assertEqual(a.read(), b.read(), path)

    def test_an_added_step_starts_from_the_image_the_results_are_in(self):
        first = "zoom 1000,800,1999,1799 --size 4032x3024 --ratio 2"
        self.open(first)
        self.driver.find_element(By.ID, "add-step").click()
        step = self.driver.find_element(By.ID, "step-2").get_attribute("value")
        self.assertEqual(step, "scale --src 4032x3024 --target 2016x1512")
        shell = subprocess.run(["bash", "-c", f"{ROICALC} {first} | {ROICALC} {step}"],
                               capture_output=True, text=True).stdout.strip()
        self.assertEqual(self.text("result"), shell)
        self.assertNotEqual(shell, "0 0 0 0")

    def test_presses_on_a_long_chain_of_many_rectangles_all_count(self):
        rects = " ".join(f"{100 + k},{100 + k},{300 + k},{250 + k}" for k in range(100))
        steps = ([f"scale {rects} --src 800x600 --target 400x300"] +
                 [f"scale --src 400x300 --target {400 - k}x{300 - k}" if k % 2 == 0 else
                  f"scale --src {401 - k}x{301 - k} --target 400x300" for k in range(19)])
        self.open(" | ".join(steps))
        self.driver.find_element(By.ID, "picture").send_keys(Keys.ARROW_RIGHT * 20)
        self.wait(lambda d: self.fragment().split()[1] == "120,100,320,250", seconds=60)
        moved = " | ".join([steps[0].replace("100,100,300,250", "120,100,320,250", 1)] + steps[1:])
        shell = subprocess.run(["bash", "-c", " | ".join(
            f"{ROICALC} {s}" for s in moved.split(" | "))], capture_output=True, text=True)
        self.wait(lambda d: self.text("result") == shell.stdout.strip(), seconds=30)

    def test_brackets_choose_the_rectangle_the_keys_move(self):
        self.open("check 10,10,20,20 30,30,40,40 --size 100x100")
        picture = self.driver.find_element(By.ID, "picture")
        self.driver.execute_script("arguments[0].focus()", picture)
        self.assertIn("rect 1 of 2", self.text("selected-note"))
        picture.send_keys("]")
        self.assertIn("rect 2 of 2", self.text("selected-note"))
        self.assertIn("chosen", self.driver.find_element(By.ID, "number-0-2").get_attribute("class"))
        picture.send_keys(Keys.ARROW_RIGHT)
        self.wait(lambda d: self.driver.find_element(By.ID, "rect").get_attribute("value") ==
                  "10,10,20,20; 31,30,41,40")
        picture.send_keys("]")  # round to the first
        picture.send_keys(Keys.ARROW_DOWN)
        self.wait(lambda d: self.driver.find_element(By.ID, "rect").get_attribute("value") ==
                  "10,11,20,21; 31,30,41,40")

    def test_each_stage_says_how_its_edges_got_there(self):
        self.open(TYPICAL)
        # Focused from the keyboard: the output's box, its last scaling edge by edge.
        self.driver.execute_script("document.querySelector('#picture #result-rect').focus()")
        self.wait(lambda d: "top: -36.000000 + 25 x 1.920000 = 12.000000 -> 12" in self.text("why"))
        self.assertIn("validity rule in 384x216: inside, unchanged", self.text("why"))
        # Pointed at: the crop base's box, the first scaling's half going up.
        rect = self.driver.find_element(By.CSS_SELECTOR, "#picture #rect-1")
        ActionChains(self.driver).move_to_element(rect).perform()
        self.wait(lambda d: "right: 0.000000 + 499 x 0.500000 = 249.500000 -> 250" in self.text("why"))
        # Moved by the keys, the text follows the box it explains.
        self.driver.find_element(By.ID, "picture").send_keys(Keys.ARROW_RIGHT)
        self.wait(lambda d: "right: 0.000000 + 500 x 0.500000 = 250.000000 -> 250" in self.text("why"))
        # The picture's own <title>s hold the same text: a downloaded picture keeps it.
        title = self.driver.execute_script(
            "return document.querySelector('#picture #rect-1 > title').textContent")
        self.assertEqual(title, self.text("why"))
        # A dropped rectangle says why.
        self.open("check -80,10,50,60 --size 100x100")
        self.driver.execute_script("document.querySelector('#picture #zero-mark').dispatchEvent("
                                   "new PointerEvent('pointerover', {bubbles: true}))")
        self.wait(lambda d: "less than half its width was left: 50 < (50 - -80) / 2 = 65"
                  in self.text("why"))

    def test_a_table_of_every_rectangle_through_every_step(self):
        steps = ["zoom 300,200,499,399 350,250,400,300 --size 800x600 --ratio 1.5",
                 "crop --src 800x600 --dst 384x216 --crop 100,75,200,150 --base 400x300",
                 "scale --src 384x216 --target 192x108"]
        self.open(" | ".join(steps))
        rows = [line.split("\t") for line in
                self.driver.execute_script("return window.roiTable('\\t')").splitlines()]
        head, body = rows[0], rows[1:]
        self.assertEqual([r[0] for r in body], ["rect 1", "rect 2"])
        self.assertTrue(all(len(r) == len(head) for r in body))
        # Each step's last column is what the shell pipeline gives up to that step.
        shell = []
        for k in range(1, len(steps) + 1):
            pipeline = " | ".join(f"{ROICALC} {s}" for s in steps[:k])
            shell.append(subprocess.run(["bash", "-c", pipeline], capture_output=True,
                                        text=True).stdout.splitlines())
        for k, results in enumerate(shell, 1):
            column = max(i for i, title in enumerate(head) if title.startswith(f"step {k}: "))
            self.assertEqual([r[column] for r in body], results, head[column])
        self.assertEqual([r[1] for r in body], ["300 200 499 399", "350 250 400 300"])
        # The crop chain's own stages stand between its input and its result.
        self.assertGreater(sum(1 for t in head if t.startswith("step 2: ")), 2, head)
        # The same cells as CSV, shown on screen, and downloaded.
        csv = self.driver.execute_script("return window.roiTable(',')")
        self.assertEqual([line.split(",") for line in csv.splitlines()], rows)
        cells = self.driver.find_elements(By.CSS_SELECTOR, "#stage-table tr")
        self.assertEqual([[c.text for c in tr.find_elements(By.CSS_SELECTOR, "th, td")]
                          for tr in cells], rows)
        with tempfile.TemporaryDirectory() as tmp:
            path = self.downloaded("download-table", "roi-zoom.csv", tmp)
            with open(path) as f:
                self.assertEqual(f.read(), csv)

    def test_usable_at_phone_width_and_offline(self):
        self.driver.set_window_size(390, 844)
        try:
            self.open(TYPICAL)
            width = self.driver.execute_script(
                "return [document.documentElement.scrollWidth, window.innerWidth]")
            self.assertLessEqual(width[0], width[1] + 1, width)
            self.assertEqual(self.text("result"), "96 12 288 204")
        finally:
            self.driver.set_window_size(1280, 1100)
        # Nothing but the page's own file is loaded.
        resources = self.driver.execute_script(
            "return performance.getEntriesByType('resource').map(e => e.name)")
        self.assertEqual(resources, [])


    # What the page shows stays what its fields hold.
    def stale_state(self):
        return self.driver.execute_script("""
            const b = document.body;
            return {stale: b.classList.contains('is-stale'),
                    error: document.getElementById('field-error').textContent,
                    invalid: [...document.querySelectorAll('[aria-invalid=true]')].map((e) => e.id),
                    copy: document.getElementById('copy').disabled,
                    hash: location.hash};""")

    def test_no_control_shows_an_old_answer_as_current(self):
        chain = TYPICAL + " | scale --src 384x216 --target 192x108"

        def click(ident):
            return lambda: self.driver.find_element(By.ID, ident).click()

        def remove_step():
            self.driver.find_element(By.CSS_SELECTOR, "#step-list button").click()

        def edit_step():
            self.driver.find_element(By.ID, "step-2").send_keys(Keys.BACKSPACE, "9")

        def direction():
            Select(self.driver.find_element(By.ID, "direction")).select_by_value("on")

        def there_and_back():
            Select(self.driver.find_element(By.ID, "conversion")).select_by_value("scale")
            Select(self.driver.find_element(By.ID, "conversion")).select_by_value("crop")

        controls = {"add a step": click("add-step"), "remove a step": remove_step,
                    "edit a step": edit_step, "direction": direction, "way back": click("way-back"),
                    "conversion there and back": there_and_back}
        for ident, bad in (("rect", "300,200,499,39x"), ("src", "800x6o0"), ("base", "4OOx300")):
            for name, act in controls.items():
                with self.subTest(field=ident, control=name):
                    self.open(chain)
                    field = self.driver.find_element(By.ID, ident)
                    field.clear()
                    field.send_keys(bad)
                    self.wait(lambda d: self.stale_state()["stale"])
                    before = self.stale_state()
                    self.assertEqual(before["invalid"], [ident])
                    act()
                    time.sleep(0.1)
                    after = self.stale_state()
                    self.assertEqual(self.driver.find_element(By.ID, ident).get_attribute("value"), bad)
                    self.assertTrue(after["stale"], after)
                    self.assertEqual(after["invalid"], [ident])
                    self.assertEqual(after["error"], before["error"])
                    self.assertTrue(after["copy"])
                    if name != "conversion there and back":  # scale's own fields are valid
                        self.assertEqual(after["hash"], before["hash"])  # no entry made of it

    def test_a_step_with_rectangles_of_its_own_or_none_at_all_is_refused(self):
        first = "zoom 300,200,499,399 --size 800x600 --ratio 1.5"
        for tail, said in (
                (" | crop 1,2,3,4 --src 800x600 --dst 384x216 --crop 100,75,200,150 --base 400x300",
                 "step 2: roicalc: this step has rectangles of its own (1,2,3,4)"),
                (" | check --rect 5,6,7,8 --size 100x100", "rectangles of its own (5,6,7,8)"),
                (" |", "step 2: roicalc: an empty step"),
                (" | | check --size 100x100", "step 2: roicalc: an empty step")):
            with self.subTest(tail):
                self.open(first + tail)
                self.assertIn(said, self.text("error"))
                self.assertNotIn("unknown subcommand", self.text("error"))
                self.assertEqual(self.driver.find_element(By.ID, "step-2").get_attribute("aria-invalid"),
                                 "true")
                self.assertTrue(self.stale_state()["stale"])
        # A step typed with the prompt and the tool's name, as copied from a shell.
        self.open(first + " | check --size 800x600")
        step = self.driver.find_element(By.ID, "step-2")
        step.clear()
        step.send_keys("$ roicalc scale --src 800x600 --target 400x300")
        self.wait(lambda d: self.text("result") == subprocess.run(
            ["bash", "-c", f"{ROICALC} {first} | {ROICALC} scale --src 800x600 --target 400x300"],
            capture_output=True, text=True).stdout.strip())
        self.assertEqual(self.text("error"), "")

    def test_messages_say_what_was_wrong(self):
        self.open(TYPICAL)
        rects = self.driver.find_element(By.ID, "rect")
        rects.clear()
        rects.send_keys('300,200,499,"399')
        self.wait(lambda d: self.text("error") != "")
        self.assertIn('rect: expected an integer, got "\\"399"', self.text("error"))
        self.assertEqual(self.stale_state()["invalid"], ["rect"])
        for command, at in (("check 1,2,3,4 --size 10x10; rm -rf /", '"; rm -rf /"'),
                            ("check 1,2,3,4 --size 10x10 && echo", '"&& echo"'),
                            ("check 1,2,3,4 --size 10x10 2>&1", '"2>&1"'),
                            ("check 1,2,3,4 --size $(id)", '"$(id)"')):
            with self.subTest(command):
                self.open(command)
                self.assertIn("shell syntax at column", self.text("error"))
                self.assertIn(at, self.text("error"))
        # What a shell would take as one word is one word here too.
        for command in ("$ roicalc check '1,2,3,4' --size \"10x10\"", "check 1\\,2,3,4 --size 10x10"):
            with self.subTest(command):
                self.open(command)
                self.assertEqual(self.text("result"), "1 2 3 4")

    def test_a_link_keeps_the_whole_view(self):
        command = ("crop 300,200,499,399 350,250,400,300 --src 800x600 --dst 384x216 "
                   "--crop 100,75,200,150 --base 400x300")
        self.open(command)
        self.driver.find_element(By.ID, "way-back").click()
        picture = self.driver.find_element(By.ID, "picture")
        picture.send_keys("]")
        self.settled()
        self.assertEqual((self.members().get("back"), self.members().get("chosen")), ("1", "2"))
        link = self.driver.execute_script("return location.href")
        self.driver.get("about:blank")
        self.driver.get(link)
        self.wait(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
        self.assertTrue(self.driver.find_element(By.ID, "way-back").is_selected())
        self.assertFalse("hidden" in self.driver.find_element(By.ID, "way-back-view").get_attribute("class"))
        self.assertIn("move rect 2 of 2", self.text("selected-note"))
        # The rectangles' own ; form, as the field writes it, round-trips.
        self.open(command.replace("399 350", "399; 350").replace("300 --src", "300; --src"))
        self.assertEqual(self.text("error"), "")
        self.assertEqual(self.driver.find_element(By.ID, "rect").get_attribute("value"),
                         "300,200,499,399; 350,250,400,300")
        self.open("check 300,200,499,399;; 1,2,x --size 800x600")
        self.assertEqual(self.driver.find_element(By.ID, "rect").get_attribute("value"),
                         "300,200,499,399; 1,2,x")

    def test_an_older_build_s_link_says_so_after_a_reload(self):
        self.driver.get("about:blank")
        self.driver.get(self.url + "#" + urllib.parse.quote(TYPICAL) + "&build=0123456789ab&version=0.9.0")
        self.wait(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
        self.assertIn("made by library build 0123456789ab (roicalc 0.9.0)", self.text("build-note"))
        self.driver.refresh()
        self.wait(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
        self.assertIn("made by library build 0123456789ab (roicalc 0.9.0)", self.text("build-note"))
        # Once the request is changed here, the link is this build's.
        field = self.driver.find_element(By.ID, "dst")
        field.clear()
        field.send_keys("192x108")
        self.wait(lambda d: "--dst 192x108" in self.fragment())
        self.assertNotEqual(self.members()["build"], "0123456789ab")

    def test_an_expectation_in_a_link_marks_the_answer(self):
        got = roicalc(TYPICAL).replace(" ", ",")
        for expect, state in ((got, "met"), ("96,12,288,205", "unmet")):
            with self.subTest(expect):
                self.driver.get("about:blank")
                self.driver.get(self.url + "#" + urllib.parse.quote(TYPICAL) + "&expect=" + expect)
                self.wait(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
                note = self.driver.find_element(By.ID, "expect-note")
                self.assertEqual(note.get_attribute("data-expect"), state)
                self.assertEqual(self.members()["expect"], urllib.parse.quote(expect, safe=""))
        self.assertIn("not as expected: expected 96 12 288 205, got 96 12 288 204", self.text("expect-note"))
        # The field edits it, a change of the request is judged against it, and an invalid
        # input leaves it undecided.
        field = self.driver.find_element(By.ID, "expect")
        field.clear()
        field.send_keys(got)
        self.wait(lambda d: self.text("expect-note") == "as expected")
        self.assertEqual(self.settled() and self.members()["expect"], urllib.parse.quote(got, safe=""))
        dst = self.driver.find_element(By.ID, "dst")
        dst.clear()
        dst.send_keys("192x108")
        self.wait(lambda d: self.text("expect-note").startswith("not as expected"))
        dst.send_keys("x")
        self.wait(lambda d: "undecided" in self.text("expect-note"))

    def inconsistent_crop_log(self, tmp):
        """A log of one crop chain whose result line is edited: it first differs at the final
        clamp."""
        log = subprocess.run([ROICALC] + TYPICAL.split() + ["--log-level", "2"],
                             capture_output=True, text=True).stderr
        self.assertIn("[96 12 288 204]", log)
        path = os.path.join(tmp, "crop.log")
        with open(path, "w") as f:
            f.write("[96 12 288 205]".join(log.rsplit("[96 12 288 204]", 1)))
        return path

    def test_an_opened_call_shows_the_device_beside_this_build(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = self.inconsistent_crop_log(tmp)
            step = [json.loads(l) for l in subprocess.run(
                [ROICALC, "replay", "--json", path], capture_output=True,
                text=True).stdout.splitlines()][0]["difference"]["step"]
            self.assertEqual(step, "the final clamp")
            for width in (1280, 390):
                with self.subTest(width=width):
                    self.driver.set_window_size(width, 1100)
                    try:
                        self.open("check 1,2,3,4 --size 10x10")
                        self.replay_in_page(path)
                        self.driver.find_element(By.CSS_SELECTOR, "#replay-calls li button").click()
                        self.wait(lambda d: d.find_elements(By.ID, "first-difference"))
                        self.assertIn("step: the final clamp", self.text("replay-call-why"))
                        self.assertEqual(self.driver.find_element(
                            By.CSS_SELECTOR, "#replay-calls li button").get_attribute("aria-current"), "true")
                        row = self.driver.find_element(By.ID, "first-difference")
                        self.assertEqual([m.text for m in row.find_elements(By.TAG_NAME, "mark")],
                                         ["205", "204"])
                        boxes = self.driver.execute_script("""
                            const row = document.getElementById('first-difference');
                            const box = row.closest('.table-box');
                            return {box: box.getBoundingClientRect().toJSON(),
                                    scrolls: box.scrollWidth > box.clientWidth,
                                    window: window.innerWidth,
                                    sides: [...row.querySelectorAll('.logged, .built')].map(
                                        (e) => e.getBoundingClientRect().toJSON())};""")
                        self.assertFalse(boxes["scrolls"])
                        self.assertEqual(len(boxes["sides"]), 2)
                        logged, built = boxes["sides"]
                        self.assertLessEqual(logged["bottom"], built["top"] + 0.5)  # one above the other
                        for side in boxes["sides"]:
                            self.assertGreaterEqual(side["left"], boxes["box"]["left"] - 0.5)
                            self.assertLessEqual(side["right"], min(boxes["box"]["right"], boxes["window"]) + 0.5)
                    finally:
                        self.driver.set_window_size(1280, 1100)

    def test_a_link_opens_a_call_of_a_pasted_log(self):
        with tempfile.TemporaryDirectory() as tmp:
            with open(self.inconsistent_crop_log(tmp)) as f:
                log = f.read()
        self.open("check 1,2,3,4 --size 10x10")
        self.driver.execute_script("document.getElementById('log-text').value = arguments[0]", log)
        self.driver.find_element(By.ID, "replay-pasted").click()
        self.wait(lambda d: d.execute_script("return document.body.dataset.replayed") == "true")
        self.driver.find_element(By.CSS_SELECTOR, "#replay-calls li button").click()
        self.wait(lambda d: "call" in self.members() and "log" in self.members())
        self.assertLess(len(self.driver.execute_script("return location.href")), len(log))
        link = self.driver.execute_script("return location.href")
        self.driver.get("about:blank")
        self.driver.get(link)
        self.wait(lambda d: d.find_elements(By.ID, "first-difference"), seconds=20)
        self.assertEqual(self.driver.find_element(By.ID, "log-text").get_attribute("value"), log)
        self.assertIn("step: the final clamp", self.text("replay-call-why"))

    def test_a_log_chosen_again_is_read_again_and_bad_ones_are_named(self):
        self.open("check 1,2,3,4 --size 10x10")
        with tempfile.TemporaryDirectory() as tmp:
            path = self.inconsistent_crop_log(tmp)
            self.replay_in_page(path)
            self.assertIn("1 inconsistent", self.text("replay-summary"))
            self.assertRegex(self.text("replay-progress"), r"^replayed crop\.log, \d+\.\d MiB;")
            with open(path) as f:
                log = f.read()
            with open(path, "w") as f:
                f.write(log.replace("[96 12 288 205]", "[96 12 288 204]"))
            self.replay_in_page(path)
            self.wait(lambda d: "1 consistent, 0 inconsistent" in self.text("replay-summary"))
            # A gzip cut short: refused whole, named as roicalc names it.
            whole = subprocess.run(["gzip", "-c", "-n", path], capture_output=True, check=True).stdout
            cut = os.path.join(tmp, "cut.log.gz")
            with open(cut, "wb") as f:
                f.write(whole[:len(whole) // 2])
            said = subprocess.run([os.path.abspath(ROICALC), "replay", cut], capture_output=True,
                                  text=True).stderr.strip()
            self.driver.find_element(By.ID, "log-file").send_keys(cut)
            self.wait(lambda d: d.execute_script("return document.body.dataset.replayed") == "failed")
            self.assertIn(self.text("replay-progress"), said.replace(cut, "cut.log.gz"))
            # A binary file: roicalc's own words for it.
            binary = os.path.join(tmp, "picture.png")
            Image.new("RGB", (64, 64), (200, 10, 10)).save(binary)
            said = subprocess.run([os.path.abspath(ROICALC), "replay", "picture.png"],
                                  capture_output=True, text=True, cwd=tmp).stderr
            self.replay_in_page(binary)
            self.assertEqual(self.text("replay-messages"), said.strip())

    def type_command(self, text):
        box = self.driver.find_element(By.ID, "command")
        box.click()
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys(Keys.DELETE)
        box.send_keys(text)
        return box

    def test_the_command_line_is_the_page_s_main_input(self):
        self.open("check 1,2,3,4 --size 10x10")
        steps = ("crop 300,200,499,399 --src 800x600 --dst 384x216 --crop 100,75,200,150 "
                 "--base 400x300", "scale --src 384x216 --target 192x108")
        for typed in (f"roicalc {steps[0]} | roicalc {steps[1]}", f"$ roicalc {steps[0]} | {steps[1]}"):
            with self.subTest(typed):
                box = self.type_command(typed)
                shell = subprocess.run(["bash", "-c", f"{ROICALC} {steps[0]} | {ROICALC} {steps[1]}"],
                                       capture_output=True, text=True).stdout.strip()
                self.wait(lambda d: self.text("result") == shell)
                self.assertEqual(Select(self.driver.find_element(By.ID, "conversion"))
                                 .first_selected_option.get_attribute("value"), "crop")
                self.assertEqual(self.text("dst"), "384x216")
                self.assertEqual(self.text("step-2"), steps[1])
                self.assertEqual(box.get_attribute("value"), typed)  # as typed while typing
                self.assertIsNone(box.get_attribute("aria-invalid"))
        # Left, it reads as the fields make it; the fields write it in turn.
        self.driver.find_element(By.ID, "dst").click()
        self.assertEqual(self.text("command"),
                         f"roicalc {steps[0]} --shift 0,0 | roicalc {steps[1]}")
        field = self.driver.find_element(By.ID, "dst")
        field.clear()
        field.send_keys("192x108")
        self.wait(lambda d: "--dst 192x108" in self.text("command"))
        # An error is marked at its place: in the first step, in a later one, shell syntax.
        for typed, marked in (("check 1,2,3,4 --size 10x1o", "10x1o"),
                              ("check 1,2,3,4 --size 10x10 | zoom --size 10x10 --ratio q", "q"),
                              ("check 1,2,3,4 --size 10x10 && echo", "&&"),
                              ("check 1,2,3,4,5 --size 10x10", "1,2,3,4,5")):
            with self.subTest(typed):
                box = self.type_command(typed)
                self.wait(lambda d: self.text("error") != "")
                self.assertEqual(box.get_attribute("aria-invalid"), "true")
                # The mark stands in the word at fault (all of it, or the part the error quotes).
                at, text = self.driver.execute_script("""
                    const mark = document.querySelector('#command-mark mark');
                    const range = document.createRange();
                    range.setStart(mark.parentNode, 0);
                    range.setEndBefore(mark);
                    return [range.toString().length, mark.textContent];""")
                self.assertIn(text, marked)
                self.assertTrue(typed.index(marked) <= at < typed.index(marked) + len(marked),
                                (at, text))
                self.assertEqual(self.text("command-mark"), typed)
                self.assertTrue(self.stale_state()["stale"])
                self.assertEqual(box.get_attribute("value"), typed)

    def test_every_rectangle_of_a_stage_is_explained_at_once(self):
        self.open("crop 300,200,499,399 350,250,400,300 --src 800x600 --dst 384x216 "
                  "--crop 100,75,200,150 --base 400x300")

        def listed():
            return self.driver.execute_script("""
                return [...document.querySelectorAll('#why-list li')].map((li) =>
                    [li.textContent, li.getAttribute('aria-current')]);""")

        def titles(*ids):
            return [self.driver.execute_script(
                "return document.querySelector('#picture #' + arguments[0] + ' title').textContent", i)
                for i in ids]

        # Before anything is pointed at: the result's every rectangle.
        self.assertEqual([t for t, _ in listed()], titles("result-rect", "result-rect-1"))
        self.assertEqual(self.text("why-stage"), "the result")
        self.driver.execute_script("document.querySelector('#picture #rect-1-1').dispatchEvent("
                                   "new PointerEvent('pointerover', {bubbles: true}))")
        self.assertEqual(listed(), [[t, c] for t, c in zip(titles("rect-1", "rect-1-1"), (None, "true"))])
        self.assertEqual(self.text("why-stage"), "stage 2")
        self.assertEqual(self.text("why"), titles("rect-1-1")[0])

    def test_on_a_phone_the_answer_and_the_explanation_stay_in_view(self):
        self.driver.set_window_size(390, 844)
        try:
            self.open(TYPICAL)
            # A box tapped far down the stacked picture is explained just under it.
            box = self.driver.find_element(By.CSS_SELECTOR, "#picture #rect-2")
            self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", box)
            box.click()
            gap = self.driver.execute_script("""
                const r = document.querySelector('#picture #rect-2').getBoundingClientRect();
                const w = document.getElementById('why').getBoundingClientRect();
                return w.top - r.bottom;""")
            self.assertTrue(0 <= gap < 60, gap)
            self.assertEqual(self.text("why"), self.driver.execute_script(
                "return document.querySelector('#picture #rect-2 title').textContent"))
            # Editing a field far below the picture, the result stays on screen.
            field = self.driver.find_element(By.ID, "shift")
            self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", field)
            field.clear()
            field.send_keys("0.5,0")
            self.wait(lambda d: self.text("result") == roicalc(TYPICAL + " --shift 0.5,0"))
            shown = self.driver.execute_script("""
                const r = document.getElementById('result').getBoundingClientRect();
                return r.top >= 0 && r.bottom <= window.innerHeight && r.height > 0;""")
            self.assertTrue(shown)
        finally:
            self.driver.set_window_size(1280, 1100)

    def test_the_answer_s_bar_stays_compact_with_many_rectangles(self):
        rects = " ".join(f"{100 + 10 * k},100,{200 + 10 * k},200" for k in range(12))
        command = f"scale {rects} --src 800x600 --target 400x300"
        self.driver.set_window_size(390, 844)
        try:
            self.open(command)
            self.assertEqual(self.text("result"), roicalc(command))
            height = self.driver.execute_script(
                "return document.getElementById('answer').getBoundingClientRect().height")
            self.assertLess(height, 140)
            self.assertEqual(self.violations(), [])
        finally:
            self.driver.set_window_size(1280, 1100)

    def test_the_way_back_says_what_it_cannot_do_and_stands_after_the_steps(self):
        self.open("zoom 300,200,499,399 --size 800x600 --ratio 1.5 | scale --src 800x600 --target 400x300")
        self.assertFalse(self.driver.find_element(By.ID, "way-back").is_enabled())
        self.assertIn("no way back: a step of the chain (a zoom or a check) has no inverse step",
                      self.text("way-back-none"))
        command = ("crop 0,0,10,10 300,200,499,399 --src 800x600 --dst 384x216 --crop 100,75,200,150 "
                   "--base 400x300 | scale --src 384x216 --target 192x108")
        self.open(command)
        self.assertEqual(self.text("way-back-none"), "")
        self.driver.find_element(By.ID, "way-back").click()
        self.wait(lambda d: self.text("way-back-drift") != "")
        drifts = self.text("way-back-drift").split("; ")
        self.assertEqual(drifts[0], "rect 1: dropped (0 0 0 0), no round trip")
        self.assertRegex(drifts[1], r"^rect 2: [-+]\d+ [-+]\d+ [-+]\d+ [-+]\d+$")
        layout = self.driver.execute_script("""
            const at = (id) => document.getElementById(id).getBoundingClientRect();
            const chain = document.getElementById('chain-pictures');
            const view = document.getElementById('way-back-view');
            return {after: !!(chain.compareDocumentPosition(view) & Node.DOCUMENT_POSITION_FOLLOWING),
                    result: at('way-back-result').bottom, drift: at('way-back-drift').top};""")
        self.assertTrue(layout["after"])
        self.assertGreaterEqual(layout["drift"], layout["result"] - 0.5)

    def test_focus_follows_what_was_asked_for(self):
        self.open(TYPICAL)
        self.driver.find_element(By.ID, "add-step").click()
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "step-2")
        with tempfile.TemporaryDirectory() as tmp:
            self.replay_in_page(self.device_log(tmp))
        self.driver.find_element(By.CSS_SELECTOR, "#replay-calls li button").click()
        self.wait(lambda d: d.find_element(By.ID, "replay-call-open").is_displayed())
        self.driver.find_element(By.ID, "replay-call-open").click()
        self.wait(lambda d: d.switch_to.active_element.get_attribute("id") == "answer")

    def violations(self):
        """axe-core's findings on the page as it stands: (rule, impact, first element)."""
        with open(AXE) as f:
            self.driver.execute_script(f.read())
        found = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "axe.run(document).then((r) => done(r.violations.map((v) => "
            "[v.id, v.impact, v.nodes[0].target.join(' ')])));")
        return found

    def test_accessible_in_every_state(self):
        with tempfile.TemporaryDirectory() as tmp:
            log = self.device_log(tmp)
            for scheme, width in (("light", 1280), ("dark", 1280), ("light", 390), ("dark", 390)):
                with self.subTest(scheme=scheme, width=width):
                    self.driver.set_window_size(width, 1100)
                    self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                        "features": [{"name": "prefers-color-scheme", "value": scheme}]})
                    try:
                        self.open(TYPICAL + " | scale --src 384x216 --target 192x108")
                        self.assertEqual(self.violations(), [], "a chain")
                        self.driver.find_element(By.ID, "way-back").click()
                        self.replay_in_page(log)
                        self.driver.find_element(By.CSS_SELECTOR, "#replay-calls li button").click()
                        self.wait(lambda d: d.find_elements(By.CSS_SELECTOR, "#replay-picture svg"))
                        self.assertEqual(self.violations(), [], "a replayed call opened")
                        field = self.driver.find_element(By.ID, "rect")
                        field.send_keys("x")
                        self.wait(lambda d: self.text("error") != "")
                        self.assertEqual(self.violations(), [], "an invalid input")
                        # A box explained (beside it on a phone), an expectation unmet, and an
                        # error marked in the typed command.
                        self.driver.get("about:blank")
                        self.driver.get(self.url + "#" + urllib.parse.quote(TYPICAL) +
                                        "&expect=1,2,3,4")
                        self.wait(lambda d: d.execute_script(
                            "return document.body.dataset.ready === 'true'"))
                        self.driver.execute_script(
                            "document.querySelector('#picture #result-rect').dispatchEvent("
                            "new MouseEvent('click', {bubbles: true}))")
                        self.assertEqual(self.text("expect-note")[:15], "not as expected")
                        self.assertEqual(self.violations(), [], "a box explained, an expectation")
                        self.type_command("check 1,2,3,4 --size 10x1o | scale")
                        self.wait(lambda d: self.text("command-mark") != "")
                        self.assertEqual(self.violations(), [], "an error in the command")
                    finally:
                        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
                        self.driver.set_window_size(1280, 1100)


def main():
    global PAGE, ROICALC
    split = sys.argv.index("--") if "--" in sys.argv else len(sys.argv)
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--roicalc", required=True)
    parser.add_argument("--axe", required=True)
    args = parser.parse_args(sys.argv[1:split])
    global AXE
    PAGE, ROICALC, AXE = args.page, args.roicalc, args.axe
    for path in (PAGE, ROICALC):
        if not os.path.exists(path):
            sys.exit(f"test_explorer.py: {path} is missing (build the wasm and host presets)")
    if not os.path.exists(AXE):
        sys.exit(f"test_explorer.py: {AXE} is missing (scripts/deps.sh installs axe-core)")
    unittest.main(argv=[sys.argv[0]] + sys.argv[split + 1:])


if __name__ == "__main__":
    main()
