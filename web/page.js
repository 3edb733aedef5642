// The page around the game: loads the module and the demo it is to play, shows its picture on the
// canvas scaled sharply (or by whole pixels), keeps its own controls and words in the black margin
// beside or under the picture, starts the sound at the first key or tap, gives touch its zones,
// says when the game is paused, offers the session at the end as a demo and as a link, and keeps
// the page object window.najcas for players and tests. The game itself runs in najcas.wasm.
"use strict";
(function () {
  const W = 640, H = 480;
  // A demo is refused above this size, before it is read.
  const DEMO_LIMIT = 16 * 1024 * 1024;
  // The longest link to a run that is offered: longer ones do not survive every mail, chat or
  // browser that carries them.
  const LINK_LIMIT = 32000;
  const params = new URLSearchParams(location.search);
  const FIREFOX = /\bFirefox\//.test(navigator.userAgent);
  const FIREFOX_OUTPUT_LATENCY = 0.04;
  const $ = (id) => document.getElementById(id);
  const body = document.body;

  // The page's own words, in the first of the browser's languages that it speaks.
  const WORDS = {
    en: {
      soundOn: "Sound: on", soundOff: "Sound: off", full: "Full screen",
      fullTitle: "Full screen (Alt+Enter, F11)", pixelsSharp: "Pixels: sharp",
      pixelsWhole: "Pixels: whole", pixelsTitle: "Whole pixels with black borders, or the picture as large as it fits, sharply",
      quit: "Quit", speedOn: "Normal speed", speedOff: "Fast forward",
      note: "Sound starts with the first key or tap.", noSound: "No sound in this browser.",
      noDevice: "The browser has not started the sound (no sound device?).",
      paused: "Paused: any key or a tap goes on", pausedTitle: " \u2014 paused, any key goes on",
      again: "Play again", againReplay: "Watch again", download: "Download this session as a demo",
      downloadReplay: "Download this run as a demo", share: "Link to this run",
      copy: "Copy the link", copied: "The link is copied.",
      shareSays: "The link holds the whole run ({length} characters); opening it replays it.",
      tooLong: "This run is too long for a link ({length} characters, at most {limit}): download it instead.",
      replay: "Replay of a shared run", replayOf: "Replay of {file}", ordinary: "Play the game",
      noRecord: "Start with no record", damagedDownload: "Download the damaged value",
      stopped: "NAJ ČAS stopped: ",
      damaged: "The best time kept in this browser is damaged: this site's local storage holds \u201c{value}\u201d under {key}, which is not a record file. Start with no record to clear it (download the damaged value first to keep it).",
      fetching: "Fetching {file}: {done} KB", fetchingOf: "Fetching {file}: {done} of {total} KB",
      reading: "Reading {file}\u2026",
      noName: "?demo= names no demo: the address needs a file name after it",
      otherSite: "{file}: a demo must come from this site ({site})",
      notFound: "{file}: not found on this site (404)",
      httpError: "{file}: the server answered {status}",
      offline: "{file}: cannot be fetched: this device is offline",
      noAnswer: "{file}: cannot be fetched: the server did not answer ({why})",
      tooLarge: "{file}: too large: {size} MB, a demo may have at most 16 MB",
      badLine: "{file}: bad line {line}: {what}",
      badLink: "the link's run is damaged ({why})",
      noCompression: "this browser cannot open a compressed link",
      sharedRun: "the shared run",
    },
    sl: {
      soundOn: "Zvok: vklopljen", soundOff: "Zvok: izklopljen", full: "Celoten zaslon",
      fullTitle: "Celoten zaslon (Alt+Enter, F11)", pixelsSharp: "Pike: ostre",
      pixelsWhole: "Pike: cele", pixelsTitle: "Cele pike s črnim robom ali slika, kolikor velika gre, ostro",
      quit: "Izhod", speedOn: "Običajna hitrost", speedOff: "Hitro naprej",
      note: "Zvok se začne s prvo tipko ali dotikom.", noSound: "Ta brskalnik nima zvoka.",
      noDevice: "Brskalnik zvoka ni začel (ni zvočne naprave?).",
      paused: "Premor: katera koli tipka ali dotik nadaljuje",
      pausedTitle: " \u2014 premor, katera koli tipka nadaljuje",
      again: "Igraj znova", againReplay: "Poglej znova", download: "Prenesi to igro kot posnetek",
      downloadReplay: "Prenesi posnetek te igre", share: "Povezava do te igre",
      copy: "Kopiraj povezavo", copied: "Povezava je kopirana.",
      shareSays: "Povezava nosi vso igro ({length} znakov); kdor jo odpre, jo vidi znova.",
      tooLong: "Ta igra je predolga za povezavo ({length} znakov, največ {limit}): prenesi jo kot posnetek.",
      replay: "Posnetek deljene igre", replayOf: "Posnetek {file}", ordinary: "Igraj igro",
      noRecord: "Začni brez rekorda", damagedDownload: "Prenesi poškodovano vrednost",
      stopped: "NAJ ČAS se je ustavil: ",
      damaged: "Najboljši čas, shranjen v tem brskalniku, je poškodovan: lokalna shramba te strani ima pod {key} vrednost \u201e{value}\u201c, ki ni datoteka z rekordom. Začni brez rekorda, da jo izbrišeš (prej jo lahko preneseš).",
      fetching: "Prenašam {file}: {done} KB", fetchingOf: "Prenašam {file}: {done} od {total} KB",
      reading: "Berem {file} \u2026",
      noName: "?demo= ne imenuje posnetka: naslov potrebuje ime datoteke za njim",
      otherSite: "{file}: posnetek mora biti s te strani ({site})",
      notFound: "{file}: te datoteke na strani ni (404)",
      httpError: "{file}: strežnik je odgovoril {status}",
      offline: "{file}: prenos ni mogoč: naprava ni povezana v omrežje",
      noAnswer: "{file}: prenos ni mogoč: strežnik ni odgovoril ({why})",
      tooLarge: "{file}: prevelik: {size} MB, posnetek ima lahko največ 16 MB",
      badLine: "{file}: napaka v vrstici {line}: {what}",
      badLink: "igra v povezavi je poškodovana ({why})",
      noCompression: "ta brskalnik ne zna odpreti stisnjene povezave",
      sharedRun: "deljena igra",
    },
  };
  function pickLanguage(wanted) {
    for (const tag of wanted) {
      const base = String(tag).toLowerCase().split("-")[0];
      if (base in WORDS) return base;
    }
    return "en";
  }
  const language = pickLanguage(navigator.languages && navigator.languages.length
    ? navigator.languages : [navigator.language || "en"]);
  document.documentElement.lang = language;
  const words = WORDS[language];
  const say = (key, values = {}) => words[key].replace(/\{(\w+)\}/g, (_, k) => values[k]);
  for (const [id, key] of [["note", "note"], ["paused", "paused"], ["full", "full"],
    ["quit", "quit"], ["again", "again"], ["download", "download"], ["share", "share"],
    ["copy", "copy"], ["ordinary", "ordinary"], ["no-record", "noRecord"],
    ["damaged", "damagedDownload"], ["replay", "replay"]]) {
    $(id).textContent = say(key);
  }
  $("full").title = say("fullTitle");
  $("pixels").title = say("pixelsTitle");

  const canvas = $("screen");
  // The canvas is only ever written whole pixels to, never drawn on: kept in memory rather than
  // on the graphics card, each picture costs a copy where a card's canvas costs a round of
  // drawing (WebKit with a software renderer took more than twice the CPU).
  const CANVAS = { alpha: false, willReadFrequently: true };
  let ctx = canvas.getContext("2d", CANVAS);
  const image = new ImageData(W, H);
  const colours = new Uint8Array(W * H);
  // The picture at 640x480 (a word a pixel, red in the low byte).
  const pixels = new Uint32Array(image.data.buffer);
  let factor = 1;  // the whole factor the sharp picture is enlarged by before smoothing; 1: none
  let canvasImage = null;  // the module's picture for the canvas, as an image
  let module = null;  // the program, once it runs
  let gameRgba = null;  // the module's own picture words, as it last showed them
  let drawn = false;

  const najcas = window.najcas = {
    done: false,        // the program has ended
    status: null,       // its status: 0, or the error code that ended it
    trace: null,        // with ?trace: the run's trace, JSON Lines
    session: null,      // a live session as a demo file
    link: null,         // the session as a link, once it is made (null when too long for one)
    linkLength: null,   // the link's length in characters
    linkLimit: LINK_LIMIT, // the longest link offered (a test may ask for less)
    error: null,        // the report of a fatal error
    damagedRecord: null, // the stored record's text when it is damaged
    replay: false,      // the page replays a demo in real time, or a run from a link
    shared: false,      // from a link
    language,           // the language of the page's own words
    pictures: 0,        // pictures shown so far
    events: [],         // the game's events: {event: "title", "play", "gameover", "saved", tick}
    faceX: null,        // the face's place after the last frame of play
    paused: false,      // the game stands paused (Pause, or the page lost the focus)
    soundRate: null,    // the audio device's rate once sound has started
    audioStartMillis: null, // milliseconds from making the audio device to its running
    soundBuffers: 0,    // buffers of sound scheduled, and those of them not silent
    loudBuffers: 0,
    firstTitleAt: null, // performance.now() of the first picture of more than one colour
    pictureTick: null,  // the last tick edge passed before the picture shown
    startedAt: null,    // performance.now() when the program started, and ended
    endedAt: null,
    scaling: null,      // how the picture is scaled: {whole, factor, width, height (device px),
                        // canvas (its width), enlarged (by whole pixels before smoothing, or 1)}
    progress: [],       // what the page said while it fetched and read a demo
    picture() { return colours.map((c) => c & 15); },  // the 640x480 colour numbers shown
    // The picture as the canvas shows it: red, green, blue of each pixel, in base 64.
    pictureRgb() {
      const rgba = image.data, n = W * H;
      let text = "";
      const chunk = new Uint8Array(3 * 4096);
      for (let at = 0; at < n; at += 4096) {
        const m = Math.min(4096, n - at);
        for (let i = 0; i < m; i++) {
          chunk[3 * i] = rgba[4 * (at + i)];
          chunk[3 * i + 1] = rgba[4 * (at + i) + 1];
          chunk[3 * i + 2] = rgba[4 * (at + i) + 2];
        }
        text += String.fromCharCode.apply(null, chunk.subarray(0, 3 * m));
      }
      return btoa(text);
    },
  };

  // The ordinary game: this page with nothing in its address.
  $("ordinary").href = location.pathname;

  function showFatal(report) {
    if (najcas.error === null) najcas.error = report;
    $("fatal-text").textContent = say("stopped") + report;
    $("no-record").style.display = najcas.damagedRecord !== null ? "" : "none";
    $("damaged").style.display = najcas.damagedRecord !== null ? "" : "none";
    $("fatal").classList.add("shown");
    showStatus(null);
    layout();
  }
  window.addEventListener("error", (e) => showFatal(String(e.message || e)));
  window.addEventListener("unhandledrejection", (e) => showFatal(String(e.reason)));

  // The status line: one of its notes at a time, the first that applies.
  let saying = true, laidOut = false;  // the status line has a note; the page is laid out
  function showStatus(id, text) {
    for (const span of $("status").children) {
      const on = span.id === id;
      if (on && text !== undefined) span.textContent = text;
      span.classList.toggle("shown", on);
    }
    // A note needs its room, which a picture filling the window does not leave.
    if ((id !== null) !== saying) {
      saying = id !== null;
      if (laidOut) layout();
    }
  }
  let audioStarted = false;
  function statusNow() {
    if (najcas.paused) return showStatus("paused");
    if (najcas.replay) return showStatus("replay");
    if (!audioStarted && !najcas.done) return showStatus("note");
    showStatus(null);
  }

  // Whole pixels or the sharp picture as large as it fits: the player's choice, kept.
  let wholePixels = false;
  try { wholePixels = localStorage.getItem("najcas/pixels") === "whole"; } catch (e) { /* none */ }
  function showPixels() {
    $("pixels").textContent = say(wholePixels ? "pixelsWhole" : "pixelsSharp");
    $("pixels").setAttribute("aria-pressed", String(wholePixels));
  }
  showPixels();
  $("pixels").addEventListener("click", () => {
    wholePixels = !wholePixels;
    try { localStorage.setItem("najcas/pixels", wholePixels ? "whole" : "sharp"); } catch (e) { /* none */ }
    showPixels();
    layout();
  });

  // The canvas at 640x480, shown `scale` times enlarged by the browser (whole pixels), or at
  // `width` x `height` device pixels: the sharp picture, as the window makes it, of the picture
  // enlarged `f` times by whole pixels and that drawn smoothly at that size. The module makes it,
  // only where the picture changed, and has the page put those parts on the canvas (`put`).
  function setCanvas(f, width, height) {
    if (f === factor && canvas.width === width && canvas.height === height) return;
    factor = f;
    canvas.width = width;
    canvas.height = height;
    ctx = canvas.getContext("2d", CANVAS);
    tellCanvas();
  }
  function tellCanvas() {
    if (module) module._najcas_canvas(factor, canvas.width, canvas.height);
  }

  // Where everything goes. The picture is as large as it fits beside the dock (a column in the
  // margin at the right) or above it (a row under the picture), whichever leaves it larger; the
  // offer at the end (or a report) takes the margin at the left, or its own row; on a touch
  // screen the zones take their room too, at the sides or under the rest. Nothing of the page's
  // own ever lies over the picture.
  const GAP = 8, COLUMN = 140, COLUMN_MOST = 260, ZONE_WIDE = 64, ZONE_HIGH = 120;
  const ZONE_UNDER_DOCK = 56, OVER_WIDTH = 560;
  function place(el, x, y, w) {
    Object.assign(el.style, { left: x + "px", top: y + "px", width: w + "px" });
  }
  // The height of `el` laid out as a column or a row of width `width`.
  function heightAs(el, mode, width) {
    el.className = mode;
    el.style.width = width + "px";
    return el.offsetHeight;
  }
  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const vw = document.documentElement.clientWidth || window.innerWidth;
    const vh = document.documentElement.clientHeight || window.innerHeight;
    const dock = $("dock"), offer = $("offer");
    const offering = $("end").classList.contains("shown") || $("fatal").classList.contains("shown");
    // The zones while there is a game to steer.
    const zones = body.classList.contains("touch") && !najcas.done;
    body.classList.toggle("zones", zones);
    offer.style.display = offering ? "" : "none";
    const scaleIn = (w, h) => Math.max(0, Math.min((w * dpr) / W, (h * dpr) / H));
    // A report before any picture stands alone in the middle.
    if (!drawn && $("fatal").classList.contains("shown")) {
      canvas.style.display = "none";
      const w = Math.min(640, vw - 2 * GAP);
      const h = heightAs(offer, "column", w);
      place(offer, (vw - w) / 2, Math.max(GAP, (vh - h) / 3), w);
      const dh = heightAs(dock, "row", w);
      place(dock, (vw - w) / 2, Math.min(vh - dh - GAP, Math.max(GAP, (vh - h) / 3) + h + GAP), w);
      return;
    }
    canvas.style.display = "";
    const zoneUnder = zones ? ZONE_UNDER_DOCK + GAP : 0;
    const leftWants = offering ? COLUMN : zones ? ZONE_WIDE : 0;
    const fitsColumns = (w) => heightAs(dock, "column", w) + zoneUnder + 2 * GAP <= vh &&
      (!offering || heightAs(offer, "column", w) + 2 * GAP <= vh);
    // The whole window, with the margins as columns where they hold them.
    let s = scaleIn(vw, vh), mode = "column", colW = 0, rowH = 0, offerH = 0;
    const sideRoom = (vw - (W * s) / dpr) / 2 - 2 * GAP;
    if (sideRoom >= COLUMN && sideRoom >= leftWants && fitsColumns(Math.min(COLUMN_MOST, sideRoom))) {
      colW = Math.min(COLUMN_MOST, sideRoom);
    } else {
      // Else room is made: columns at the sides, or rows under the picture.
      const left = leftWants ? leftWants + 2 * GAP : 0;
      const side = fitsColumns(COLUMN) ? scaleIn(vw - left - COLUMN - 2 * GAP, vh) : 0;
      rowH = heightAs(dock, "row", vw - 2 * GAP);
      offerH = offering ? heightAs(offer, "row", vw - 2 * GAP) + GAP : 0;
      const below = scaleIn(vw, vh - rowH - offerH - 2 * GAP - (zones ? ZONE_HIGH + GAP : 0));
      // With a mouse and nothing to say, the picture keeps the whole room rather than shrink,
      // and the buttons come over its top only while the mouse moves.
      if (!body.classList.contains("touch") && !offering && !saying && Math.max(side, below) < s) {
        mode = "over";
      } else if (side >= below) {
        s = side;
        colW = COLUMN;
      } else {
        s = below;
        mode = "row";
      }
    }
    body.classList.toggle("filled", mode === "over");
    if (mode !== "over") body.classList.remove("controls");
    // Whole pixels where asked for and possible, else the exact fit.
    const whole = wholePixels && s >= 1 ? Math.floor(s + 1e-9) : 0;
    const scale = whole || s;
    const f = whole ? 1 : Math.max(1, Math.ceil(scale - 1e-6));
    // A whole scale is the browser's to show; any other is drawn at its size.
    const smooth = !whole && f !== scale;
    const cw = smooth ? Math.round(W * scale) : W, ch = smooth ? Math.round(H * scale) : H;
    setCanvas(smooth ? f : 1, cw, ch);
    canvas.classList.toggle("at-size", smooth);
    const pw = (W * scale) / dpr, ph = (H * scale) / dpr;
    const snap = (v) => Math.round(v * dpr) / dpr;
    let x, y;
    if (mode === "over") {
      x = (vw - pw) / 2;
      y = (vh - ph) / 2;
    } else if (mode === "column") {
      const leftNeed = leftWants ? leftWants + 2 * GAP : 0, rightNeed = colW + 2 * GAP;
      x = (vw - pw) / 2;
      if (x < leftNeed || vw - x - pw < rightNeed) x = leftNeed + (vw - leftNeed - rightNeed - pw) / 2;
      y = (vh - ph) / 2;
    } else {
      const need = rowH + offerH + 2 * GAP + (zones ? ZONE_HIGH + GAP : 0);
      x = (vw - pw) / 2;
      y = Math.max(0, Math.min((vh - ph) / 2, vh - need - ph));
      if (zones) y = Math.min(y, 48);
    }
    x = snap(Math.max(0, x));
    y = snap(Math.max(0, y));
    // The canvas is placed and sized in device pixels and brought to CSS pixels by a transform:
    // the browser lays boxes out in 64ths of a CSS pixel, which a third of one is not, and a box
    // a little off whole device pixels would lose or double a picture pixel now and then.
    Object.assign(canvas.style, {
      left: "0", top: "0", width: (smooth ? cw : W * scale) + "px",
      height: (smooth ? ch : H * scale) + "px", transformOrigin: "0 0",
      transform: "scale(" + 1 / dpr + ") translate(" + Math.round(x * dpr) + "px, " +
        Math.round(y * dpr) + "px)" });
    najcas.scaling = { whole: whole > 0, factor: scale, width: Math.round(pw * dpr),
                       height: Math.round(ph * dpr), canvas: canvas.width, enlarged: factor };
    let dockBox, under;
    if (mode === "over") {
      const dw = Math.min(vw - 2 * GAP, OVER_WIDTH);
      const dh = heightAs(dock, "row", dw);
      dockBox = [(vw - dw) / 2, GAP, dw, dh];  // over the stripes at the top, not the words
      under = vh;
    } else if (mode === "column") {
      const dx = x + pw + GAP, dw = Math.min(COLUMN_MOST, vw - dx - GAP);
      dockBox = [dx, GAP, dw, heightAs(dock, "column", dw)];
      const ow = Math.min(COLUMN_MOST, x - 2 * GAP);
      if (offering) {
        heightAs(offer, "column", ow);
        place(offer, x - GAP - ow, GAP, ow);
      }
      under = dockBox[1] + dockBox[3] + GAP;
    } else {
      const dw = vw - 2 * GAP;
      dockBox = [GAP, y + ph + GAP, dw, heightAs(dock, "row", dw)];
      under = dockBox[1] + dockBox[3] + GAP;
      if (offering) {
        const oh = heightAs(offer, "row", dw);
        place(offer, GAP, under, dw);
        under += oh + GAP;
      }
    }
    place(dock, dockBox[0], dockBox[1], dockBox[2]);
    if (zones) {
      let zl, zr;
      if (mode === "column") {
        zl = [GAP, GAP, x - 2 * GAP, vh - 2 * GAP];
        zr = [dockBox[0], under, dockBox[2], vh - under - GAP];
      } else {
        const zh = vh - under - GAP, zw = vw / 2 - 1.5 * GAP;
        zl = [GAP, under, zw, zh];
        zr = [vw / 2 + GAP / 2, under, zw, zh];
      }
      for (const [id, z] of [["zone-left", zl], ["zone-right", zr]]) {
        place($(id), z[0], z[1], z[2]);
        $(id).style.height = z[3] + "px";
      }
    }
  }
  // Over a picture that fills the window the buttons show while the mouse moves, and fade a
  // while after it stops (not while it is over them or one has the keyboard's focus).
  const CONTROLS_MILLIS = 2500;
  let controlsTimer = 0;
  function showControls() {
    if (!body.classList.contains("filled")) return;
    body.classList.add("controls");
    clearTimeout(controlsTimer);
    controlsTimer = setTimeout(() => {
      if ($("dock").matches(":hover, :focus-within")) showControls();
      else body.classList.remove("controls");
    }, CONTROLS_MILLIS);
  }
  document.addEventListener("pointermove", (e) => { if (e.pointerType === "mouse") showControls(); });
  document.addEventListener("pointerdown", (e) => { if (e.pointerType === "mouse") showControls(); });
  window.addEventListener("resize", layout);
  document.addEventListener("fullscreenchange", layout);
  if (window.matchMedia && window.matchMedia("(pointer: coarse)").matches) body.classList.add("touch");
  statusNow();
  layout();
  laidOut = true;

  // Sound: Web Audio starts with the first key or tap, as browsers require: only in an event that
  // lets it start (a key, a click, the end of a touch), so that the browser never refuses it.
  let audio = null, gain = null;
  let muted = false;
  try { muted = localStorage.getItem("najcas/muted") === "1"; } catch (e) { /* no storage */ }
  function showMute() { $("mute").textContent = say(muted ? "soundOff" : "soundOn"); }
  showMute();
  function startAudio() {
    if (navigator.userActivation && !navigator.userActivation.isActive) return;
    // While paused the game keeps the sound stopped; the key that goes on starts it again.
    if (audio) {
      if (audio.state === "suspended" && !najcas.paused) audio.resume().catch(() => {});
      return;
    }
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
      audioStarted = true;
      $("note").textContent = say("noSound");
      showStatus("note");
      return;
    }
    const madeAt = performance.now();
    audio = new Context({ latencyHint: "interactive" });
    najcas.soundRate = audio.sampleRate;
    if (audio.state === "running") najcas.audioStartMillis = 0;
    gain = audio.createGain();
    gain.gain.value = muted ? 0 : 1;
    gain.connect(audio.destination);
    audio.addEventListener("statechange", () => {
      if (audio.state === "running" && najcas.audioStartMillis === null) {
        najcas.audioStartMillis = performance.now() - madeAt;
      }
      if (audio.state === "running" && !audioStarted) {
        audioStarted = true;
        statusNow();
      }
    });
    audio.resume().catch(() => {});
    // A browser with no sound device to play on leaves it stopped (Firefox without a sound
    // server): the game then goes on unheard, and the page says why.
    setTimeout(() => {
      if (!audioStarted && audio.state !== "running") {
        $("note").textContent = say("noDevice");
        statusNow();
      }
    }, 2000);
  }
  $("mute").addEventListener("click", () => {
    muted = !muted;
    if (gain) gain.gain.value = muted ? 0 : 1;
    try { localStorage.setItem("najcas/muted", muted ? "1" : "0"); } catch (e) { /* no storage */ }
    showMute();
    startAudio();
  });

  // Full screen: the button, Alt+Enter and F11.
  function toggleFullscreen() {
    const root = document.documentElement;
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (root.requestFullscreen) {
      root.requestFullscreen({ navigationUI: "hide" }).catch(() => {});
    }
  }
  $("full").addEventListener("click", toggleFullscreen);
  window.addEventListener("keydown", (e) => {
    startAudio();
    if ((e.altKey && e.code === "Enter") || e.code === "F11") {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
    }
  }, true);

  // Touch: the left and right halves of the window are the arrow keys, which also start a game
  // and leave the rings; the zones show once touch is used, each lit as long as it is held.
  function touched(kind) { if (module && !najcas.done) module._najcas_touch(kind); }
  const holding = new Map();  // touch identifier: its zone
  function lightZones() {
    const held = new Set(holding.values());
    for (const id of ["zone-left", "zone-right"]) $(id).classList.toggle("held", held.has(id));
  }
  document.addEventListener("touchstart", (e) => {
    if (!body.classList.contains("touch")) {
      body.classList.add("touch");
      layout();
    }
    if (e.target.closest("button, a")) return;
    e.preventDefault();
    for (const t of e.changedTouches) {
      const left = t.clientX < window.innerWidth / 2;
      holding.set(t.identifier, left ? "zone-left" : "zone-right");
      touched(left ? 0 : 1);
    }
    lightZones();
  }, { passive: false });
  function let_go(e) {
    for (const t of e.changedTouches) holding.delete(t.identifier);
    lightZones();
  }
  // A touch lets sound start only when it ends.
  document.addEventListener("touchend", (e) => { let_go(e); startAudio(); });
  document.addEventListener("touchcancel", let_go);
  document.addEventListener("pointerdown", (e) => { if (e.pointerType === "mouse") startAudio(); });
  document.addEventListener("pointerup", startAudio);
  document.addEventListener("click", startAudio);
  $("quit").addEventListener("click", () => touched(2));

  // A replay from a link: its own speed, fast forward on request.
  let fast = false;
  $("speed").textContent = say("speedOff");
  $("speed").addEventListener("click", () => {
    fast = !fast;
    $("speed").textContent = say(fast ? "speedOn" : "speedOff");
    $("speed").setAttribute("aria-pressed", String(fast));
    if (module && !najcas.done) module._najcas_speed(fast ? 8 : 1);
  });

  // Base 64 for addresses, and the run's text packed into a link and back.
  function toBase64Url(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  }
  function fromBase64Url(text) {
    const plain = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
    const bytes = new Uint8Array(plain.length);
    for (let i = 0; i < plain.length; i++) bytes[i] = plain.charCodeAt(i);
    return bytes;
  }
  async function streamThrough(bytes, transform) {
    const out = new Response(new Blob([bytes]).stream().pipeThrough(transform));
    return new Uint8Array(await out.arrayBuffer());
  }
  // "#run=z" and deflate-raw where the browser compresses, else "#run=t" and the text itself.
  async function linkTo(text) {
    const bytes = new TextEncoder().encode(text);
    let packed = "t" + toBase64Url(bytes);
    if (window.CompressionStream) {
      try { packed = "z" + toBase64Url(await streamThrough(bytes, new CompressionStream("deflate-raw"))); }
      catch (e) { /* the plain text then */ }
    }
    return location.origin + location.pathname + "#run=" + packed;
  }
  async function unpackRun(packed) {
    let bytes;
    try { bytes = fromBase64Url(packed.slice(1)); } catch (e) { throw new Error(say("badLink", { why: "base 64" })); }
    if (packed[0] === "z") {
      if (!window.DecompressionStream) throw new Error(say("noCompression"));
      try { bytes = await streamThrough(bytes, new DecompressionStream("deflate-raw")); }
      catch (e) { throw new Error(say("badLink", { why: "deflate" })); }
    } else if (packed[0] !== "t") {
      throw new Error(say("badLink", { why: packed.slice(0, 8) }));
    }
    if (bytes.length > DEMO_LIMIT) throw new Error(say("tooLarge", { file: say("sharedRun"), size: (bytes.length / 1048576).toFixed(1) }));
    return new TextDecoder().decode(bytes);
  }
  window.addEventListener("hashchange", () => location.reload());

  // The end: the last picture stays; play again, take the session along as a demo or a link.
  $("again").addEventListener("click", () => location.reload());
  $("no-record").addEventListener("click", () => {
    try { localStorage.removeItem("najcas/NAJ.CAS"); } catch (e) { /* reported again below */ }
    location.href = location.pathname;
  });
  $("copy").addEventListener("click", () => {
    if (!najcas.link) return;
    const said = () => { $("share-note").textContent = say("copied"); layout(); };
    if (navigator.clipboard) navigator.clipboard.writeText(najcas.link).then(said, () => {});
  });
  function offerFile(link, name, text) {
    link.download = name;
    link.href = URL.createObjectURL(new Blob([text], { type: "text/plain" }));
  }
  async function finished(status) {
    najcas.endedAt = performance.now();
    najcas.status = status;
    najcas.done = true;
    body.classList.add("done");
    statusNow();
    const played = najcas.events.length > 0;
    const demo = najcas.replay ? najcasPage.request.demoText : najcas.session;
    if (najcas.damagedRecord !== null) {
      offerFile($("damaged"), "NAJ.CAS-damaged.txt", najcas.damagedRecord);
      showFatal(say("damaged", { key: "najcas/NAJ.CAS", value: najcas.damagedRecord }));
      return;
    }
    if (najcas.error !== null && !played) return;  // nothing ran: the report says what to do
    $("again").textContent = say(najcas.replay ? "againReplay" : "again");
    $("again").style.display = najcas.error === null ? "" : "none";
    for (const id of ["download", "share", "copy"]) $(id).style.display = "none";
    if (demo !== null && played) {
      const stamp = new Date().toISOString().replace(/[-:]/g, "").replace("T", "-").slice(0, 15);
      $("download").textContent = say(najcas.replay ? "downloadReplay" : "download");
      offerFile($("download"), "najcas-" + stamp + ".demo", demo);
      $("download").style.display = "";
    }
    $("end").classList.add("shown");
    if (demo !== null && played && !najcas.replay) {
      const link = await linkTo(demo);
      najcas.linkLength = link.length;
      if (link.length <= najcas.linkLimit) {
        najcas.link = link;
        $("share").href = link;
        $("share").style.display = "";
        $("copy").style.display = navigator.clipboard ? "" : "none";
        $("share-note").textContent = say("shareSays", { length: link.length.toLocaleString(language) });
      } else {
        $("share-note").textContent = say("tooLong", { length: link.length.toLocaleString(language),
                                                        limit: najcas.linkLimit.toLocaleString(language) });
      }
    }
    layout();
  }

  const title = document.title;

  // The keyboard's layout, where the browser tells it: what each key prints unshifted.
  let layoutMap = null;
  if (navigator.keyboard && navigator.keyboard.getLayoutMap) {
    navigator.keyboard.getLayoutMap().then((m) => { layoutMap = m; }).catch(() => {});
  }

  // What the module calls.
  window.najcasPage = {
    request: { demoText: null, demoName: "", fast: params.has("fast"), trace: params.has("trace") },
    // The picture (its canvas bytes and its colour numbers) of which the part `changed`,
    // [x, y, width, height], is new (all of it when not said), and of each row its columns
    // `rows[2 * y]` to `rows[2 * y + 1]` - 1 (when said): that part is taken and drawn.
    draw(rgba, shown, tick, changed = [0, 0, W, H], rows = null) {
      const [x, y, w, h] = changed;
      gameRgba = rgba;
      if (w > 0 && h > 0) {
        const incoming = new Uint32Array(rgba.buffer, rgba.byteOffset, W * H);
        for (let row = y; row < y + h; row++) {
          const from = rows ? rows[2 * row] : x, to = rows ? rows[2 * row + 1] : x + w;
          if (from >= to) continue;
          const at = row * W;
          pixels.set(incoming.subarray(at + from, at + to), at + from);
          colours.set(shown.subarray(at + from, at + to), at + from);
        }
        if (!drawn) {
          drawn = true;
          if (canvas.style.display === "none") layout();
        }
      }
      najcas.pictures++;
      najcas.pictureTick = tick;
      if (najcas.firstTitleAt === null && colours.some((c) => c !== colours[0])) {
        najcas.firstTitleAt = performance.now();
      }
    },
    // Shows the picture `rgba` with its colour numbers `shown` in place of the game's last one,
    // drawn as the module draws the game's (where the game then changes its picture, the game's
    // is seen): for a test that measures how the page shows a picture of its own.
    showInstead(rgba, shown) {
      if (!gameRgba || gameRgba.length !== rgba.length) return;
      gameRgba.set(rgba);
      image.data.set(rgba);
      colours.set(shown);
      tellCanvas();
    },
    // Puts on the canvas the `parts` ([x, y, width, height] after each other) of the module's
    // picture for it, `bytes`, `width` x `height` pixels, unless the canvas has another size by
    // now (the module draws it all anew at the new size).
    put(bytes, width, height, parts) {
      if (canvas.width !== width || canvas.height !== height) return;
      const data = canvasImage && canvasImage.data;
      if (!data || data.buffer !== bytes.buffer || data.byteOffset !== bytes.byteOffset ||
          canvasImage.width !== width || canvasImage.height !== height) {
        canvasImage = new ImageData(
          new Uint8ClampedArray(bytes.buffer, bytes.byteOffset, width * height * 4), width, height);
      }
      for (let i = 0; i < parts.length; i += 4) {
        ctx.putImageData(canvasImage, 0, 0, parts[i], parts[i + 1], parts[i + 2], parts[i + 3]);
      }
    },
    // The character of a key as its layout prints it unshifted: the press's own when it is not
    // shifted, else the layout's; 0 for a key that prints none, -1 when it is not known.
    keyCharacter(code, key, shift, alt) {
      const single = [...key].length === 1;
      if (single && !shift && !alt) return key.codePointAt(0);
      const mapped = layoutMap && layoutMap.get(code);
      if (mapped && [...mapped].length === 1) return mapped.codePointAt(0);
      if (single && key.toLowerCase() !== key) return key.toLowerCase().codePointAt(0);
      return key.length > 1 ? 0 : -1;
    },
    audioRate() { return audio && audio.state === "running" ? audio.sampleRate : 0; },
    audioNow() { return audio ? audio.currentTime : 0; },
    audioSuspend() { if (audio) audio.suspend().catch(() => {}); },
    audioResume() { if (audio) audio.resume().catch(() => {}); },
    // How long the device holds a sound before it is heard. Firefox asks its sound server for
    // outputLatency while its sound runs, holding a lock that the sound's own thread waits on:
    // now and then the page froze for good on the first read, at the first key. There it is
    // not read, and the latency is taken as 40 ms (Firefox's was 36.5 ms with PulseAudio).
    audioLatency() {
      if (!audio) return 0;
      if (FIREFOX) return FIREFOX_OUTPUT_LATENCY;
      return audio.outputLatency || audio.baseLatency || 0;
    },
    play(samples, at) {
      const buffer = audio.createBuffer(1, samples.length, audio.sampleRate);
      const data = buffer.getChannelData(0);
      let loud = false;
      for (let i = 0; i < samples.length; i++) {
        data[i] = samples[i] / 32768;
        loud = loud || samples[i] !== 0;
      }
      najcas.soundBuffers++;
      if (loud) najcas.loudBuffers++;
      const source = audio.createBufferSource();
      source.buffer = buffer;
      source.connect(gain);
      source.start(at);
    },
    paused(on) {
      najcas.paused = on;
      document.title = on ? title + say("pausedTitle") : title;
      statusNow();
    },
    damagedRecord(key, text) {
      najcas.damagedRecord = text;
    },
    setText(which, text) {
      if (which === 0) najcas.trace = text;
      else if (which === 1) najcas.session = text;
      else showFatal(readable(text));
    },
    finished,
  };

  // The program's report of a demo's bad line in the page's words: "bad.demo:3: what".
  function readable(report) {
    const m = /^(.*?):(\d+): ([^]*)$/.exec(report);
    if (m && m[1] === najcasPage.request.demoName) return say("badLine", { file: m[1], line: m[2], what: m[3] });
    return report;
  }

  // A demo from this site, refused before it is read when it is too large, with its progress
  // said as it comes.
  async function fetchDemo(name) {
    if (name === "") throw new Error(say("noName"));
    const url = new URL(name, location.href);
    if (url.origin !== location.origin) throw new Error(say("otherSite", { file: name, site: location.origin }));
    let response;
    try {
      response = await fetch(url, { cache: "no-cache" });
    } catch (e) {
      throw new Error(navigator.onLine === false ? say("offline", { file: name })
        : say("noAnswer", { file: name, why: String(e.message || e) }));
    }
    if (response.status === 404) throw new Error(say("notFound", { file: name }));
    if (!response.ok) throw new Error(say("httpError", { file: name, status: (response.status + " " + response.statusText).trim() }));
    const tooLarge = (n) => new Error(say("tooLarge", { file: name, size: (n / 1048576).toFixed(1) }));
    const total = Number(response.headers.get("Content-Length")) || 0;
    if (total > DEMO_LIMIT) {
      response.body && response.body.cancel().catch(() => {});
      throw tooLarge(total);
    }
    const parts = [];
    let done = 0, saidAt = 0;
    const reader = response.body.getReader();
    for (;;) {
      const { value, done: end } = await reader.read();
      if (end) break;
      parts.push(value);
      done += value.length;
      if (done > DEMO_LIMIT) {
        reader.cancel().catch(() => {});
        throw tooLarge(done);
      }
      if (performance.now() - saidAt > 100) {
        saidAt = performance.now();
        const kb = (n) => Math.round(n / 1024).toLocaleString(language);
        const text = total ? say("fetchingOf", { file: name, done: kb(done), total: kb(total) })
                           : say("fetching", { file: name, done: kb(done) });
        najcas.progress.push(text);
        showStatus("progress", text);
      }
    }
    const bytes = new Uint8Array(done);
    let at = 0;
    for (const p of parts) { bytes.set(p, at); at += p.length; }
    return [new TextDecoder().decode(bytes), url.pathname.split("/").pop() || name];
  }

  // The module starts once the demo it is to play has come.
  async function start() {
    const demo = params.get("demo");
    const run = /^#run=(.+)$/.exec(location.hash);
    if (demo !== null) {
      [najcasPage.request.demoText, najcasPage.request.demoName] = await fetchDemo(demo);
      $("replay").textContent = say("replayOf", { file: najcasPage.request.demoName });
    } else if (run) {
      najcas.shared = true;
      najcasPage.request.demoText = await unpackRun(run[1]);
      najcasPage.request.demoName = say("sharedRun");
    }
    if (najcasPage.request.demoText !== null && !najcasPage.request.fast) {
      najcas.replay = true;
      body.classList.add("replay");
    }
    if (najcasPage.request.demoText !== null && najcasPage.request.demoText.length > 1048576) {
      const text = say("reading", { file: najcasPage.request.demoName });
      najcas.progress.push(text);
      showStatus("progress", text);
      // The browser shows it before the module reads.
      await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    }
    statusNow();
    window.Module = {
      canvas,
      print: (line) => console.log(line),
      printErr: (line) => console.warn(line),
      onAbort: (what) => {
        module = null;  // nothing more of it can be called
        showFatal("aborted: " + what);
      },
      onRuntimeInitialized() {
        module = window.Module;
        tellCanvas();
        najcas.startedAt = performance.now();
        module.callMain([]);
      },
    };
    const script = document.createElement("script");
    script.src = "najcas.js";
    script.onerror = () => showFatal("najcas.js could not be loaded");
    document.body.appendChild(script);
  }
  start().catch((e) => { showFatal(String(e.message || e)); finished(2); });

  // Installable and offline: the service worker keeps the site.
  if ("serviceWorker" in navigator && location.protocol !== "file:") {
    navigator.serviceWorker.register("sw.js").catch(() => {});
  }
})();
