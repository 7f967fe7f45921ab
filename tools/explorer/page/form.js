  // The page's script, part 1 of 4 (form.js, handling.js, replay.js, log.js, joined in this order
  // inside one closure): the form built from the module's table of parameters, the command
  // it makes, the answer shown, the steps of a chain and the way back.
  const $ = (id) => document.getElementById(id);
  // The conversions' parameters, as the module's table declares them (roiParameters): the
  // form is built from it, and so is the command it makes.
  let form = null;
  let ids = ["conversion", "rect"];
  let textIds = ["rect"];
  const examples = {};  // each conversion starts from the README's example request of it
  const optionField = {rect: "rect"};  // an option, or an error's name for a value, to its field
  const byOption = {};
  const byOpposite = {};
  function field(id) { return form.fields.find((f) => f.id === id); }
  function conversionOf(c) { return form.conversions.find((k) => k.name === c); }
  function fieldValue(f) {
    const el = $(f.id);
    return f.kind === "text" ? el.value : f.kind === "checkbox" ? el.checked : el.value === "on";
  }
  function setField(f, v) {
    const el = $(f.id);
    if (f.kind === "text") el.value = v;
    else if (f.kind === "checkbox") el.checked = !!v;
    else el.value = v ? "on" : "off";
  }
  function buildForm(description) {
    form = description;
    const box = $("parameter-fields");
    for (const f of form.fields) {
      const div = document.createElement("div");
      div.dataset.for = f.for.join(" ");
      const label = document.createElement("label");
      label.htmlFor = f.id;
      label.textContent = f.label;
      let input;
      if (f.kind === "choice") {
        input = document.createElement("select");
        f.choices.forEach((text, i) => {
          const option = document.createElement("option");
          option.value = i ? "on" : "off";
          option.textContent = text;
          input.appendChild(option);
        });
      } else {
        input = document.createElement("input");
        input.type = f.kind === "checkbox" ? "checkbox" : "text";
      }
      input.id = f.id;
      if (f.kind === "checkbox") {
        div.className = "row";
        div.append(input, label);
      } else {
        div.append(label, input);
      }
      box.appendChild(div);
      optionField[f.option] = f.id;
      byOption[f.option] = f;
      if (f.opposite) byOpposite[f.opposite] = f;
    }
    optionField[form.rectOption] = "rect";
    ids = ["conversion", "rect", ...form.fields.map((f) => f.id)];
    textIds = ["rect", ...form.fields.filter((f) => f.kind === "text").map((f) => f.id)];
    for (const c of form.conversions) examples[c.name] = c.example;
  }
  let explore = null;
  let exploreWide = null;  // the same, never stacked (the picture as roicalc draws it)
  let answer = null;
  let logLevel = null;  // --log-level as typed, kept in the command
  const perConversion = {};

  function showFields() {
    const c = $("conversion").value;
    document.querySelectorAll("[data-for]").forEach((el) => {
      el.classList.toggle("hidden", !el.dataset.for.split(" ").includes(c));
    });
  }

  // The command from the controls, as typed after "roicalc".
  // The rectangles of the field, each as typed.
  function rectTexts() {
    const texts = $("rect").value.split(";").map((t) => t.trim()).filter((t) => t !== "");
    return texts.length ? texts : [""];
  }
  function commandFromFields() {
    const c = $("conversion").value;
    const parts = [c, ...rectTexts()];
    for (const id of conversionOf(c).fields) {
      const f = field(id);
      if (f.kind === "text") {
        const text = $(id).value.trim();
        if (text !== "" || !f.optional) parts.push(f.option, text);
      }
      else if (fieldValue(f)) parts.push(f.option);
    }
    if (logLevel !== null) parts.push(form.logLevelOption, logLevel);
    return parts.map(shellWord).join(" ");
  }
  // A word as a shell reads it back: as it stands where it holds only what a rectangle, a
  // size or an option is made of, else in single quotes (a quote in it, or a blank, stays
  // part of the word, and the error that follows is about that word).
  function shellWord(p) {
    return /^[\w,.:+=\/-]+$/.test(p) ? p : "'" + p.replace(/'/g, "'\\''") + "'";
  }

  function saveFields() {
    const c = $("conversion").value;
    perConversion[c] = {rect: $("rect").value};
    for (const f of form.fields) perConversion[c][f.id] = fieldValue(f);
  }

  // The fields as a command names them, as far as its words can be read: a command that does
  // not parse is still shown in the form as typed.
  function fillFromWords(text) {
    const words = text.replace(/\\\r?\n/g, " ").trim().split(/\s+/)
        .filter((w) => w !== "$" && w !== "roicalc");
    const c = words.find((w) => examples[w] !== undefined);
    if (c) $("conversion").value = c;
    // Every field from the command alone: what it does not name is at its default.
    for (const f of form.fields) setField(f, f.default);
    const rects = [];
    logLevel = null;
    for (let i = 0; i < words.length; ++i) {
      const w = words[i];
      if (w === c) continue;
      if (byOption[w] && byOption[w].kind !== "text") { setField(byOption[w], true); continue; }
      if (byOpposite[w]) { setField(byOpposite[w], false); continue; }
      if (w === form.logLevelOption && i + 1 < words.length) { logLevel = words[++i]; continue; }
      if (optionField[w] && i + 1 < words.length) { $(optionField[w]).value = words[++i]; continue; }
      if (!w.startsWith("-")) rects.push(...w.split(";").filter((t) => t !== ""));
    }
    $("rect").value = rects.join("; ");
    showFields();
  }

  function fill(fields) {
    $("conversion").value = fields.conversion;
    $("rect").value = fields.rect;
    for (const f of form.fields) setField(f, fields[f.id]);
    showFields();
    saveFields();
  }

  // Marks the field an error is about (a later step's error, that step's own field), and
  // everything on screen that comes from the input as not current: the answer, the
  // command, and the copies and downloads, whose buttons say why they are off.
  const takeaways = ["copy", "copy-link", "copy-log", "copy-cpp", "download-svg", "download-png",
                     "copy-table-tsv", "copy-table-csv", "download-table"];
  function markInvalid(error, stepField) {
    for (const id of textIds) $(id).removeAttribute("aria-invalid");
    document.querySelectorAll("#step-list textarea").forEach((el) => el.removeAttribute("aria-invalid"));
    const named = /roicalc: (--[a-z-]+|rect)(?: \d+)?:/.exec(error || "");
    const invalid = stepField ? $(stepField) : named && optionField[named[1]] ? $(optionField[named[1]]) : null;
    // The message stands beside the field it is about, as well as above the answer.
    const message = $("field-error");
    for (const el of document.querySelectorAll("[aria-describedby=field-error]")) {
      el.removeAttribute("aria-describedby");
    }
    message.textContent = invalid ? error : "";
    message.classList.toggle("hidden", !invalid);
    if (invalid) {
      invalid.setAttribute("aria-invalid", "true");
      invalid.setAttribute("aria-describedby", "field-error");
      (invalid.closest(".step") || invalid).insertAdjacentElement("afterend", message);
    }
    const stale = error !== null;
    document.body.classList.toggle("is-stale", stale);
    for (const id of ["result", "picture", "log", "command", "chain-pictures", "way-back-view",
                      "stage-table"]) {
      $(id).classList.toggle("stale", stale);
    }
    const why = stale ? "not current: the input is invalid (" +
        error.split("\n")[0].replace(/^roicalc: /, "") + ")" : "";
    for (const id of takeaways) {
      $(id).disabled = stale;
      if (stale) $(id).title = why;
      else $(id).removeAttribute("title");
    }
  }

  // The command line: what the fields make, written into it unless one is typing there (what
  // is typed stays as typed until the box is left).
  let shownCommand = "";
  function showCommand(text) {
    shownCommand = text;
    if (document.activeElement !== $("command")) $("command").value = text;
    fitCommand();
  }
  // A text box's whole text in view: the box grows with it.
  function fitToText(box) {
    box.style.height = "auto";
    box.style.height = box.scrollHeight + 2 + "px";
  }
  function fitCommand() {
    fitToText($("command"));
  }
  // A command typed or pasted into the command line: the fields follow it, and an error is
  // marked at its place in the text.
  function commandTyped() {
    const text = $("command").value;
    fitCommand();
    const ok = runPipeline(text, true);
    markInCommand(ok ? null : $("error").textContent, text);
    return ok;
  }
  // Where in the command text an error is: a step's own part (step N), and in it the column a
  // shell-syntax error names, the value an error quotes, or the option it names.
  function markInCommand(error, text) {
    const box = $("command-mark");
    box.textContent = "";
    box.classList.toggle("hidden", !error);
    $("command").removeAttribute("aria-invalid");
    if (!error) return;
    $("command").setAttribute("aria-invalid", "true");
    const bars = [...text.matchAll(/\|/g)].map((m) => m.index);
    const stepOf = /^step (\d+): /.exec(error);
    const k = stepOf ? Number(stepOf[1]) - 1 : 0;
    const from = k === 0 ? 0 : (bars[k - 1] === undefined ? text.length : bars[k - 1] + 1);
    const to = bars[k] === undefined ? text.length : bars[k];
    const step = text.slice(from, to);
    let at = -1, length = 0;
    const column = /shell syntax at column (\d+) \("((?:[^"\\]|\\.)*)"(?:\.\.\.)?\)/.exec(error);
    const quoted = /"((?:[^"\\]|\\.)+)"/.exec(error.replace(/^.*?roicalc: /, ""));
    const option = /roicalc: (--[a-z-]+)/.exec(error);
    for (const part of [column && column[2].slice(0, 2), quoted && quoted[1].replace(/\\(.)/g, "$1"),
                        option && option[1]]) {
      if (at < 0 && part) {
        at = step.indexOf(part);
        length = part.length;
      }
    }
    if (at < 0) { at = 0; length = step.length; }
    const before = from + at;
    box.append(text.slice(0, before));
    const mark = document.createElement("mark");
    mark.textContent = text.slice(before, before + Math.max(1, length)) || " ";
    box.append(mark, text.slice(before + Math.max(1, length)));
  }

  // The steps after the first: each as typed after "roicalc", without rectangles; each is
  // handed the results of the step before, as a shell pipeline of roicalc commands is.
  let tail = [];
  function showSteps() {
    const list = $("step-list");
    $("parameter-fields").after($("field-error"));  // kept out of the rows made anew
    list.textContent = "";
    tail.forEach((text, i) => {
      const row = document.createElement("div");
      row.className = "step";
      // The whole step in view, wrapped at blanks: it grows with its text.
      const input = document.createElement("textarea");
      input.rows = 1;
      input.spellcheck = false;
      input.value = text;
      input.id = "step-" + (i + 2);
      input.setAttribute("aria-label", "step " + (i + 2));
      input.addEventListener("input", () => { fitToText(input); tail[i] = input.value; refresh(); changed(false); });
      requestAnimationFrame(() => fitToText(input));
      const remove = document.createElement("button");
      remove.type = "button";
      remove.textContent = "remove";
      remove.addEventListener("click", () => { tail.splice(i, 1); showSteps(); refresh(); changed(true); });
      row.append(input, remove);
      list.appendChild(row);
    });
  }
  // A later step as typed, without a prompt or the tool's name before it.
  function bareStep(text) {
    return text.trim().replace(/^\$\s+/, "").replace(/^roicalc(\s+|$)/, "");
  }
  // A later step's command with the rectangles it is handed.
  function withRects(text, rects) {
    const words = bareStep(text).split(/\s+/);
    return [words[0], ...rects, ...words.slice(1)].join(" ");
  }
  let chainAnswers = [];
  // The table of every rectangle through every step: a row a rectangle, a column a stage
  // (a later step's first stage, its input, is the step before's last, shown once).
  function stageTable() {
    if (!answer) return null;
    const steps = [answer].concat(chainAnswers);
    const chained = steps.length > 1;
    const head = ["rectangle"];
    const rows = answer.table.rows.map((row, k) => ["rect " + (k + 1)]);
    steps.forEach((a, i) => {
      const from = i === 0 ? 0 : 1;
      a.table.stages.slice(from).forEach((title, j) => {
        head.push((chained ? "step " + (i + 1) + ": " : "") + title);
        rows.forEach((row, k) => row.push((a.table.rows[k] || [])[from + j] || ""));
      });
    });
    return [head].concat(rows);
  }
  function tableText(separator) {
    return tableAsText(stageTable(), separator);
  }
  function tableAsText(table, separator) {
    if (!table) return "";
    const cell = (c) => separator === "," && /[",\n]/.test(c) ? '"' + c.replace(/"/g, '""') + '"' : c;
    return table.map((row) => row.map(cell).join(separator)).join("\n") + "\n";
  }
  function showTable() {
    showTableIn($("stage-table"), stageTable());
  }
  function showTableIn(box, table) {
    box.textContent = "";
    if (!table) return;
    table.forEach((row, r) => {
      const tr = document.createElement("tr");
      row.forEach((c, i) => {
        const cell = document.createElement(r === 0 || i === 0 ? "th" : "td");
        if (r === 0) cell.scope = "col";
        else if (i === 0) cell.scope = "row";
        cell.textContent = c;
        tr.appendChild(cell);
      });
      box.appendChild(tr);
    });
  }

  // Runs the steps after the first on its results; the last step's results are the page's.
  function runChain() {
    const ok = runSteps();
    showTable();
    wayBack();
    return ok;
  }
  // A step the calculator rejects is said beside the result, as the shell pipeline says it.
  function runSteps() {
    chainAnswers = [];
    const rejections = [];
    $("chain-pictures").textContent = "";
    if (!answer || tail.length === 0) return true;
    let results = answer.result.split("\n").map((r) => r.split(" ").join(","));
    const commands = [answer.command];
    let logLines = answer.log.slice();
    for (let i = 0; i < tail.length; ++i) {
      const refused = stepRefused(tail[i]);
      const a = refused ? {ok: false, error: refused} : JSON.parse(explore(withRects(tail[i], results), ""));
      if (!a.ok) {
        $("error").textContent = "step " + (i + 2) + ": " + a.error;
        markInvalid(a.error, "step-" + (i + 2));
        return false;
      }
      if (a.rejected) {
        rejections.push("step " + (i + 2) + " rejected: " + a.rejection +
                        "; its rectangles are passed on as they were");
      }
      chainAnswers.push(a);
      commands.push("roicalc " + bareStep(tail[i]));
      results = a.result.split("\n").map((r) => r.split(" ").join(","));
      logLines = logLines.concat(a.log);
      const figure = document.createElement("div");
      figure.setAttribute("role", "img");
      figure.setAttribute("aria-label", "step " + (i + 2));
      figure.innerHTML = a.svg;
      explained(figure);
      $("chain-pictures").appendChild(figure);
    }
    const last = chainAnswers[chainAnswers.length - 1];
    $("error").textContent = "";
    markInvalid(null);
    $("rejected-note").textContent = [firstRejection()].concat(rejections)
        .filter((t) => t !== "").join("; ");
    $("result").textContent = last.result;
    $("log").textContent = logLines.join("\n");
    showCommand(commands.join(" | "));
    return true;
  }

  // Why a later step cannot stand in the pipeline the page prints, or null: an empty one (a
  // trailing or doubled |), or one with rectangles of its own, which roicalc converts instead
  // of those it is handed (it reads its input only when none is on its command line).
  function stepRefused(text) {
    const step = bareStep(text);
    if (step === "") {
      return "roicalc: an empty step: each | is followed by a roicalc command (as typed after " +
          "roicalc, without rectangles); remove the step or give it one";
    }
    const alone = JSON.parse(explore(step, ""));
    if (alone.ok) {
      return "roicalc: this step has rectangles of its own (" + alone.fields.rect + "): in a " +
          "pipeline roicalc converts those and ignores the results it is handed; take them out " +
          "to convert the step before's results";
    }
    return null;
  }

  // The answer against the one expected (the expect field, a link's &expect=): every
  // rectangle of the last step's results, in order, as l,t,r,b, several separated by ;.
  function showExpectation() {
    const note = $("expect-note"), field = $("expect");
    const text = field.value.trim();
    field.removeAttribute("aria-invalid");
    delete note.dataset.expect;
    if (text === "") {
      note.textContent = "";
      return;
    }
    const expected = text.split(";").map((t) => t.trim()).filter((t) => t !== "");
    const edges = expected.map((t) => t.split(/\s*,\s*|\s+/).map((v) => /^[-+]?\d+$/.test(v) ? Number(v) : NaN));
    if (edges.some((e) => e.length !== 4 || e.some(isNaN))) {
      field.setAttribute("aria-invalid", "true");
      note.textContent = "expected: not a list of l,t,r,b (several separated by ;)";
      return;
    }
    if (document.body.classList.contains("is-stale")) {
      note.textContent = "expected: undecided, the input is invalid";
      return;
    }
    const got = $("result").textContent.split("\n").map((r) => r.split(" ").map(Number));
    const met = got.length === edges.length && got.every((r, k) => r.every((v, i) => v === edges[k][i]));
    note.dataset.expect = met ? "met" : "unmet";
    note.textContent = met ? "as expected" : "not as expected: expected " +
        edges.map((e) => e.join(" ")).join("; ") + ", got " + got.map((r) => r.join(" ")).join("; ");
  }

  function firstRejection() {
    return answer && answer.rejected
        ? (tail.length ? "step 1 " : "") + "rejected: " + answer.rejection +
          "; the rectangle is left as it was" : "";
  }

  // Everything on screen from what the fields hold now: the first step, then the others.
  function refresh() {
    return run(commandFromFields(), false);
  }

  let logged = "";  // a replayed call's logged result, drawn beside this build's
  function run(command, fromFragment) {
    const ok = runCommand(command, fromFragment);
    showExpectation();
    return ok;
  }
  function runCommand(command, fromFragment) {
    if (document.activeElement !== $("command")) markInCommand(null, "");
    if (!fromFragment) logged = "";
    const a = JSON.parse(explore(command, logged));
    $("error").textContent = a.ok ? "" : a.error;
    if (!a.ok) {
      markInvalid(a.error);
      if (fromFragment) {
        fillFromWords(command);
        showCommand(command);
      }
      return false;
    }
    markInvalid(null);
    answer = a;
    if (fromFragment) {
      fill(a.fields);
      const level = new RegExp(form.logLevelOption + "\\s+(\\S+)").exec(command);
      logLevel = level ? level[1] : null;
    }
    $("notes").textContent = a.notes.join("; ");
    $("result").textContent = a.result;
    $("rejected-note").textContent = firstRejection();
    $("picture").innerHTML = a.svg;
    explained($("picture"), "why");
    $("why-box").classList.remove("floating");
    const svg = $("picture").querySelector("svg");
    if (svg) {
      svg.setAttribute("role", "img");
      const title = document.createElementNS("http://www.w3.org/2000/svg", "title");
      title.textContent = a.command + ": " + a.result;
      svg.insertBefore(title, svg.firstChild);
    }
    $("log").textContent = a.log.join("\n");
    showCommand(a.command);
    showSelected();
    const ok = runChain();
    const figures = $("chain-pictures").children;
    listStage(figures.length ? figures[figures.length - 1] : $("picture"), null);
    return ok;
  }

  // The way back: for a cover scale the other direction, for the crop chain out of the crop
  // (or into it), applied to the results; for a chain of steps, each step's way back from the
  // last step's results to the first's input, as a shell pipeline; the round trip's drift
  // from the original. A chain with a zoom has none.
  function wayBack() {
    const f = answer && answer.fields;
    const steps = answer ? [answer].concat(chainAnswers) : [];
    const back = steps.some((s) => s.wayBack === "") ? "" : steps.length ? steps[steps.length - 1].wayBack : "";
    const show = $("way-back").checked && back !== "";
    // A step without an inverse (a zoom, a clamp) leaves the chain without a way back: said.
    $("way-back").disabled = back === "";
    $("way-back-none").textContent = back !== "" ? "" : "no way back: " + (steps.length > 1
        ? "a step of the chain (a zoom or a check) has no inverse step" : "a zoom or a check has no inverse step");
    $("way-back-view").classList.toggle("hidden", !show);
    if (!show) return;
    // The first rectangle's original is drawn beside its round trip; every one's drift is said.
    const originals = f.rect.split(";").map((t) => t.trim()).filter((t) => t !== "");
    const commands = [back].concat(steps.slice(0, -1).reverse().map((s) => s.wayBackStep));
    $("way-back-command").textContent = commands.map((c) => "roicalc " + c).join(" | ");
    let a = null, rects = null;
    for (let i = 0; i < commands.length; ++i) {
      const command = i === 0 ? commands[0] : withRects(commands[i], rects);
      a = JSON.parse(explore(command, i === commands.length - 1 ? "original=" + originals[0] : ""));
      if (!a.ok) break;
      rects = a.result.split("\n").map((r) => r.split(" ").join(","));
    }
    if (!a.ok) {
      $("way-back-result").textContent = a.error;
      $("way-back-drift").textContent = "";
      $("way-back-picture").innerHTML = "";
      return;
    }
    const drift = (round, original) => round.map((v, i) => {
      const d = v - original[i];
      return (d > 0 ? "+" : "") + d;
    }).join(" ");
    const rounds = a.result.split("\n").map((r) => r.split(" ").map(Number));
    // A rectangle the chain dropped (its result 0 0 0 0) has no round trip to measure.
    const results = steps[steps.length - 1].result.split("\n");
    const driftOf = (r, k) => results[k] === "0 0 0 0" ? "dropped (0 0 0 0), no round trip"
        : drift(r, originals[k].split(",").map(Number));
    $("way-back-result").textContent = a.result;
    $("way-back-drift").textContent = rounds.length === 1 ? driftOf(rounds[0], 0)
        : rounds.map((r, k) => "rect " + (k + 1) + ": " + driftOf(r, k)).join("; ");
    $("way-back-picture").innerHTML = a.svg;
    explained($("way-back-picture"));
  }
