// The map of a run: the network drawn on a canvas (WebGL 2, or the 2-D
// canvas where WebGL 2 is missing or the address ends in #canvas2d), nodes
// and links coloured by a chosen quantity at the chosen reporting period,
// with pan and zoom, hover, a selection panel with the element's series,
// and the run's summary. Everything it shows comes from the page's own
// <script id="queltah-page"> description and its base64 arrays.
"use strict";
(function () {
  const page = JSON.parse(document.getElementById("queltah-page").textContent);
  const $ = (id) => document.getElementById(id);

  // ---- the page's arrays

  function bytes(name) {
    const text = $("blob-" + name).textContent.trim();
    if (Uint8Array.fromBase64) return Uint8Array.fromBase64(text);
    const raw = atob(text);
    const out = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) out[i] = raw.charCodeAt(i);
    return out;
  }
  const float32 = (name) => { const b = bytes(name); return new Float32Array(b.buffer, 0, b.length >> 2); };
  const int32 = (name) => { const b = bytes(name); return new Int32Array(b.buffer, 0, b.length >> 2); };

  const N = page.nodeIds.length, L = page.linkIds.length, P = page.times.length;
  const net = {
    xy: float32("node-xy"), kind: bytes("node-kind"), ends: int32("link-ends"),
    type: bytes("link-type"), bendStart: int32("link-bend-start"), bends: float32("link-bends"),
    elevation: float32("node-elevation"), length: float32("link-length"),
    diameter: float32("link-diameter"),
  };

  // Links as straight segments (a link with bends is several); segLink maps back.
  const S = L + net.bends.length / 2;
  const segA = new Float32Array(2 * S), segB = new Float32Array(2 * S), segLink = new Int32Array(S);
  const linkSegStart = new Int32Array(L + 1);
  {
    let s = 0;
    for (let k = 0; k < L; k++) {
      linkSegStart[k] = s;
      let px = net.xy[2 * net.ends[2 * k]], py = net.xy[2 * net.ends[2 * k] + 1];
      const last = net.bendStart[k + 1];
      for (let v = net.bendStart[k]; v <= last; v++) {
        const end = v === last;
        const qx = end ? net.xy[2 * net.ends[2 * k + 1]] : net.bends[2 * v];
        const qy = end ? net.xy[2 * net.ends[2 * k + 1] + 1] : net.bends[2 * v + 1];
        segA[2 * s] = px; segA[2 * s + 1] = py; segB[2 * s] = qx; segB[2 * s + 1] = qy;
        segLink[s++] = k;
        px = qx; py = qy;
      }
    }
    linkSegStart[L] = s;
  }

  // Extent and a typical segment length (sets line widths and node sizes).
  const extent = (() => {
    let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    const take = (a) => {
      for (let i = 0; i < a.length; i += 2) {
        const x = a[i], y = a[i + 1];
        if (x < x0) x0 = x; if (x > x1) x1 = x; if (y < y0) y0 = y; if (y > y1) y1 = y;
      }
    };
    take(net.xy); take(net.bends);
    if (!(x1 >= x0)) { x0 = y0 = -1; x1 = y1 = 1; }
    return { x0, y0, x1, y1 };
  })();
  const typicalLength = (() => {
    const sample = [], step = Math.max(1, Math.floor(S / 2000));
    for (let s = 0; s < S; s += step) {
      const d = Math.hypot(segB[2 * s] - segA[2 * s], segB[2 * s + 1] - segA[2 * s + 1]);
      if (d > 0) sample.push(d);
    }
    sample.sort((a, b) => a - b);
    return sample.length ? sample[sample.length >> 1] :
      Math.max(extent.x1 - extent.x0, extent.y1 - extent.y0, 1) / 10;
  })();

  // ---- quantities and colours

  const quantities = page.quantities;
  const seriesCache = new Map();
  function series(q) {
    if (!seriesCache.has(q.blob)) seriesCache.set(q.blob, float32(q.blob));
    return seriesCache.get(q.blob);
  }
  const count = (group) => (group === "node" ? N : L);
  const label = (q) => q.name + (q.magnitude ? " (magnitude)" : "") + (q.unit ? " (" + q.unit + ")" : "");

  function ramp(stops) {
    const lut = new Uint8Array(256 * 4);
    for (let i = 0; i < 256; i++) {
      const t = (i / 255) * (stops.length - 1), k = Math.min(Math.floor(t), stops.length - 2), f = t - k;
      for (let c = 0; c < 3; c++) lut[4 * i + c] = Math.round(stops[k][c] + f * (stops[k + 1][c] - stops[k][c]));
      lut[4 * i + 3] = 255;
    }
    return lut;
  }
  const RAMPS = {
    node: ramp([[68, 1, 84], [59, 82, 139], [33, 145, 140], [94, 201, 98], [253, 231, 37]]),
    link: ramp([[13, 8, 135], [126, 3, 168], [204, 71, 120], [248, 149, 64], [240, 249, 33]]),
  };
  const NONE = { node: [96, 106, 120], link: [160, 168, 178] };
  const STATUS = [
    { codes: [0, 1, 2], name: "closed", rgb: [214, 39, 40] },
    { codes: [3], name: "open", rgb: [44, 160, 44] },
    { codes: [4], name: "active", rgb: [31, 119, 180] },
    { codes: [5, 6, 7], name: "open, limited", rgb: [255, 127, 14] },
    { codes: [8], name: "filling", rgb: [23, 190, 207] },
    { codes: [9], name: "emptying", rgb: [148, 103, 189] },
  ];

  // Each element gets a colour level: 0-255 along the ramp, then one per
  // status category, then "no value". The renderers draw levels through a
  // palette per group, so the 2-D canvas can draw each level as one path.
  const STATUS_LEVEL = 256, NONE_LEVEL = 256 + STATUS.length, LEVELS = NONE_LEVEL + 1;
  const statusLevel = new Uint16Array(16).fill(NONE_LEVEL);
  STATUS.forEach((s, k) => { for (const c of s.codes) statusLevel[c] = STATUS_LEVEL + k; });
  const palettes = {};
  for (const group of ["node", "link"]) {
    const p = new Uint8Array(4 * LEVELS);
    p.set(RAMPS[group]);
    STATUS.forEach((s, k) => p.set([...s.rgb, 255], 4 * (STATUS_LEVEL + k)));
    p.set([...NONE[group], 255], 4 * NONE_LEVEL);
    palettes[group] = { rgba: p, u32: new Uint32Array(p.buffer),
      css: Array.from({ length: LEVELS }, (_, l) => "rgb(" + p[4 * l] + "," + p[4 * l + 1] + "," + p[4 * l + 2] + ")") };
  }

  function levels(group, q, period, out) {
    const n = count(group);
    if (!q) return out.fill(NONE_LEVEL);
    const data = series(q), base = period * n;
    if (q.scale === "status") {
      for (let i = 0; i < n; i++) {
        const c = Math.round(data[base + i]);
        out[i] = c >= 0 && c < 16 ? statusLevel[c] : NONE_LEVEL;
      }
      return out;
    }
    const low = q.low, k = 255 / (q.high - q.low), magnitude = q.magnitude;
    for (let i = 0; i < n; i++) {
      let v = data[base + i];
      if (magnitude && v < 0) v = -v;
      if (v !== v) { out[i] = NONE_LEVEL; continue; }
      const j = (v - low) * k;
      out[i] = j < 0 ? 0 : j > 255 ? 255 : j | 0;
    }
    return out;
  }

  // ---- state

  const state = {
    period: 0,
    node: quantities.find((q) => q.group === "node") || null,
    link: quantities.find((q) => q.group === "link") || null,
    selected: null, // { group, index }
    view: { cx: 0, cy: 0, scale: 1 },
    width: 1, height: 1,
  };
  const nodeLevel = new Uint16Array(N), linkLevel = new Uint16Array(L), segLevel = new Uint16Array(S);

  function recolour() {
    levels("node", state.node, state.period, nodeLevel);
    levels("link", state.link, state.period, linkLevel);
    for (let s = 0; s < S; s++) segLevel[s] = linkLevel[segLink[s]];
    renderer.colours(nodeLevel, segLevel);
  }

  // Line width and junction radius in device pixels: they grow as a link's
  // typical length on screen grows, from a floor that is higher for smaller
  // networks (whose elements are fewer and far apart).
  const floor = N < 5000 ? 1.6 : N < 50000 ? 1.3 : 1;
  function sizes() {
    const px = typicalLength * state.view.scale;
    return {
      width: Math.min(Math.max(px * 0.08, floor), 4) * devicePixelRatio,
      radius: Math.min(Math.max(px * 0.12, floor * 1.6), 6) * devicePixelRatio,
    };
  }

  // ---- WebGL 2 renderer: instanced quads, one per segment and one per node

  function webglRenderer(canvas) {
    const gl = canvas.getContext("webgl2", { antialias: true, preserveDrawingBuffer: true });
    if (!gl) return null;
    const compile = (vs, fs) => {
      const program = gl.createProgram();
      for (const [type, text] of [[gl.VERTEX_SHADER, vs], [gl.FRAGMENT_SHADER, fs]]) {
        const shader = gl.createShader(type);
        gl.shaderSource(shader, "#version 300 es\nprecision highp float;\n" + text);
        gl.compileShader(shader);
        if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
        gl.attachShader(program, shader);
      }
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
      return program;
    };
    const common = "uniform vec2 centre; uniform float scale; uniform vec2 halfSize;\n";
    const lineProgram = compile(common + `
      uniform float width;
      in vec2 corner; in vec2 a; in vec2 b; in vec4 colour;
      out vec4 tint;
      void main() {
        vec2 pa = (a - centre) * scale, pb = (b - centre) * scale, d = pb - pa;
        float n = length(d);
        vec2 along = n > 0.0 ? d / n : vec2(1.0, 0.0);
        vec2 p = mix(pa, pb, corner.x) + vec2(-along.y, along.x) * corner.y * width * 0.5;
        gl_Position = vec4(p / halfSize, 0.0, 1.0);
        tint = colour;
      }`, `in vec4 tint; out vec4 colour; void main() { colour = tint; }`);
    const pointProgram = compile(common + `
      uniform float radius;
      in vec2 corner; in vec2 at; in vec4 colour; in float kind;
      out vec4 tint; out vec2 local; flat out float shape;
      void main() {
        float r = kind > 0.5 ? radius * 1.9 + 1.0 : radius;
        gl_Position = vec4(((at - centre) * scale + corner * r) / halfSize, 0.0, 1.0);
        tint = colour; local = corner; shape = kind;
      }`, `
      in vec4 tint; in vec2 local; flat in float shape; out vec4 colour;
      void main() {
        // Junctions are discs, reservoirs squares, tanks diamonds.
        float edge = shape > 1.5 ? abs(local.x) + abs(local.y)
                   : shape > 0.5 ? max(abs(local.x), abs(local.y)) : length(local);
        if (edge > 1.0) discard;
        colour = shape > 0.5 && edge > 0.72 ? vec4(0.1, 0.12, 0.16, 1.0) : tint;
      }`);

    const buffer = (data, usage) => {
      const b = gl.createBuffer();
      gl.bindBuffer(gl.ARRAY_BUFFER, b);
      gl.bufferData(gl.ARRAY_BUFFER, data, usage || gl.STATIC_DRAW);
      return b;
    };
    const attribute = (program, name, b, size, type, normalise, divisor) => {
      const where = gl.getAttribLocation(program, name);
      if (where < 0) return;
      gl.bindBuffer(gl.ARRAY_BUFFER, b);
      gl.enableVertexAttribArray(where);
      gl.vertexAttribPointer(where, size, type, normalise, 0, 0);
      gl.vertexAttribDivisor(where, divisor);
    };
    const lineCorners = buffer(new Float32Array([0, -1, 1, -1, 1, 1, 0, -1, 1, 1, 0, 1]));
    const pointCorners = buffer(new Float32Array([-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1]));

    // One vertex array: a quad's corners, then per instance its colour (updated
    // on each recolouring) and the given float attributes [name, data, size].
    function instanceSet(program, corners, rgba, floats) {
      const vao = gl.createVertexArray();
      gl.bindVertexArray(vao);
      const colour = buffer(rgba, gl.DYNAMIC_DRAW);
      attribute(program, "corner", corners, 2, gl.FLOAT, false, 0);
      for (const [name, data, size] of floats) attribute(program, name, buffer(data), size, gl.FLOAT, false, 1);
      attribute(program, "colour", colour, 4, gl.UNSIGNED_BYTE, true, 1);
      gl.bindVertexArray(null);
      return { vao, colour, n: rgba.length / 4 };
    }
    const lineSet = (a, b, rgba) => instanceSet(lineProgram, lineCorners, rgba, [["a", a, 2], ["b", b, 2]]);
    const pointSet = (xy, rgba, kinds) => instanceSet(pointProgram, pointCorners, rgba,
      [["at", xy, 2], ["kind", Float32Array.from(kinds), 1]]);
    // Tanks and reservoirs are drawn after the junctions, so that they stay visible.
    const order = [];
    for (let i = 0; i < N; i++) if (net.kind[i] === 0) order.push(i);
    for (let i = 0; i < N; i++) if (net.kind[i] !== 0) order.push(i);
    const orderedXY = new Float32Array(2 * N), orderedKind = new Uint8Array(N);
    order.forEach((i, j) => { orderedXY[2 * j] = net.xy[2 * i]; orderedXY[2 * j + 1] = net.xy[2 * i + 1]; orderedKind[j] = net.kind[i]; });
    const orderedRgba = new Uint8Array(4 * N), segRgba = new Uint8Array(4 * S);
    const links = lineSet(segA, segB, segRgba), nodes = pointSet(orderedXY, orderedRgba, orderedKind);
    let mark = null;

    function uniforms(program, extra) {
      gl.useProgram(program);
      const v = state.view;
      gl.uniform2f(gl.getUniformLocation(program, "centre"), v.cx, v.cy);
      gl.uniform1f(gl.getUniformLocation(program, "scale"), v.scale * devicePixelRatio);
      gl.uniform2f(gl.getUniformLocation(program, "halfSize"), canvas.width / 2, canvas.height / 2);
      for (const [name, value] of Object.entries(extra)) gl.uniform1f(gl.getUniformLocation(program, name), value);
    }
    const probe = new Uint8Array(4);
    return {
      name: "webgl2",
      // Waits until the GPU has drawn the frame (a one-pixel read-back).
      finish() { gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, probe); },
      colours(nodeLevels, segLevels) {
        const o32 = new Uint32Array(orderedRgba.buffer), s32 = new Uint32Array(segRgba.buffer);
        const np = palettes.node.u32, lp = palettes.link.u32;
        for (let j = 0; j < N; j++) o32[j] = np[nodeLevels[order[j]]];
        for (let k = 0; k < S; k++) s32[k] = lp[segLevels[k]];
        gl.bindBuffer(gl.ARRAY_BUFFER, nodes.colour);
        gl.bufferSubData(gl.ARRAY_BUFFER, 0, orderedRgba);
        gl.bindBuffer(gl.ARRAY_BUFFER, links.colour);
        gl.bufferSubData(gl.ARRAY_BUFFER, 0, segRgba);
      },
      draw() {
        const { width, radius } = sizes();
        gl.viewport(0, 0, canvas.width, canvas.height);
        gl.clearColor(1, 1, 1, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        const highlight = selectionShapes();
        if (mark) { gl.deleteVertexArray(mark.lines.vao); gl.deleteVertexArray(mark.points.vao); mark = null; }
        if (highlight) {
          mark = { lines: lineSet(highlight.a, highlight.b, highlight.lineRgba),
                   points: pointSet(highlight.xy, highlight.pointRgba, highlight.kinds) };
        }
        uniforms(lineProgram, { width });
        if (mark) { gl.bindVertexArray(mark.lines.vao); gl.uniform1f(gl.getUniformLocation(lineProgram, "width"), width + 6 * devicePixelRatio); gl.drawArraysInstanced(gl.TRIANGLES, 0, 6, mark.lines.n); gl.uniform1f(gl.getUniformLocation(lineProgram, "width"), width); }
        gl.bindVertexArray(links.vao);
        gl.drawArraysInstanced(gl.TRIANGLES, 0, 6, links.n);
        uniforms(pointProgram, { radius });
        if (mark) { gl.bindVertexArray(mark.points.vao); gl.uniform1f(gl.getUniformLocation(pointProgram, "radius"), radius + 4 * devicePixelRatio); gl.drawArraysInstanced(gl.TRIANGLES, 0, 6, mark.points.n); gl.uniform1f(gl.getUniformLocation(pointProgram, "radius"), radius); }
        gl.bindVertexArray(nodes.vao);
        gl.drawArraysInstanced(gl.TRIANGLES, 0, 6, nodes.n);
        gl.bindVertexArray(null);
      },
    };
  }

  // ---- 2-D canvas renderer: one path per colour level

  const PIXELS_FROM = 20000; // nodes and segments above which thin lines go to the pixels

  function flatRenderer(canvas) {
    const ctx = canvas.getContext("2d", { alpha: false });
    // Elements sorted by level (counting sort): items[start[l] .. start[l + 1]).
    const sorted = (n) => ({ items: new Int32Array(n), start: new Int32Array(LEVELS + 1) });
    const segs = sorted(S), junctions = [], others = [];
    for (let i = 0; i < N; i++) (net.kind[i] === 0 ? junctions : others).push(i);
    const nodes = sorted(junctions.length);
    let nodeLevels = nodeLevel, image = null;
    function sort(into, keys, n, key) {
      const start = into.start;
      start.fill(0);
      for (let i = 0; i < n; i++) start[key(i) + 1]++;
      for (let l = 0; l < LEVELS; l++) start[l + 1] += start[l];
      const fill = start.slice(0, LEVELS);
      for (let i = 0; i < n; i++) into.items[fill[key(i)]++] = keys ? keys[i] : i;
    }
    return {
      name: "canvas2d",
      finish() { ctx.getImageData(0, 0, 1, 1); },
      colours(nl, sl) {
        nodeLevels = nl;
        sort(segs, null, S, (s) => sl[s]);
        sort(nodes, junctions, junctions.length, (j) => nl[junctions[j]]);
      },
      draw() {
        const { width, radius } = sizes(), v = state.view, f = v.scale * devicePixelRatio;
        const W = canvas.width, H = canvas.height, ox = W / 2 - v.cx * f, oy = H / 2 + v.cy * f;
        // #pixels and #paths in the address choose the way whatever the network.
        if (/pixels/.test(location.hash) || (N + S > PIXELS_FROM && width <= 1.5 * devicePixelRatio &&
            radius <= 2.5 * devicePixelRatio && !/paths/.test(location.hash))) {
          drawPixels(ox, oy, f, width, radius);
          return;
        }
        const pad = width + 2 * radius;
        ctx.fillStyle = "#fff";
        ctx.fillRect(0, 0, W, H);
        ctx.lineCap = "round";
        const highlight = selectionShapes();
        if (highlight && highlight.a.length) {
          ctx.strokeStyle = "#111"; ctx.lineWidth = width + 6 * devicePixelRatio;
          ctx.beginPath();
          for (let s = 0; s < highlight.a.length / 2; s++) {
            ctx.moveTo(ox + highlight.a[2 * s] * f, oy - highlight.a[2 * s + 1] * f);
            ctx.lineTo(ox + highlight.b[2 * s] * f, oy - highlight.b[2 * s + 1] * f);
          }
          ctx.stroke();
        }
        ctx.lineWidth = width;
        const css = palettes.link.css;
        for (let l = 0; l < LEVELS; l++) {
          const from = segs.start[l], to = segs.start[l + 1];
          if (from === to) continue;
          ctx.strokeStyle = css[l];
          ctx.beginPath();
          for (let k = from; k < to; k++) {
            const s = segs.items[k];
            const ax = ox + segA[2 * s] * f, ay = oy - segA[2 * s + 1] * f;
            const bx = ox + segB[2 * s] * f, by = oy - segB[2 * s + 1] * f;
            // Segments wholly off one side of the canvas are skipped.
            if ((ax < -pad && bx < -pad) || (ax > W + pad && bx > W + pad) ||
                (ay < -pad && by < -pad) || (ay > H + pad && by > H + pad)) continue;
            ctx.moveTo(ax, ay);
            ctx.lineTo(bx, by);
          }
          ctx.stroke();
        }
        if (highlight && highlight.xy.length) {
          ctx.fillStyle = "#111";
          const r = radius * (highlight.kinds[0] ? 1.9 : 1) + 4 * devicePixelRatio;
          ctx.beginPath();
          ctx.arc(ox + highlight.xy[0] * f, oy - highlight.xy[1] * f, r, 0, 2 * Math.PI);
          ctx.fill();
        }
        // Junctions: small ones as squares (the same pixels, far cheaper than arcs).
        const round = radius >= 2.5, ncss = palettes.node.css;
        for (let l = 0; l < LEVELS; l++) {
          const from = nodes.start[l], to = nodes.start[l + 1];
          if (from === to) continue;
          ctx.fillStyle = ncss[l];
          ctx.beginPath();
          for (let k = from; k < to; k++) {
            const i = nodes.items[k], x = ox + net.xy[2 * i] * f, y = oy - net.xy[2 * i + 1] * f;
            if (x < -pad || x > W + pad || y < -pad || y > H + pad) continue;
            if (round) { ctx.moveTo(x + radius, y); ctx.arc(x, y, radius, 0, 2 * Math.PI); }
            else ctx.rect(x - radius, y - radius, 2 * radius, 2 * radius);
          }
          ctx.fill();
        }
        storage(ox, oy, f, radius);
      },
    };

    // Tanks (diamonds) and reservoirs (squares), outlined, over everything else.
    function storage(ox, oy, f, radius) {
      const ncss = palettes.node.css;
      ctx.strokeStyle = "#1a1f29"; ctx.lineWidth = 1;
      for (const i of others) {
        const r = radius * 1.9 + 1, x = ox + net.xy[2 * i] * f, y = oy - net.xy[2 * i + 1] * f;
        ctx.fillStyle = ncss[nodeLevels[i]];
        ctx.beginPath();
        if (net.kind[i] === 2) { ctx.moveTo(x, y - r); ctx.lineTo(x + r, y); ctx.lineTo(x, y + r); ctx.lineTo(x - r, y); ctx.closePath(); }
        else ctx.rect(x - r, y - r, 2 * r, 2 * r);
        ctx.fill(); ctx.stroke();
      }
    }

    // A large network seen whole: one-pixel lines and small square junctions
    // written straight into the pixels, which costs a fraction of stroking
    // the same paths; what a user could tell apart at this size is the same.
    function drawPixels(ox, oy, f, width, radius) {
      const W = canvas.width, H = canvas.height;
      if (!image || image.width !== W || image.height !== H) image = ctx.createImageData(W, H);
      const px = new Uint32Array(image.data.buffer), lp = palettes.link.u32, np = palettes.node.u32;
      px.fill(0xffffffff);
      for (let s = 0; s < S; s++) {
        let x0 = ox + segA[2 * s] * f, y0 = oy - segA[2 * s + 1] * f;
        let x1 = ox + segB[2 * s] * f, y1 = oy - segB[2 * s + 1] * f;
        // Clip to the canvas (Liang-Barsky), so that a long line off screen costs nothing.
        let t0 = 0, t1 = 1;
        const dx = x1 - x0, dy = y1 - y0;
        const edges = [-dx, x0, dx, W - 1 - x0, -dy, y0, dy, H - 1 - y0];
        let inside = true;
        for (let e = 0; e < 8 && inside; e += 2) {
          const p = edges[e], q = edges[e + 1];
          if (p === 0) { if (q < 0) inside = false; continue; }
          const t = q / p;
          if (p < 0) { if (t > t1) inside = false; else if (t > t0) t0 = t; }
          else { if (t < t0) inside = false; else if (t < t1) t1 = t; }
        }
        if (!inside) continue;
        x1 = x0 + t1 * dx; y1 = y0 + t1 * dy; x0 += t0 * dx; y0 += t0 * dy;
        const colour = lp[segLevel[s]];
        const n = Math.max(Math.abs(x1 - x0), Math.abs(y1 - y0)) | 0;
        const sx = n ? (x1 - x0) / n : 0, sy = n ? (y1 - y0) / n : 0;
        let x = x0 + 0.5, y = y0 + 0.5;
        for (let k = 0; k <= n; k++, x += sx, y += sy) px[(y | 0) * W + (x | 0)] = colour;
      }
      const r = Math.max(1, Math.round(radius)) - 1;
      for (let k = 0; k < junctions.length; k++) {
        const i = junctions[k], cx = Math.round(ox + net.xy[2 * i] * f), cy = Math.round(oy - net.xy[2 * i + 1] * f);
        if (cx < -r || cx >= W + r || cy < -r || cy >= H + r) continue;
        const colour = np[nodeLevels[i]];
        for (let y = Math.max(cy - r, 0); y <= Math.min(cy + r, H - 1); y++) {
          const row = y * W;
          for (let x = Math.max(cx - r, 0); x <= Math.min(cx + r, W - 1); x++) px[row + x] = colour;
        }
      }
      ctx.putImageData(image, 0, 0);
      const highlight = selectionShapes();
      if (highlight) {
        ctx.strokeStyle = "#111"; ctx.fillStyle = "#111"; ctx.lineWidth = width + 4 * devicePixelRatio;
        ctx.lineCap = "round";
        ctx.beginPath();
        for (let s = 0; s < highlight.a.length / 2; s++) {
          ctx.moveTo(ox + highlight.a[2 * s] * f, oy - highlight.a[2 * s + 1] * f);
          ctx.lineTo(ox + highlight.b[2 * s] * f, oy - highlight.b[2 * s + 1] * f);
        }
        ctx.stroke();
        if (highlight.xy.length) {
          ctx.beginPath();
          ctx.arc(ox + highlight.xy[0] * f, oy - highlight.xy[1] * f, radius + 4 * devicePixelRatio, 0, 2 * Math.PI);
          ctx.fill();
        }
      }
      storage(ox, oy, f, radius);
    }
  }

  // The selected element's outline: its segments, or its node, drawn wider
  // underneath in a dark colour.
  function selectionShapes() {
    const sel = state.selected;
    if (!sel) return null;
    if (sel.group === "link") {
      const s0 = linkSegStart[sel.index], s1 = linkSegStart[sel.index + 1];
      const rgba = new Uint8Array(4 * (s1 - s0));
      for (let i = 0; i < rgba.length; i += 4) { rgba[i] = 17; rgba[i + 1] = 17; rgba[i + 2] = 17; rgba[i + 3] = 255; }
      return { a: segA.slice(2 * s0, 2 * s1), b: segB.slice(2 * s0, 2 * s1), lineRgba: rgba,
               xy: new Float32Array(0), pointRgba: new Uint8Array(0), kinds: new Uint8Array(0) };
    }
    const i = sel.index;
    return { a: new Float32Array(0), b: new Float32Array(0), lineRgba: new Uint8Array(0),
             xy: net.xy.slice(2 * i, 2 * i + 2), pointRgba: new Uint8Array([17, 17, 17, 255]),
             kinds: new Uint8Array([net.kind[i]]) };
  }

  // WebGL 2 unless the address asks for #canvas2d, or WebGL is emulated on
  // the processor (then the 2-D canvas draws a large network faster); #webgl
  // insists on WebGL.
  function emulatedGL() {
    const gl = document.createElement("canvas").getContext("webgl2");
    if (!gl) return true;
    const info = gl.getExtension("WEBGL_debug_renderer_info");
    const name = info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
    gl.getExtension("WEBGL_lose_context")?.loseContext();
    return /swiftshader|llvmpipe|softpipe|software/i.test(String(name));
  }
  let renderer = null;
  if (/webgl/.test(location.hash) || !(/canvas2d/.test(location.hash) || emulatedGL())) {
    try { renderer = webglRenderer($("gl")); } catch (error) { console.warn("WebGL 2 unusable: " + error.message); renderer = null; }
  }
  if (renderer) $("flat").hidden = true;
  else { $("gl").hidden = true; renderer = flatRenderer($("flat")); }

  // ---- view: fit, pan, zoom

  const map = $("map");
  function resize() {
    state.width = Math.max(map.clientWidth, 1);
    state.height = Math.max(map.clientHeight, 1);
    for (const c of [$("gl"), $("flat")]) {
      c.width = Math.round(state.width * devicePixelRatio);
      c.height = Math.round(state.height * devicePixelRatio);
    }
  }
  function fit() {
    const w = Math.max(extent.x1 - extent.x0, 1e-9), h = Math.max(extent.y1 - extent.y0, 1e-9);
    state.view.cx = (extent.x0 + extent.x1) / 2;
    state.view.cy = (extent.y0 + extent.y1) / 2;
    state.view.scale = 0.92 * Math.min(state.width / w, state.height / h);
  }
  const toWorld = (px, py) => [state.view.cx + (px - state.width / 2) / state.view.scale,
                               state.view.cy - (py - state.height / 2) / state.view.scale];
  const toScreen = (x, y) => [state.width / 2 + (x - state.view.cx) * state.view.scale,
                              state.height / 2 - (y - state.view.cy) * state.view.scale];

  let pending = 0;
  function draw() {
    if (!pending) pending = requestAnimationFrame(() => { pending = 0; renderer.draw(); });
  }

  // ---- picking: a uniform grid over nodes and segments

  const grid = (() => {
    const side = Math.max(1, Math.ceil(Math.sqrt((N + S) / 4)));
    const w = Math.max(extent.x1 - extent.x0, 1e-9), h = Math.max(extent.y1 - extent.y0, 1e-9);
    const cell = Math.max(w, h) / side, nx = Math.ceil(w / cell) + 1, ny = Math.ceil(h / cell) + 1;
    const cx = (x) => Math.min(nx - 1, Math.max(0, Math.floor((x - extent.x0) / cell)));
    const cy = (y) => Math.min(ny - 1, Math.max(0, Math.floor((y - extent.y0) / cell)));
    function build(n, cellsOf) {
      const counts = new Int32Array(nx * ny + 1);
      for (let i = 0; i < n; i++) cellsOf(i, (c) => counts[c + 1]++);
      for (let c = 0; c < nx * ny; c++) counts[c + 1] += counts[c];
      const fill = counts.slice(0, nx * ny), items = new Int32Array(counts[nx * ny]);
      for (let i = 0; i < n; i++) cellsOf(i, (c) => { items[fill[c]++] = i; });
      return { start: counts, items };
    }
    const nodes = build(N, (i, put) => put(cy(net.xy[2 * i + 1]) * nx + cx(net.xy[2 * i])));
    const segs = build(S, (s, put) => {
      const x0 = cx(Math.min(segA[2 * s], segB[2 * s])), x1 = cx(Math.max(segA[2 * s], segB[2 * s]));
      const y0 = cy(Math.min(segA[2 * s + 1], segB[2 * s + 1])), y1 = cy(Math.max(segA[2 * s + 1], segB[2 * s + 1]));
      for (let y = y0; y <= y1; y++) for (let x = x0; x <= x1; x++) put(y * nx + x);
    });
    function each(index, x, y, r, visit) {
      const x0 = cx(x - r), x1 = cx(x + r), y0 = cy(y - r), y1 = cy(y + r);
      for (let j = y0; j <= y1; j++) for (let i = x0; i <= x1; i++) {
        const c = j * nx + i;
        for (let k = index.start[c]; k < index.start[c + 1]; k++) visit(index.items[k]);
      }
    }
    return { nodes, segs, each };
  })();

  // The element under the screen point (CSS px in the map), nodes first.
  function pick(px, py) {
    const [x, y] = toWorld(px, py), { width, radius } = sizes(), s = state.view.scale;
    let best = null, bestD = (radius / devicePixelRatio + 4) / s;
    grid.each(grid.nodes, x, y, bestD * 2.2, (i) => {
      const r = (net.kind[i] ? 2 : 1) * bestD;
      const d = Math.hypot(net.xy[2 * i] - x, net.xy[2 * i + 1] - y);
      if (d <= r && (!best || d < best.d)) best = { group: "node", index: i, d };
    });
    if (best) return best;
    bestD = (width / devicePixelRatio / 2 + 4) / s;
    grid.each(grid.segs, x, y, bestD, (k) => {
      const ax = segA[2 * k], ay = segA[2 * k + 1], bx = segB[2 * k], by = segB[2 * k + 1];
      const dx = bx - ax, dy = by - ay, n = dx * dx + dy * dy;
      const t = n > 0 ? Math.min(1, Math.max(0, ((x - ax) * dx + (y - ay) * dy) / n)) : 0;
      const d = Math.hypot(ax + t * dx - x, ay + t * dy - y);
      if (d <= bestD && (!best || d < best.d)) best = { group: "link", index: segLink[k], d };
    });
    return best;
  }

  // ---- texts

  function clock(seconds) {
    const h = Math.floor(seconds / 3600), m = Math.floor(seconds / 60) % 60, s = seconds % 60;
    return h + ":" + String(m).padStart(2, "0") + (s ? ":" + String(s).padStart(2, "0") : "");
  }
  function number(v) {
    if (v === null || v === undefined || Number.isNaN(v)) return "–";
    const a = Math.abs(v);
    return a !== 0 && (a >= 1e6 || a < 1e-3) ? v.toExponential(3) : String(+v.toPrecision(5));
  }
  const ids = { node: page.nodeIds, link: page.linkIds };
  const elementName = (group, index) => ids[group][index];
  function valueOf(q, index, period) {
    return series(q)[period * count(q.group) + index];
  }
  function shown(q, v, index) {
    if (q.scale === "status") {
      const s = STATUS.find((s) => s.codes.includes(Math.round(v)));
      return (s ? s.name : "code") + " (" + v + ")";
    }
    // The head loss of a pump or valve (types from 2 on) is a head difference.
    const unit = q.name === "headloss" && net.type[index] >= 2 ? page.units.length : q.unit;
    return number(v) + (unit ? " " + unit : "");
  }
  function element(tag, attrs, ...children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, v);
    for (const c of children) e.append(c);
    return e;
  }
  function link(group, index, text) {
    const a = element("a", { "data-group": group, "data-index": index }, text);
    a.addEventListener("click", () => { select({ group, index }); centreOn(group, index); });
    return a;
  }
  const rows = (pairs) => element("table", {}, ...pairs.map(([k, v]) => element("tr", {}, element("td", {}, k), element("td", {}, v))));

  // ---- colour bars

  function colourBars() {
    const bars = $("bars");
    bars.replaceChildren();
    for (const group of ["node", "link"]) {
      const q = state[group];
      if (!q) continue;
      const box = element("div", { class: "colour-bar", "data-group": group });
      box.append(element("div", { class: "name" }, (group === "node" ? "Nodes: " : "Links: ") + label(q)));
      if (q.scale === "status") {
        const sw = element("div", { class: "swatches" });
        for (const s of STATUS) {
          const i = element("i");
          i.style.background = "rgb(" + s.rgb.join(",") + ")";
          sw.append(element("span", {}, i, s.name));
        }
        box.append(sw);
      } else {
        const c = element("canvas", { width: 256, height: 1 });
        const ctx = c.getContext("2d"), img = ctx.createImageData(256, 1);
        img.data.set(RAMPS[group]);
        ctx.putImageData(img, 0, 0);
        box.append(c, element("div", { class: "ends" }, element("span", {}, "≤ " + number(q.low)),
                              element("span", {}, "≥ " + number(q.high) + (q.unit ? " " + q.unit : ""))));
      }
      bars.append(box);
    }
  }

  // ---- selection panel and its chart

  let chartQuantity = { node: null, link: null };
  const chart = { id: null, quantity: null, values: null };

  function select(sel) {
    state.selected = sel;
    showSelection();
    draw();
  }
  function centreOn(group, index) {
    const [x, y] = anchor(group, index);
    state.view.cx = x; state.view.cy = y;
    state.view.scale = Math.max(state.view.scale, 40 / typicalLength);
    draw();
  }
  // A node's position, or the middle of a link's middle segment.
  function anchor(group, index) {
    if (group === "node") return [net.xy[2 * index], net.xy[2 * index + 1]];
    const s0 = linkSegStart[index], s1 = linkSegStart[index + 1], s = (s0 + s1 - 1) >> 1;
    return [(segA[2 * s] + segB[2 * s]) / 2, (segA[2 * s + 1] + segB[2 * s + 1]) / 2];
  }

  function showSelection() {
    const box = $("selection"), sel = state.selected;
    box.replaceChildren(element("h2", {}, "Selection"));
    if (!sel) { box.append(element("p", { class: "hint" }, "Click a node or a link.")); return; }
    const { group, index } = sel, u = page.units;
    const props = [["ID", element("b", { id: "selected-id" }, elementName(group, index))]];
    if (group === "node") {
      props.push(["kind", page.nodeKinds[net.kind[index]]], ["elevation", number(net.elevation[index]) + " " + u.elevation]);
    } else {
      props.push(["type", page.linkTypes[net.type[index]]],
                 ["from", link("node", net.ends[2 * index], elementName("node", net.ends[2 * index]))],
                 ["to", link("node", net.ends[2 * index + 1], elementName("node", net.ends[2 * index + 1]))],
                 ["length", number(net.length[index]) + " " + u.length],
                 ["diameter", number(net.diameter[index]) + " " + u.diameter]);
    }
    box.append(rows(props));
    const mine = quantities.filter((q) => q.group === group);
    if (!mine.length) return;
    box.append(element("h2", {}, page.statistic !== "none" ? "The run's " + page.statistic
                                  : "At " + clock(page.times[state.period])));
    box.append(rows(mine.map((q) => [q.name, shown(q, valueOf(q, index, state.period), index)])));
    if (P < 2) return; // one period (or a time statistic): no series to chart
    const current = chartQuantity[group] && mine.includes(chartQuantity[group]) ? chartQuantity[group]
                  : state[group] || mine[0];
    const choose = element("select", { id: "chart-quantity" });
    for (const q of mine) choose.append(element("option", { value: q.blob }, label(q)));
    choose.value = current.blob;
    choose.addEventListener("change", () => { chartQuantity[group] = mine.find((q) => q.blob === choose.value); showSelection(); });
    box.append(element("h2", {}, "Series "), choose, element("canvas", { id: "chart" }));
    drawChart(current, index);
  }

  function drawChart(q, index) {
    const canvas = $("chart"), r = devicePixelRatio;
    canvas.width = Math.round(canvas.clientWidth * r);
    canvas.height = Math.round(canvas.clientHeight * r);
    const ctx = canvas.getContext("2d"), W = canvas.width, H = canvas.height;
    const values = new Float64Array(P);
    for (let p = 0; p < P; p++) values[p] = valueOf(q, index, p);
    chart.id = elementName(q.group, index); chart.quantity = q.name; chart.values = Array.from(values);
    let lo = Infinity, hi = -Infinity;
    for (const v of values) if (v === v) { lo = Math.min(lo, v); hi = Math.max(hi, v); }
    if (!(hi >= lo)) { lo = 0; hi = 1; }
    if (hi - lo < 1e-12 * Math.max(1, Math.abs(hi))) { lo -= 1; hi += 1; }
    const left = 52 * r, right = 8 * r, top = 8 * r, bottom = 20 * r;
    const X = (p) => left + (P > 1 ? p / (P - 1) : 0.5) * (W - left - right);
    const Y = (v) => top + (1 - (v - lo) / (hi - lo)) * (H - top - bottom);
    ctx.fillStyle = "#fff"; ctx.fillRect(0, 0, W, H);
    ctx.strokeStyle = "#c8ccd4"; ctx.lineWidth = r;
    ctx.strokeRect(left, top, W - left - right, H - top - bottom);
    ctx.fillStyle = "#596273"; ctx.font = 10 * r + "px sans-serif";
    ctx.textAlign = "right"; ctx.textBaseline = "middle";
    ctx.fillText(number(hi), left - 4 * r, Y(hi)); ctx.fillText(number(lo), left - 4 * r, Y(lo));
    if (q.unit) ctx.fillText(q.unit, left - 4 * r, (Y(hi) + Y(lo)) / 2);
    ctx.textBaseline = "top"; ctx.textAlign = "left";
    ctx.fillText(clock(page.times[0]), left, H - bottom + 4 * r);
    ctx.textAlign = "right";
    ctx.fillText(clock(page.times[P - 1]), W - right, H - bottom + 4 * r);
    ctx.strokeStyle = "#e0793a"; ctx.beginPath();
    ctx.moveTo(X(state.period), top); ctx.lineTo(X(state.period), H - bottom); ctx.stroke();
    ctx.strokeStyle = "#1f5fbf"; ctx.lineWidth = 1.5 * r; ctx.beginPath();
    let pen = false;
    for (let p = 0; p < P; p++) {
      const v = values[p];
      if (v !== v) { pen = false; continue; }
      if (pen) ctx.lineTo(X(p), Y(v)); else ctx.moveTo(X(p), Y(v));
      pen = true;
    }
    ctx.stroke();
    ctx.fillStyle = "#1f5fbf";
    // Dots at the periods while they stay apart.
    if (P <= 60) for (let p = 0; p < P; p++) if (values[p] === values[p]) { ctx.beginPath(); ctx.arc(X(p), Y(values[p]), 2 * r, 0, 2 * Math.PI); ctx.fill(); }
  }

  // ---- summary panel

  function showSummary() {
    const box = $("summary"), s = page.summary, index = new Map();
    box.replaceChildren(element("h2", {}, "Summary"));
    const find = (group, id) => {
      const key = group + ":" + id;
      if (!index.has(key)) index.set(key, ids[group].indexOf(id));
      return index.get(key);
    };
    const listed = (group, items, unit) => element("table", {}, ...items.map((e) => element("tr", {},
      element("td", {}, link(group, find(group, e.id), e.id)), element("td", {}, number(e.value) + " " + unit + " at " + clock(e.time)))));
    if (s.lowestPressure) {
      const lp = s.lowestPressure;
      box.append(element("p", { id: "lowest-pressure" }, "Lowest pressure: ", element("b", {}, number(lp.value) + " " + lp.unit),
                         " at ", link("node", find("node", lp.id), lp.id), ", " + clock(lp.time)));
    }
    if (s.negativePressure) {
      const np = s.negativePressure;
      box.append(element("p", {}, "Negative pressure: " + np.count + " junction" + (np.count === 1 ? "" : "s") +
                         (np.count ? " (" + np.periods + " junction-periods)" : "")));
      if (np.listed.length) box.append(listed("node", np.listed, s.lowestPressure.unit));
    }
    if (s.velocity) {
      const v = s.velocity;
      box.append(element("p", {}, "Links above " + number(v.limit) + " " + v.unit + ": " + v.count));
      if (v.listed.length) box.append(listed("link", v.listed, v.unit));
    }
    if (s.energy) {
      const e = s.energy;
      box.append(element("p", {}, "Energy: " + number(e.averageKw) + " kW on average, " + number(e.costPerDay) +
                         " per day" + (e.demandCharge ? ", demand charge " + number(e.demandCharge) : "")));
      box.append(element("table", {}, element("tr", {}, ...["pump", "use %", "kWh/vol", "avg kW", "peak kW", "cost/day"].map((t) => element("td", {}, t))),
        ...e.pumps.map((p) => element("tr", {}, element("td", {}, link("link", find("link", p.id), p.id)),
          ...[p.utilization, p.kwh_per_volume, p.average_kw, p.peak_kw, p.cost_per_day].map((v) => element("td", {}, number(v)))))));
    }
  }

  // ---- controls

  const slider = $("period"), timeLabel = $("time");
  function setPeriod(p) {
    state.period = Math.min(Math.max(p, 0), P - 1);
    slider.value = state.period;
    timeLabel.textContent = page.statistic !== "none" ? page.statistic + " over the run"
      : clock(page.times[state.period]) + "  (" + (state.period + 1) + "/" + P + ")";
    recolour();
    if (state.selected) showSelection();
    draw();
  }

  function setupControls() {
    slider.max = Math.max(P - 1, 0);
    slider.disabled = P <= 1;
    $("play").disabled = P <= 1;
    slider.addEventListener("input", (event) => {
      const started = event.timeStamp || performance.now();
      setPeriod(+slider.value);
      requestAnimationFrame(() => { renderer.finish(); api.stepMs.push(performance.now() - started); });
    });
    let playing = 0;
    const play = () => {
      if (playing) { clearInterval(playing); playing = 0; $("play").innerHTML = "&#9654;"; return; }
      $("play").innerHTML = "&#10074;&#10074;";
      playing = setInterval(() => setPeriod((state.period + 1) % P), 400);
    };
    $("play").addEventListener("click", play);
    for (const group of ["node", "link"]) {
      const box = $(group + "-quantity");
      box.append(element("option", { value: "" }, "none"));
      for (const q of quantities) if (q.group === group) box.append(element("option", { value: q.blob }, label(q)));
      box.value = state[group] ? state[group].blob : "";
      box.addEventListener("change", () => {
        state[group] = quantities.find((q) => q.blob === box.value) || null;
        colourBars(); recolour(); draw();
      });
    }
    $("fit").addEventListener("click", () => { fit(); draw(); });
    $("find").addEventListener("keydown", (event) => {
      if (event.key !== "Enter") return;
      const id = event.target.value.trim();
      for (const group of ["node", "link"]) {
        const i = ids[group].indexOf(id);
        if (i >= 0) { select({ group, index: i }); centreOn(group, i); return; }
      }
      event.target.setCustomValidity("no node or link " + id);
      event.target.reportValidity();
    });
    $("find").addEventListener("input", (event) => event.target.setCustomValidity(""));
    document.addEventListener("keydown", (event) => {
      if (event.target.closest && event.target.closest("input, select, textarea")) return;
      if (event.key === "f" || event.key === "F") { fit(); draw(); }
      else if (event.key === " ") { event.preventDefault(); if (P > 1) play(); }
      else if (event.key === "ArrowRight") setPeriod(state.period + 1);
      else if (event.key === "ArrowLeft") setPeriod(state.period - 1);
      else if (event.key === "Escape") select(null);
    });

    // Pan by dragging, zoom with the wheel about the pointer, click to select.
    let drag = null;
    map.addEventListener("pointerdown", (event) => {
      drag = { x: event.clientX, y: event.clientY, moved: 0, id: event.pointerId };
      map.setPointerCapture(event.pointerId);
    });
    map.addEventListener("pointermove", (event) => {
      const box = map.getBoundingClientRect(), px = event.clientX - box.left, py = event.clientY - box.top;
      if (drag) {
        const dx = event.clientX - drag.x, dy = event.clientY - drag.y;
        drag.moved += Math.abs(dx) + Math.abs(dy);
        if (drag.moved > 3) {
          map.classList.add("dragging");
          state.view.cx -= dx / state.view.scale; state.view.cy += dy / state.view.scale;
          drag.x = event.clientX; drag.y = event.clientY;
          draw();
        }
        return;
      }
      hover(px, py);
    });
    map.addEventListener("pointerup", (event) => {
      const box = map.getBoundingClientRect();
      if (drag && drag.moved <= 3) select(pick(event.clientX - box.left, event.clientY - box.top));
      drag = null;
      map.classList.remove("dragging");
    });
    map.addEventListener("pointerleave", () => { $("tip").hidden = true; });
    map.addEventListener("wheel", (event) => {
      event.preventDefault();
      const box = map.getBoundingClientRect(), px = event.clientX - box.left, py = event.clientY - box.top;
      const [x, y] = toWorld(px, py);
      const factor = Math.exp(-event.deltaY * (event.deltaMode === 1 ? 0.05 : 0.0015));
      state.view.scale *= factor;
      state.view.cx = x - (px - state.width / 2) / state.view.scale;
      state.view.cy = y + (py - state.height / 2) / state.view.scale;
      draw();
    }, { passive: false });
    new ResizeObserver(() => { resize(); draw(); }).observe(map);
  }

  function hover(px, py) {
    const tip = $("tip"), hit = pick(px, py);
    if (!hit) { tip.hidden = true; return; }
    const q = state[hit.group];
    tip.textContent = (hit.group === "node" ? page.nodeKinds[net.kind[hit.index]] : page.linkTypes[net.type[hit.index]]) +
      " " + elementName(hit.group, hit.index) + (q ? ": " + q.name + " " + shown(q, valueOf(q, hit.index, state.period), hit.index) : "");
    tip.hidden = false;
    tip.style.left = Math.min(px + 14, state.width - tip.offsetWidth - 4) + "px";
    tip.style.top = Math.max(py - 28, 4) + "px";
  }

  // ---- start

  const api = {
    ready: false, renderer: renderer.name, firstFrameMs: null, stepMs: [],
    state, chart, pick, select: (group, id) => select({ group, index: ids[group].indexOf(id) }),
    // The colour level of every element at the shown period, and a level's colour.
    levels: (group) => Array.from(group === "node" ? nodeLevel : linkLevel),
    colour: (group, level) => Array.from(palettes[group].rgba.slice(4 * level, 4 * level + 3)),
    // Where an element is drawn, in CSS px of the window.
    screenPoint(group, id) {
      const i = ids[group].indexOf(id), [x, y] = anchor(group, i), [sx, sy] = toScreen(x, y), box = map.getBoundingClientRect();
      return { x: box.left + sx, y: box.top + sy };
    },
  };
  window.queltahViewer = api;

  $("title").textContent = (page.title || page.source) + (page.source && page.title ? " — " + page.source : "");
  const notes = [];
  if (page.computedLayout) notes.push("The input gives no coordinates: positions are computed from the links.");
  if (page.omitted.length) notes.push("Left out to keep the page small: " + page.omitted.join(", ") + " (python -m queltah view --quantities ...).");
  if (notes.length) {
    $("note").textContent = notes.join(" ");
    $("note").title = "click to hide";
    $("note").hidden = false;
    $("note").addEventListener("pointerdown", (event) => event.stopPropagation());
    $("note").addEventListener("click", () => { $("note").hidden = true; });
  }
  resize();
  fit();
  setupControls();
  colourBars();
  showSummary();
  setPeriod(0);
  cancelAnimationFrame(pending); pending = 0;
  renderer.draw();
  renderer.finish();
  api.firstFrameMs = performance.now();
  requestAnimationFrame(() => { api.ready = true; });
})();
