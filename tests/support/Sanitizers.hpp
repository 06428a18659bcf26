#pragma once

// ZID_UNDER_SANITIZER is 1 in a build with the address, thread or memory sanitizer, whose own
// allocator and speed some tests cannot work with. g++ says so with __SANITIZE_*__, clang through
// __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZID_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZID_UNDER_SANITIZER 1
#endif
#endif
#ifndef ZID_UNDER_SANITIZER
#define ZID_UNDER_SANITIZER 0
#endif
