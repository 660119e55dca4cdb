// The page of export --format html: its style and script, around the data block. Every text
// of the data reaches the page through textContent, never as markup.
#include "queries/html_catalogue.h"

namespace dz {

// The view refers to a string literal, which lives as long as the program, so callers need not
// copy it. The markup is one half of a contract with the script in HtmlPageTail, which finds its
// places by element id and takes the first child of each scroller as the spacer it fills. An id
// renamed here must be renamed there. The files and disks grids have seven columns each, matching
// the seven headings and the seven cells per row that the script creates, so a column is added in
// the style, the headings and the row drawing together.
std::string_view HtmlPageHead() {
  // The text ends inside the opened data element, so the JSON must follow directly. The 20px
  // height of a row has to equal ROW in the script, which computes from it the rows in sight and
  // the height of the spacer; otherwise rows overlap or the list scrolls to the wrong place. To
  // print a label the script sets the class printing-label on the body, and the print rules then
  // hide everything but the label in the diskette panel, until the afterprint event removes the
  // class. The literal ends at the first closing parenthesis followed by PAGE and a quote, so the
  // page must not contain that.
  return R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Diskette catalogue</title>
<style>
body { font: 14px/1.4 system-ui, sans-serif; margin: 0 1.5em 2em; color: #111; background: #fff; }
h1 { margin: .6em 0 .2em; }
h2 { margin: 1em 0 .3em; font-size: 1.2em; }
.totals { display: flex; gap: 2.5em; margin: .5em 0 1em; }
.totals dt { font-size: .85em; color: #555; }
.totals dd { margin: 0; font-size: 1.4em; font-weight: 600; }
table { border-collapse: collapse; }
th, td { padding: 1px .8em 1px 0; text-align: left; }
td.n, th.n { text-align: right; }
.mono, .row, pre { font-family: "DejaVu Sans Mono", monospace; }
nav { position: sticky; top: 0; background: #fff; padding: .5em 0; border-bottom: 1px solid #ccc; z-index: 2; }
#search { width: 28em; font-size: 1em; padding: .2em .4em; }
#match-count { margin-left: 1em; color: #333; }
.chip { margin-left: 1em; background: #e8eef8; padding: .1em .5em; border-radius: .8em; }
.chip button { border: 0; background: none; cursor: pointer; }
.head, .row { display: grid; gap: 0 .8em; white-space: pre; }
.files { grid-template-columns: 15ch 11ch 12ch 17ch 6ch 16ch minmax(10ch, 1fr); }
.disks { grid-template-columns: 12ch 13ch 10ch 11ch 7ch 20ch minmax(10ch, 1fr); }
.head { font-weight: 600; border-bottom: 1px solid #999; padding-right: 16px; }
.head span { cursor: pointer; user-select: none; }
.head span[aria-sort="ascending"]::after { content: " \25B2"; }
.head span[aria-sort="descending"]::after { content: " \25BC"; }
.scroller { position: relative; height: 60vh; overflow-y: auto; border-bottom: 1px solid #ccc; }
.spacer { position: relative; }
.row { position: absolute; left: 0; right: 0; height: 20px; line-height: 20px; overflow: hidden; }
.row span { overflow: hidden; text-overflow: ellipsis; }
.row.heading { font-weight: 700; background: #f0f0f0; display: block; }
.row.total { font-style: italic; display: block; border-top: 1px dashed #aaa; }
.row.current { background: #fff3b0; }
.num { text-align: right; }
a { color: #0645ad; }
#diskette dl { display: grid; grid-template-columns: 12em 1fr; margin: 0; }
#diskette dd { margin: 0; font-family: "DejaVu Sans Mono", monospace; }
.label { width: 2.75in; height: 2.75in; border: 1px solid #444; border-radius: 6px; margin: 1em 0;
         box-sizing: border-box; overflow: hidden; }
.label pre { margin: .25in 0 0 0; font-size: 10pt; line-height: 1.2; }
.tree { max-height: 50vh; overflow: auto; }
.tree div { white-space: pre; font-family: "DejaVu Sans Mono", monospace; }
.tree .about { font-style: italic; color: #444; white-space: pre-wrap; }
.about-disk { white-space: pre-wrap; background: #f6f6f6; padding: .5em; }
@media print {
  nav, .scroller, .head, button { display: none; }
  body.printing-label > *:not(#diskette) { display: none; }
  body.printing-label #diskette > *:not(.label) { display: none; }
}
</style>
</head>
<body>
<header id="cover">
<h1>Diskette catalogue</h1>
<dl class="totals">
<div><dt>Diskettes</dt><dd id="total-diskettes"></dd></div>
<div><dt>Files</dt><dd id="total-files"></dd></div>
<div><dt>Bytes</dt><dd id="total-bytes"></dd></div>
<div><dt>Categories</dt><dd id="total-categories"></dd></div>
</dl>
<table id="categories"><thead><tr><th class="n">No.</th><th>Category</th><th class="n">Files</th>
<th class="n">Bytes</th><th class="n">Entries</th></tr></thead><tbody></tbody></table>
</header>
<nav><input id="search" type="search" autocomplete="off" spellcheck="false"
 placeholder="find: *.BAS  GAME*  UTILS\*.EXE  (several patterns: any of them)"
 aria-label="Search the catalogue"><span id="match-count"></span><span id="only-disk"></span></nav>
<section id="files-view">
<h2 id="files-title">Files by category</h2>
<div class="head files" id="files-head"></div>
<div class="scroller" id="files"><div class="spacer"></div></div>
</section>
<section id="disks-view">
<h2>Diskettes</h2>
<div class="head disks" id="disks-head"></div>
<div class="scroller" id="disks"><div class="spacer"></div></div>
</section>
<section id="diskette" hidden></section>
<script type="application/json" id="catalogue-data">)PAGE";
}

// The script parses the data block and knows entries, diskettes and categories by their positions
// in it. A typed search goes through compileQuery to buildView, which walks `order`, keeps what
// passes and fills `view`, the rows of the list. An entry passes when any pattern fits it, or when
// its description holds every plain word. A change to `order`, `patterns` or `onlyDisk` shows only
// after buildView runs again. VirtualList draws just the rows in sight and four on either side:
// scrolled to 2000 in a window of 600, rows 96 to 133. Links change the hash, and followHash acts
// on it.
std::string_view HtmlPageTail() {
  // The text begins by closing the data element that the head left open. In `view` a number from 0
  // up is an entry, and negative ones are the rows around a category c: -1 - 2c its heading, -2 -
  // 2c its totals. For c = 3 these are -7 and -8; drawFileRow negates and subtracts 1, giving 6
  // and 7, halves them to get 3 and tells the two apart by the lowest bit. `view` has room for two
  // such rows per category, which suffices because sorting by a column still compares categories
  // first, so each has one run of entries.
  return R"PAGE(</script>
<script>
"use strict";
(function () {
  const D = JSON.parse(document.getElementById("catalogue-data").textContent);
  const E = D.entries, K = D.diskettes, C = D.categories;
  const N = E.name.length, DISKS = K.id.length, CATS = C.number.length;
  const FILE = 0, DIRECTORY = 1;
  const ROW = 20;

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  const grouped = (n) => n.toLocaleString("en-US");
  function fullName(i) {
    const ext = D.extensions[E.extension[i]];
    return ext ? E.name[i] + "." + ext : E.name[i];
  }
  function pathOf(i) {
    const folder = D.folders[E.folder[i]];
    return folder ? folder + "\\" + fullName(i) : fullName(i);
  }
  function dateOf(i) {
    const d = E.date[i];
    if (!d) return "";
    const s = String(d);
    return s.slice(0, 4) + "-" + s.slice(4, 6) + "-" + s.slice(6, 8) + " " + s.slice(8, 10) + ":" +
        s.slice(10, 12);
  }
  const DS = D.descriptions;
  const descriptionOf = (i) => (E.description[i] < 0 ? "" : DS.text[E.description[i]]);
  const lowerDescriptions = DS.text.map((t) => t.toLowerCase());
  const sizeText = (i) => (E.size[i] < 0 ? (E.kind[i] === DIRECTORY ? "<DIR>" : "") : String(E.size[i]));

  // Totals of the whole catalogue, of each category and of each diskette.
  const catFiles = new Array(CATS).fill(0), catBytes = new Array(CATS).fill(0),
        catEntries = new Array(CATS).fill(0), diskFiles = new Array(DISKS).fill(0);
  let files = 0, bytes = 0;
  for (let i = 0; i < N; i++) {
    const c = E.category[i];
    catEntries[c]++;
    if (E.kind[i] !== FILE) continue;
    const s = E.size[i] < 0 ? 0 : E.size[i];
    catFiles[c]++; catBytes[c] += s; files++; bytes += s; diskFiles[E.diskette[i]]++;
  }
  function setTotal(id, value) {
    const node = document.getElementById(id);
    node.textContent = grouped(value);
    node.dataset.value = String(value);
  }
  setTotal("total-diskettes", DISKS);
  setTotal("total-files", files);
  setTotal("total-bytes", bytes);
  setTotal("total-categories", CATS);
  const catBody = document.querySelector("#categories tbody");
  for (let c = 0; c < CATS; c++) {
    const tr = el("tr");
    tr.dataset.category = String(C.number[c]);
    tr.append(el("td", "n", String(C.number[c])));
    const name = el("td");
    const link = el("a", "", C.name[c] || "(no name)");
    link.href = "#category=" + c;
    name.append(link);
    tr.append(name);
    for (const [cls, v] of [["files", catFiles[c]], ["bytes", catBytes[c]], ["entries", catEntries[c]]]) {
      const td = el("td", "n " + cls, grouped(v));
      td.dataset.value = String(v);
      tr.append(td);
    }
    catBody.append(tr);
  }

  // A list that draws only the rows in sight.
  function VirtualList(scroller, draw) {
    const spacer = scroller.firstElementChild;
    let count = 0;
    function render() {
      const top = scroller.scrollTop, height = scroller.clientHeight || 600;
      const first = Math.max(0, Math.floor(top / ROW) - 4);
      const last = Math.min(count, Math.ceil((top + height) / ROW) + 4);
      const rows = [];
      for (let r = first; r < last; r++) {
        const row = el("div");
        row.style.top = r * ROW + "px";
        draw(row, r);
        rows.push(row);
      }
      spacer.replaceChildren(...rows);
    }
    scroller.addEventListener("scroll", render);
    return {
      setCount(n) { count = n; spacer.style.height = n * ROW + "px"; render(); },
      scrollTo(r) { scroller.scrollTop = Math.max(0, r * ROW - scroller.clientHeight / 3); render(); },
      render,
    };
  }

  function sortableHead(head, columns, onSort) {
    const state = { key: -1, dir: 1 };
    columns.forEach((col, k) => {
      const span = el("span", col.num ? "num" : "", col.title);
      span.tabIndex = 0;
      const pick = () => {
        state.dir = state.key === k ? -state.dir : 1;
        state.key = k;
        for (const s of head.children) s.removeAttribute("aria-sort");
        span.setAttribute("aria-sort", state.dir > 0 ? "ascending" : "descending");
        onSort(col.compare, state.dir);
      };
      span.addEventListener("click", pick);
      span.addEventListener("keydown", (ev) => { if (ev.key === "Enter") pick(); });
      head.append(span);
    });
  }
  const byText = (f) => (a, b) => { const x = f(a), y = f(b); return x < y ? -1 : x > y ? 1 : 0; };
  const byNumber = (f) => (a, b) => f(a) - f(b);

  // Search patterns as the find command reads them, folded by the catalogue's case rule.
  const capital = new Map();
  for (const pair of D.fold) { const [small, big] = [...pair]; capital.set(small, big); }
  function charClass(ch) {
    const big = capital.get(ch) || ch;
    const members = [big];
    for (const [small, b] of capital) if (b === big) members.push(small);
    return "[" + members.map((m) => "\\u{" + m.codePointAt(0).toString(16) + "}").join("") + "]";
  }
  function partRegExp(chars) {
    let end = chars.length;
    while (end > 0 && (chars[end - 1] === "*" || chars[end - 1] === "?")) end--;
    let source = "^";
    for (const ch of chars.slice(0, end)) source += ch === "*" ? "[^]*" : ch === "?" ? "[^]" : charClass(ch);
    const trail = chars.slice(end);
    if (trail.includes("*")) source += "[^]*";
    else if (trail.length) source += "[^]{0," + trail.length + "}";
    return new RegExp(source + "$", "u");
  }
  function filePattern(text) {
    const dot = text.lastIndexOf(".");
    if (dot < 0) return { name: partRegExp([...text]), extension: null };
    return { name: partRegExp([...text.slice(0, dot)]), extension: partRegExp([...text.slice(dot + 1)]) };
  }
  const matches = (p, name, ext) => p.name.test(name) && (p.extension === null || p.extension.test(ext));
  function matchesPart(p, part) {
    const dot = part.lastIndexOf(".");
    return dot < 0 ? matches(p, part, "") : matches(p, part.slice(0, dot), part.slice(dot + 1));
  }
  const folderParts = D.folders.map((f) => f.split("\\").filter((s) => s));
  // Words without wildcards, folders or dots are looked for in the descriptions too.
  let words = [];
  function compileQuery(text) {
    const patterns = [];
    words = text.split(/\s+/).filter((w) => w && !/[*?\\.]/.test(w)).map((w) => w.toLowerCase());
    for (const word of text.split(/\s+/).filter((w) => w)) {
      const parts = word.split("\\").filter((s) => s);
      if (!parts.length) continue;
      const p = { name: filePattern(parts[parts.length - 1]), folders: parts.slice(0, -1).map(filePattern) };
      if (p.folders.length) {
        p.inFolder = folderParts.map((fp) => fp.length === p.folders.length &&
                                           fp.every((part, k) => matchesPart(p.folders[k], part)));
      }
      patterns.push(p);
    }
    return patterns;
  }
  function passes(patterns, i) {
    const name = E.name[i], ext = D.extensions[E.extension[i]];
    for (const p of patterns) {
      if (p.inFolder && !p.inFolder[E.folder[i]]) continue;
      if (matches(p.name, name, ext)) return true;
    }
    const d = E.description[i];
    return d >= 0 && words.length > 0 && words.every((w) => lowerDescriptions[d].includes(w));
  }

  // The files: a heading and a totals row around each category's entries.
  let order = Int32Array.from({ length: N }, (_, i) => i);
  let view = new Int32Array(0);
  let patterns = [], onlyDisk = -1, current = -1;
  const shownFiles = new Array(CATS).fill(0), shownBytes = new Array(CATS).fill(0);
  const fileList = VirtualList(document.getElementById("files"), drawFileRow);
  function diskLink(d) {
    const a = el("a", "", K.id[d]);
    a.href = "#disk=" + d;
    return a;
  }
  function drawFileRow(row, r) {
    const code = view[r];
    if (code < 0) {
      const c = (-code - 1) >> 1;
      if ((-code - 1) & 1) {
        row.className = "row total";
        row.dataset.category = String(C.number[c]);
        row.textContent = "Total " + (C.name[c] || C.number[c]) + ": " + grouped(shownFiles[c]) + " files, " +
            grouped(shownBytes[c]) + " bytes";
      } else {
        row.className = "row heading";
        row.textContent = C.number[c] + "  " + (C.name[c] || "(no name)");
      }
      return;
    }
    row.className = code === current ? "row files file current" : "row files file";
    row.dataset.entry = String(code);
    row.append(el("span", "name", fullName(code)), el("span", "num", sizeText(code)));
    const disk = el("span");
    disk.append(diskLink(E.diskette[code]));
    row.append(disk, el("span", "", dateOf(code)), el("span", "", D.attributes[E.attributes[code]]),
               el("span", "", D.folders[E.folder[code]]),
               el("span", "about", descriptionOf(code).split("\n")[0]));
  }
  function buildView() {
    const rows = new Int32Array(N + 2 * CATS);
    shownFiles.fill(0); shownBytes.fill(0);
    let n = 0, last = -1, shown = 0;
    for (let k = 0; k < N; k++) {
      const i = order[k];
      if (onlyDisk >= 0 && E.diskette[i] !== onlyDisk) continue;
      if (patterns.length && !passes(patterns, i)) continue;
      const c = E.category[i];
      if (c !== last) {
        if (last >= 0) rows[n++] = -2 - 2 * last;
        rows[n++] = -1 - 2 * c;
        last = c;
      }
      rows[n++] = i;
      shown++;
      if (E.kind[i] === FILE) { shownFiles[c]++; shownBytes[c] += Math.max(0, E.size[i]); }
    }
    if (last >= 0) rows[n++] = -2 - 2 * last;
    view = rows.subarray(0, n);
    fileList.setCount(n);
    const count = document.getElementById("match-count");
    count.textContent = patterns.length || onlyDisk >= 0 ? grouped(shown) + " found" : grouped(shown) + " entries";
    count.dataset.value = String(shown);
  }
  // A search as typed: the time it took, patterns to rows drawn, kept on the body.
  function runSearch(text) {
    const t0 = performance.now();
    patterns = compileQuery(text);
    buildView();
    document.body.dataset.searchMs = (performance.now() - t0).toFixed(1);
  }
  sortableHead(document.getElementById("files-head"), [
    { title: "Name", compare: byText((i) => E.name[i] + "\u0000" + D.extensions[E.extension[i]]) },
    { title: "Size", num: true, compare: byNumber((i) => E.size[i]) },
    { title: "DiskId", compare: byText((i) => K.id[E.diskette[i]]) },
    { title: "Date", compare: byNumber((i) => E.date[i]) },
    { title: "Attr", compare: byText((i) => D.attributes[E.attributes[i]]) },
    { title: "Folder", compare: byText((i) => D.folders[E.folder[i]]) },
    { title: "Description", compare: byText(descriptionOf) },
  ], (compare, dir) => {
    const keep = Array.from(order);
    keep.sort((a, b) => E.category[a] - E.category[b] || dir * compare(a, b) || a - b);
    order = Int32Array.from(keep);
    buildView();
  });

  const search = document.getElementById("search");
  search.addEventListener("input", () => runSearch(search.value));
  function setOnlyDisk(d) {
    onlyDisk = d;
    const chip = document.getElementById("only-disk");
    chip.replaceChildren();
    if (d >= 0) {
      const span = el("span", "chip", "only " + K.id[d] + " ");
      const clear = el("button", "", "\u00D7");
      clear.title = "all diskettes";
      clear.addEventListener("click", () => { setOnlyDisk(-1); buildView(); });
      span.append(clear);
      chip.append(span);
    }
  }

  // The diskettes.
  let diskOrder = Array.from({ length: DISKS }, (_, d) => d);
  const diskList = VirtualList(document.getElementById("disks"), (row, r) => {
    const d = diskOrder[r];
    row.className = "row disks disk";
    row.dataset.diskette = String(d);
    const id = el("span");
    id.append(diskLink(d));
    row.append(id, el("span", "", K.label[d]), el("span", "", K.serial[d]),
               el("span", "num", K.free[d] < 0 ? "" : String(K.free[d])),
               el("span", "num", String(diskFiles[d])), el("span", "", K.sha1[d]), el("span", "", K.source[d]));
  });
  sortableHead(document.getElementById("disks-head"), [
    { title: "DiskId", compare: (a, b) => a - b },
    { title: "Label", compare: byText((d) => K.label[d]) },
    { title: "Serial", compare: byText((d) => K.serial[d]) },
    { title: "Free", num: true, compare: byNumber((d) => K.free[d]) },
    { title: "Files", num: true, compare: byNumber((d) => diskFiles[d]) },
    { title: "Image SHA-1", compare: byText((d) => K.sha1[d]) },
    { title: "Source", compare: byText((d) => K.source[d]) },
  ], (compare, dir) => { diskOrder.sort((a, b) => dir * compare(a, b) || a - b); diskList.render(); });
  diskList.setCount(DISKS);

  // One diskette: its volume, its label as printed, and its tree.
  const panel = document.getElementById("diskette");
  function showDiskette(d) {
    panel.replaceChildren();
    panel.hidden = false;
    panel.append(el("h2", "", "Diskette " + K.id[d]));
    const dl = el("dl");
    for (const [term, value] of [["Volume label", K.label[d]], ["Serial number", K.serial[d]],
                                 ["File system", K.fileSystem[d]],
                                 ["Free bytes", K.free[d] < 0 ? "" : grouped(K.free[d])],
                                 ["Total bytes", K.total[d] < 0 ? "" : grouped(K.total[d])],
                                 ["Files", grouped(diskFiles[d])], ["Source", K.source[d]],
                                 ["Image SHA-1", K.sha1[d]]]) {
      if (value === "") continue;
      dl.append(el("dt", "", term), el("dd", "", value));
    }
    panel.append(dl);
    for (let k = 0; k < DS.text.length; k++) {
      if (DS.diskette[k] === d && !DS.path[k]) panel.append(el("pre", "about-disk", DS.text[k]));
    }
    const label = el("div", "label");
    const lines = ["", "", " ".repeat(Math.max(0, K.labelColumn[d] - 1)) + K.id[d], "", "", ""];
    label.append(el("pre", "", lines.join("\n")));
    panel.append(label);
    const buttons = el("p");
    const print = el("button", "", "Print this label");
    print.addEventListener("click", () => { document.body.classList.add("printing-label"); window.print(); });
    const only = el("button", "", "Show its files in the list");
    only.addEventListener("click", () => {
      setOnlyDisk(d); buildView(); document.getElementById("files-view").scrollIntoView();
    });
    buttons.append(print, " ", only);
    panel.append(buttons);
    const members = new Map();  // archive path -> member numbers
    for (let m = 0; m < D.members.path.length; m++) {
      if (D.members.diskette[m] !== d) continue;
      const list = members.get(D.members.archive[m]) || [];
      list.push(m);
      members.set(D.members.archive[m], list);
    }
    const mine = [];
    for (let i = 0; i < N; i++) if (E.diskette[i] === d) mine.push(i);
    const paths = mine.map(pathOf);
    const byPath = mine.map((_, k) => k).sort((a, b) => (paths[a] < paths[b] ? -1 : paths[a] > paths[b] ? 1 : 0));
    const tree = el("div", "tree");
    const LIMIT = 5000;
    for (const k of byPath.slice(0, LIMIT)) {
      const i = mine[k];
      const depth = folderParts[E.folder[i]].length;
      const line = el("div", E.kind[i] === DIRECTORY ? "dir" : "");
      const a = el("a", "", fullName(i) + (E.kind[i] === DIRECTORY ? "\\" : ""));
      a.href = "#entry=" + i;
      line.append("  ".repeat(depth), a, "  " + sizeText(i) + "  " + dateOf(i) + "  " +
                  (C.name[E.category[i]] || C.number[E.category[i]]));
      tree.append(line);
      const about = descriptionOf(i);
      if (about) tree.append(el("div", "about", "  ".repeat(depth + 2) + about));
      for (const m of members.get(paths[k]) || []) {
        const date = String(D.members.date[m] || "");
        tree.append(el("div", "member", "  ".repeat(depth + 2) + "| " + D.members.path[m] + "  " +
                       D.members.size[m] + (date.length >= 12 ? "  " + date.slice(0, 4) + "-" +
                       date.slice(4, 6) + "-" + date.slice(6, 8) : "")));
      }
    }
    if (mine.length > LIMIT) tree.append(el("div", "", "... and " + grouped(mine.length - LIMIT) + " more"));
    panel.append(el("h2", "", "Tree"), tree);
    panel.scrollIntoView();
  }
  window.addEventListener("afterprint", () => document.body.classList.remove("printing-label"));

  // An entry of the files list, scrolled into sight and marked.
  function showEntry(i) {
    let r = view.indexOf(i);
    if (r < 0) { setOnlyDisk(-1); patterns = []; search.value = ""; buildView(); r = view.indexOf(i); }
    current = i;
    document.getElementById("files-view").scrollIntoView();
    fileList.scrollTo(r);
  }
  function followHash() {
    const hash = decodeURIComponent(location.hash.slice(1));
    const eq = hash.indexOf("=");
    const key = hash.slice(0, eq), value = hash.slice(eq + 1);
    if (key === "disk" && +value >= 0 && +value < DISKS) showDiskette(+value);
    else if (key === "entry" && +value >= 0 && +value < N) showEntry(+value);
    else if (key === "category" && +value >= 0 && +value < CATS) fileList.scrollTo(view.indexOf(-1 - 2 * +value));
    else if (key === "q") { search.value = value; runSearch(value); }
  }
  window.addEventListener("hashchange", followHash);
  buildView();
  document.body.dataset.loadMs = performance.now().toFixed(0);
  followHash();
})();
</script>
</body>
</html>
)PAGE";
}

}  // namespace dz
