// korvel.js: the search of the web catalogue written by korvel-db export.
// No library and nothing from the network: the index is the site's own
// s/N.js files, loaded as scripts (so it works from file:// as well as
// from a web server), each calling korvel_index_part with its diskettes.
//
// A query with * or ? is a DOS file pattern matched against whole file
// names (* any run of characters, ? one character, NAME.* also matches
// NAME without an extension); any other query is plain text found
// anywhere in file names, file comments and the diskettes' titles,
// categories, subjects and comments.  Letter case never counts.  A query
// in the address (#q=README*) runs when the page loads, so a search can be
// linked.  Results are made with DOM text nodes only, never as HTML.
(function () {
  "use strict";
  var entries = [];
  var partsOf = {};  // page number -> first rows of its parts (from the diskette's last entry)
  var state = "idle";  // idle, loading, ready, failed
  var waiting = [];
  var shownLimit = 500;

  // One entry: [seq, tray, disk, title, category, subject, comment,
  // part starts (0 in all but a diskette's last entry), first row, names,
  // [row, comment, ...]].  A diskette of many files has several entries,
  // each with its rows from `first row` on.
  window.korvel_index_part = function (list) {
    for (var i = 0; i < list.length; i++) {
      var e = list[i];
      if (e[7]) partsOf[e[0]] = e[7];
      var notes = {}, n = e[10];
      for (var k = 0; k + 1 < n.length; k += 2) notes[n[k]] = n[k + 1];
      var upper = new Array(e[9].length);
      for (var j = 0; j < upper.length; j++) upper[j] = e[9][j].toUpperCase();
      var upperNotes = [];
      for (var m = 0; m + 1 < n.length; m += 2) upperNotes.push(n[m], n[m + 1].toUpperCase());
      entries.push({ s: e[0], tray: e[1], no: e[2], title: e[3], fields: [e[3], e[4], e[5], e[6]],
                     upperFields: [e[3].toUpperCase(), e[4].toUpperCase(), e[5].toUpperCase(), e[6].toUpperCase()],
                     first: e[8], names: e[9], upper: upper, notes: notes, upperNotes: upperNotes });
    }
  };

  function root() { return document.body.getAttribute("data-root") || ""; }

  function load(done) {
    if (state === "ready" || state === "failed") { done(state === "ready"); return; }
    waiting.push(done);
    if (state === "loading") return;
    state = "loading";
    var count = window.korvel_part_count || 0, left = count;
    function finish(ok) {
      state = ok ? "ready" : "failed";
      var w = waiting; waiting = [];
      for (var i = 0; i < w.length; i++) w[i](ok);
    }
    if (count === 0) { finish(true); return; }
    for (var i = 0; i < count; i++) {
      var s = document.createElement("script");
      s.src = root() + "s/" + i + ".js";
      s.async = false;
      s.onload = function () { if (--left === 0 && state === "loading") finish(true); };
      s.onerror = function () { if (state === "loading") finish(false); };
      document.head.appendChild(s);
    }
  }

  function compilePattern(p) {
    var bare = p.length > 2 && p.slice(-2) === ".*";
    var base = bare ? p.slice(0, -2) : p;
    var rx = base.replace(/[.+^${}()|[\]\\]/g, "\\$&").replace(/\*/g, "[^]*").replace(/\?/g, "[^]");
    return new RegExp("^" + rx + (bare ? "(\\.[^]*)?" : "") + "$");
  }

  var captions = ["Title", "Category", "Subject", "Comment"];

  // The matches of a query, in tray and disk order: {total, hits, ms}; a
  // hit is {entry, row (-1 for the diskette itself), what, text}.
  function search(query) {
    var started = performance.now();
    var q = query.trim(), hits = [];
    if (q === "") return { total: 0, hits: hits, ms: 0 };
    var upper = q.toUpperCase();
    var pattern = /[*?]/.test(q) ? compilePattern(upper) : null;
    for (var i = 0; i < entries.length; i++) {
      var e = entries[i];
      if (!pattern && e.first === 0) {
        for (var f = 0; f < 4; f++)
          if (e.upperFields[f].indexOf(upper) >= 0) {
            hits.push({ entry: e, row: -1, what: captions[f], text: e.fields[f] });
            break;
          }
      }
      var names = e.upper, found = null;
      for (var j = 0; j < names.length; j++) {
        if (pattern ? pattern.test(names[j]) : names[j].indexOf(upper) >= 0) {
          hits.push({ entry: e, row: e.first + j, what: "File", text: e.names[j] });
          if (!pattern && e.upperNotes.length) (found || (found = {}))[j] = true;
        }
      }
      if (!pattern) {
        var notes = e.upperNotes;
        for (var k = 0; k + 1 < notes.length; k += 2)
          if ((!found || !found[notes[k]]) && notes[k + 1].indexOf(upper) >= 0)
            hits.push({ entry: e, row: e.first + notes[k], what: "File comment", text: e.names[notes[k]] });
      }
    }
    hits.sort(function (a, b) { return a.entry.s - b.entry.s || a.row - b.row; });
    return { total: hits.length, hits: hits, ms: performance.now() - started };
  }

  // The page of a diskette that holds one of its rows.
  function diskPage(e, row) {
    var part = 1, parts = partsOf[e.s] || [0];
    for (var i = 1; i < parts.length; i++) if (row >= parts[i]) part = i + 1;
    return root() + "d/" + e.s + (part > 1 ? "-" + part : "") + ".html" + (row >= 0 ? "#f" + row : "");
  }

  function text(tag, content, cls) {
    var el = document.createElement(tag);
    if (content !== undefined) el.textContent = content;
    if (cls) el.className = cls;
    return el;
  }

  function show(query) {
    var box = document.getElementById("results");
    if (!box) return;
    box.textContent = "";
    if (query.trim() === "") { box.hidden = true; return; }
    box.hidden = false;
    box.appendChild(text("h2", "Search"));
    var status = text("p", "Loading the search index \u2026", "count");
    box.appendChild(status);
    load(function (ok) {
      if (!ok) { status.textContent = "The search index could not be loaded."; return; }
      var r = search(query);
      status.textContent = (r.total === 1 ? "1 match" : r.total + " matches") + " for \u201c" + query.trim() +
                           "\u201d (" + Math.round(r.ms) + " ms)";
      if (r.total === 0) return;
      var list = text("ol");
      for (var i = 0; i < r.hits.length && i < shownLimit; i++) {
        var h = r.hits[i], e = h.entry, li = text("li", undefined, "hit");
        var a = text("a", h.row >= 0 ? h.text : "Disk " + e.no + ": " + e.title, h.row >= 0 ? "name" : "");
        a.href = diskPage(e, h.row);
        li.appendChild(a);
        var where = "Tray " + e.tray + ", disk " + e.no + (e.title ? ": " + e.title : "");
        if (h.what === "File comment") where += " \u2014 " + e.notes[h.row - e.first];
        else if (h.row < 0 && h.what !== "Title") where = "Tray " + e.tray + " \u2014 " + h.what + ": " + h.text;
        else if (h.row >= 0 && e.notes[h.row - e.first] !== undefined) where += " \u2014 " + e.notes[h.row - e.first];
        li.appendChild(document.createTextNode(" "));
        li.appendChild(text("span", where, "where t"));
        list.appendChild(li);
      }
      box.appendChild(list);
      if (r.total > shownLimit) box.appendChild(text("p", "The first " + shownLimit + " are shown; narrow the search.", "count"));
    });
  }

  function queryOfAddress() {
    var h = location.hash;
    if (h.slice(0, 3) === "#q=") {
      try { return decodeURIComponent(h.slice(3).replace(/\+/g, " ")); } catch (err) { return h.slice(3); }
    }
    var m = /[?&]q=([^&]*)/.exec(location.search);
    if (m) {
      try { return decodeURIComponent(m[1].replace(/\+/g, " ")); } catch (err) { return m[1]; }
    }
    return null;
  }

  function run() {
    var q = queryOfAddress(), input = document.getElementById("q");
    if (q === null) return;
    if (input) input.value = q;
    show(q);
  }

  // For scripts and tests: the matches of a query once the index is in,
  // as plain values {total, ms, hits: [{seq, row, what, text, href}]}.
  window.korvel_search = function (query, done) {
    load(function (ok) {
      if (!ok) { done(null); return; }
      var r = search(query), out = [];
      for (var i = 0; i < r.hits.length; i++) {
        var h = r.hits[i];
        out.push({ seq: h.entry.s, tray: h.entry.tray, disk: h.entry.no, row: h.row, what: h.what, text: h.text,
                   href: diskPage(h.entry, h.row) });
      }
      done({ total: r.total, ms: r.ms, hits: out });
    });
  };

  document.addEventListener("DOMContentLoaded", function () {
    var form = document.querySelector("form.search"), input = document.getElementById("q");
    if (form && input) {
      form.addEventListener("submit", function (ev) {
        ev.preventDefault();
        var want = "#q=" + encodeURIComponent(input.value.trim());
        if (location.hash === want) show(input.value); else location.hash = want;
      });
      input.addEventListener("keydown", function (ev) {
        if (ev.key === "Escape") { input.value = ""; show(""); history.replaceState(null, "", location.pathname); }
      });
    }
    document.addEventListener("keydown", function (ev) {
      var t = ev.target && ev.target.tagName;
      if (ev.key === "/" && input && t !== "INPUT" && t !== "TEXTAREA") { ev.preventDefault(); input.focus(); }
    });
    window.addEventListener("hashchange", run);
    run();
  });
})();
