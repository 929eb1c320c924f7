#!/bin/bash
# syncmeter.sh -- measures from outside how far the show's picture is from its
# sound: the show plays full screen on its own Xvfb with its sound going to
# its own PulseAudio (a null sink), one ffmpeg records the screen and the
# sink's monitor together on the wall clock, and syncmeter dates each grabbed
# picture against the frame tool's pictures and the sound against the
# soundtrack's samples. The recording chain's own delay is measured in the
# same recording, just before the show, by playing the frame tool's export
# (in step by construction) with mpv, which counts its sound output's
# latency, through the same chain.
#
#   tools/syncmeter/syncmeter.sh [options]
#     --build DIR        folder with quorvex, quorvex-frames and their data (default build)
#     --meter FILE       the syncmeter program (default: DIR/syncmeter)
#     --scenes "N ..."   start scenes, one run each (default "0 4"); N:S measures
#                        S seconds from scene N instead of --seconds, N:S:T with
#                        LP_NUM_THREADS=T instead of --threads
#     --seconds S        show seconds measured per run (default 30)
#     --threads N        LP_NUM_THREADS for the show (default: Mesa's choice); 1 gives
#                        a low frame rate
#     --calibrate S      seconds of the export mpv plays for the calibration (default 15)
#     --plays N          plays of it in every run's recording before the show (default 3)
#     --calibration MS   take this calibration instead of measuring one
#     --mpv-args "ARGS"  more options for mpv in the calibration (e.g. --vo=gpu)
#     --goal             exit status 1 when a run misses the goal
#     --median-limit MS  exit status 1 when a window's median is beyond +-MS ms (a bound
#                        looser than the goal, for the measure's own spread)
#     --goal-when-quiet  judge the goal (or the --median-limit) only on a machine of 4 cores or more that is
#                        quiet as the run starts (under a quarter of its CPU time
#                        busy over a second); elsewhere the figures are printed only
#     --keep DIR         keep the recordings and logs in DIR
#     --web SITE         play the browser version (make web: SITE is build-web/site)
#                        in chromium, full screen on the same Xvfb and PulseAudio,
#                        served on 127.0.0.1 by Python's http.server
#
# Exit status: 0 measured (and the goal met with --goal), 1 the goal missed,
# 2 bad arguments, 3 the measurement failed, 77 no Xvfb or PulseAudio here.
set -u

build=build
meter=
scenes="0 4"
seconds=30
threads=
calibrate=15
plays=3
calibration=
goal=
onlyWhenQuiet=
keep=
mpvArgs=
web=
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --meter) meter=$2; shift 2 ;;
        --scenes) scenes=$2; shift 2 ;;
        --seconds) seconds=$2; shift 2 ;;
        --threads) threads=$2; shift 2 ;;
        --calibrate) calibrate=$2; shift 2 ;;
        --plays) plays=$2; shift 2 ;;
        --calibration) calibration=$2; shift 2 ;;
        --goal) goal=--goal; shift ;;
        --goal-when-quiet) goal=${goal:---goal}; onlyWhenQuiet=1; shift ;;
        --median-limit) goal="--median-limit $2"; shift 2 ;;
        --keep) keep=$2; shift 2 ;;
        --mpv-args) mpvArgs=$2; shift 2 ;;
        --web) web=$2; shift 2 ;;
        --help|-h) sed -n '2,/^set -u/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) echo "syncmeter: unknown argument $1 (--help)"; exit 2 ;;
    esac
done
case "$plays" in [1-9] | [1-9][0-9]) ;; *) echo "syncmeter: --plays wants a number from 1 to 99"; exit 2 ;; esac
build=$(cd "$build" 2>/dev/null && pwd) || { echo "syncmeter: no build folder"; exit 2; }
meter=${meter:-$build/syncmeter}
for program in "$build/quorvex" "$build/quorvex-frames" "$meter"; do
    [ -x "$program" ] || { echo "syncmeter: $program is missing (make build)"; exit 3; }
done
[ -f "$build/quorvex.mp3" ] || { echo "syncmeter: $build/quorvex.mp3 is missing (make build)"; exit 3; }
if [ -n "$web" ]; then
    web=$(cd "$web" 2>/dev/null && pwd) && [ -f "$web/index.html" ] ||
        { echo "syncmeter: --web: no page in $web (make web)"; exit 3; }
    command -v chromium >/dev/null || { echo "syncmeter: skipped: chromium is not installed"; exit 77; }
fi

# The only reasons to skip: this machine has no virtual display or sound server.
for program in Xvfb pulseaudio; do
    command -v $program >/dev/null || { echo "syncmeter: skipped: $program is not installed"; exit 77; }
done
for program in ffmpeg mpv pactl stdbuf; do
    command -v $program >/dev/null || { echo "syncmeter: $program is not installed (make deps)"; exit 3; }
done

if [ -n "$keep" ]; then
    mkdir -p "$keep" && work=$(cd "$keep" && pwd) || exit 2
else
    work=$(mktemp -d /tmp/syncmeter.XXXXXX)
fi

# Every process started here is stopped on every way out, by its own id.
pids=()
stopAll() {
    local pid
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null
    done
    pids=()
}
finish() {
    stopAll
    [ -z "$keep" ] && rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM HUP

# Waits up to $1 seconds for the command after it to succeed.
waitFor() {
    local tenths=$(($1 * 10))
    shift
    while ! "$@" 2>/dev/null; do
        tenths=$((tenths - 1))
        [ $tenths -le 0 ] && return 1
        sleep 0.1
    done
}
load() { cut -d' ' -f1-3 /proc/loadavg; }
# Percent of all CPU time busy over the next second.
busyPercent() {
    local a b
    a=($(head -1 /proc/stat)); sleep 1; b=($(head -1 /proc/stat))
    awk -v u="${b[1]} ${b[2]} ${b[3]} ${b[6]} ${b[7]} ${b[8]}" -v v="${a[1]} ${a[2]} ${a[3]} ${a[6]} ${a[7]} ${a[8]}" \
        -v i1="${a[4]} ${a[5]}" -v i2="${b[4]} ${b[5]}" 'BEGIN {
        split(u, x); split(v, y); split(i1, p); split(i2, q)
        busy = 0; for (k in x) busy += x[k] - y[k]
        idle = q[1] - p[1] + q[2] - p[2]
        printf "%d", (busy + idle > 0 ? 100 * busy / (busy + idle) : 0) }'
}

# ---- the display and the sound server -------------------------------------
# Xvfb picks a free display number itself and writes it to file descriptor 3.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
if ! waitFor 10 grep -q '[0-9]' "$work/display"; then
    echo "syncmeter: skipped: Xvfb cannot start: $(tail -1 "$work/xvfb.log")"
    exit 77
fi
display=:$(head -1 "$work/display")

# PulseAudio of our own: its own runtime and state folders and home (no user
# configuration is read), a null sink at the soundtrack's rate and format,
# and one socket anyone here may use. As root it runs all the same (it only
# warns); --system is not needed.
mkdir -p "$work/home" "$work/pulse"
cat >"$work/syncmeter.pa" <<EOF
load-module module-null-sink sink_name=syncmeter rate=44100 format=s16le channels=2 sink_properties=device.description=syncmeter
set-default-sink syncmeter
load-module module-native-protocol-unix auth-anonymous=1 socket=$work/pulse/native
EOF
# Clients never start a server of their own, and send blocks over the socket.
printf 'autospawn = no\nenable-memfd = no\n' >"$work/client.conf"
export HOME=$work/home XDG_RUNTIME_DIR=$work/pulse PULSE_RUNTIME_PATH=$work/pulse \
    PULSE_STATE_PATH=$work/pulse/state PULSE_CLIENTCONFIG=$work/client.conf \
    PULSE_SERVER=unix:$work/pulse/native DISPLAY=$display
unset PULSE_SINK PULSE_SOURCE
pulseaudio --daemonize=no --exit-idle-time=-1 -n -F "$work/syncmeter.pa" --use-pid-file=no \
    --log-target=stderr >"$work/pulseaudio.log" 2>&1 &
pids+=($!)
if ! waitFor 10 pactl info >/dev/null; then
    echo "syncmeter: skipped: PulseAudio cannot start: $(grep -v '^W:' "$work/pulseaudio.log" | tail -1)"
    exit 77
fi
echo "syncmeter: Xvfb on $display, PulseAudio with a null sink at $PULSE_SERVER; work folder $work"

# ---- recording ------------------------------------------------------------
# One ffmpeg, both inputs stamped with the wall clock when read, the stamps
# kept as they are (-copyts) so the two can be set against each other. The
# monitor is read in 10 ms fragments: the null sink then renders in blocks no
# longer than that whoever plays to it, so its sound reaches the recording at
# the same short delay for the show and for mpv. Large input queues keep a
# busy encoder from delaying the reads, and so the stamps. The pictures are
# kept lossless as H.264 in RGB (x264's fastest preset, quantiser 0): a third
# of a core, where FFV1 takes more than one and would slow the show measured.
recorder=
startRecording() {
    ffmpeg -nostdin -hide_banner -loglevel error \
        -thread_queue_size 4096 -f x11grab -draw_mouse 0 -framerate 60 -video_size 640x480 \
        -use_wallclock_as_timestamps 1 -i "$display" \
        -thread_queue_size 4096 -f pulse -sample_rate 44100 -channels 2 -fragment_size 1764 \
        -use_wallclock_as_timestamps 1 -i syncmeter.monitor \
        -map 0:v -map 1:a -copyts -c:v libx264rgb -preset ultrafast -qp 0 -threads 2 -c:a pcm_s16le -y "$1" >"$1.log" 2>&1 &
    recorder=$!
    pids+=($recorder)
    sleep 1 # both inputs open before anything plays
}
stopRecording() {
    sleep 0.5
    kill -INT "$recorder" 2>/dev/null
    wait "$recorder"
    local status=$?
    [ -s "$1" ] || { echo "syncmeter: the recording failed: $(tail -1 "$1.log")"; exit 3; }
    [ $status -eq 0 ] || [ $status -eq 255 ] || echo "syncmeter: ffmpeg ended with status $status: $(tail -1 "$1.log")"
}
# What the sound server says of the streams playing (their buffer and sink latency).
serverLatency() {
    pactl list sink-inputs 2>/dev/null | awk -F': ' '
        /application.name = / { name = $0; sub(/.*= /, "", name); gsub(/"/, "", name) }
        /Buffer Latency/ { buffer = $2 } /Sink Latency/ { sink = $2 }
        END { if (buffer != "") printf "%s: buffer latency %s, sink latency %s", name, buffer, sink }'
}

# ---- the reference pictures -----------------------------------------------
# The frame tool's export at 120 frames a second from a start scene: frame n
# shows the scene's start + n/120 s, the pictures the show draws at those
# times (syncmeter dates between them to about a millisecond). The scenes last 32, 32, 32, 32, 32, 64, 96 and 132 beats at 130 BPM;
# the export's log says the start's show time exactly ("... of show from 59.077 s").
declare -A sceneStart
# The exports run side by side (each keeps about half of a big machine's
# cores busy); their logs say where each starts.
exportReference() { # scene, show seconds wanted from the scene's start
    local scene=$1 until
    until=$(awk -v scene="$scene" -v n="$2" 'BEGIN {
        split("32 32 32 32 32 64 96 132", beats, " ")
        for (i = 1; i <= scene; ++i) before += beats[i]
        print before * 60 / 130 + n + 0.5 }')
    (cd "$build" && exec env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy DISPLAY= \
        ./quorvex-frames --video "$work/reference-$scene.mp4" --fps 120 --scene "$scene" --until "$until" \
            >"$work/reference-$scene.log" 2>&1)
}
readReferenceStart() { # scene
    local log=$work/reference-$1.log
    sceneStart[$1]=$(sed -n 's/.* of show from \([0-9.]*\) s).*/\1/p' "$log" | tail -1)
    if [ -z "${sceneStart[$1]}" ]; then
        echo "syncmeter: the frame tool's export from scene $1 failed: $(tail -1 "$log")"
        exit 3
    fi
}

# Every start scene measured, and scene 0 for the calibration, as long as needed.
declare -A wanted
runs=()
for run in $scenes; do
    IFS=: read -r scene length runThreads <<<"$run"
    length=${length:-$seconds}
    runThreads=${runThreads:-$threads}
    case "$scene" in [0-7]) ;; *) echo "syncmeter: there is no scene $scene (0 to 7)"; exit 2 ;; esac
    awk -v n="$length" 'BEGIN { exit !(n + 0 > 0) }' || { echo "syncmeter: $run: not a number of seconds"; exit 2; }
    case "$runThreads" in "" | [1-9] | [1-9][0-9]) ;; *) echo "syncmeter: $run: not a number of threads"; exit 2 ;; esac
    runs+=("$scene:$length:$runThreads")
    wanted[$scene]=$(awk -v a="${wanted[$scene]:-0}" -v b="$length" 'BEGIN { print (a + 0 > b + 0 ? a : b) }')
done
if [ -z "$calibration" ] && [ "$calibrate" != 0 ]; then
    wanted[0]=$(awk -v a="${wanted[0]:-0}" -v b="$calibrate" 'BEGIN { print (a + 0 > b + 0 ? a : b) }')
fi
echo "syncmeter: the frame tool's pictures at 1/120 s from scenes ${!wanted[*]}, load $(load)"
exporters=()
for scene in "${!wanted[@]}"; do
    exportReference "$scene" "${wanted[$scene]}" &
    exporters+=($!)
    pids+=($!)
done
# ... and so does the calibration's, at 47 frames a second (below: why).
calibrationFps=47
if [ -z "$calibration" ] && [ "$calibrate" != 0 ]; then
    (cd "$build" && exec env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy DISPLAY= \
        ./quorvex-frames --video "$work/calibration.mkv" --fps $calibrationFps --until "$calibrate" \
        >"$work/calibration-export.log" 2>&1) &
    exporters+=($!)
    pids+=($!)
fi
wait "${exporters[@]}"
for scene in "${!wanted[@]}"; do
    readReferenceStart "$scene"
done

meterArgs=(--soundtrack "$build/quorvex.mp3" --fps 120)

# ---- calibration ------------------------------------------------------------
# The export from scene 0, lossless (FFV1 pictures, FLAC sound that is the
# soundtrack's samples), played full screen by mpv, which shows each frame
# when its sound is heard, counting its output's latency: whatever is
# measured of it is the recording chain's own. Each ffmpeg started has a
# constant of its own (two recording the same play at once differ by up to
# 14 ms, all of it in the pictures' stamps), so every run's recording holds its own calibration: `plays` plays
# of the export, then the show, and the median of the plays' medians
# (one play's is within a few ms of the next) is taken off the show's. The
# export runs at 47 frames a second, not 60: at the grabber's own rate mpv's
# frames would keep one phase against the grabs for the whole play; at 47
# every phase comes round. A new picture is seen at the first grab after it
# appears, on average half the grabber's period (8.3 ms) later, whatever
# mpv's rate: that stays in the constant, and is the same for the show.
measureCalibration=
if [ -z "$calibration" ] && [ "$calibrate" != 0 ]; then
    measureCalibration=1
    echo "syncmeter: calibration: the export of the first $calibrate s, played $plays times by mpv in every run"
    [ -s "$work/calibration.mkv" ] ||
        { echo "syncmeter: the calibration export failed: $(tail -1 "$work/calibration-export.log")"; exit 3; }
fi
wallNow() { date +%s.%N; }

# Plays the export once while the recording runs; says the play's stretch
# of the recording's clock ("from to") in $1.
playCalibration() {
    local from
    from=$(wallNow)
    mpv --no-config --fs --vo=x11 --ao=pulse --hwdec=no --osd-level=0 --osc=no --input-terminal=no \
        --cursor-autohide=always --really-quiet $mpvArgs "$work/calibration.mkv" >>"$work/mpv.log" 2>&1 &
    local player=$!
    pids+=($player)
    wait "$player" || echo "syncmeter: mpv ended with status $?: $(tail -1 "$work/mpv.log")"
    echo "$from $(wallNow)" >"$1"
    sleep 0.5 # mpv's last sound heard before the next starts
}

# The chain's constant from the plays in a recording: every play measured at
# once (the machine is idle by then), their medians in order, and the median
# of those; "-" where none could be measured.
calibrationOf() { # recording, name
    local recording=$1 name=$2 k meters=()
    for ((k = 1; k <= plays; ++k)); do
        read -r from to <"$work/$name-play$k.span"
        "$meter" "${meterArgs[@]}" --recording "$recording" --stamps-from "$from" --stamps-to "$to" \
            --reference "$work/reference-0.mp4" --from "${sceneStart[0]}" --seconds "$calibrate" \
            --trace "$work/$name-play$k.trace" --median-out "$work/$name-play$k.ms" >"$work/$name-play$k.out" 2>&1 &
        meters+=($!)
    done
    wait "${meters[@]}"
    for ((k = 1; k <= plays; ++k)); do
        [ -s "$work/$name-play$k.ms" ] && cat "$work/$name-play$k.ms"
    done | sort -n | awk '{ v[++n] = $1; list = list (n > 1 ? ", " : "") $1 }
        END { if (!n) { print "-"; exit }
              printf "%.2f %s\n", n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2, list }'
}

# ---- the show -------------------------------------------------------------
# Full screen on the Xvfb (SDL's X11 driver, whatever the caller's
# environment says), sound through PulseAudio. Its first "fps =" line comes
# 100 frames after loading, within or just after the three seconds of black
# before the music; the show is stopped `seconds` + 3.5 s after that line, so
# the recording holds the whole measured stretch of music.
result=0
runNumber=0
for run in "${runs[@]}"; do
    IFS=: read -r scene seconds runThreads <<<"$run"
    runNumber=$((runNumber + 1))
    name=show$runNumber-$scene
    recording=$work/$name.mkv
    log=$work/$name.log
    echo
    startRecording "$recording"
    if [ -n "$measureCalibration" ]; then
        echo "syncmeter: scene $scene: the calibration played $plays times first, load $(load)"
        for ((k = 1; k <= plays; ++k)); do
            playCalibration "$work/$name-play$k.span"
        done
    fi
    busyBefore=$(busyPercent)
    echo "syncmeter: scene $scene, $seconds s, LP_NUM_THREADS=${runThreads:-unset}, load $(load), ${busyBefore} % of the CPU busy"
    showFrom=$(wallNow)
    echo "$showFrom" >"$work/$name.from" # for a second look at a kept recording
    if [ -z "$web" ]; then
        (cd "$build" && exec env ${runThreads:+LP_NUM_THREADS=$runThreads} SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=pulseaudio \
            stdbuf -oL ./quorvex "/s$scene") >"$log" 2>&1 &
        show=$!
        pids+=($show)
        startedLog=$log startedLine='^fps = '
    else
        # The page in chromium, full screen on the Xvfb, its sound to the
        # PulseAudio; its console ("fps = ..." among it) on standard error.
        port=$((20000 + RANDOM % 20000))
        python3 -m http.server "$port" --bind 127.0.0.1 --directory "$web" >"$work/http.log" 2>&1 &
        pids+=($!)
        chromium --no-sandbox --kiosk --start-fullscreen --window-position=0,0 --window-size=640,480 \
            --user-data-dir="$work/chromium-$runNumber" --no-first-run --disable-infobars \
            --autoplay-policy=no-user-gesture-required --use-angle=swiftshader --enable-unsafe-swiftshader \
            --enable-logging=stderr --v=0 "http://127.0.0.1:$port/index.html?autoplay=1&scene=$scene" \
            >"$log.raw" 2>&1 &
        show=$!
        pids+=($show)
        startedLog=$log.raw startedLine='fps = [0-9]'
    fi
    if ! waitFor 300 grep -q "$startedLine" "$startedLog"; then
        echo "syncmeter: the show did not start: $(tail -1 "$log"*)"
        exit 3
    fi
    sleep "$(awk -v n="$seconds" 'BEGIN { print n / 2 + 3.5 }')"
    latency=$(serverLatency)
    sleep "$(awk -v n="$seconds" 'BEGIN { print n / 2 }')"
    kill -INT "$show" 2>/dev/null
    wait "$show"
    [ -n "$web" ] && sed -n 's/.*"\(fps = [0-9.]*\)".*/\1/p' "$log.raw" >"$log"
    stopRecording "$recording"
    echo "syncmeter: ${latency:-the server reported no stream for the show}"
    sed -n 's/^fps = //p' "$log" | sort -n | awk '{ v[++n] = $1 } END {
        if (n) printf "syncmeter: the show said fps = %.1f (least), %.1f (median), %.1f (most) in %d lines\n", v[1], v[int((n + 1) / 2)], v[n], n }'
    echo "syncmeter: load after the run $(load)"

    runCalibration=${calibration:-0}
    if [ -n "$measureCalibration" ]; then
        read -r runCalibration plays_ms < <(calibrationOf "$recording" "$name")
        if [ "$runCalibration" = "-" ]; then
            echo "syncmeter: the calibration could not be measured: $(tail -1 "$work/$name-play1.out")"
            exit 3
        fi
        echo "syncmeter: calibration: the recording chain adds $runCalibration ms (the median of the plays'" \
            "medians, $plays_ms ms), taken off below"
    fi
    runGoal=$goal
    if [ -n "$onlyWhenQuiet" ] && { [ "$(nproc)" -lt 4 ] || [ "$busyBefore" -ge 25 ]; }; then
        echo "syncmeter: the goal is judged on a quiet machine of 4 cores or more; this one has $(nproc), ${busyBefore} % busy as the run started: figures only"
        runGoal=
    fi
    "$meter" "${meterArgs[@]}" --recording "$recording" --stamps-from "$showFrom" \
        --reference "$work/reference-$scene.mp4" \
        --from "${sceneStart[$scene]}" --seconds "$seconds" --calibration "$runCalibration" \
        --trace "$work/$name.trace" --show-log "$log" $runGoal
    status=$?
    [ $status -eq 1 ] && [ -n "$runGoal" ] && result=1
    [ $status -gt 1 ] && exit 3
done
exit $result
