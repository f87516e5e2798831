// Recordings read back: bytes a second through the line reader, from a source that hands out
// 64 KiB at a time as a file does. Its memory is one piece and one line, whatever the length
// (tests/e2e/saved_game_files.sh holds the program's peak to that).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "console/recording.h"

namespace {

void readRecording(benchmark::State& state) {
    std::string text = std::string(console::recordingHeader) + "\n";
    for (std::int64_t ms = 0; text.size() < (1u << 20); ms += 150) {
        text += console::recordingLine({ms, {console::KeyCode::Character, 'N'}});
        text += console::recordingLine({ms + 80, {console::KeyCode::Enter}});
    }
    std::int64_t keys = 0;
    for (auto _ : state) {
        std::size_t at = 0;
        console::RecordingReader reader([&](char* buffer, std::size_t size) {
            const std::size_t n = std::min({size, std::size_t{64} << 10, text.size() - at});
            text.copy(buffer, n, at);
            at += n;
            return n;
        });
        while (const auto key = reader.next()) {
            benchmark::DoNotOptimize(key->milliseconds);
            ++keys;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetItemsProcessed(keys);
    state.SetLabel("keys");
}
BENCHMARK(readRecording);

}  // namespace
