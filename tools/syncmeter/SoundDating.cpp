// SoundDating.cpp -- block matching of the recorded sound against the
// soundtrack, and the recording's sample clock.
#include "SoundDating.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace {

constexpr long long kNone = LLONG_MIN;
constexpr int kBlock = 2048;             // samples per matched block (46 ms at 44.1 kHz)
constexpr float kAudible = 1e-3f;        // a sample above this is sound, not silence (-60 dBFS)
constexpr double kSameSound = 0.98;      // normalised correlation of a block with the music it is
constexpr double kAnchorRange = 0.1;     // seconds searched around the first sound's guess
constexpr double kSlipRange = 0.2;       // seconds searched where the shift changed: under half a beat
constexpr int kNearestBlocks = 22;       // blocks (about 1 s) to look for a matched neighbour
constexpr int kSearchPause = 10;         // blocks between searches while none succeeds (each costs)

// Normalised correlation of recording[at, at+n) with music[at+shift, ...);
// -1 where the music does not reach.
double correlation(const std::vector<float>& recording, const std::vector<float>& music, long long at, long long shift,
                   int n)
{
    const long long m = at + shift;
    if (m < 0 || m + n > static_cast<long long>(music.size()))
        return -1.0;
    double rr = 0.0, mm = 0.0, rm = 0.0;
    const float* r = recording.data() + at;
    const float* s = music.data() + m;
    for (int i = 0; i < n; ++i) {
        rr += double(r[i]) * r[i];
        mm += double(s[i]) * s[i];
        rm += double(r[i]) * s[i];
    }
    return rr > 0.0 && mm > 0.0 ? rm / std::sqrt(rr * mm) : -1.0;
}

// The shift in [centre - range, centre + range] whose music the block is
// most like; its correlation in `best`.
long long bestShift(const std::vector<float>& recording, const std::vector<float>& music, long long at, int n,
                    long long centre, long long range, double& best)
{
    long long found = kNone;
    best = -1.0;
    for (long long s = centre - range; s <= centre + range; ++s) {
        const double c = correlation(recording, music, at, s, n);
        if (c > best) {
            best = c;
            found = s;
        }
    }
    return found;
}

bool audible(const float* x, int n)
{
    for (int i = 0; i < n; ++i)
        if (std::fabs(x[i]) > kAudible)
            return true;
    return false;
}

// Wall seconds of sample 0. A packet is stamped when the recorder got it,
// after its last sample was captured, and late by how long it waited; the
// least-delayed packets (a low percentile, not the least, against the odd
// early stamp rounded down) give the sample clock.
double sampleZeroWall(const std::vector<SoundPacket>& packets, int rate)
{
    std::vector<double> starts;
    for (const SoundPacket& p : packets)
        if (p.time >= 0)
            starts.push_back(p.time - double(p.firstSample + p.count) / rate);
    if (starts.empty())
        return 0.0;
    std::sort(starts.begin(), starts.end());
    return starts[starts.size() / 50];
}

} // namespace

bool SoundDating::match(const MediaContent& recording, const Soundtrack& music, double fromSeconds)
{
    rate = recording.soundRate;
    if (rate != music.rate) {
        std::printf("syncmeter: the recording's sound is at %d Hz, the soundtrack at %d Hz\n", rate, music.rate);
        return false;
    }
    soundStartWall = sampleZeroWall(recording.soundPackets, rate);
    const std::vector<float>& r = recording.sound;
    const std::vector<float>& m = music.samples;
    const long long blocks = static_cast<long long>(r.size()) / kBlock;
    shifts.assign(blocks, kNone);

    // The first sound heard is the music from where the show put it: the
    // first audible sample of the recording against the first audible one
    // of the soundtrack from the start scene on, then the best shift near that.
    long long firstHeard = -1;
    for (long long i = 0; i < static_cast<long long>(r.size()); ++i)
        if (std::fabs(r[i]) > kAudible) {
            firstHeard = i;
            break;
        }
    long long firstInMusic = -1;
    for (long long j = std::max(0LL, static_cast<long long>((fromSeconds - 0.05) * rate));
         j < static_cast<long long>(m.size()); ++j)
        if (std::fabs(m[j]) > kAudible) {
            firstInMusic = j;
            break;
        }
    if (firstHeard < 0 || firstInMusic < 0) {
        std::printf("syncmeter: the recording holds no sound\n");
        return false;
    }
    const long long anchorAt = firstHeard + kBlock; // a block that is sound all through
    double score = 0.0;
    long long shift = bestShift(r, m, anchorAt, 2 * kBlock, firstInMusic - firstHeard,
                                static_cast<long long>(kAnchorRange * rate), score);
    if (score < kSameSound) {
        std::printf("syncmeter: the recording's first sound is not the soundtrack at %.3f s (best match %.3f)\n",
                    double(firstInMusic) / rate, score);
        return false;
    }
    long long lastFailedSearch = -kSearchPause;
    for (long long b = anchorAt / kBlock; b < blocks; ++b) {
        const long long at = b * kBlock;
        if (!audible(r.data() + at, kBlock))
            continue;
        ++blocksHeard;
        if (correlation(r, m, at, shift, kBlock) < kSameSound) {
            if (b - lastFailedSearch < kSearchPause)
                continue;
            lastFailedSearch = b;
            double best = 0.0;
            const long long found = bestShift(r, m, at, kBlock, shift, static_cast<long long>(kSlipRange * rate), best);
            if (best < kSameSound)
                continue;
            lastFailedSearch = -kSearchPause;
            shift = found;
            ++jumps;
        }
        shifts[b] = shift;
        firstMatched = blocksMatched == 0 ? b : firstMatched;
        lastMatched = b;
        ++blocksMatched;
    }
    return blocksMatched > 0;
}

bool SoundDating::musicAt(double wallSeconds, double& musicSeconds) const
{
    if (rate <= 0)
        return false;
    const double sample = (wallSeconds - soundStartWall) * rate;
    const long long b = static_cast<long long>(std::floor(sample / kBlock));
    // Before the first sound and after the last nothing is known to be heard.
    if (b < firstMatched || b > lastMatched)
        return false;
    // The nearest matched block; a shift holds between slips, so a block of
    // silence takes its neighbour's.
    for (int d = 0; d <= kNearestBlocks; ++d) {
        for (long long c : {b - d, b + d}) {
            if (c >= 0 && c < static_cast<long long>(shifts.size()) && shifts[c] != kNone) {
                musicSeconds = (sample + double(shifts[c])) / rate;
                return true;
            }
        }
    }
    return false;
}
