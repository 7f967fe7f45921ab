  // Part 3 of 4: a device's log, replayed once in a worker by roicalc replay's own code, and
  // shown as roicalc reports it: the summary with its digest and messages, every call in log
  // order in a list that holds only the rows in view, a filter by status and by thread, and
  // an opened call's lines beside this build's with its picture and table.

  // The log's bytes as the worker reads them: a gzip decompressed, UTF-16 as UTF-8, a zip
  // refused (the worker's own, put in its code beside workerCode).
  async function logBytes(blob, name) {
    let bytes = new Uint8Array(await blob.arrayBuffer());
    if (bytes[0] === 0x1f && bytes[1] === 0x8b) {
      // A gzip that ends early or is damaged is refused whole, as roicalc refuses it.
      const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("gzip")).getReader();
      const parts = [];
      let size = 0;
      try {
        for (let r = await reader.read(); !r.done; r = await reader.read()) {
          parts.push(r.value);
          size += r.value.length;
        }
      } catch (e) {
        throw new Error("cannot open " + name + ": compressed data roicalc cannot read (" +
                        (/end|truncat|fetch/i.test(e.message) ? "truncated gzip input" : "damaged gzip input: " + e.message) + ")");
      }
      bytes = new Uint8Array(size);
      let at = 0;
      for (const p of parts) { bytes.set(p, at); at += p.length; }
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
  // The worker's own code, after the module's: it reads and decodes the log, feeds it to
  // the module as the module asks, and posts the calls in batches; it keeps each call's
  // lines, which the page asks for when a call is opened. A new log ends the worker, and
  // with it the log being read and everything kept of it.
  function workerCode() {
    const ready = createExplorer();
    let module = null, bytes = null, at = 0, reported = 0, pending = "", batch = [], sent = 0;
    let summary = null, messages = "";
    const kept = [];  // each call's lines, by its place in the report
    const post = () => {
      if (batch.length) postMessage({calls: batch});
      batch = [];
      sent = Date.now();
    };
    self.roiLogRead = (buffer, room) => {
      const n = Math.min(room, bytes.length - at);
      module.HEAPU8.set(bytes.subarray(at, at + n), buffer);
      at += n;
      if (at - reported >= (1 << 22)) {
        reported = at;
        postMessage({progress: at});
      }
      return n;
    };
    self.roiReplayOut = (text) => {
      const lines = (pending + text).split("\n");
      pending = lines.pop();  // a line not yet ended
      for (const line of lines) {
        const c = JSON.parse(line);
        if (c.summary) {
          summary = c.summary;
          continue;
        }
        kept.push({lines: c.lines, numbers: c.line_numbers, expected: c.expected,
                   differsAt: c.differs_at});
        batch.push({at: kept.length - 1, line: c.line, method: c.method, status: c.status,
                    pid: c.pid, tid: c.tid, request: c.request, logged: c.logged,
                    reason: c.reason, difference: c.difference});
      }
      if (batch.length >= 4096 || Date.now() - sent > 200) post();
    };
    self.roiReplayMessages = (text) => { messages = text; };
    onmessage = async (event) => {
      if (event.data.open !== undefined) {
        postMessage({opened: event.data.open, call: kept[event.data.open]});
        return;
      }
      module = await ready;
      try {
        bytes = await logBytes(event.data.log, event.data.name);
      } catch (e) {
        postMessage({failed: e.message});
        return;
      }
      const size = bytes.length;
      postMessage({size: size});
      const status = module.cwrap("roiReplayLog", "number", ["string"])(event.data.name);
      bytes = null;
      post();
      postMessage({done: true, size: size, summary: summary, messages: messages, status: status});
    };
  }

  let workerUrl = null;
  let replayer = null;
  const replayed = {calls: [], shown: [], threads: new Set()};
  const rowHeight = 28;

  function rowText(c) {
    const thread = c.pid === null ? "" : " (pid " + c.pid + (c.tid === null ? "" : ", tid " + c.tid) + ")";
    return "line " + c.line + ": " + c.method + ": " + c.status + thread;
  }
  function threadOf(c) { return c.pid === null ? "" : c.pid + "/" + (c.tid === null ? "" : c.tid); }

  // The calls the filters let through, in log order.
  function filterCalls() {
    const status = $("replay-status").value, thread = $("replay-thread").value;
    replayed.shown = replayed.calls.filter((c) =>
      (status === "" || c.status === status) && (thread === "" || threadOf(c) === thread));
    $("replay-count").textContent = replayed.shown.length + " of " + replayed.calls.length + " calls";
    $("replay-spacer").style.height = (replayed.shown.length * rowHeight) + "px";
    drawRows();
  }
  // Only the rows in view (and a few around them) are in the page.
  function drawRows() {
    const box = $("replay-list"), list = $("replay-calls");
    const first = Math.max(0, Math.floor(box.scrollTop / rowHeight) - 5);
    const last = Math.min(replayed.shown.length, first + Math.ceil(box.clientHeight / rowHeight) + 10);
    list.style.top = (first * rowHeight) + "px";
    list.textContent = "";
    for (let i = first; i < last; ++i) {
      const c = replayed.shown[i];
      const item = document.createElement("li");
      item.dataset.status = c.status;
      item.setAttribute("aria-setsize", replayed.shown.length);
      item.setAttribute("aria-posinset", i + 1);
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = rowText(c);
      if (c === openedCall) button.setAttribute("aria-current", "true");
      button.addEventListener("click", () => { openCall(c); changed(true); });
      item.appendChild(button);
      list.appendChild(item);
    }
  }
  // A call is reported when it ends: threads' calls can end out of their first lines'
  // order. Each batch is sorted and merged into the calls so far, in one pass.
  const inLogOrder = (a, b) => a.line - b.line || a.at - b.at;
  function addCalls(calls) {
    calls.sort(inLogOrder);
    const so = replayed.calls;
    if (so.length === 0 || calls.length === 0 || inLogOrder(so[so.length - 1], calls[0]) <= 0) {
      for (const c of calls) so.push(c);
    } else {
      const merged = new Array(so.length + calls.length);
      let i = 0, j = 0, k = 0;
      while (i < so.length && j < calls.length) {
        merged[k++] = inLogOrder(so[i], calls[j]) <= 0 ? so[i++] : calls[j++];
      }
      while (i < so.length) merged[k++] = so[i++];
      while (j < calls.length) merged[k++] = calls[j++];
      replayed.calls = merged;
    }
    let newThreads = false;
    for (const c of calls) {
      const t = threadOf(c);
      if (t !== "" && !replayed.threads.has(t)) {
        replayed.threads.add(t);
        newThreads = true;
      }
    }
    if (newThreads) {
      const select = $("replay-thread"), chosen = select.value;
      select.length = 1;
      for (const t of [...replayed.threads].sort()) {
        const [pid, tid] = t.split("/");
        select.add(new Option("pid " + pid + (tid ? ", tid " + tid : ""), t));
      }
      select.value = chosen;
    }
    filterCalls();
  }

  // An opened call: its lines as logged beside this build's, the first that differs marked,
  // and its picture with the logged rectangle beside this build's at every stage.
  let openedCall = null;
  let openedTable = null;  // its table of stages
  // Why a call is as it is: the reason replay gives, and for an inconsistent one where it
  // first differs, its line and (in a crop chain) the step, as roicalc names them.
  function whyOf(c) {
    const d = c.difference;
    const at = d ? "first differs at its " + (d.line_kind || "last") + " line" +
        (d.step ? ", step: " + d.step : "") : "";
    const said = [c.reason || "", at].filter((t) => t !== "");
    return said.length ? "why: " + said.join("; ") : "";
  }
  function openCall(c) {
    openedCall = c;
    openedTable = null;
    linkedCall = null;
    drawRows();  // the opened row marked
    $("replay-call").classList.remove("hidden");
    $("replay-call-title").textContent = rowText(c);
    $("replay-call-request").textContent = c.request || "(no request: " +
        (c.status === "rejected" ? "the calculator refused the call" : "the log does not hold enough of it") + ")";
    $("replay-call-why").textContent = whyOf(c);
    $("replay-lines").textContent = "";
    $("replay-picture").textContent = "";
    $("replay-why").textContent = "";
    $("replay-table").textContent = "";
    const open = $("replay-call-open");
    if (c.request) {
      open.href = "#" + encodeURIComponent(c.request.replace(/^roicalc /, "")) +
                  (c.logged ? "&logged=" + c.logged.join(",") : "");
      open.classList.remove("hidden");
    } else {
      open.classList.add("hidden");
    }
    replayer.postMessage({open: c.at});
    $("replay-call-title").scrollIntoView({block: "nearest"});  // where it was tapped
  }
  function showOpened(call) {
    const c = openedCall;
    if (!c || !call) return;
    const rows = $("replay-lines");
    // From the method on, as replay compares them: the file and line number differ by build.
    const shown = (m) => m === undefined ? "(no line)" : m.slice(m.indexOf(" ") + 1);
    const n = Math.max(call.lines.length, call.expected ? call.expected.length : 0);
    for (let i = 0; i < n; ++i) {
      const tr = document.createElement("tr");
      const number = document.createElement("th");
      number.scope = "row";
      number.textContent = call.numbers[i] !== undefined ? String(call.numbers[i]) : "";
      // The logged line above this build's, both wrapped, the numbers that differ marked.
      const cell = document.createElement("td");
      const loggedText = shown(call.lines[i]);
      const builtText = call.expected ? shown(call.expected[i]) : "(not replayed)";
      cell.append(lineOf("logged", "logged", loggedText, builtText),
                  lineOf("built", "this build", builtText, loggedText));
      tr.append(number, cell);
      if (call.differsAt === i) {
        tr.className = "differs";
        tr.id = "first-difference";
        tr.title = "the first line that differs";
      }
      rows.appendChild(tr);
    }
    if (!c.request) return;
    const a = JSON.parse(explore(c.request.replace(/^roicalc /, ""), "lines=" +
                                 call.lines.map((l) => l + "\n").join("")));
    if (!a.ok) return;
    $("replay-picture").innerHTML = a.svg;
    explained($("replay-picture"));
    const table = [["rectangle"].concat(a.table.stages), ["this build"].concat(a.table.rows[0] || []),
                   ["logged where it differs"].concat(a.table.logged)];
    showTableIn($("replay-table"), table);
    openedTable = table;
  }

  // A line of a replayed call as one of the two sides shows it, each number that differs from
  // the other side's at the same place marked.
  function lineOf(kind, who, text, other) {
    const div = document.createElement("div");
    div.className = kind;
    const label = document.createElement("span");
    label.className = "who";
    label.textContent = who + ": ";
    div.appendChild(label);
    const parts = text.split(/(-?\d+(?:\.\d+)?)/), others = other.split(/(-?\d+(?:\.\d+)?)/);
    const alike = parts.length === others.length && parts.every((p, k) => k % 2 === 1 || p === others[k]);
    parts.forEach((p, k) => {
      if (alike && k % 2 === 1 && p !== others[k]) {
        const mark = document.createElement("mark");
        mark.textContent = p;
        div.appendChild(mark);
      } else if (p !== "") {
        div.appendChild(document.createTextNode(p));
      }
    });
    return div;
  }

  // A log pasted into the page, compressed for a link to the call opened in it (a link holds
  // it while it stays short); the call a link opens, until the log is replayed.
  let pasted = null;
  let linkedCall = null;
  const mostLinkedLog = 4096;
  async function packed(text) {
    const stream = new Blob([text]).stream().pipeThrough(new CompressionStream("deflate-raw"));
    const bytes = new Uint8Array(await new Response(stream).arrayBuffer());
    let binary = "";
    for (const b of bytes) binary += String.fromCharCode(b);
    return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  }
  async function unpacked(text) {
    const binary = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
    const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("deflate-raw"));
    return new Response(stream).text();
  }
  function openedCallMembers() {
    const line = openedCall ? openedCall.line : linkedCall;
    return line !== null && pasted && pasted.packed && pasted.packed.length <= mostLinkedLog
        ? "&call=" + line + "&log=" + pasted.packed : "";
  }
  // A link to a call of a pasted log: the log replayed (unless it is the one replayed), the
  // call opened once it is listed.
  function openLinkedCall(param) {
    if (!param.log || !/^[1-9]\d*$/.test(param.call || "")) return;
    linkedCall = Number(param.call);
    if (pasted && pasted.packed === param.log && document.body.dataset.replayed === "true") {
      openLinked();
      return;
    }
    pasted = {packed: param.log};
    unpacked(param.log).then((text) => {
      $("log-text").value = text;
      replayLog(new Blob([text]), "the pasted log", true, param.log);
    }, () => {
      $("replay-progress").textContent = "the link's log cannot be read: it is not a log the page compressed";
    });
  }
  function openLinked() {
    const c = replayed.calls.find((k) => k.line === linkedCall);
    if (c) openCall(c);
  }

  function replayLog(blob, name, fromPaste, packedAs) {
    if (replayer) replayer.terminate();  // the log being read is dropped, and its memory
    if (!workerUrl) {
      const source = $("explorer-module").textContent + "\n" + logBytes.toString() + "\n(" +
                     workerCode.toString() + ")();\n";
      workerUrl = URL.createObjectURL(new Blob([source], {type: "text/javascript"}));
    }
    replayer = new Worker(workerUrl);
    replayed.calls = [];
    replayed.shown = [];
    replayed.threads = new Set();
    openedCall = null;
    $("replay-thread").length = 1;
    $("replay-call").classList.add("hidden");
    $("replay-summary").textContent = "";
    $("replay-messages").textContent = "";
    $("replay-progress").textContent = "reading the log";
    $("replay-list").scrollTop = 0;
    filterCalls();
    document.body.dataset.replayed = "false";
    if (fromPaste) {
      const kept = {packed: packedAs};
      pasted = kept;
      if (!packedAs && blob.size <= 64 * mostLinkedLog) packed(blob).then((p) => { kept.packed = p; });
    } else {
      pasted = null;
      linkedCall = null;
    }
    let mebibytes = "";
    replayer.onmessage = (event) => {
      const m = event.data;
      if (m.failed !== undefined) {
        $("replay-progress").textContent = /^cannot /.test(m.failed) ? m.failed : "cannot read the log: " + m.failed;
        document.body.dataset.replayed = "failed";
      } else if (m.size !== undefined && !m.done) {
        mebibytes = (m.size / 1048576).toFixed(1);
        $("replay-progress").textContent = "replaying " + name + ", " + mebibytes + " MiB";
      } else if (m.progress !== undefined) {
        $("replay-progress").textContent = "replaying " + name + ": " + (m.progress / 1048576).toFixed(0) +
            " of " + mebibytes + " MiB read";
      } else if (m.calls) {
        addCalls(m.calls);
      } else if (m.opened !== undefined) {
        if (openedCall && openedCall.at === m.opened) showOpened(m.call);
      } else if (m.done) {
        $("replay-summary").textContent = m.summary ? m.summary.text.replace(/\n$/, "") : "";
        $("replay-messages").textContent = m.messages.replace(/\n$/, "");
        $("replay-progress").textContent = "replayed " + name + ", " + mebibytes +
            " MiB; roicalc replay would exit " + m.status;
        document.body.dataset.replayed = "true";
        if (linkedCall !== null) openLinked();
      }
    };
    replayer.postMessage({log: blob, name: name});
  }

  function setUpReplay() {
    $("log-file").addEventListener("change", () => {
      const file = $("log-file").files[0];
      // Emptied, so that the same file chosen again (edited since, perhaps) is read again.
      $("log-file").value = "";
      if (file) replayLog(file, file.name);
    });
    $("replay-pasted").addEventListener("click", () => {
      replayLog(new Blob([$("log-text").value]), "the pasted log", true);
    });
    document.addEventListener("dragover", (event) => {
      event.preventDefault();
      document.body.classList.add("dropping");
    });
    document.addEventListener("dragleave", () => document.body.classList.remove("dropping"));
    document.addEventListener("drop", (event) => {
      event.preventDefault();
      document.body.classList.remove("dropping");
      const file = event.dataTransfer && event.dataTransfer.files[0];
      if (file) replayLog(file, file.name);
    });
    $("replay-list").addEventListener("scroll", drawRows, {passive: true});
    // The call opened in the workbench: the answer is where the eye and the focus go.
    $("replay-call-open").addEventListener("click", () => setTimeout(() => {
      $("answer").focus();
      $("answer").scrollIntoView({block: "nearest"});
    }, 0));
    explains($("replay-picture"), "replay-why");
    $("replay-status").addEventListener("change", filterCalls);
    $("replay-thread").addEventListener("change", filterCalls);
    window.roiReplayTable = (separator) => tableAsText(openedTable, separator);
    $("copy-replay-table").addEventListener("click", () => copy(tableAsText(openedTable, "\t")));
    $("copy-replay-table-csv").addEventListener("click", () => copy(tableAsText(openedTable, ",")));
    $("download-replay-table").addEventListener("click", () => {
      if (openedTable) {
        download(new Blob([tableAsText(openedTable, ",")], {type: "text/csv"}),
                 "roi-replayed-line" + openedCall.line + ".csv");
      }
    });
    filterCalls();
  }
