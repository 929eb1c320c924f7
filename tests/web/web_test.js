// web_test.js -- the browser version in headless chromium (the system's,
// driven by puppeteer-core, WebGL 2 on SwiftShader), against its own folder
// served on 127.0.0.1:
//
//   node web_test.js start    <site>             loads with no console error,
//        the loading bar fills, "click to play", a click starts the show
//   node web_test.js pictures <site> <desktop> <out> <scene>:<time>,...
//        frame-step mode: the canvas at each timeline time against the
//        desktop frame tool's picture <desktop>/<time>.png (run from the same
//        scene): mean <= 2 levels, <= 1 % of pixels off by more than 16
//   node web_test.js sound    <site> [seconds]   plays with sound: the Web
//        Audio clock moves with the wall clock, the pictures' timeline time
//        within 20 ms of the music heard (the page's model)
//
// Exits 0 when all holds, 1 with the reasons, 77 when it cannot run here.
"use strict";
const fs = require("fs");
const http = require("http");
const path = require("path");

let puppeteer;
try {
    puppeteer = require("puppeteer-core");
} catch (e) {
    console.log("web test: puppeteer-core is not installed (" + e.message + ")");
    process.exit(77);
}
const chromium = process.env.QUORVEX_CHROMIUM || "/usr/bin/chromium";
if (!fs.existsSync(chromium)) {
    console.log("web test: no chromium at " + chromium);
    process.exit(77);
}

const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
                ".data": "application/octet-stream", ".png": "image/png" };

// A static server of the folder on 127.0.0.1, on a port of its own.
function serve(folder) {
    const server = http.createServer((request, response) => {
        const name = decodeURIComponent(new URL(request.url, "http://x").pathname).replace(/^\/+/, "") || "index.html";
        const file = path.join(folder, path.normalize(name));
        if (!file.startsWith(folder) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
            response.writeHead(404);
            response.end();
            return;
        }
        response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
        fs.createReadStream(file).pipe(response);
    });
    return new Promise(resolve => server.listen(0, "127.0.0.1", () => resolve(server)));
}

async function openPage(site, query, options = {}) {
    const server = await serve(path.resolve(site));
    const args = ["--no-sandbox", "--autoplay-policy=no-user-gesture-required", "--window-size=800,600"];
    if (process.env.QUORVEX_WEB_GL === "mesa")
        args.push("--use-gl=angle", "--use-angle=gl-egl", "--ignore-gpu-blocklist");
    else
        args.push("--use-angle=swiftshader", "--enable-unsafe-swiftshader");
    const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args,
                                             ignoreDefaultArgs: options.sound ? ["--mute-audio"] : [] });
    const page = await browser.newPage();
    await page.setViewport({ width: 800, height: 600 });
    const problems = [];
    page.on("console", m => {
        if (m.type() === "error" || (m.type() === "warning" && /WebGL|GL_INVALID/.test(m.text())))
            problems.push("console " + m.type() + ": " + m.text());
        if (process.env.QUORVEX_WEB_VERBOSE)
            console.log("  [" + m.type() + "] " + m.text());
    });
    page.on("pageerror", e => problems.push("page error: " + e.message));
    const url = "http://127.0.0.1:" + server.address().port + "/index.html" + query;
    await page.goto(url);
    const close = async () => { await browser.close(); server.close(); };
    return { page, problems, close, url };
}

const state = page => page.evaluate(() => {
    const p = Module.quorvexPage;
    return { state: p.state, frames: p.frames, bar: p.loadingBar.slice(), firstPictureMs: p.firstPictureMs,
             readyMs: p.readyMs, note: document.getElementById("note").textContent, syncCount: p.sync.length };
});

async function waitFor(page, test, seconds, what) {
    const until = Date.now() + seconds * 1000;
    for (;;) {
        const s = await state(page);
        if (test(s))
            return s;
        if (Date.now() > until)
            throw new Error(what + " within " + seconds + " s (state " + JSON.stringify({ ...s, bar: s.bar.length }) + ")");
        await new Promise(r => setTimeout(r, 100));
    }
}

function report(failures, problems) {
    for (const p of problems)
        failures.push(p);
    for (const f of failures)
        console.log("FAIL: " + f);
    console.log(failures.length ? "web test: failed" : "web test: passed");
    return failures.length ? 1 : 0;
}

async function startTest(site) {
    const failures = [];
    const { page, problems, close } = await openPage(site, "");
    try {
        const ready = await waitFor(page, s => s.state === "ready" || s.state === "ended", 120, "no \"click to play\"");
        if (ready.note !== "click to play")
            failures.push("the page says \"" + ready.note + "\" when loaded, not \"click to play\"");
        // The black pictures before the loading picture and after the load
        // show no bar.
        const bar = ready.bar.filter(lit => lit > 0);
        console.log("loading: first picture at " + ready.firstPictureMs.toFixed(0) + " ms, click to play at " +
                    ready.readyMs.toFixed(0) + " ms; " + bar.length + " pictures with the bar, from " + bar[0] + " to " +
                    Math.max(...bar) + " pixels");
        if (bar.length < 5)
            failures.push("only " + bar.length + " loading pictures were shown");
        for (let i = 1; i < bar.length; ++i)
            if (bar[i] + 1 < bar[i - 1]) {
                failures.push("the loading bar went back from " + bar[i - 1] + " to " + bar[i] + " pixels");
                break;
            }
        // 406 pixels in all; the last step (8 and ten tenths) leaves 8.
        if (Math.max(...bar) < 390 || bar[0] > 60)
            failures.push("the loading bar did not fill: " + bar[0] + " to " + Math.max(...bar) + " pixels");
        const before = (await state(page)).frames;
        await new Promise(r => setTimeout(r, 500));
        if ((await state(page)).frames !== before)
            failures.push("the show started before the click");
        await page.mouse.click(400, 300);
        const playing = await waitFor(page, s => s.frames > before + 30 || s.state === "ended", 30, "the show did not start");
        if (playing.state !== "playing")
            failures.push("after the click the page is " + playing.state);
        // Past the 3 s pause the intro draws something.
        await new Promise(r => setTimeout(r, 4500));
        const lit = await page.evaluate(() => {
            const c = document.createElement("canvas");
            c.width = 640; c.height = 480;
            return new Promise(resolve => requestAnimationFrame(() => {
                // Read in the frame, before the browser clears the drawing buffer.
                const x = c.getContext("2d");
                x.drawImage(document.getElementById("canvas"), 0, 0);
                const d = x.getImageData(0, 0, 640, 480).data;
                let n = 0;
                for (let i = 0; i < d.length; i += 4) n += (d[i] > 16 || d[i + 1] > 16 || d[i + 2] > 16);
                resolve(n / (640 * 480));
            }));
        });
        console.log("after the pause: " + (100 * lit).toFixed(1) + " % of the canvas lit");
    } catch (e) {
        failures.push(e.message);
    }
    await close();
    return report(failures, problems);
}

// Scenes of thousands of one-pixel lines (the plane's landscape, the line
// cube, the credits' grid, the swarm's legs): SwiftShader and llvmpipe place
// a line's pixels by rules of their own, often one pixel apart, so more than
// 1 % of the pixels differ where the same lines are drawn. There the far
// pixels are counted against the desktop's within one pixel.
const lineScenes = [1, 2, 5, 6];

async function picturesTest(site, desktop, out, list) {
    const failures = [];
    fs.mkdirSync(out, { recursive: true });
    const byScene = new Map();
    for (const item of list.split(",")) {
        const [scene, time] = item.split(":");
        if (!byScene.has(scene)) byScene.set(scene, []);
        byScene.get(scene).push(time);
    }
    for (const [scene, times] of byScene) {
        const { page, problems, close } = await openPage(site, "?step=1&scene=" + scene);
        try {
            await waitFor(page, s => s.state === "step", 120, "scene " + scene + ": no frame-step mode");
            for (const time of times) {
                const started = Date.now();
                const drawn = await page.evaluate(t => window.quorvexStepTo(t), Number(time));
                const seconds = (Date.now() - started) / 1000;
                if (!drawn.picture) {
                    failures.push("scene " + scene + ": no picture at " + time + " s (the show ended)");
                    continue;
                }
                fs.writeFileSync(path.join(out, time + ".png"), Buffer.from(drawn.picture.split(",")[1], "base64"));
                const reference = "data:image/png;base64," + fs.readFileSync(path.join(desktop, time + ".png")).toString("base64");
                const a = await page.evaluate(async (web, desk) => {
                    const pixels = async url => {
                        const image = new Image();
                        image.src = url;
                        await image.decode();
                        const c = document.createElement("canvas");
                        c.width = image.width; c.height = image.height;
                        const x = c.getContext("2d");
                        x.drawImage(image, 0, 0);
                        return { w: image.width, h: image.height, d: x.getImageData(0, 0, image.width, image.height).data };
                    };
                    const p = await pixels(web), q = await pixels(desk);
                    if (p.w !== q.w || p.h !== q.h) return { size: p.w + "x" + p.h + " against " + q.w + "x" + q.h };
                    // far: off by more than 16 from the desktop's pixel;
                    // farShifted: from every desktop pixel within one pixel
                    // (a line or texel edge the two rasterisers place a
                    // pixel apart).
                    let total = 0, far = 0, farShifted = 0, lit = 0;
                    const w = p.w, h = p.h;
                    const off = (i, j) => {
                        let worst = 0;
                        for (let c = 0; c < 3; ++c) worst = Math.max(worst, Math.abs(p.d[i + c] - q.d[j + c]));
                        return worst;
                    };
                    for (let y = 0; y < h; ++y)
                        for (let x = 0; x < w; ++x) {
                            const i = (y * w + x) * 4;
                            let bright = 0;
                            for (let c = 0; c < 3; ++c) {
                                total += Math.abs(p.d[i + c] - q.d[i + c]);
                                bright = Math.max(bright, q.d[i + c]);
                            }
                            lit += bright > 16;
                            if (off(i, i) <= 16) continue;
                            ++far;
                            let near = false;
                            for (let dy = -1; dy <= 1 && !near; ++dy)
                                for (let dx = -1; dx <= 1 && !near; ++dx) {
                                    const xx = x + dx, yy = y + dy;
                                    if (xx >= 0 && yy >= 0 && xx < w && yy < h) near = off(i, (yy * w + xx) * 4) <= 16;
                                }
                            farShifted += !near;
                        }
                    const n = w * h;
                    return { mean: total / (n * 3), far: far / n, farShifted: farShifted / n, lit: lit / n };
                }, drawn.picture, reference);
                if (a.size) {
                    failures.push("scene " + scene + " at " + time + " s: the picture is " + a.size);
                    continue;
                }
                console.log("scene " + scene + " at " + time + " s: mean " + a.mean.toFixed(2) + " levels, " +
                            (100 * a.far).toFixed(2) + " % of pixels off by more than 16 (" +
                            (100 * a.farShifted).toFixed(2) + " % within a pixel's shift), " +
                            (100 * a.lit).toFixed(1) + " % lit (stepped in " + seconds.toFixed(1) + " s)");
                const lines = lineScenes.includes(Number(scene));
                if (a.mean > 2 || (lines ? a.farShifted : a.far) > 0.01)
                    failures.push("scene " + scene + " at " + time + " s differs from the desktop: mean " +
                                  a.mean.toFixed(2) + ", " + (100 * a.far).toFixed(2) + " % far, " +
                                  (100 * a.farShifted).toFixed(2) + " % within a pixel's shift");
                if (a.lit < 0.005)
                    failures.push("scene " + scene + " at " + time + " s: the desktop picture is black, nothing compared");
            }
        } catch (e) {
            failures.push("scene " + scene + ": " + e.message);
        }
        await close();
        for (const p of problems) failures.push("scene " + scene + ": " + p);
    }
    return report(failures, []);
}

async function soundTest(site, seconds) {
    const failures = [];
    const { page, problems, close } = await openPage(site, "?autoplay=1", { sound: true });
    try {
        await waitFor(page, s => s.state === "playing" && s.syncCount > 10, 150, "the show did not play with sound");
        const wall0 = Date.now();
        const audio0 = await page.evaluate(() => Module.quorvexPage.audio.ctx.currentTime);
        await page.evaluate(() => { Module.quorvexPage.sync = []; });
        await new Promise(r => setTimeout(r, seconds * 1000));
        const result = await page.evaluate(() => ({ audio: Module.quorvexPage.audio.ctx.currentTime,
                                                    state: Module.quorvexPage.audio.ctx.state,
                                                    sync: Module.quorvexPage.sync }));
        const wall = (Date.now() - wall0) / 1000, audio = result.audio - audio0;
        console.log("sound: Web Audio clock " + audio.toFixed(3) + " s in " + wall.toFixed(3) + " s of wall time (" +
                    result.state + ")");
        if (Math.abs(audio - wall) > 0.1)
            failures.push("the Web Audio clock moved " + audio.toFixed(3) + " s in " + wall.toFixed(3) + " s");
        const sync = result.sync.slice().sort((x, y) => x - y);
        if (sync.length < seconds * 5) {
            failures.push("only " + sync.length + " pictures in " + seconds + " s");
        } else {
            const at = q => sync[Math.min(sync.length - 1, Math.floor(q * sync.length))] * 1000;
            console.log("sound: picture minus heard music over " + sync.length + " pictures: median " +
                        at(0.5).toFixed(1) + " ms, 10th-90th percentile " + at(0.1).toFixed(1) + " to " +
                        at(0.9).toFixed(1) + " ms");
            console.log("sound: over 20 ms at pictures " + result.sync.map((v, i) => [i, v]).filter(p => Math.abs(p[1]) > 0.02).map(p => p[0] + ":" + (p[1] * 1000).toFixed(0)).slice(0, 40).join(" "));
            console.log("sound: deciles " + [0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9].map(q => at(q).toFixed(1)).join(" "));
            if (Math.abs(at(0.5)) > 20 || at(0.1) < -20 || at(0.9) > 20)
                failures.push("the pictures are not within 20 ms of the heard music");
        }
    } catch (e) {
        failures.push(e.message);
    }
    await close();
    return report(failures, problems);
}

async function main() {
    const [mode, site, ...rest] = process.argv.slice(2);
    if (!site || !fs.existsSync(path.join(site, "index.html"))) {
        console.log("web test: no page at " + site + " (make web builds it)");
        return 77;
    }
    if (mode === "start") return startTest(site);
    if (mode === "pictures") return picturesTest(site, rest[0], rest[1], rest[2]);
    if (mode === "sound") return soundTest(site, Number(rest[0] || 20));
    console.log("web test: modes are start, pictures, sound");
    return 2;
}

main().then(code => process.exit(code), e => { console.log("FAIL: " + e.stack); process.exit(1); });
