// Dxt1.cpp -- the DXT1 block encoder and decoder.
//
// Per block: the darkest and the brightest texel (by a luminance-weighted
// length) are the first guess at the two end colours; one refinement moves
// each end by the mean error of the texels that chose it or a mix with it;
// then each texel takes the nearest of the four colours (or of the three
// colours with black, when that fits better). Distances weigh red 4, green
// 16, blue 1. The arithmetic is integer throughout, so it is exact.
#include "platform/gles/Dxt1.h"

#include <algorithm>
#include <cstdlib>

namespace gles {

namespace {

// These weights serve the choice of end colours, the refinement and the final fit alike. The
// largest weighted square is 255 * 255 * 21 = 1,365,525, and sixteen of them still fit easily in
// 32 bits.
constexpr int kRed = 4, kGreen = 16, kBlue = 1;

using Block = std::uint8_t[4][4][4]; // [row][column][rgba]

// Red lands in bits 11-15, green in 5-10 and blue in 0-4, with the low bits cut off rather than
// rounded: (255, 128, 8) gives 0xfc01.
int packed(const std::uint8_t* c)
{
    return (c[0] & 0xf8) << 8 | (c[1] & 0xfc) << 3 | c[2] >> 3;
}

// The square root is left out because the results are only compared with each other.
unsigned weightedLength(const std::uint8_t* c)
{
    return unsigned(c[0] * c[0] * kRed + c[1] * c[1] * kGreen + c[2] * c[2] * kBlue);
}

// One refinement of the two end colours `best` (each 3 bytes).
void refineEnds(const Block& block, std::uint8_t best[2][3])
{
    std::uint8_t test[2][3];
    // The end with the smaller packed value goes first. The order settles ties below, where the
    // strict comparison keeps the lowest index.
    const bool inOrder = packed(best[0]) < packed(best[1]);
    for (int i = 0; i < 3; ++i) {
        test[0][i] = inOrder ? best[0][i] : best[1][i];
        test[1][i] = inOrder ? best[1][i] : best[0][i];
    }
    int mix[4][3];
    for (int i = 0; i < 3; ++i) {
        mix[0][i] = test[0][i];
        mix[1][i] = test[1][i];
        mix[2][i] = (test[0][i] * 2 + test[1][i]) / 3;
        mix[3][i] = (test[0][i] + test[1][i] * 2) / 3;
    }
    // Both sums are in thirds: a texel that chose mix 2 with a red distance of 6 adds 12 with
    // count 2 to end 0, and 6 with count 1 to end 1, so each quotient is again 6.
    int error[2][3] = {};
    int count[2] = {};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            unsigned bestError = 0xffffffffu;
            int choice = 0, distance[3] = {};
            for (int c = 0; c < 4; ++c) {
                const int dr = block[y][x][0] - mix[c][0], dg = block[y][x][1] - mix[c][1],
                          db = block[y][x][2] - mix[c][2];
                const unsigned e = unsigned(dr * dr * kRed + dg * dg * kGreen + db * db * kBlue);
                if (e < bestError) {
                    bestError = e, choice = c;
                    distance[0] = dr, distance[1] = dg, distance[2] = db;
                }
            }
            // How much of the texel's error each end carries.
            const int share[4][2] = {{3, 0}, {0, 3}, {2, 1}, {1, 2}};
            for (int e = 0; e < 2; ++e) {
                for (int i = 0; i < 3; ++i)
                    error[e][i] += share[choice][e] * distance[i];
                count[e] += share[choice][e];
            }
        }
    for (int e = 0; e < 2; ++e) {
        // An end that no texel leaned on has an error sum of zero too, so dividing by 1 leaves it
        // where it was.
        if (count[e] == 0)
            count[e] = 1;
        for (int i = 0; i < 3; ++i)
            test[e][i] = std::uint8_t(std::clamp(test[e][i] + error[e][i] / count[e], 0, 255));
    }
    // Ends so close that they could pack to the same 16 bits are pushed
    // apart.
    if (std::abs(test[0][0] - test[1][0]) < 8 && std::abs(test[0][1] - test[1][1]) < 4 &&
        std::abs(test[0][2] - test[1][2]) < 8) {
        const int red = std::abs(test[0][0] - test[1][0]);
        const int green = 2 * std::abs(test[0][1] - test[1][1]);
        const int blue = std::abs(test[0][2] - test[1][2]);
        const int largest = red > green ? std::max(blue, red) : std::max(green, blue);
        // Identical ends, as from a block of one colour, have no direction to be pushed in and
        // stay equal.
        if (largest > 0) {
            // The smaller the gap, the larger the factor. A green difference of 1 with equal red
            // and blue gives green = 2 and factor 4, so the higher green rises by 8.
            const int factor = largest > 4 ? 2 : largest > 2 ? 3 : 4;
            const int high = test[1][1] >= test[0][1] ? 1 : 0, low = 1 - high;
            test[high][1] = std::uint8_t(std::min(test[high][1] + factor * green, 255));
            const int redEnd = test[high][0] - test[low][1] > 0 ? high : low;
            test[redEnd][0] = std::uint8_t(std::min(test[redEnd][0] + factor * red, 255));
            const int blueEnd = test[high][2] - test[low][2] > 0 ? high : low;
            test[blueEnd][2] = std::uint8_t(std::min(test[blueEnd][2] + factor * blue, 255));
        }
    }
    for (int e = 0; e < 2; ++e)
        for (int i = 0; i < 3; ++i)
            best[e][i] = test[e][i];
}

// The block's 8 bytes for the end colours `best`.
void storeBlock(const Block& block, std::uint8_t best[2][3], std::uint8_t* out)
{
    // Masking comes before the mixes are built, so the fit is measured against ends cut to the
    // bits that packed() keeps.
    for (int e = 0; e < 2; ++e)
        best[e][0] &= 0xf8, best[e][1] &= 0xfc, best[e][2] &= 0xf8;
    int colour0 = packed(best[0]), colour1 = packed(best[1]);
    // The larger value goes first because that order marks a four-colour block. The byte colours
    // are swapped along with the packed ones, or the indices would refer to the wrong ends.
    if (colour0 < colour1) {
        std::swap(colour0, colour1);
        for (int i = 0; i < 3; ++i)
            std::swap(best[0][i], best[1][i]);
    }
    // Gives two bits per texel, the first texel in the lowest ones, and the summed error in
    // `total`. With `exchange`, codes 0 and 1 trade places to suit ends that are written in
    // reverse order.
    auto choose = [&block](const int mix[4][3], int colours, bool exchange, unsigned& total) {
        unsigned bits = 0;
        total = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                unsigned bestError = 0xffffffffu;
                int choice = 0;
                for (int c = 0; c < colours; ++c) {
                    const int dr = block[y][x][0] - mix[c][0], dg = block[y][x][1] - mix[c][1],
                              db = block[y][x][2] - mix[c][2];
                    const unsigned e = unsigned(dr * dr * kRed + dg * dg * kGreen + db * db * kBlue);
                    if (e < bestError)
                        bestError = e, choice = exchange && c < 2 ? c ^ 1 : c;
                }
                total += bestError;
                // The texel in row 1, column 2 is number 6, so its code sits in bits 12 and 13.
                bits |= unsigned(choice) << (2 * (y * 4 + x));
            }
        return bits;
    };
    int four[4][3], three[4][3];
    for (int i = 0; i < 3; ++i) {
        four[0][i] = three[0][i] = best[0][i];
        four[1][i] = three[1][i] = best[1][i];
        four[2][i] = (best[0][i] * 2 + best[1][i]) / 3;
        four[3][i] = (best[0][i] + best[1][i] * 2) / 3;
        three[2][i] = (best[0][i] + best[1][i]) / 2;
        three[3][i] = 0;
    }
    unsigned errorFour, errorThree;
    const unsigned bitsFour = choose(four, 4, false, errorFour);
    // Only three entries are tried, so code 3 does not occur in a block of this mode.
    const unsigned bitsThree = choose(three, 3, true, errorThree);
    // A tie keeps four colours. Equal ends always tie, and every index is then 0, which decodes to
    // the first end in either mode.
    const bool useThree = errorFour > errorThree;
    // The order of the two ends is the block's only mode marker: first greater than second means
    // four colours, otherwise three.
    const int first = useThree ? colour1 : colour0, second = useThree ? colour0 : colour1;
    const unsigned bits = useThree ? bitsThree : bitsFour;
    out[0] = std::uint8_t(first & 0xff), out[1] = std::uint8_t(first >> 8);
    out[2] = std::uint8_t(second & 0xff), out[3] = std::uint8_t(second >> 8);
    for (int k = 0; k < 4; ++k)
        out[4 + k] = std::uint8_t(bits >> (8 * k));
}

// Ties go to the earliest texel in row order, and a uniform block starts with both ends the same.
// The ends are copied out of the block, so refining them leaves its texels untouched.
void encodeBlock(const Block& block, std::uint8_t* out)
{
    const std::uint8_t* low = block[0][0];
    const std::uint8_t* high = block[0][0];
    unsigned lowLength = weightedLength(low), highLength = lowLength;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const unsigned length = weightedLength(block[y][x]);
            if (length > highLength)
                highLength = length, high = block[y][x];
            else if (length < lowLength)
                lowLength = length, low = block[y][x];
        }
    std::uint8_t best[2][3] = {{low[0], low[1], low[2]}, {high[0], high[1], high[2]}};
    refineEnds(block, best);
    storeBlock(block, best, out);
}

// The top bits are repeated at the bottom so that the full range is reached: 31 becomes 255, 0
// stays 0 and 16 becomes 132.
int expand5(int v)
{
    return (v << 3) | (v >> 2);
}

int expand6(int v)
{
    return (v << 2) | (v >> 4);
}

} // namespace

std::vector<std::uint8_t> compressDxt1(const std::uint8_t* rgba, int width, int height)
{
    // Rounded up, so a width of 5 takes two blocks. A zero width or height gives an empty result.
    const int across = (width + 3) / 4, down = (height + 3) / 4;
    std::vector<std::uint8_t> blocks(size_t(across) * size_t(down) * 8);
    for (int by = 0; by < down; ++by)
        for (int bx = 0; bx < across; ++bx) {
            Block block;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    // With a width of 5, the second block's columns 4 to 7 all read column 4.
                    const int sx = std::min(bx * 4 + x, width - 1), sy = std::min(by * 4 + y, height - 1);
                    // The casts come before the multiplication, so the offset is not computed in
                    // int.
                    const std::uint8_t* p = rgba + (size_t(sy) * size_t(width) + size_t(sx)) * 4;
                    for (int c = 0; c < 4; ++c)
                        block[y][x][c] = p[c];
                }
            encodeBlock(block, &blocks[(size_t(by) * size_t(across) + size_t(bx)) * 8]);
        }
    return blocks;
}

std::vector<std::uint8_t> decodeDxt1(const std::vector<std::uint8_t>& blocks, int width, int height)
{
    std::vector<std::uint8_t> rgba(size_t(width) * size_t(height) * 4);
    const int across = (width + 3) / 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t at = (size_t(y / 4) * size_t(across) + size_t(x / 4)) * 8;
            // If the data is too short, the pixels of the absent blocks keep the vector's zeros,
            // alpha included.
            if (at + 8 > blocks.size())
                continue;
            const std::uint8_t* b = &blocks[at];
            const int c0 = b[0] | b[1] << 8, c1 = b[2] | b[3] << 8;
            // Each byte is made unsigned first, since shifting a high byte by 24 would not fit a
            // signed int.
            const unsigned bits = unsigned(b[4]) | unsigned(b[5]) << 8 | unsigned(b[6]) << 16 | unsigned(b[7]) << 24;
            // Mirrors the packing in storeBlock: row by row, two bits each, from the lowest bits
            // up.
            const int code = int(bits >> (2 * ((y % 4) * 4 + x % 4))) & 3;
            const int e0[3] = {expand5(c0 >> 11), expand6((c0 >> 5) & 63), expand5(c0 & 31)};
            const int e1[3] = {expand5(c1 >> 11), expand6((c1 >> 5) & 63), expand5(c1 & 31)};
            std::uint8_t* d = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            for (int i = 0; i < 3; ++i) {
                int v;
                switch (code) {
                case 0: v = e0[i]; break;
                case 1: v = e1[i]; break;
                // The mode is read from the packed values, not the expanded ones. With ends 255
                // and 0 in a channel, code 2 gives 170 if c0 is greater and 127 if not.
                case 2: v = c0 > c1 ? (e0[i] * 2 + e1[i]) / 3 : (e0[i] + e1[i]) / 2; break;
                default: v = c0 > c1 ? (e0[i] + e1[i] * 2) / 3 : 0; break;
                }
                d[i] = std::uint8_t(v);
            }
            d[3] = 255;
        }
    return rgba;
}

} // namespace gles
