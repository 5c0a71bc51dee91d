// What the sanitizers instrument in this build, for code that must behave
// differently under them (the block pool poisons the blocks it keeps; tests
// that read the heap's size ask the sanitizer's allocator).
#pragma once

// Whether AddressSanitizer instruments this translation unit: g++ defines
// __SANITIZE_ADDRESS__, clang before 16 only answers __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define KUVO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KUVO_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef KUVO_ADDRESS_SANITIZER
#define KUVO_ADDRESS_SANITIZER 0
#endif
