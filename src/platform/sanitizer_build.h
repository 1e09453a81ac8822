// QV_ADDRESS_SANITIZER is 1 in a build under AddressSanitizer, whichever
// compiler made it (gcc names it one way, clang another).
#pragma once
#if defined(__SANITIZE_ADDRESS__)
#define QV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ADDRESS_SANITIZER 1
#endif
#endif
