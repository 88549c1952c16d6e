// SPDX-License-Identifier: MIT
// The page's picture. Sharp: whole blocks blended only at their edges, as the
// window's sharp scaling draws them (presenters/window/window_gl.cpp): with
// WebGL on a GPU the shader does it; elsewhere a 2D canvas enlarges the picture
// by whole factors and the browser fits that to the page linearly, which blends
// only where two blocks meet. crt: the window's tube, from the same shader text
// (presenters/crt_look.cpp makes it; the module hands it over); crt-curved
// bends the face a little, on a canvas laid where the sharp canvas is. The page
// hands each new picture (RGBA bytes, a view into the module's memory) and its
// border colour to window.vorlanCrt.draw, and to the sharp look's draw when the
// tube does not show it; the look is picked under the picture or with ?look=crt
// (or crt-curved). A browser without WebGL shows sharp, and says so.
'use strict';
(function () {
  const vertexSource = `
attribute vec2 corner;
varying vec2 uv;
void main() { uv = corner; gl_Position = vec4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.0, 1.0); }`;
  // The tube: its constants and formula are the module's own text
  // (presenters/crt_look.cpp), which the page hands over as window.vorlanTubeGlsl.
  const tubeSource = () => `
precision highp float;
uniform sampler2D picture;
uniform vec3 border;
uniform vec2 face;
uniform float curved;
${window.vorlanTubeGlsl}
void main() { gl_FragColor = vec4(crt_tube(vec2(gl_FragCoord.x, face.y - gl_FragCoord.y), face, curved * crt_curvature), 1.0); }`;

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

  // A texture of width x height RGBA bytes (filter: linear unless given), bound
  // to the active unit; its contents come later (texSubImage2D), its storage is made once.
  function texture(gl, width, height, filter = gl.LINEAR) {
    gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, filter);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, filter);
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

  // The sharp look without WebGL (or with it only in software, where it costs
  // far more than the browser's own scaling): the picture put on a 2D canvas of
  // its own size, enlarged from there by the smallest whole factors that reach
  // the canvas's size on the page, which the browser then fits linearly.
  // { draw(rgba) }; the picture is put only when it changed, nothing is made per frame.
  window.vorlanSharp2d = (canvas) => {
    const source = document.createElement('canvas');
    source.width = 320; source.height = 200;
    const sourceContext = source.getContext('2d', { alpha: false });
    const context = canvas.getContext('2d', { alpha: false });
    canvas.style.imageRendering = 'auto';  // the fit blends; the whole factors keep the blocks
    let image = null, put = false;
    function fit() {
      const ratio = window.devicePixelRatio || 1;
      const w = Math.max(320, Math.ceil(canvas.clientWidth * ratio / 320) * 320);
      const h = Math.max(200, Math.ceil(canvas.clientHeight * ratio / 200) * 200);
      if (canvas.width === w && canvas.height === h) return false;
      canvas.width = w; canvas.height = h;
      return true;
    }
    function paint() {
      if (!put) return;
      context.imageSmoothingEnabled = false;  // a new size resets it
      context.drawImage(source, 0, 0, canvas.width, canvas.height);
    }
    fit();
    new ResizeObserver(() => { if (fit()) paint(); }).observe(canvas);
    return {
      draw(rgba) {
        if (!image || image.data.buffer !== rgba.buffer || image.data.byteOffset !== rgba.byteOffset)
          image = new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length), 320, 200);
        sourceContext.putImageData(image, 0, 0);
        put = true;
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
  // Around the tube the monitor's case: the bars beside it dark, whatever the border colour.
  const caseStyle = document.createElement('style');
  caseStyle.textContent = 'body.tube #border { display: none; }';
  document.head.append(caseStyle);

  let look = 'sharp';  // what is drawn
  let gl = null, faceAt = null, curvedAt = null, borderAt = null, failed = false;
  let pictured = false;  // the tube's texture holds a picture

  // False when the browser has no WebGL: the page stays sharp.
  function setUp() {
    if (gl) return true;
    if (failed) return false;
    gl = tube.getContext('webgl', { alpha: false, antialias: false, depth: false, stencil: false, preserveDrawingBuffer: true });
    if (!gl) { failed = true; return false; }
    return true;
  }

  // The tube's program, once the module has handed over its text.
  let linked = false;
  function linkTube() {
    if (linked) return true;
    if (!window.vorlanTubeGlsl) return false;
    const program = link(gl, tubeSource());
    gl.uniform1i(gl.getUniformLocation(program, 'picture'), 0);
    faceAt = gl.getUniformLocation(program, 'face');
    curvedAt = gl.getUniformLocation(program, 'curved');
    borderAt = gl.getUniformLocation(program, 'border');
    gl.activeTexture(gl.TEXTURE0);
    texture(gl, 320, 200, gl.NEAREST);  // the tube reads texel centres
    linked = true;
    return true;
  }

  function paint() {
    if (look === 'sharp' || !pictured || !linked) return;
    fitBacking(tube);
    gl.viewport(0, 0, tube.width, tube.height);
    gl.uniform2f(faceAt, tube.width, tube.height);
    gl.uniform1f(curvedAt, look === 'crt-curved' ? 1 : 0);
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
  }

  // True when the tube shows the picture (the sharp canvas is hidden then).
  // `border`: the border colour, 0xRRGGBB.
  function draw(rgba, border) {
    if (look === 'sharp' || !linkTube()) return false;
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 320, 200, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
    gl.uniform3f(borderAt, (border >> 16 & 255) / 255, (border >> 8 & 255) / 255, (border & 255) / 255);
    pictured = true;
    paint();
    return true;
  }

  // The list of looks in the page (index.html), its names the module's.
  const select = document.getElementById('look');
  const note = document.getElementById('look-note');
  // The page draws the picture again on the look's change (page.js). A look
  // this browser cannot draw is said, and the list shows what is drawn.
  function choose(name) {
    look = name !== 'sharp' && setUp() ? name : 'sharp';
    select.value = look;
    note.textContent = look === name ? '' : ` (${name} needs WebGL, which this browser does not offer: showing sharp)`;
    tube.style.display = look !== 'sharp' ? '' : 'none';
    sharp.style.display = look !== 'sharp' ? 'none' : '';
    document.body.classList.toggle('tube', look !== 'sharp');
  }
  select.addEventListener('change', () => choose(select.value));
  new ResizeObserver(() => { if (look !== 'sharp' && fitBacking(tube)) paint(); }).observe(tube);
  choose('sharp');  // until the page picks the look asked for (controls.js), with the module's names

  window.vorlanCrt = { draw, look: () => look };
})();
