// Bytes the presenter sends to the terminal for colorpick: a full repaint
// of the 80x25 screen against the frame after one Right arrow on the bar
// (16 bar cells and one digit change), at each colour depth, and the time
// to build each frame.
#include <benchmark/benchmark.h>

#include "colorpick/colorpick.h"
#include "platform/console.h"
#include "platform/presenter.h"
#include "platform/screen.h"

namespace {

char g_out[kMaxFrameBytes];

struct Frames {
  size_t full_repaint;
  size_t after_right;
};

// The first frame of colorpick, then one Right arrow.
Frames measure(ColorDepth depth, Presenter* p, ColorPick* pick) {
  screen_reset();
  screen_attach_console();
  presenter_init(p, depth, true, kScreenRows, kScreenColumns);
  start_colorpick(pick);
  run_pass(pick);
  Frames f;
  f.full_repaint = present_frame(p, g_text_screen, g_out, sizeof g_out);
  pick->last_key = KeyCode{77, 0};
  run_pass(pick);
  f.after_right = present_frame(p, g_text_screen, g_out, sizeof g_out);
  return f;
}

void report(benchmark::State& state, const Frames& f) {
  state.counters["full_repaint_bytes"] = static_cast<double>(f.full_repaint);
  state.counters["right_key_bytes"] = static_cast<double>(f.after_right);
  state.counters["right_key_share"] = static_cast<double>(f.after_right) / static_cast<double>(f.full_repaint);
}

void BM_FullRepaint(benchmark::State& state) {
  Presenter p;
  ColorPick pick;
  Frames f = measure(static_cast<ColorDepth>(state.range(0)), &p, &pick);
  for (auto _ : state) {
    presenter_invalidate(&p);
    benchmark::DoNotOptimize(present_frame(&p, g_text_screen, g_out, sizeof g_out));
  }
  report(state, f);
}

void BM_RightKeyFrame(benchmark::State& state) {
  Presenter p;
  ColorPick pick;
  Frames f = measure(static_cast<ColorDepth>(state.range(0)), &p, &pick);
  for (auto _ : state) {
    pick.last_key = KeyCode{77, 0};
    run_pass(&pick);
    benchmark::DoNotOptimize(present_frame(&p, g_text_screen, g_out, sizeof g_out));
  }
  report(state, f);
}

BENCHMARK(BM_FullRepaint)->Arg(kColors16)->Arg(kColors256)->Arg(kColorsTrue);
BENCHMARK(BM_RightKeyFrame)->Arg(kColors16)->Arg(kColors256)->Arg(kColorsTrue);

}  // namespace

BENCHMARK_MAIN();
