// In-process benchmarks of the real main window on the headless display
// (Google Benchmark), the cold start of the window in fresh forked children,
// and the allocations of 10,000 rolls once every face has been shown.
//
//   nubrel_micro [--rows FILE] [--rolls N] [--cold N] [--alloc-where N]
//                [benchmark flags]
// --alloc-where N writes the stacks of the first N allocations counted.
//
// Medians over repetitions go to FILE as table rows; the usual console
// report goes to stdout.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/allocation_probe.h"
#include "faces/jpeg_image.h"
#include "gui/application.h"
#include "platform/clock.h"
#include "platform/headless/headless_display.h"
#include "ui/Form1.h"

namespace {

// Counter readings whose low 32 bits make the roll give face n (index n).
constexpr std::uint64_t kReadingFor[7] = {0,           0x05dbb7fbu, 0xce4b9aeau, 0x96bb7dd9u,
                                          0x85dbb7fbu, 0x4e4b9aeau, 0x16bb7dd9u};

std::uint64_t g_reading = kReadingFor[1];

double now_us() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

std::vector<std::uint8_t> ReadFace(int n) {
  const std::string path = std::string(NUBREL_SOURCE_DIR) + "/faces/face" + std::to_string(n) + ".jpg";
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The main window, created and shown once, with every face already drawn.
struct shown_window {
  std::unique_ptr<TApplication> app;
  platform::headless_display* display = nullptr;
  TForm1* form = nullptr;

  shown_window() {
    platform::set_counter_source_for_testing([] { return std::optional<std::uint64_t>(g_reading); });
    app = std::make_unique<TApplication>();
    Application = app.get();
    auto d = std::make_unique<platform::headless_display>();
    display = d.get();
    Application->Initialize(std::move(d));
    Application->CreateForm(Form1);
    form = Form1;
    Form1->Show();
    Application->ProcessMessages();
    for (int face = 1; face <= 6; ++face) Roll(face);
  }
  void Use() {
    Application = app.get();
    Form1 = form;
  }
  void Roll(int face) {
    g_reading = kReadingFor[face];
    display->push_key(form->Window(), platform::key::enter, true);
    display->push_key(form->Window(), platform::key::enter, false);
    Application->ProcessMessages();
  }
};

shown_window& Window() {
  static shown_window w;
  w.Use();
  return w;
}

// A roll from the Enter key's events to the presented buffer, showing a face
// other than the one before (each of the six in turn).
void BM_RollNewFace(benchmark::State& state) {
  shown_window& w = Window();
  int face = 1;
  const int presents = w.display->total_presents();
  for (auto _ : state) {
    face = face % 6 + 1;
    w.Roll(face);
  }
  state.counters["presents/roll"] =
      static_cast<double>(w.display->total_presents() - presents) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RollNewFace)->Unit(benchmark::kMicrosecond);

// A roll that gives the face already shown: nothing changes on screen.
void BM_RollSameFace(benchmark::State& state) {
  shown_window& w = Window();
  w.Roll(3);
  for (auto _ : state) w.Roll(3);
}
BENCHMARK(BM_RollSameFace)->Unit(benchmark::kMicrosecond);

// A face's first decoding: a fresh TJPEGImage given the stream, then its
// bitmap (the six faces in turn).
void BM_FirstDecode(benchmark::State& state) {
  std::vector<std::vector<std::uint8_t>> faces;
  for (int n = 1; n <= 6; ++n) faces.push_back(ReadFace(n));
  std::size_t i = 0;
  for (auto _ : state) {
    TJPEGImage image;
    image.LoadFromStream(faces[i++ % 6]);
    benchmark::DoNotOptimize(&image.Bitmap());
  }
}
BENCHMARK(BM_FirstDecode)->Unit(benchmark::kMicrosecond);

// The whole client area painted into the back buffer and presented.
void BM_FullRepaint(benchmark::State& state) {
  shown_window& w = Window();
  w.Roll(5);
  for (auto _ : state) {
    w.form->InvalidateClient();
    Application->ProcessMessages();
  }
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond);

// Reading the stored description: a new application on a headless display
// and Form1 created from it (not shown), then all of it destroyed untimed.
void BM_CreateForm1(benchmark::State& state) {
  shown_window& w = Window();
  for (auto _ : state) {
    auto app = std::make_unique<TApplication>();
    Application = app.get();
    Application->Initialize(std::make_unique<platform::headless_display>());
    Application->CreateForm(Form1);
    benchmark::DoNotOptimize(Form1);
    state.PauseTiming();
    app.reset();
    w.Use();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CreateForm1)->Unit(benchmark::kMicrosecond);

// Everything one test of the program would start with, timed in phases, in a
// child forked before this process touched the class library, so that
// fontconfig, FreeType and the faces are all cold (the libraries are loaded).
struct cold_phases {
  double initialize_us, create_form_us, show_and_first_paint_us;
};

cold_phases ColdStartOnce() {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    cold_phases p{};
    platform::set_counter_source_for_testing([] { return std::optional<std::uint64_t>(g_reading); });
    const double t0 = now_us();
    auto app = std::make_unique<TApplication>();
    Application = app.get();
    Application->Initialize(std::make_unique<platform::headless_display>());
    const double t1 = now_us();
    Application->CreateForm(Form1);
    const double t2 = now_us();
    Form1->Show();
    Application->ProcessMessages();
    const double t3 = now_us();
    p = {t1 - t0, t2 - t1, t3 - t2};
    if (write(fds[1], &p, sizeof p) != static_cast<ssize_t>(sizeof p)) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  cold_phases p{-1, -1, -1};
  if (read(fds[0], &p, sizeof p) != static_cast<ssize_t>(sizeof p)) p = {-1, -1, -1};
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return p;
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Collects the median of each benchmark's repetitions.
class median_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        medians[r.run_name.function_name] = r.GetAdjustedRealTime();
      }
    }
  }
  std::map<std::string, double> medians;
};

std::string Fmt(double v, int digits) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", digits, v);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  std::string rows_path = "/dev/stdout";
  int rolls = 10'000;
  int cold = 15;
  int trace = 0;
  std::vector<char*> args{argv[0]};
  bool repetitions_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rows" && i + 1 < argc) {
      rows_path = argv[++i];
    } else if (a == "--rolls" && i + 1 < argc) {
      rolls = std::atoi(argv[++i]);
    } else if (a == "--alloc-where" && i + 1 < argc) {
      trace = std::atoi(argv[++i]);
    } else if (a == "--cold" && i + 1 < argc) {
      cold = std::atoi(argv[++i]);
    } else {
      if (a.rfind("--benchmark_repetitions", 0) == 0) repetitions_given = true;
      args.push_back(argv[i]);
    }
  }
  static char repetitions[] = "--benchmark_repetitions=15";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  if (!repetitions_given) args.push_back(repetitions);
  args.push_back(aggregates);
  int n = static_cast<int>(args.size());

  // Cold starts first, before this process has created anything.
  std::vector<double> init, create, show;
  for (int i = 0; i < cold; ++i) {
    const cold_phases p = ColdStartOnce();
    init.push_back(p.initialize_us);
    create.push_back(p.create_form_us);
    show.push_back(p.show_and_first_paint_us);
  }

  benchmark::Initialize(&n, args.data());
  median_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // Allocations over `rolls` rolls once all six faces have been shown, with
  // readings spread as a clock's would be (so faces repeat and change).
  shown_window& w = Window();
  std::uint64_t reading = 0x9e3779b97f4a7c15ull;
  const int presents_before = w.display->total_presents();
  // Counted: the handling of each roll (events taken, click, roll, repaint,
  // present). Not counted: the headless display's own queueing of the
  // scripted key events (its std::deque grows a block now and then), which
  // no real display does.
  if (trace > 0) alloc_probe::trace_next(trace);
  const alloc_probe::snapshot before = alloc_probe::armed();
  for (int i = 0; i < rolls; ++i) {
    reading = reading * 6364136223846793005ull + 1442695040888963407ull;
    g_reading = reading >> 7;
    w.display->push_key(w.form->Window(), platform::key::enter, true);
    w.display->push_key(w.form->Window(), platform::key::enter, false);
    alloc_probe::arm(true);
    Application->ProcessMessages();
    alloc_probe::arm(false);
  }
  const alloc_probe::snapshot after = alloc_probe::armed();
  const int presents = w.display->total_presents() - presents_before;

  std::ofstream rows(rows_path, std::ios::app);
  const auto row = [&](const std::string& measure, const std::string& value, const std::string& target,
                       const std::string& status) {
    rows << measure << "|-|" << value << "|-|-|-|" << target << '|' << status << '\n';
  };
  const auto bench = [&](const char* name) {
    const auto it = reporter.medians.find(name);
    return it == reporter.medians.end() ? std::string("-") : Fmt(it->second, 1);
  };
  row("in-process: roll, Enter to presented buffer (new face), us", bench("BM_RollNewFace"), "-", "-");
  row("in-process: roll giving the face shown already, us", bench("BM_RollSameFace"), "-", "-");
  row("in-process: a face's first decode (LoadFromStream+Bitmap), us", bench("BM_FirstDecode"), "-", "-");
  row("in-process: full repaint of the window, us", bench("BM_FullRepaint"), "-", "-");
  row("in-process: CreateForm(Form1) (reads the description), us", bench("BM_CreateForm1"), "-", "-");
  row("in-process cold: Initialize (fresh fork), us", Fmt(Median(init), 0), "-", "-");
  row("in-process cold: CreateForm(Form1), us", Fmt(Median(create), 0), "-", "-");
  row("in-process cold: Show + first paint, us", Fmt(Median(show), 0), "-", "-");
  const std::uint64_t total = (after.allocations - before.allocations) + (after.mallocs - before.mallocs);
  row("allocations over " + std::to_string(rolls) + " rolls (new " + std::to_string(after.allocations - before.allocations) +
          ", malloc " + std::to_string(after.mallocs - before.mallocs) + "; " + std::to_string(presents) +
          " presents)",
      std::to_string(total), "0", total == 0 ? "met" : "MISSED");
  benchmark::Shutdown();
  return 0;
}
