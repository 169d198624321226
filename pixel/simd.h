// The portable vector types of the kernels, their loads and stores, and bit casts.
//
// GCC/Clang vector types: the compiler lowers them to SSE2 on x86, NEON on arm64 and VFP
// scalar code on armv7 (no double lanes there: exact, never flushed). Loads and stores go
// through memcpy, so they assume neither alignment nor a type the buffer does not have; the
// compilers turn them into single unaligned vector moves.
//
// The helpers have internal linkage (an unnamed namespace): a file built for a wider ISA
// (-mavx2) keeps its own copies, so the linker can never hand one of them to baseline code.
#pragma once

#include <cstdint>
#include <cstring>

namespace kesta::simd {

typedef int32_t i32x2 __attribute__((vector_size(8)));
typedef float f32x2 __attribute__((vector_size(8)));
typedef int32_t i32x4 __attribute__((vector_size(16)));
typedef uint32_t u32x4 __attribute__((vector_size(16)));
typedef int16_t i16x8 __attribute__((vector_size(16)));
typedef int8_t i8x16 __attribute__((vector_size(16)));
typedef int8_t i8x8 __attribute__((vector_size(8)));
typedef uint16_t u16x8 __attribute__((vector_size(16)));
typedef int64_t i64x2 __attribute__((vector_size(16)));
typedef float f32x4 __attribute__((vector_size(16)));
typedef double f64x2 __attribute__((vector_size(16)));
// 256 bits: AVX2 registers in the files built with -mavx2, register pairs elsewhere.
typedef uint32_t u32x8 __attribute__((vector_size(32)));
typedef int32_t i32x8 __attribute__((vector_size(32)));
typedef int16_t i16x16 __attribute__((vector_size(32)));
typedef int8_t i8x32 __attribute__((vector_size(32)));
typedef int64_t i64x4 __attribute__((vector_size(32)));
typedef double f64x4 __attribute__((vector_size(32)));

namespace {

// The vector V held by the elements at p.
template <typename V, typename T>
inline V load(const T* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The lanes of v into the elements at p.
template <typename T, typename V>
inline void store(T* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

// The bits of `v` as another type of the same size (vector, intrinsic type or scalar).
template <typename To, typename From>
inline To bitCast(From v) {
  static_assert(sizeof(To) == sizeof(From), "same size");
  To t;
  std::memcpy(&t, &v, sizeof t);
  return t;
}

}  // namespace
}  // namespace kesta::simd
