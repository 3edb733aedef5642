// The page around the game: loads the module, shows its picture on the canvas scaled by whole
// pixels, starts the sound at the first key or tap, gives touch its zones, says when the game is
// paused, and keeps the page object window.najcas for players and tests. The game itself runs in
// najcas.wasm.
"use strict";
(function () {
  const W = 640, H = 480;
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById("screen");
  const ctx = canvas.getContext("2d", { alpha: false });
  const image = ctx.createImageData(W, H);
  const colours = new Uint8Array(W * H);
  const $ = (id) => document.getElementById(id);

  const najcas = window.najcas = {
    done: false,        // the program has ended
    status: null,       // its status: 0, or the error code that ended it
    trace: null,        // with ?trace: the run's trace, JSON Lines
    session: null,      // a live session as a demo file
    error: null,        // the report of a fatal error
    pictures: 0,        // pictures shown so far
    events: [],         // the game's events: {event: "title", "play", "gameover", "saved", tick}
    faceX: null,        // the face's place after the last frame of play
    paused: false,      // the game stands paused (Pause, or the page lost the focus)
    soundRate: null,    // the audio device's rate once sound has started
    soundBuffers: 0,    // buffers of sound scheduled, and those of them not silent
    loudBuffers: 0,
    firstTitleAt: null, // performance.now() of the first picture of more than one colour
    pictureTick: null,  // the last tick edge passed before the picture shown
    startedAt: null,    // performance.now() when the program started, and ended
    endedAt: null,
    picture() { return colours.slice(); },  // the 640x480 colour numbers shown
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

  function showFatal(report) {
    najcas.error = report;
    const box = $("fatal");
    box.textContent = "NAJ ČAS stopped: " + report;
    box.style.display = "block";
  }
  window.addEventListener("error", (e) => showFatal(String(e.message || e)));
  window.addEventListener("unhandledrejection", (e) => showFatal(String(e.reason)));

  // The picture as large as it fits, by whole device pixels wherever they fill most of the room
  // (the crispest), else by the exact fit (a phone's screen holds no whole multiple of 640); in
  // the middle with black around it, at the top on an upright phone so the touch zones fit below.
  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const vw = window.innerWidth, vh = window.innerHeight;
    const fit = Math.min((vw * dpr) / W, (vh * dpr) / H);
    const whole = Math.floor(fit);
    const scale = whole >= 1 && whole >= 0.8 * fit ? whole : fit;
    const w = (W * scale) / dpr, h = (H * scale) / dpr;
    const upright = vh - h > 2 * (vw - w) && vh - h > 160;
    const x = Math.round(((vw - w) / 2) * dpr) / dpr;
    const y = upright ? Math.min(64, Math.round(((vh - h) / 2) * dpr) / dpr)
                      : Math.round(((vh - h) / 2) * dpr) / dpr;
    Object.assign(canvas.style, { left: x + "px", top: y + "px", width: w + "px", height: h + "px" });
    const left = $("zone-left").style, right = $("zone-right").style;
    const gap = 8;
    const below = vh - (y + h), beside = x;
    let zl, zr;
    if (below >= 80 && below >= beside) {  // a phone upright: under the picture
      const top = y + h + gap, zh = vh - top - gap, zw = vw / 2 - 1.5 * gap;
      zl = [gap, top, zw, zh];
      zr = [vw / 2 + gap / 2, top, zw, zh];
    } else if (beside >= 60) {  // wide: beside it, the buttons above the right one
      const bar = $("bar");
      bar.classList.toggle("column", document.body.classList.contains("touch"));
      const barBottom = bar.getBoundingClientRect().bottom;
      zl = [gap, gap, beside - 2 * gap, vh - 2 * gap];
      zr = [x + w + gap, barBottom + gap, beside - 2 * gap, vh - barBottom - 2 * gap];
    } else {  // no room: along the lower edge of the picture, faint
      zl = [x, y + h * 0.75, w / 2, h / 4];
      zr = [x + w / 2, y + h * 0.75, w / 2, h / 4];
    }
    for (const [s, z] of [[left, zl], [right, zr]]) {
      Object.assign(s, { left: z[0] + "px", top: z[1] + "px", width: z[2] + "px", height: z[3] + "px" });
    }
    // The offer at the end: under the picture where there is room, else over its foot.
    $("end").style.top = Math.min(y + h + gap, vh - 48) + "px";
    // The pause notice outside the picture: under it, above it or beside it, wherever there is
    // room (its width is known once it shows), else over its foot.
    const notice = $("paused"), room = 30, nw = notice.offsetWidth;
    let nx = vw / 2, ny = y + h - room - gap;
    if (below >= room) ny = y + h + Math.min(gap, (below - room) / 2);
    else if (y >= room) ny = y - room - Math.min(gap, (y - room) / 2);
    else if (beside >= nw + 2 * gap) [nx, ny] = [beside / 2, y + (h - room) / 2];
    Object.assign(notice.style, { left: nx + "px", top: ny + "px" });
  }
  window.addEventListener("resize", layout);
  layout();

  // Sound: Web Audio starts with the first key or tap, as browsers require.
  let audio = null, gain = null;
  let muted = false;
  try { muted = localStorage.getItem("najcas/muted") === "1"; } catch (e) { /* no storage */ }
  function showMute() { $("mute").textContent = muted ? "Sound: off" : "Sound: on"; }
  showMute();
  function startAudio() {
    // While paused the game keeps the sound stopped; the key that goes on starts it again.
    if (audio) { if (audio.state === "suspended" && !najcas.paused) audio.resume(); return; }
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) { $("note").textContent = "No sound in this browser."; return; }
    audio = new Context({ latencyHint: "interactive" });
    najcas.soundRate = audio.sampleRate;
    gain = audio.createGain();
    gain.gain.value = muted ? 0 : 1;
    gain.connect(audio.destination);
    audio.addEventListener("statechange", () => {
      if (audio.state === "running") $("note").style.display = "none";
    });
    audio.resume();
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
  document.addEventListener("fullscreenchange", layout);
  window.addEventListener("keydown", (e) => {
    startAudio();
    if ((e.altKey && e.code === "Enter") || e.code === "F11") {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
    }
  }, true);

  // Touch: the left and right halves of the window are the arrow keys, which also start a game
  // and leave the rings; the zones show faintly once touch is used.
  let module = null;
  function touched(kind) { if (module && !najcas.done) module._najcas_touch(kind); }
  function pressed(zone) {
    zone.classList.add("pressed");
    setTimeout(() => zone.classList.remove("pressed"), 150);
  }
  document.addEventListener("touchstart", (e) => {
    document.body.classList.add("touch");
    layout();
    startAudio();
    if (e.target.closest("button, a")) return;
    e.preventDefault();
    for (const t of e.changedTouches) {
      const left = t.clientX < window.innerWidth / 2;
      pressed($(left ? "zone-left" : "zone-right"));
      touched(left ? 0 : 1);
    }
  }, { passive: false });
  // A touch becomes a gesture that may start sound only when it ends.
  document.addEventListener("touchend", startAudio);
  document.addEventListener("pointerdown", startAudio);
  document.addEventListener("pointerup", startAudio);
  $("quit").addEventListener("click", () => touched(2));

  // The end: the last picture stays; play again, or take the session along as a demo.
  $("again").addEventListener("click", () => location.reload());
  function finished(status) {
    najcas.endedAt = performance.now();
    najcas.status = status;
    najcas.done = true;
    const link = $("download");
    if (najcas.session !== null) {
      const stamp = new Date().toISOString().replace(/[-:]/g, "").replace("T", "-").slice(0, 15);
      link.download = "najcas-" + stamp + ".demo";
      link.href = URL.createObjectURL(new Blob([najcas.session], { type: "text/plain" }));
    } else {
      link.style.display = "none";
    }
    $("end").classList.add("shown");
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
    draw(rgba, shown, tick) {
      image.data.set(rgba);
      ctx.putImageData(image, 0, 0);
      colours.set(shown);
      najcas.pictures++;
      najcas.pictureTick = tick;
      if (najcas.firstTitleAt === null && shown.some((c) => c !== shown[0])) {
        najcas.firstTitleAt = performance.now();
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
    audioLatency() { return audio ? (audio.outputLatency || audio.baseLatency || 0) : 0; },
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
      document.title = on ? title + " \u2014 paused, any key goes on" : title;
      $("paused").classList.toggle("shown", on);
      layout();
    },
    setText(which, text) {
      if (which === 0) najcas.trace = text;
      else if (which === 1) najcas.session = text;
      else showFatal(text);
    },
    finished,
  };

  // The module starts once the demo it is to play has come.
  async function start() {
    const demo = params.get("demo");
    if (demo !== null) {
      const url = new URL(demo, location.href);
      if (url.origin !== location.origin) throw new Error("a demo must come from this site: " + demo);
      const response = await fetch(url, { cache: "no-cache" });
      if (!response.ok) throw new Error(demo + ": " + response.status + " " + response.statusText);
      najcasPage.request.demoText = await response.text();
      najcasPage.request.demoName = url.pathname.split("/").pop() || demo;
    }
    window.Module = {
      canvas,
      print: (line) => console.log(line),
      printErr: (line) => console.warn(line),
      onAbort: (what) => showFatal("aborted: " + what),
      onRuntimeInitialized() { module = window.Module;
        najcas.startedAt = performance.now();
        module.callMain([]); },
    };
    const script = document.createElement("script");
    script.src = "najcas.js";
    script.onerror = () => showFatal("najcas.js could not be loaded");
    document.body.appendChild(script);
  }
  start().catch((e) => showFatal(String(e.message || e)));

  // Installable and offline: the service worker keeps the site.
  if ("serviceWorker" in navigator && location.protocol !== "file:") {
    navigator.serviceWorker.register("sw.js").catch(() => {});
  }
})();
