// Decoding GIFs: one large frame, and many small frames. Reports time and the peak heap bytes the
// decode adds.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstring>
#include <vector>

#include "alloc_counter.hpp"
#include "varnel/engine/media.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// giflib's output callback: EGifOpen hands it the Bytes vector as UserData, and each chunk the
// encoder emits is appended there. Returning length tells the encoder the whole chunk was written.
int write_to_vector(GifFileType* file, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(file->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// An animated GIF of `frames` frames, each a w x h pattern over a 256-colour table.
Bytes encode(int w, int h, int frames) {
    Bytes out;
    int error = 0;
    // The local vector is passed as user data, so every byte written until EGifCloseFile below
    // lands in out.
    GifFileType* file = EGifOpen(&out, write_to_vector, &error);
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) {
        // Entry i is (i, 255 - i, i * 7), with the cast wrapping the blue value: i = 40 gives (40,
        // 215, 24).
        colours[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i),
                      static_cast<GifByteType>(i * 7)};
    }
    ColorMapObject* map = GifMakeMapObject(256, colours);
    EGifSetGifVersion(file, true);
    EGifPutScreenDesc(file, w, h, 8, 0, map);
    std::vector<GifPixelType> line(static_cast<std::size_t>(w));
    for (int f = 0; f < frames; ++f) {
        GraphicsControlBlock gcb{};
        // Each frame is preceded by a graphics control extension: no disposal, a delay of 4
        // hundredths of a second and no transparent colour.
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.DelayTime = 4;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        EGifPutImageDesc(file, 0, 0, w, h, false, nullptr);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // An 8x8 checker of indices shifted by 3 per frame so frames differ; x = 20, y =
                // 9, f = 2 gives (2 ^ 1) + 6 = 9, and the cast wraps larger sums into the
                // 256-entry table.
                line[static_cast<std::size_t>(x)] =
                    static_cast<GifPixelType>(((x / 8) ^ (y / 8)) + f * 3);
            }
            EGifPutLine(file, line.data(), w);
        }
    }
    EGifCloseFile(file, &error);
    GifFreeMapObject(map);
    return out;
}

void decode(benchmark::State& state, const Bytes& gif) {
    long long peak = 0;
    for (auto _ : state) {
        // Resetting the peak after reading live bytes makes peak - before the most heap the decode
        // added on top of what was already held; the worst iteration is kept.
        const long long before = bench_alloc::live_bytes.load();
        bench_alloc::reset_peak();
        auto media = varnel::engine::decode_gif(gif);
        peak = std::max(peak, bench_alloc::peak_bytes.load() - before);
        if (!media.ok())
            state.SkipWithError(media.message().c_str());
        benchmark::DoNotOptimize(media);
    }
    state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["file_KB"] = static_cast<double>(gif.size()) / 1024.0;
}

void BM_LargeFrame(benchmark::State& state) {
    // Static, so the encode runs once on first use and stays outside the timed loop.
    static const Bytes gif = encode(4096, 4096, 1);
    decode(state, gif);
}

void BM_ManySmallFrames(benchmark::State& state) {
    static const Bytes gif = encode(64, 64, 1000);
    decode(state, gif);
}

BENCHMARK(BM_LargeFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManySmallFrames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
