#include "filters/sketch.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "filters/sketch_internal.h"
#include "pixel/bands.h"
#include "pixel/gray_rows.h"
#include "pixel/mirror.h"
#include "pixel/pixel.h"
#include "pixel/scratch.h"
#include "pixel/vector_paths.h"

namespace kesta {
namespace sketch_detail {
namespace {

// Gaussian of sigma 20 in single precision: m is the float nearest -1/(2 * 20^2), s the float
// nearest 1/(20 * sqrt(2 pi)), used widened to double.
constexpr float kExponentScale = -0x1.47ae14p-10f;  // -0.0012499999720603228
constexpr float kPeak = 0x1.46d042p-6f;             // 0.01994711346924305

// Below this many pixels the sketch keeps to the caller's thread (docs/performance.md).
constexpr size_t kSketchMinPixels = size_t{1} << 18;

// The dodge of words [at, at + n); with a mirror, in stretches, each copied while in cache. A
// sweep of its own: blended inside the vertical pass's strips, the gray values' lines would come
// back from memory one row apart.
void dodgeInStretches(const Kernel& kernel, const Job& job, size_t at, size_t n, Mirror mirror) {
  if (!mirror) {
    kernel.dodge(job.sketch + at, job.pixels + at, job.sketch + at, n);
    return;
  }
  for (size_t end = at + n; at < end; at += kMirrorStretch) {
    const size_t m = end - at < kMirrorStretch ? end - at : kMirrorStretch;
    kernel.dodge(job.sketch + at, job.pixels + at, job.sketch + at, m);
    mirror.copy(job.sketch + at, m);
  }
}

// The sketch in bands, three phases: gray words and the horizontal pass over bands of rows,
// the vertical pass over bands of columns (it reads every row, so it waits for the first
// phase), the dodge over bands of rows. Every thread has a window of its own; the weight
// vectors are shared, written before any band runs. False when the memory cannot be had.
bool sketchInBands(const Kernel& kernel, const Job& model, const BandPlan& rowPlan,
                   const BandPlan& columnPlan, size_t windowFloats, size_t vectorFloats,
                   Mirror mirror) {
  const int threads = rowPlan.threads > columnPlan.threads ? rowPlan.threads : columnPlan.threads;
  const uint64_t perThread = Scratch::bytesFor<Job>(1) + Scratch::bytesFor<float>(windowFloats) +
                             Scratch::bytesFor<float>(kChunk);
  Scratch memory;
  if (!memory.allocate(Scratch::bytesFor<float>(vectorFloats) +
                       perThread * static_cast<uint64_t>(threads))) {
    return false;
  }
  float* const weightVectors = memory.take<float>(vectorFloats);
  kernel.prepare(model.weights, weightVectors);
  // A job per thread, on the heap: 64 of them would crowd a small stack.
  Job* const jobs = memory.take<Job>(static_cast<size_t>(threads));
  for (int t = 0; t < threads; ++t) {
    Job& job = *new (&jobs[t]) Job(model);
    job.weightVectors = weightVectors;
    job.window = memory.take<float>(windowFloats);
    job.sums = memory.take<float>(kChunk);
  }
  const size_t w = static_cast<size_t>(model.width);
  const size_t h = static_cast<size_t>(model.height);
  const PhasePlan phases{threads, 3, {rowPlan.bands, columnPlan.bands, rowPlan.bands}};
  runPhases(phases, [&](int phase, size_t band, int worker) {
    const Job& job = jobs[worker];
    if (phase == 1) {
      kernel.columns(job, bandBegin(columnPlan, band), bandEnd(columnPlan, band, w));
      return;
    }
    const size_t y0 = bandBegin(rowPlan, band), y1 = bandEnd(rowPlan, band, h);
    if (phase == 0) {
      kernel.rows(job, y0, y1);
    } else {
      dodgeInStretches(kernel, job, y0 * w, (y1 - y0) * w, mirror);
    }
  });
  return true;
}

}  // namespace

void weightTable(float weights[kTaps], float* sum) {
  float total = 0.0f;
  for (int k = -kRadius; k <= kRadius; ++k) {
    const float kf = static_cast<float>(k);
    const float e = (kf * kExponentScale) * kf;
    const double raw = std::exp(static_cast<double>(e)) * static_cast<double>(kPeak);
    weights[k + kRadius] = static_cast<float>(raw);
    total = total + weights[k + kRadius];
  }
  for (int j = 0; j < kTaps; ++j) weights[j] = weights[j] / total;
  *sum = total;
}

bool dodgeWith(const KernelEntry& entry, const int32_t* gray, const int32_t* blurred,
               int32_t* out, size_t n) {
  if (!entry.runsHere()) return false;
  entry.row->dodge(gray, blurred, out, n);
  return true;
}

bool convertSketchWith(const KernelEntry& entry, int32_t* sketch, int32_t* pixels, int width,
                       int height) {
  return entry.runsHere() && convertSketchOn(*entry.row, sketch, pixels, width, height);
}

bool convertSketchOn(const Kernel& kernel, int32_t* sketch, int32_t* pixels, int width,
                     int height, int32_t* result) {
  if (width <= 0 || height <= 0) return true;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  const size_t lanes = static_cast<size_t>(kernel.lanes);
  const BandPlan rowPlan = planBands(h, w, kSketchMinPixels, lanes);
  const BandPlan columnPlan = planBands(rowPlan.request, w, h, kSketchMinPixels, lanes);

  // Working memory, of fixed size: the window of lanes, the weight vectors and the weight sums
  // of one stretch, in one allocation, each part on whole 64-byte lines.
  const size_t windowFloats = (kChunk + 2 * kRadius) * static_cast<size_t>(kernel.lanes);
  const size_t vectorFloats = static_cast<size_t>(kTaps) * static_cast<size_t>(kernel.vectorLanes);
  Scratch memory;
  if (!memory.allocate(Scratch::bytesFor<float>(windowFloats) +
                       Scratch::bytesFor<float>(vectorFloats) + Scratch::bytesFor<float>(kChunk))) {
    return false;
  }
  float* const window = memory.take<float>(windowFloats);
  float* const weightVectors = memory.take<float>(vectorFloats);
  float* const sums = memory.take<float>(kChunk);

  float weights[kTaps];
  float sum = 0.0f;
  weightTable(weights, &sum);
  // The weight sum where all taps lie inside, in the same ascending order as at the borders.
  float fullSum = 0.0f;
  for (int j = 0; j < kTaps; ++j) fullSum = fullSum + weights[j];

  const Job job{sketch, pixels, width, height, weights, fullSum, window, weightVectors, sums,
                chosenRow(kGrayWordsRows).row};
  const Mirror mirror{result, sketch, streams(w * h)};
  if (rowPlan.bands > 1 || columnPlan.bands > 1) {
    // Without the memory for every thread's window, the call runs on one thread.
    if (sketchInBands(kernel, job, rowPlan, columnPlan, windowFloats, vectorFloats, mirror)) {
      return true;
    }
  }
  // Step 1 with the horizontal pass, the vertical pass, and the dodge, in stretches that the
  // mirror copies while in cache.
  kernel.prepare(job.weights, job.weightVectors);
  kernel.rows(job, 0, h);
  kernel.columns(job, 0, w);
  dodgeInStretches(kernel, job, 0, w * h, mirror);
  return true;
}

}  // namespace sketch_detail

bool convertSketchMirrored(int32_t* sketch, int32_t* pixels, int width, int height,
                           int32_t* mirror) {
  using sketch_detail::kSketchKernels;
  return sketch_detail::convertSketchOn(*chosenRow(kSketchKernels).row, sketch, pixels, width,
                                        height, mirror);
}

bool convertSketch(int32_t* sketch, int32_t* pixels, int width, int height) {
  return convertSketchMirrored(sketch, pixels, width, height, nullptr);
}

}  // namespace kesta
