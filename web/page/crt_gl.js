// SPDX-License-Identifier: MIT
// The page's WebGL: the sharp look and the --look crt, each one pass over its
// own canvas. Sharp: the picture as whole blocks blended only at their edges, as
// the window's sharp scaling draws it (presenters/window/window_gl.cpp), exact
// at every integer scale; the GPU scales, and a picture is uploaded only when it
// changed. crt: the picture through a period colour monitor's tube, as the
// window draws it: scanlines, an aperture grille, bloom and glow, the 4:3
// face's rounded corners; crt-curved bends the face a little, on a canvas laid
// where the sharp canvas is. The page hands each new picture (RGBA bytes, a view
// into the module's memory) to window.vorlanCrt.draw, and to the sharp look's
// draw when the tube does not show it; the look is picked under the picture or with
// ?look=crt (or crt-curved).
'use strict';
(function () {
  const vertexSource = `
attribute vec2 corner;
varying vec2 uv;
void main() { uv = corner; gl_Position = vec4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.0, 1.0); }`;
  const fragmentSource = `
precision highp float;
uniform sampler2D picture;
uniform sampler2D glow;
uniform float curved;
varying vec2 uv;
const vec2 size = vec2(320.0, 200.0);
const float grille_other = 0.35;
const float glow_share = 0.20;
const float curvature = 0.045;
const float corner_radius = 0.12;
float face(vec2 n) {
  vec2 a = abs(n) * vec2(4.0 / 3.0, 1.0);
  vec2 d = max(a - vec2(4.0 / 3.0 - corner_radius, 1.0 - corner_radius), 0.0);
  float edge = clamp((corner_radius - length(d)) * 60.0, 0.0, 1.0);
  vec2 n2 = n * n;
  return edge * (1.0 - 0.18 * n2.x * n2.y - 0.06 * (n2.x + n2.y));
}
void main() {
  vec2 n = uv * 2.0 - 1.0;
  n *= 1.0 + curved * curvature * dot(n, n);
  float shape = face(n);
  if (shape <= 0.0) { gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0); return; }
  vec2 q = (n + 1.0) * 0.5;
  vec2 beam_at = q * size - 0.5;
  float line = clamp(floor(beam_at.y + 0.5), 0.0, size.y - 1.0);
  float off = beam_at.y - line;
  float x0 = floor(beam_at.x);
  float t = beam_at.x - x0;
  t = t * t * (3.0 - 2.0 * t);
  vec3 colour = texture2D(picture, vec2(x0 + 0.5 + t, line + 0.5) / size).rgb;
  vec3 beam = colour * colour;
  vec3 sigma = 0.20 + 0.05 * beam;
  vec3 scan = exp(-0.5 * off * off / (sigma * sigma));
  float phase = mod(gl_FragCoord.x, 3.0);
  vec3 stripe = vec3(step(phase, 1.0), step(1.0, phase) * step(phase, 2.0), step(2.0, phase));
  vec3 grille = grille_other + (1.0 - grille_other) * stripe;
  vec3 glowing = texture2D(glow, q).rgb;
  gl_FragColor = vec4(sqrt((beam * scan * grille + glowing * glow_share) * shape), 1.0);
}`;

  // The sharp look: where this device pixel is across the picture, from the
  // pixel itself; the texel's centre except within half a scaled block of its
  // edge, where the linear filter blends towards the neighbour.
  const sharpSource = `
precision highp float;
uniform sampler2D picture;
uniform vec2 backing;
const vec2 size = vec2(320.0, 200.0);
void main() {
  vec2 texel = vec2(gl_FragCoord.x, backing.y - gl_FragCoord.y) / backing * size;
  vec2 prescale = backing / size;
  vec2 base = floor(texel);
  vec2 from_centre = texel - base - 0.5;
  vec2 flat_part = max(0.5 - 0.5 / prescale, 0.0);
  vec2 at = base + 0.5 + (from_centre - clamp(from_centre, -flat_part, flat_part)) * prescale;
  gl_FragColor = vec4(texture2D(picture, at / size).rgb, 1.0);
}`;

  // A texture of width x height RGBA bytes, linear filtered, bound to the active
  // unit; its contents come later (texSubImage2D), its storage is made once.
  function texture(gl, width, height) {
    gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
  }

  function compile(gl, kind, source) {
    const shader = gl.createShader(kind);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
    return shader;
  }

  // The program over one quad covering the canvas, in use.
  function link(gl, fragment) {
    const program = gl.createProgram();
    gl.attachShader(program, compile(gl, gl.VERTEX_SHADER, vertexSource));
    gl.attachShader(program, compile(gl, gl.FRAGMENT_SHADER, fragment));
    gl.bindAttribLocation(program, 0, 'corner');
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
    gl.useProgram(program);
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0, 1, 0, 0, 1, 1, 1]), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    return program;
  }

  // The backing store follows the canvas's size on the page, in device pixels.
  function fitBacking(canvas) {
    const ratio = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(canvas.clientWidth * ratio)), h = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width === w && canvas.height === h) return false;
    canvas.width = w; canvas.height = h;
    return true;
  }

  // True when this browser's WebGL runs on a GPU, not a software rasteriser
  // (asked of a canvas of its own: a canvas keeps the first kind of context).
  function onGpu() {
    const gl = document.createElement('canvas').getContext('webgl', { failIfMajorPerformanceCaveat: true });
    if (!gl) return false;
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const renderer = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
    const lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
    return !/swiftshader|llvmpipe|softpipe|software|basic render/i.test(renderer);
  }

  // The sharp look on `canvas` (no other context taken on it): { draw(rgba) },
  // or null when the browser has no WebGL or only in software (unless
  // `software`): the page draws on a 2D canvas then.
  window.vorlanSharpGl = (canvas, software) => {
    if (!software && !onGpu()) return null;
    const gl = canvas.getContext('webgl', { alpha: false, antialias: false, depth: false, stencil: false });
    if (!gl) return null;
    const program = link(gl, sharpSource);
    gl.uniform1i(gl.getUniformLocation(program, 'picture'), 0);
    const backingAt = gl.getUniformLocation(program, 'backing');
    texture(gl, 320, 200);
    let uploaded = false;
    // Every pass paints the whole canvas: the drawing buffer need not be kept.
    function paint() {
      if (!uploaded) return;
      gl.viewport(0, 0, canvas.width, canvas.height);
      gl.uniform2f(backingAt, canvas.width, canvas.height);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    }
    fitBacking(canvas);
    // A new size (fullscreen, a window resized) clears the canvas: paint it again.
    new ResizeObserver(() => { if (fitBacking(canvas)) paint(); }).observe(canvas);
    return {
      draw(rgba) {
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 320, 200, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
        uploaded = true;
        paint();
      },
    };
  };

  const query = new URLSearchParams(location.search);
  const sharp = document.getElementById('screen');
  const tube = document.createElement('canvas');
  tube.id = 'tube';
  tube.style.display = 'none';  // sized with the sharp canvas (index.html)
  sharp.after(tube);
  // Taps on the tube are taps on the picture.
  tube.addEventListener('pointerdown', (e) => sharp.dispatchEvent(new PointerEvent('pointerdown', e)));

  let look = ['crt', 'crt-curved'].includes(query.get('look')) ? query.get('look') : 'sharp';
  let gl = null, program = null, curvedAt = null;
  let pictured = false;  // the tube's texture holds a picture
  const glow = new Uint8Array(80 * 50 * 4);

  // False when the browser has no WebGL: the page stays sharp.
  function setUp() {
    if (gl) return true;
    gl = tube.getContext('webgl', { alpha: false, antialias: false, preserveDrawingBuffer: true });
    if (!gl) return false;
    program = link(gl, fragmentSource);
    gl.uniform1i(gl.getUniformLocation(program, 'picture'), 0);
    gl.uniform1i(gl.getUniformLocation(program, 'glow'), 1);
    curvedAt = gl.getUniformLocation(program, 'curved');
    gl.activeTexture(gl.TEXTURE1);
    texture(gl, 80, 50);
    gl.activeTexture(gl.TEXTURE0);
    texture(gl, 320, 200);
    return true;
  }

  // The glow: each 4 x 4 block's light, squared (the monitor's gamma, near enough 2).
  function makeGlow(rgba) {
    for (let by = 0; by < 50; ++by)
      for (let bx = 0; bx < 80; ++bx) {
        let r = 0, g = 0, b = 0;
        for (let y = by * 4; y < by * 4 + 4; ++y)
          for (let x = bx * 4, i = (y * 320 + x) * 4; x < bx * 4 + 4; ++x, i += 4) {
            r += rgba[i] * rgba[i]; g += rgba[i + 1] * rgba[i + 1]; b += rgba[i + 2] * rgba[i + 2];
          }
        const o = (by * 80 + bx) * 4;
        glow[o] = r / 4080; glow[o + 1] = g / 4080; glow[o + 2] = b / 4080; glow[o + 3] = 255;
      }
  }

  function paint() {
    if (look === 'sharp' || !pictured || !setUp()) return;
    fitBacking(tube);
    gl.viewport(0, 0, tube.width, tube.height);
    gl.uniform1f(curvedAt, look === 'crt-curved' ? 1 : 0);
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
  }

  // True when the tube shows the picture (the sharp canvas is hidden then).
  function draw(rgba) {
    if (look === 'sharp' || !setUp()) return false;
    // Each texture is bound to its own unit once (setUp): only their contents change.
    gl.activeTexture(gl.TEXTURE0);
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 320, 200, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
    makeGlow(rgba);
    gl.activeTexture(gl.TEXTURE1);
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 80, 50, gl.RGBA, gl.UNSIGNED_BYTE, glow);
    gl.activeTexture(gl.TEXTURE0);
    pictured = true;
    paint();
    return true;
  }

  // The page draws the picture again on the look's change (page.js).
  function choose(name) {
    look = name;
    const on = look !== 'sharp' && (setUp() || false);
    tube.style.display = on ? '' : 'none';
    sharp.style.display = on ? 'none' : '';
  }

  const label = document.createElement('label');
  label.textContent = 'Look ';
  const select = document.createElement('select');
  select.id = 'look';
  for (const name of ['sharp', 'crt', 'crt-curved']) select.add(new Option(name, name));
  select.value = look;
  select.addEventListener('change', () => choose(select.value));
  label.append(select);
  document.getElementById('fullscreen').before(label);
  new ResizeObserver(() => { if (look !== 'sharp' && fitBacking(tube)) paint(); }).observe(tube);
  choose(look);

  window.vorlanCrt = { draw, look: () => look };
})();
