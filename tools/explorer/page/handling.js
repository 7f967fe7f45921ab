  // Part 2 of 4: the link that follows the screen, and the rectangle moved by pointer and
  // keys.
  // The fragment follows the screen once a change settles: on a release, or a second after
  // the last change; each settled state is a history entry, so that Back undoes it.
  let settleTimer = null;
  // The link of another build that the screen was opened from, while its request is the one on
  // screen: the link the page writes keeps naming that build, so that a reload still says so.
  let origin = null;
  function fragmentOfScreen() {
    if (!answer) return null;
    const steps = [answer.command.replace(/^roicalc /, "")].concat(
        tail.map(bareStep));
    const command = encodeURIComponent(steps.join(" | "));
    // The request the link opened is the first written; any other is this build's.
    if (origin && origin.command === null) origin.command = command;
    if (origin && origin.command !== command) {
      origin = null;
      noteBuild(undefined);
    }
    // The rest of the view: the way back shown, the rectangle the keys move, the expected
    // answer, and a replayed call opened from a pasted log (the log with it, compressed).
    const count = rectTexts().length;
    const view = ($("way-back").checked ? "&back=1" : "") +
        (count > 1 && selected > 0 ? "&chosen=" + (selected + 1) : "") +
        ($("expect").value.trim() !== "" ? "&expect=" + encodeURIComponent($("expect").value.trim()) : "") +
        openedCallMembers();
    // The build that computed it, so that a page of another build can say so.
    const build = origin ? origin.build : form.build, version = origin ? origin.version : form.version;
    return "#" + command + (logged ? "&logged=" + logged : "") + view +
        "&build=" + build + (version !== undefined ? "&version=" + encodeURIComponent(version) : "");
  }
  // A link made by another build: computed here all the same, with both builds named.
  function noteBuild(build, version) {
    const other = build !== undefined && build !== form.build;
    $("build-note").textContent = other
        ? "this link was made by library build " + build +
          (version ? " (roicalc " + version + ")" : "") + "; this page computes with library build " +
          form.build + " (roicalc " + form.version + "), and its results may differ" : "";
  }
  function settle() {
    clearTimeout(settleTimer);
    settleTimer = null;
    const fragment = fragmentOfScreen();
    if (fragment !== null && document.body.classList.contains("is-stale") === false &&
        location.hash !== fragment) {
      history.pushState(null, "", fragment);
    }
  }
  function changed(settleNow) {
    clearTimeout(settleTimer);
    if (settleNow) settle();
    else settleTimer = setTimeout(settle, 1000);
  }

  function fromFragment() {
    clearTimeout(settleTimer);
    settleTimer = null;
    // The command, then &name=value members (the command's own & are escaped).
    const [raw, ...members] = location.hash.replace(/^#/, "").split("&");
    const param = {};
    for (const m of members) {
      const eq = m.indexOf("=");
      if (eq > 0) param[m.slice(0, eq)] = m.slice(eq + 1);
    }
    logged = /^-?\d+,-?\d+,-?\d+,-?\d+$/.test(param.logged || "") ? param.logged : "";
    let version = param.version;
    try {
      version = version === undefined ? undefined : decodeURIComponent(version);
    } catch (e) {
      // kept as it stands
    }
    const build = param.build === undefined ? undefined : param.build.replace(/[^0-9a-f]/g, "");
    noteBuild(build, version);
    origin = build !== undefined && build !== form.build ? {build: build, version: version, command: null} : null;
    $("way-back").checked = param.back === "1";
    selected = /^[1-9]\d*$/.test(param.chosen || "") ? Number(param.chosen) - 1 : 0;
    $("expect").value = decodedOr(param.expect || "");
    const text = decodedOr(raw);
    openLinkedCall(param);
    if (runPipeline(text.trim() !== "" ? text : commandFromFields(), true)) {
      // The link as the page writes it: the same state, not a new one.
      const fragment = fragmentOfScreen();
      if (fragment !== null && location.hash !== fragment) history.replaceState(null, "", fragment);
    } else {
      origin = null;  // the link is kept as it stands, and says whose it is
    }
  }
  // Each run of escapes decoded on its own: a bad one ("10%") stays as it stands.
  function decodedOr(text) {
    return text.replace(/(%[0-9A-Fa-f]{2})+/g, (run) => {
      try {
        return decodeURIComponent(run);
      } catch (e) {
        return run;
      }
    });
  }
  // A pipeline as typed (in a link or in the command box): the first step is the page's form,
  // the others its steps. The first step's rectangles may be separated by ; as in the field.
  function runPipeline(text, fromFragment) {
    const steps = text.split("|");
    tail = steps.slice(1).map(bareStep);
    showSteps();
    const first = steps[0].replace(/(\d)\s*;\s*(?=[-+]?\d)/g, "$1 ").replace(/(\d);(?=\s+-|\s*$)/g, "$1");
    return run(first.trim() !== "" ? first : commandFromFields(), fromFragment);
  }

  // The rectangle's edges, and the input image's coordinates under a pointer.
  let selected = 0;  // the rectangle the keys move: the first, or the last one pressed on
  function edgesOf(text) {
    return text.split(/[ ,]+/).map((v) => parseInt(v, 10));
  }
  function edges() {
    const texts = rectTexts();
    return edgesOf(texts[Math.min(selected, texts.length - 1)]);
  }
  function setEdges(e) {
    const texts = rectTexts();
    texts[Math.min(selected, texts.length - 1)] = e.join(",");
    $("rect").value = texts.join("; ");
    saveFields();
    run(commandFromFields(), false);
  }
  // The input frame on screen; a drag keeps the one it started on, so that the picture's
  // layout changing under the pointer does not move the rectangle by more than the pointer.
  function frameBox() {
    const frame = $("picture").querySelector("#frame-0");
    return frame && answer && answer.input.width > 0 ? frame.getBoundingClientRect() : null;
  }
  function imagePoint(event, frozen) {
    const box = frozen || frameBox();
    if (!box) return null;
    return [(event.clientX - box.left) / box.width * answer.input.width,
            (event.clientY - box.top) / box.height * answer.input.height];
  }
  // What a press at p does: resize at the bottom-right handle (outside a small rectangle,
  // so that its inside still moves it), move inside, nothing elsewhere.
  function actionAt(p, e) {
    const frame = $("picture").querySelector("#frame-0").getBoundingClientRect();
    const unit = answer.input.width / frame.width;  // image pixels a CSS pixel
    const small = (e[2] - e[0]) / unit < 24 || (e[3] - e[1]) / unit < 24;
    const handle = 10 * unit;
    const cx = small ? e[2] + handle : e[2], cy = small ? e[3] + handle : e[3];
    if (Math.abs(p[0] - cx) < handle && Math.abs(p[1] - cy) < handle) return "resize";
    if (p[0] >= e[0] && p[0] <= e[2] && p[1] >= e[1] && p[1] <= e[3]) return "move";
    return null;
  }

  let drag = null;
  let latest = null;  // the edges of the last move not yet applied
  let pending = null;
  function moved(event) {
    const p = imagePoint(event, drag.box);
    if (!p) return null;
    const dx = Math.round(p[0] - drag.start[0]), dy = Math.round(p[1] - drag.start[1]);
    const e = drag.edges.slice();
    if (drag.action === "resize") { e[2] += dx; e[3] += dy; }
    else { e[0] += dx; e[1] += dy; e[2] += dx; e[3] += dy; }
    return e;
  }
  function pointerDown(event) {
    const p = imagePoint(event);
    if (!p) return;
    // The rectangle under the pointer, the one drawn last first.
    const texts = rectTexts();
    let action = null, e = null;
    for (let i = texts.length - 1; i >= 0 && !action; --i) {
      const candidate = edgesOf(texts[i]);
      if (candidate.some(isNaN)) continue;
      action = actionAt(p, candidate);
      if (action) { selected = i; e = candidate; showSelected(); }
    }
    if (!action) return;
    drag = {start: p, edges: e, action: action, box: frameBox()};
    $("picture").setPointerCapture && $("picture").setPointerCapture(event.pointerId);
    event.preventDefault();
  }
  function pointerMove(event) {
    if (!drag) {
      // The cursor says what a press would do.
      const p = imagePoint(event);
      let action = null;
      for (const text of rectTexts()) {
        const e = edgesOf(text);
        if (p && !e.some(isNaN)) action = action || actionAt(p, e);
      }
      $("picture").classList.toggle("can-move", action === "move");
      $("picture").classList.toggle("can-resize", action === "resize");
      return;
    }
    latest = moved(event) || latest;
    if (pending === null) {
      // Every move is applied: the last one of each frame, and the release point.
      pending = requestAnimationFrame(() => {
        pending = null;
        if (latest) { setEdges(latest); latest = null; }
      });
    }
    event.preventDefault();
  }
  function pointerUp(event) {
    if (!drag) return;
    const e = event && event.type === "pointerup" ? moved(event) : null;
    if (pending !== null) { cancelAnimationFrame(pending); pending = null; }
    const last = e || latest;
    latest = null;
    drag = null;
    if (last) setEdges(last);
    changed(true);
  }
  // Which rectangle the keys move, said beside the picture and marked by its number in it.
  function showSelected() {
    const count = rectTexts().length;
    selected = Math.min(selected, count - 1);
    $("selected-note").textContent = count > 1
        ? "the arrow keys move rect " + (selected + 1) + " of " + count + " ([ and ] choose)" : "";
    document.querySelectorAll("#picture [id^='number-0-']").forEach((el) => {
      el.classList.toggle("chosen", el.id === "number-0-" + (selected + 1));
    });
  }
  function key(event) {
    if (event.key === "[" || event.key === "]") {
      applyKeyed();  // the presses so far move the rectangle they were for
      const count = rectTexts().length;
      selected = (selected + (event.key === "]" ? 1 : count - 1)) % count;
      showSelected();
      changed(false);
      event.preventDefault();
      return;
    }
    const steps = {ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1]};
    const step = steps[event.key];
    if (!step) return;
    event.preventDefault();
    // Presses that come while the page is busy are summed and applied at once: a long chain
    // of many rectangles is converted once for them, not once a press.
    const e = keyed || edges();
    if (e.some(isNaN)) return;
    if (event.shiftKey) { e[2] += step[0]; e[3] += step[1]; }
    else { e[0] += step[0]; e[1] += step[1]; e[2] += step[0]; e[3] += step[1]; }
    keyed = e;
    if (keyTimer === null) keyTimer = setTimeout(applyKeyed, 0);
  }
  let keyed = null;  // the edges the presses not yet applied come to
  let keyTimer = null;
  function applyKeyed() {
    if (keyTimer !== null) clearTimeout(keyTimer);
    keyTimer = null;
    if (!keyed) return;
    const at = keyed;
    keyed = null;
    setEdges(at);
    changed(false);
  }

  // Each stage's arithmetic: pointing at a rectangle (hovering, tapping or focusing it)
  // shows its <title>, how each edge got there, in the box given.
  function explains(box, into) {
    const show = (event) => {
      let at = event.target;
      while (at && at !== box && !(at.firstElementChild && at.firstElementChild.tagName === "title")) {
        at = at.parentNode;
      }
      if (at && at !== box) {
        $(into).textContent = at.firstElementChild.textContent;
        $(into).dataset.of = box.id + " " + at.id;
        if (into === "why") {
          listStage(box, at);
          // On a phone, a tapped or focused box is explained beside it, not a screen below.
          if (event.type !== "pointerover") floatWhy(at);
        }
      }
    };
    box.addEventListener("pointerover", show);
    box.addEventListener("focusin", show);
    box.addEventListener("click", show);
  }
  // Every rectangle of the stage a box stands in (or of the result), each one's arithmetic, the
  // box's own marked.
  const narrowScreen = window.matchMedia("(max-width: 600px)");
  function stageOf(id) {
    const m = /^(result-rect|rect-\d+)(?:-\d+)?$/.exec(id || "");
    return m ? m[1] : null;
  }
  function listStage(box, chosen) {
    const list = $("why-list");
    list.textContent = "";
    const stage = stageOf(chosen ? chosen.id : "result-rect");
    const titled = [...box.querySelectorAll("svg [id]")].filter((e) => stageOf(e.id) === stage &&
        e.firstElementChild && e.firstElementChild.tagName === "title");
    const label = box.getAttribute("aria-label") || "";
    $("why-stage").textContent = stage === "result-rect" ? "the result" + (box.id === "picture" ? "" : " of " + label)
        : "stage " + (Number(stage.split("-")[1]) + 1) + (box.id === "picture" ? "" : " of " + label);
    titled.forEach((e) => {
      const item = document.createElement("li");
      item.textContent = e.firstElementChild.textContent;
      if (e === chosen) item.setAttribute("aria-current", "true");
      list.appendChild(item);
    });
  }
  function floatWhy(at) {
    const whyBox = $("why-box");
    if (!narrowScreen.matches) {
      whyBox.classList.remove("floating");
      return;
    }
    const view = whyBox.parentNode.getBoundingClientRect(), r = at.getBoundingClientRect();
    whyBox.classList.add("floating");
    whyBox.style.top = (r.bottom - view.top + 6) + "px";
  }

  // After a picture is drawn: each explained rectangle can be reached by the keyboard, and
  // the one explained, drawn anew, is explained anew (or no longer, where it is gone).
  function explained(box, into) {
    for (const t of box.querySelectorAll("svg title")) {
      if (t.parentNode.tagName !== "svg") t.parentNode.setAttribute("tabindex", "0");
    }
    const shown = into ? $(into) : null;
    if (!shown || !shown.dataset.of || shown.dataset.of.split(" ")[0] !== box.id) return;
    const at = document.getElementById(shown.dataset.of.split(" ")[1]);
    const title = at && box.contains(at) && at.firstElementChild;
    shown.textContent = title && title.tagName === "title" ? title.textContent : "";
  }
