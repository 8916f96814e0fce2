#include "platform/render/FilterPixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zolkavra::platform {

namespace {

double within(double v, double lo, double hi, double otherwise) { return std::isnan(v) ? otherwise : std::clamp(v, lo, hi); }

// One pass of a box blur: weight 1 within r of the centre, f at r + 1, over the box's
// width 2r + 1 + 2f. The fractional ends let a blur grow smoothly while it is tweened.
struct Box {
    int r = 0;
    float f = 0;
    float inv = 1;
    bool none() const { return r == 0 && f == 0; }
    int reach() const { return r + (f > 0 ? 1 : 0); }
};

// Three passes stand in for a Gaussian with the spread of one box `blur` pixels wide: each
// pass is a box blur/sqrt(3) wide, so the three add up to the same variance.
Box boxOf(double blur) {
    double w = std::max(1.0, blur / std::sqrt(3.0));
    Box b;
    b.r = static_cast<int>(std::floor((w - 1) / 2));
    b.f = static_cast<float>((w - (2 * b.r + 1)) / 2);
    if (b.f < 1e-4f) b.f = 0;
    b.inv = static_cast<float>(1 / (2 * b.r + 1 + 2.0 * b.f));
    return b;
}

constexpr int PASSES = 3;

// Four floats in one register (SSE, NEON): the blur runs four columns at a time, on rows
// padded to a multiple of LANES.
using F4 = float __attribute__((vector_size(16)));
constexpr int LANES = 4;
int padded(int n) { return (n + LANES - 1) / LANES * LANES; }
F4 load(const float* p) {
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void store(float* p, F4 v) { std::memcpy(p, &v, sizeof v); }

// The passes down the columns of an image of h rows, `stride` floats each, all columns
// side by side; beyond the top and bottom rows lies `edge`. The result ends in `v`.
void blurColumns(std::vector<float>& v, std::vector<float>& spare, int stride, int h, const Box& b, float edge,
                 FilterPixels::Scratch& s) {
    s.line.assign(static_cast<std::size_t>(stride), edge);
    s.lineOut.resize(static_cast<std::size_t>(stride));
    const float* edgeRow = s.line.data();
    const float f = b.f, inv = b.inv;
    for (int pass = 0; pass < PASSES; ++pass) {
        const float* in = v.data();
        auto row = [&](int y) { return y < 0 || y >= h ? edgeRow : in + static_cast<std::size_t>(y) * stride; };
        float* __restrict sum = s.lineOut.data();
        std::fill(sum, sum + stride, 0.0f);
        for (int k = -b.r; k <= b.r; ++k) {
            const float* __restrict r = row(k);
            for (int x = 0; x < stride; ++x) sum[x] += r[x];
        }
        for (int y = 0; y < h; ++y) {
            const float* __restrict before = row(y - b.r - 1);
            const float* __restrict after = row(y + b.r + 1);
            const float* __restrict leaving = row(y - b.r);
            float* __restrict o = spare.data() + static_cast<std::size_t>(y) * stride;
            for (int x = 0; x < stride; x += LANES) {
                const F4 total = load(sum + x), next = load(after + x);
                store(o + x, (total + f * (load(before + x) + next)) * inv);
                store(sum + x, total + next - load(leaving + x));
            }
        }
        std::swap(v, spare);
    }
}

// src has h rows of w values (row stride ss); dst gets w rows of h values (row stride
// ds). In tiles, to stay in cache.
void transpose(const float* src, int ss, float* dst, int ds, int w, int h) {
    constexpr int T = 32;
    for (int by = 0; by < h; by += T)
        for (int bx = 0; bx < w; bx += T) {
            const int ye = std::min(h, by + T), xe = std::min(w, bx + T);
            for (int y = by; y < ye; ++y)
                for (int x = bx; x < xe; ++x)
                    dst[static_cast<std::size_t>(x) * ds + y] = src[static_cast<std::size_t>(y) * ss + x];
        }
}

// Blurs the w by h values of s.a (rows of padded(w)) in place.
void blur(FilterPixels::Scratch& s, int w, int h, const Box& bx, const Box& by, float edge) {
    const int sw = padded(w), sh = padded(h);
    if (!by.none()) blurColumns(s.a, s.b, sw, h, by, edge, s);
    if (bx.none()) return;
    // Rows are blurred as the columns of the transposed image, whose padding holds `edge`.
    s.b.assign(static_cast<std::size_t>(sh) * w, edge);
    transpose(s.a.data(), sw, s.b.data(), sh, w, h);
    std::swap(s.a, s.b);
    s.b.resize(s.a.size());
    blurColumns(s.a, s.b, sh, w, bx, edge, s);
    s.b.resize(static_cast<std::size_t>(sw) * h);
    transpose(s.a.data(), sh, s.b.data(), sw, h, w);
    std::swap(s.a, s.b);
}

std::uint32_t* rowOf(std::uint32_t* px, int stride, int y) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(px) + static_cast<std::ptrdiff_t>(y) * stride);
}

std::uint32_t byte(float v) { return static_cast<std::uint32_t>(std::min(255.0f, v + 0.5f)); }

// Lays the halo of blurred values `halo` (rows of `hs`) over or under the pixels. Its
// opacity: the blurred value pushed up by the strength, capped at full, times alpha.
template <bool Inner>
void addHalo(std::uint32_t* px, int width, int height, int stride, const GlowFilter& g, const float* halo, int hs) {
    const float strength = static_cast<float>(g.strength), alpha = static_cast<float>(g.alpha);
    const float hr = static_cast<float>((g.color >> 16) & 0xFF), hg = static_cast<float>((g.color >> 8) & 0xFF),
                hb = static_cast<float>(g.color & 0xFF);
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = rowOf(px, stride, y);
        const float* line = halo + static_cast<std::size_t>(y) * hs;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = row[x];
            const std::uint32_t oa = p >> 24;
            // Outer: behind the shape, so nothing shows where it is opaque. Inner: over the
            // shape and within it, so nothing where it is not.
            if (Inner ? oa == 0 : oa == 255) continue;
            const float h = std::min(1.0f, line[x] * strength) * alpha;
            if (!(h > 0)) continue;
            const float r = static_cast<float>((p >> 16) & 0xFF), gr = static_cast<float>((p >> 8) & 0xFF),
                        b = static_cast<float>(p & 0xFF);
            if constexpr (!Inner) {
                const float cover = h * static_cast<float>(255 - oa) * (1.0f / 255);
                row[x] = byte(static_cast<float>(oa) + 255 * cover) << 24 | byte(r + hr * cover) << 16 |
                         byte(gr + hg * cover) << 8 | byte(b + hb * cover);
            } else {
                // The alpha stays the shape's.
                const float k = h * static_cast<float>(oa) * (1.0f / 255), keep = 1 - h;
                row[x] = oa << 24 | std::min(oa, byte(hr * k + r * keep)) << 16 |
                         std::min(oa, byte(hg * k + gr * keep)) << 8 | std::min(oa, byte(hb * k + b * keep));
            }
        }
    }
}

}  // namespace

GlowFilter FilterPixels::sanitized(const GlowFilter& g) {
    GlowFilter s = g;
    s.color &= 0xFFFFFF;
    s.alpha = within(g.alpha, 0, 1, 0);
    s.blurX = within(g.blurX, 0, MAX_BLUR, 0);
    s.blurY = within(g.blurY, 0, MAX_BLUR, 0);
    s.strength = within(g.strength, 0, MAX_STRENGTH, 0);
    return s;
}

ColorMatrixFilter FilterPixels::sanitized(const ColorMatrixFilter& m) {
    return {within(m.brightness, 0, 2, 1), within(m.saturation, 0, MAX_SATURATION, 1)};
}

bool FilterPixels::visible(const GlowFilter& g) {
    GlowFilter s = sanitized(g);
    return s.alpha > 0 && s.strength > 0;
}

int FilterPixels::reachX(const GlowFilter& g) { return PASSES * boxOf(sanitized(g).blurX).reach() + 1; }
int FilterPixels::reachY(const GlowFilter& g) { return PASSES * boxOf(sanitized(g).blurY).reach() + 1; }

void FilterPixels::colorMatrix(std::uint32_t* px, int width, int height, int stride, const ColorMatrixFilter& raw) {
    const ColorMatrixFilter m = sanitized(raw);
    if (m.isIdentity() || width <= 0 || height <= 0) return;
    // Brightness scales toward black below 1 and mixes toward white above; saturation mixes
    // each channel with the luminance (Rec. 709 weights). On premultiplied values white is
    // the pixel's alpha, so the offset is taken in units of alpha.
    const double b = m.brightness, s = m.saturation;
    const double k = b < 1 ? b : 2 - b, offset = b > 1 ? b - 1 : 0;
    constexpr double LUMA[3] = {0.2126, 0.7152, 0.0722};
    constexpr double ONE = 65536;
    std::int32_t mx[3][4];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            mx[i][j] = static_cast<std::int32_t>(std::lround(k * ((1 - s) * LUMA[j] + (i == j ? s : 0)) * ONE));
        mx[i][3] = static_cast<std::int32_t>(std::lround(offset * ONE));
    }
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = rowOf(px, stride, y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = row[x];
            const std::int32_t a = static_cast<std::int32_t>(p >> 24);
            if (a == 0) continue;
            const std::int32_t c[3] = {static_cast<std::int32_t>((p >> 16) & 0xFF),
                                       static_cast<std::int32_t>((p >> 8) & 0xFF), static_cast<std::int32_t>(p & 0xFF)};
            std::uint32_t out = static_cast<std::uint32_t>(a) << 24;
            for (int i = 0; i < 3; ++i) {
                std::int32_t v = (mx[i][0] * c[0] + mx[i][1] * c[1] + mx[i][2] * c[2] + mx[i][3] * a + 32768) >> 16;
                out |= static_cast<std::uint32_t>(std::clamp(v, 0, a)) << (16 - 8 * i);
            }
            row[x] = out;
        }
    }
}

void FilterPixels::glow(std::uint32_t* px, int width, int height, int stride, const GlowFilter& raw, Scratch& s) {
    const GlowFilter g = sanitized(raw);
    if (!visible(g) || width <= 0 || height <= 0) return;
    // The halo comes from the blurred alpha: of the shape for an outer glow, of what lies
    // outside it for an inner one (beyond the image counts as outside).
    const bool inner = g.inner;
    const int sw = padded(width);
    const std::size_t n = static_cast<std::size_t>(sw) * height;
    s.a.assign(n, inner ? 1.0f : 0.0f);
    s.b.resize(n);
    float level[256];
    for (int a = 0; a < 256; ++a) level[a] = inner ? 1 - a / 255.0f : a / 255.0f;
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = rowOf(px, stride, y);
        float* out = s.a.data() + static_cast<std::size_t>(y) * sw;
        for (int x = 0; x < width; ++x) out[x] = level[row[x] >> 24];
    }
    blur(s, width, height, boxOf(g.blurX), boxOf(g.blurY), inner ? 1.0f : 0.0f);
    if (inner) addHalo<true>(px, width, height, stride, g, s.a.data(), sw);
    else addHalo<false>(px, width, height, stride, g, s.a.data(), sw);
}

}  // namespace zolkavra::platform
