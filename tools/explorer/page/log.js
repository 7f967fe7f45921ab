  // Part 3 of 3: a device's log replayed in a worker, what can be taken away (picture,
  // link, log, C++ call), and the start-up once the module is there.
  // A device's log: read and decoded here, replayed in a worker running the same module, so
  // that a large log never holds up the page.
  let worker = null;
  function replayWorker() {
    if (worker) return worker;
    const glue = `
      const ready = createExplorer();
      onmessage = async (event) => {
        const m = await ready;
        const replay = m.cwrap("roiReplay", "string", ["number", "number"]);
        const bytes = event.data.bytes;
        const at = m._malloc(bytes.length + 1);
        m.HEAPU8.set(bytes, at);
        m.HEAPU8[at + bytes.length] = 0;
        const text = replay(at, 0);
        const json = replay(at, 1);
        m._free(at);
        postMessage({text: text, json: json});
      };`;
    const source = $("explorer-module").textContent + glue;
    worker = new Worker(URL.createObjectURL(new Blob([source], {type: "text/javascript"})));
    return worker;
  }

  // The log's bytes as UTF-8 text: gzip decompressed by the browser, UTF-16 decoded; a zip is
  // refused (roicalc replay reads it).
  async function logBytes(blob) {
    let bytes = new Uint8Array(await blob.arrayBuffer());
    if (bytes[0] === 0x1f && bytes[1] === 0x8b) {
      const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("gzip"));
      bytes = new Uint8Array(await new Response(stream).arrayBuffer());
    }
    if (bytes[0] === 0x50 && bytes[1] === 0x4b && bytes[2] === 3 && bytes[3] === 4) {
      throw new Error("a zip: the page reads no zip; unzip it, or give it to roicalc replay, " +
                      "which finds a bugreport's log in it");
    }
    const le = bytes[0] === 0xff && bytes[1] === 0xfe, be = bytes[0] === 0xfe && bytes[1] === 0xff;
    if (le || be) {
      const text = new TextDecoder(le ? "utf-16le" : "utf-16be").decode(bytes.subarray(2));
      bytes = new TextEncoder().encode(text);
    }
    return bytes;
  }

  function showReplay(text, json) {
    const lines = text.split("\n").filter((l) => l !== "");
    $("replay-summary").textContent = lines.length ? lines[lines.length - 1] : "";
    const list = $("replay-calls");
    list.textContent = "";
    for (const line of json.split("\n")) {
      if (line === "") continue;
      const call = JSON.parse(line);
      if (call.summary) continue;
      const item = document.createElement("li");
      const label = "line " + call.line + ": " + call.method + ": " + call.status;
      if (call.request) {
        const link = document.createElement("a");
        link.href = "#" + encodeURIComponent(call.request.replace(/^roicalc /, "")) +
                    (call.logged ? "&logged=" + call.logged.join(",") : "");
        link.textContent = label;
        item.appendChild(link);
      } else {
        item.textContent = label;
      }
      item.dataset.status = call.status;
      list.appendChild(item);
    }
  }

  async function replayLog(blob) {
    $("replay-progress").textContent = "reading the log";
    $("replay-summary").textContent = "";
    $("replay-calls").textContent = "";
    let bytes;
    try {
      bytes = await logBytes(blob);
    } catch (e) {
      $("replay-progress").textContent = "cannot read the log: " + e.message;
      return;
    }
    const w = replayWorker();
    const megabytes = (bytes.length / 1048576).toFixed(1);
    $("replay-progress").textContent = "replaying " + megabytes + " MB";
    w.onmessage = (event) => {
      if (event.data.progress !== undefined) {
        $("replay-progress").textContent = "replaying: " +
            (event.data.progress / 1048576).toFixed(0) + " of " + megabytes + " MB read";
        return;
      }
      showReplay(event.data.text, event.data.json);
      $("replay-progress").textContent = "replayed " + megabytes + " MB";
      document.body.dataset.replayed = "true";
    };
    document.body.dataset.replayed = "false";
    w.postMessage({bytes: bytes}, [bytes.buffer]);
  }

  function setUpReplay() {
    $("log-file").addEventListener("change", () => {
      const file = $("log-file").files[0];
      if (file) replayLog(file);
    });
    $("replay-pasted").addEventListener("click", () => replayLog(new Blob([$("log-text").value])));
    document.addEventListener("dragover", (event) => {
      event.preventDefault();
      document.body.classList.add("dropping");
    });
    document.addEventListener("dragleave", () => document.body.classList.remove("dropping"));
    document.addEventListener("drop", (event) => {
      event.preventDefault();
      document.body.classList.remove("dropping");
      const file = event.dataTransfer && event.dataTransfer.files[0];
      if (file) replayLog(file);
    });
  }

  function copy(text) {
    const said = (what) => {
      $("copied").textContent = what;
      setTimeout(() => { $("copied").textContent = ""; }, 2000);
    };
    if (navigator.clipboard) {
      navigator.clipboard.writeText(text).then(() => said("copied"), () => said("could not copy"));
    } else {
      said("could not copy");
    }
  }

  function download(blob, name) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }
  function pictureName(extension) {
    return "roi-" + answer.fields.conversion + "." + extension;
  }
  function downloadPng() {
    const svg = new Blob([answer.svg], {type: "image/svg+xml"});
    const image = new Image();
    image.onload = () => {
      const canvas = document.createElement("canvas");
      const size = (name) => parseFloat(new RegExp(name + '="([0-9.]+)"').exec(answer.svg)[1]);
      canvas.width = Math.round(size("width") * 2);
      canvas.height = Math.round(size("height") * 2);
      const context = canvas.getContext("2d");
      context.scale(2, 2);
      context.drawImage(image, 0, 0);
      canvas.toBlob((png) => download(png, pictureName("png")), "image/png");
      URL.revokeObjectURL(image.src);
    };
    image.src = URL.createObjectURL(svg);
  }

  function setUpTakeaways() {
    $("copy").addEventListener("click", () => copy($("command").textContent));
    $("copy-link").addEventListener("click", () => { settle(); copy(location.href); });
    // The lines of every step on screen, as the log box shows them.
    $("copy-log").addEventListener("click", () => copy(answer ? $("log").textContent : ""));
    $("copy-cpp").addEventListener("click", () => copy(cppOfScreen()));
    // roicalc's own picture at every width: the stacked one is for a narrow screen only.
    $("download-svg").addEventListener("click", () => {
      if (!answer) return;
      const wide = JSON.parse(exploreWide(answer.command.replace(/^roicalc /, ""), logged));
      download(new Blob([wide.ok ? wide.svg : answer.svg], {type: "image/svg+xml"}),
               pictureName("svg"));
    });
    $("download-png").addEventListener("click", () => { if (answer) downloadPng(); });
    $("copy-table-tsv").addEventListener("click", () => copy(tableText("\t")));
    $("copy-table-csv").addEventListener("click", () => copy(tableText(",")));
    $("download-table").addEventListener("click", () => {
      if (answer) download(new Blob([tableText(",")], {type: "text/csv"}), pictureName("csv"));
    });
  }
  // The C++ of what is on screen: a chain's steps one call after another on each rectangle,
  // as the shell pipeline hands each step the results of the one before.
  function cppOfScreen() {
    if (!answer) return "";
    if (chainAnswers.length === 0) return answer.cpp;
    const calls = [answer.call].concat(chainAnswers.map((a) => a.call));
    const results = chainAnswers[chainAnswers.length - 1].results;
    if (answer.inputs.length === 1) {
      return "roiCalculator calc;\n__tagKelnRect rect" + answer.inputs[0] + ";\n" +
          calls.join("\n") + "\n// rect is now " + results[0];
    }
    return "roiCalculator calc;\n__tagKelnRect rects[] = {" + answer.inputs.join(", ") + "};\n" +
        "for (__tagKelnRect& rect : rects) {\n    " + calls.join("\n    ") + "\n}\n" +
        "// rects are now " + results.join(", ");
  }
  window.roiCppCall = cppOfScreen;
  window.roiTable = (separator) => tableText(separator);

  createExplorer().then((module) => {
    const roiExplore = module.cwrap("roiExplore", "string", ["string", "string", "number"]);
    buildForm(JSON.parse(module.cwrap("roiParameters", "string", [])()));
    $("build").textContent = "roicalc " + form.version + ", library build " + form.build;
    // On a narrow screen the stages are drawn one under another, their text kept readable.
    const narrow = window.matchMedia("(max-width: 600px)");
    explore = (command, logged) => roiExplore(command, logged, narrow.matches ? 1 : 0);
    exploreWide = (command, logged) => roiExplore(command, logged, 0);
    narrow.addEventListener("change", () => { if (answer) run(commandFromFields(), false); });
    setUpReplay();
    for (const c of Object.keys(examples)) {
      $("conversion").value = c;
      fillFromWords(examples[c]);
      saveFields();
    }
    $("conversion").addEventListener("change", () => {
      const c = $("conversion").value;
      const f = perConversion[c];
      $("rect").value = f.rect;
      for (const k of form.fields) setField(k, f[k.id]);
      showFields();
      run(commandFromFields(), false);
      changed(true);
    });
    for (const id of ids.filter((i) => i !== "conversion")) {
      $(id).addEventListener("input", () => { saveFields(); run(commandFromFields(), false); changed(false); });
      $(id).addEventListener("change", () => { saveFields(); run(commandFromFields(), false); changed(true); });
    }
    $("picture").addEventListener("pointerdown", pointerDown);
    $("picture").addEventListener("pointermove", pointerMove);
    $("picture").addEventListener("pointerup", pointerUp);
    $("picture").addEventListener("pointercancel", pointerUp);
    $("picture").addEventListener("keydown", key);
    $("picture").addEventListener("keyup", () => changed(false));
    setUpTakeaways();
    $("add-step").addEventListener("click", () => {
      // A cover scale from the image the results are in to half its size (the module's
      // example step where that image is not known).
      const last = chainAnswers.length ? chainAnswers[chainAnswers.length - 1] : answer;
      const w = last ? last.output.width : 0, h = last ? last.output.height : 0;
      tail.push(w > 0 && h > 0 ? "scale --src " + w + "x" + h + " --target " +
                Math.max(1, Math.round(w / 2)) + "x" + Math.max(1, Math.round(h / 2)) : form.step);
      showSteps();
      runChain();
      changed(true);
    });
    $("way-back").addEventListener("change", wayBack);
    window.addEventListener("hashchange", fromFragment);
    window.addEventListener("popstate", fromFragment);
    $("conversion").value = "crop";
    fillFromWords(examples.crop);
    fromFragment();
    document.body.dataset.ready = "true";
  });
