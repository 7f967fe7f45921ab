  // Part 4 of 4: what can be taken away (picture, link, log, C++ call, table), and the
  // start-up once the module is there.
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
  // The pictures to take away, as roicalc draws them (never stacked): one, or one a step of
  // a chain, each the step's own command with the rectangles it was handed.
  function pictures() {
    const steps = [answer].concat(chainAnswers);
    return steps.map((a, i) => {
      const wide = JSON.parse(exploreWide(a.command.replace(/^roicalc /, ""), i === 0 ? logged : ""));
      const name = (extension) => steps.length === 1 ? pictureName(extension)
          : "roi-step" + (i + 1) + "-" + a.fields.conversion + "." + extension;
      return {svg: wide.ok ? wide.svg : a.svg, name: name};
    });
  }
  function downloadPng(picture) {
    const svg = new Blob([picture.svg], {type: "image/svg+xml"});
    const image = new Image();
    image.onload = () => {
      const canvas = document.createElement("canvas");
      const size = (name) => parseFloat(new RegExp(name + '="([0-9.]+)"').exec(picture.svg)[1]);
      canvas.width = Math.round(size("width") * 2);
      canvas.height = Math.round(size("height") * 2);
      const context = canvas.getContext("2d");
      context.scale(2, 2);
      context.drawImage(image, 0, 0);
      canvas.toBlob((png) => download(png, picture.name("png")), "image/png");
      URL.revokeObjectURL(image.src);
    };
    image.src = URL.createObjectURL(svg);
  }

  function setUpTakeaways() {
    $("copy").addEventListener("click", () => copy($("command").value));
    $("copy-link").addEventListener("click", () => { settle(); copy(location.href); });
    // The lines of every step on screen, as the log box shows them.
    $("copy-log").addEventListener("click", () => copy(answer ? $("log").textContent : ""));
    $("copy-cpp").addEventListener("click", () => copy(cppOfScreen()));
    // roicalc's own picture at every width: the stacked one is for a narrow screen only.
    $("download-svg").addEventListener("click", () => {
      if (!answer) return;
      for (const p of pictures()) download(new Blob([p.svg], {type: "image/svg+xml"}), p.name("svg"));
    });
    $("download-png").addEventListener("click", () => {
      if (answer) for (const p of pictures()) downloadPng(p);
    });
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

  // The controls beside the fields that change the request: a step added, the way back, the
  // expected answer, the command line.
  function setUpRequestControls() {
    $("add-step").addEventListener("click", () => {
      // A cover scale from the image the results are in to half its size (the module's
      // example step where that image is not known).
      const last = chainAnswers.length ? chainAnswers[chainAnswers.length - 1] : answer;
      const w = last ? last.output.width : 0, h = last ? last.output.height : 0;
      const current = !document.body.classList.contains("is-stale");
      tail.push(current && w > 0 && h > 0 ? "scale --src " + w + "x" + h + " --target " +
                Math.max(1, Math.round(w / 2)) + "x" + Math.max(1, Math.round(h / 2)) : form.step);
      showSteps();
      refresh();
      changed(true);
      $("step-" + (tail.length + 1)).focus();  // where the new step is typed
    });
    $("way-back").addEventListener("change", () => { refresh(); changed(true); });
    $("expect").addEventListener("input", () => { showExpectation(); changed(false); });
    $("command").addEventListener("input", () => { commandTyped(); changed(false); });
    // Left: the command as the fields make it (the same request, written out whole).
    $("command").addEventListener("change", () => {
      if (!document.body.classList.contains("is-stale")) $("command").value = shownCommand;
      changed(true);
    });
  }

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
    explains($("picture"), "why");
    explains($("chain-pictures"), "why");
    explains($("way-back-picture"), "why");
    setUpRequestControls();
    window.addEventListener("hashchange", fromFragment);
    window.addEventListener("popstate", fromFragment);
    $("conversion").value = "crop";
    fillFromWords(examples.crop);
    fromFragment();
    document.body.dataset.ready = "true";
  });
