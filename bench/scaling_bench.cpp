// The picture scaled into a window or a canvas: a whole frame (a resize, full screen) and
// one cell (the cursor's blink), at the sizes a window takes.

#include <benchmark/benchmark.h>

#include <vector>

#include "media/text_mode/pixel_painter.h"
#include "media/text_mode/scaling.h"

namespace {

using namespace media::text_mode;

std::vector<Pixel> noisyPicture() {
    std::vector<Pixel> picture(static_cast<std::size_t>(pictureWidth * pictureHeight));
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = opaque(i % 7 < 3 ? 0xAAAAAA : 0x0000AA);
    return picture;
}

void wholeFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const std::vector<Pixel> picture = noisyPicture();
    const Scaler scaler(pictureRect(width, height), Scaling::Smooth);
    std::vector<Pixel> out(static_cast<std::size_t>(width * height));
    for (auto _ : state) {
        scaler.draw(picture, {0, 0, width, height}, out.data(), width);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * scaler.place().width * scaler.place().height);
}
BENCHMARK(wholeFrame)->Args({752, 564})->Args({1000, 700})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void oneCell(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const std::vector<Pixel> picture = noisyPicture();
    const Scaler scaler(pictureRect(width, height), Scaling::Smooth);
    std::vector<Pixel> out(static_cast<std::size_t>(width * height));
    const Rect cell = scaler.shownRect({cellWidth, 7 * cellHeight, cellWidth, cellHeight});
    for (auto _ : state) {
        scaler.draw(picture, cell, out.data(), width);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(oneCell)->Args({752, 564})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

}  // namespace
