// ShowClock.h -- the show's one clock: the main loop, the keys, the Demo, the
// soundtrack's smoothed time, the frame tool, capture and export all read it.
//
// It gives two readings, both in seconds:
//
//   wallSeconds()  wall time on the high-resolution counter since the process
//                  started; read afresh on every call. The Demo bases scene
//                  time on it (lined up with the music at the first frame),
//                  so the picture cannot drift from the counter.
//
//   frameSeconds() the frame clock handed to every effect's render: 0 at the
//                  first frame; each tick() moves it on by the wall time since
//                  the previous tick, less whatever was set aside in between
//                  (the time a capture step takes is no demo time);
//                  restart() takes it back to 0. In capture mode scene time
//                  follows it instead of the wall clock.
//
// A driven clock (the frame tool, video export) advances its frame clock only
// when its owner says: driveTo(t) makes the frame clock exactly t, so every
// frame lands on a chosen time whatever the machine's speed. The wall reading
// stays real time.
//
// Not thread-safe: the show reads time on its one thread.
#pragma once

class ShowClock {
public:
    // Seconds of wall time since the process started (high-resolution counter).
    double wallSeconds() const;

    // Once per frame, before anything draws: moves the frame clock to now.
    // The first tick, and the first after restart(), leave it where it is.
    // Does nothing on a driven clock.
    void tick();
    // Seconds; the value of the latest tick or driveTo.
    double frameSeconds() const { return frame; }
    // Frame clock back to 0; the next tick starts counting from there.
    void restart();
    // The next tick does not count `seconds` of the wall time since the last.
    void setAside(double seconds);

    // From now on the frame clock moves only through driveTo.
    void drive() { driven = true; }
    bool isDriven() const { return driven; }
    // Driven clock: the frame clock becomes exactly `seconds`.
    void driveTo(double seconds);

private:
    double frame = 0.0;     // seconds
    double lastTick = -1.0; // wall seconds of the previous tick; < 0: none yet
    bool driven = false;
};

// The process's one clock.
ShowClock& showClock();
