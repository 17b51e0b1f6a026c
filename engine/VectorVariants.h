// Loops that gain much from wider vector units are compiled twice where the compiler supports
// it, for AVX2 and for the baseline processor, and the loader picks the variant the machine can
// run. Not under ThreadSanitizer: the loader runs the picking code before the sanitizer has
// started, which crashes. Not with clang 14 either (the fuzzing build): it names the variants of
// a member function so that calls from other files do not find them.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && \
    !defined(__SANITIZE_THREAD__)
#define MARVANE_VECTOR_VARIANTS __attribute__((target_clones("avx2", "default")))
#else
#define MARVANE_VECTOR_VARIANTS
#endif
