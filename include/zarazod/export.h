// Marks what the module exports to hosts. Everything else in the module is
// hidden.
#ifndef ZARAZOD_EXPORT_H_
#define ZARAZOD_EXPORT_H_

#if defined(_WIN32)
#if defined(ZARAZOD_BUILDING_MODULE)
#define ZARAZOD_API __declspec(dllexport)
#else
#define ZARAZOD_API __declspec(dllimport)
#endif
#else
#define ZARAZOD_API __attribute__((visibility("default")))
#endif

#if defined(__cplusplus)
#define ZARAZOD_EXTERN_C extern "C"
#else
#define ZARAZOD_EXTERN_C
#endif

#endif  // ZARAZOD_EXPORT_H_
