  // Part 3 of 4: a device's log, replayed once in a worker by roicalc replay's own code, and
  // shown as roicalc reports it: the summary with its digest and messages, every call in log
  // order in a list that holds only the rows in view, a filter by status and by thread, and
  // an opened call's lines beside this build's with its picture and table.

  // The log's bytes as the worker reads them: a gzip decompressed, UTF-16 as UTF-8, a zip
  // refused (the worker's own, put in its code beside workerCode).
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
        bytes = await logBytes(event.data.log);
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
      button.addEventListener("click", () => openCall(c));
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
  function openCall(c) {
    openedCall = c;
    openedTable = null;
    $("replay-call").classList.remove("hidden");
    $("replay-call-title").textContent = rowText(c);
    $("replay-call-request").textContent = c.request || "(no request: " +
        (c.status === "rejected" ? "the calculator refused the call" : "the log does not hold enough of it") + ")";
    $("replay-call-why").textContent = c.reason ? "why: " + c.reason : "";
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
      const cells = [call.numbers[i] !== undefined ? String(call.numbers[i]) : "",
                     shown(call.lines[i]), call.expected ? shown(call.expected[i]) : "(not replayed)"];
      cells.forEach((text, k) => {
        const cell = document.createElement(k === 0 ? "th" : "td");
        if (k === 0) cell.scope = "row";
        cell.textContent = text;
        tr.appendChild(cell);
      });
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

  function replayLog(blob) {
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
    let megabytes = "";
    replayer.onmessage = (event) => {
      const m = event.data;
      if (m.failed !== undefined) {
        $("replay-progress").textContent = "cannot read the log: " + m.failed;
      } else if (m.size !== undefined && !m.done) {
        megabytes = (m.size / 1048576).toFixed(1);
        $("replay-progress").textContent = "replaying " + megabytes + " MB";
      } else if (m.progress !== undefined) {
        $("replay-progress").textContent = "replaying: " + (m.progress / 1048576).toFixed(0) +
            " of " + megabytes + " MB read";
      } else if (m.calls) {
        addCalls(m.calls);
      } else if (m.opened !== undefined) {
        if (openedCall && openedCall.at === m.opened) showOpened(m.call);
      } else if (m.done) {
        $("replay-summary").textContent = m.summary ? m.summary.text.replace(/\n$/, "") : "";
        $("replay-messages").textContent = m.messages.replace(/\n$/, "");
        $("replay-progress").textContent = "replayed " + megabytes + " MB; roicalc replay would exit " +
            m.status;
        document.body.dataset.replayed = "true";
      }
    };
    replayer.postMessage({log: blob, name: blob.name || "the pasted log"});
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
    $("replay-list").addEventListener("scroll", drawRows, {passive: true});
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
