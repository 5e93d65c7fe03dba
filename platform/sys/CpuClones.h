// LUMARO_CPU_CLONES: a hot routine built twice, for x86-64-v3 (AVX2, FMA, the bit instructions) and for the
// baseline, with the loader picking the build for the processor it runs on.
#pragma once

// GCC on x86-64 only. Not under ThreadSanitizer: the chooser runs while the loader relocates, before the
// sanitizer's runtime is up, and its instrumented entry crashes every program that links the library.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define LUMARO_CPU_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define LUMARO_CPU_CLONES
#endif
