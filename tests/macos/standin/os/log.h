// Stand-in for <os/log.h> (see Foundation/Foundation.h for what these files promise): writing an
// error to the unified log, as the SDK's os/log.h and os/trace_base.h spell it for a deployment
// target of macOS 10.13 or later. The compiler builds the message's buffer (__builtin_os_log_format),
// and the format must be a string constant.
#pragma once
#include <mach-o/loader.h>
#include <os/availability.h>
#include <os/base.h>
#include <os/object.h>
#include <stdint.h>

// trace_base.h, macOS 10.12: the compiler-made buffer handed to the system with the format.
#define OS_LOG_FORMAT_ERRORS _Pragma("clang diagnostic error \"-Wformat\"")
#define OS_LOG_PRAGMA_PUSH \
  _Pragma("clang diagnostic push") _Pragma("clang diagnostic ignored \"-Wvla\"") OS_LOG_FORMAT_ERRORS
#define OS_LOG_PRAGMA_POP _Pragma("clang diagnostic pop")
#define OS_LOG_STRING(_ns, _var, _str)                                                                     \
  _Static_assert(__builtin_constant_p(_str), "format/label/description argument must be a string constant"); \
  __attribute__((section("__TEXT,__oslogstring,cstring_literals"), internal_linkage)) static const char       \
      _var[] __asm(OS_STRINGIFY(OS_CONCAT(LOS_##_ns, __COUNTER__))) = _str
#define OS_LOG_REMOVE_PARENS(...) __VA_ARGS__
#define OS_LOG_CALL_WITH_FORMAT(fun, fun_args, fmt, ...)                                                 \
  __extension__({                                                                                         \
    OS_LOG_PRAGMA_PUSH OS_LOG_STRING(LOG, _os_fmt_str, fmt);                                              \
    uint8_t _Alignas(16) _os_fmt_buf[__builtin_os_log_format_buffer_size(fmt, ##__VA_ARGS__)];           \
    fun(OS_LOG_REMOVE_PARENS fun_args, _os_fmt_str,                                                       \
        (uint8_t*)__builtin_os_log_format(_os_fmt_buf, fmt, ##__VA_ARGS__),                               \
        (uint32_t)sizeof(_os_fmt_buf)) OS_LOG_PRAGMA_POP;                                                 \
  })
extern "C" struct mach_header __dso_handle;

// log.h, macOS 10.12: the default log, the message types, and an error written to it.
#if OS_OBJECT_USE_OBJC
OS_OBJECT_DECL(os_log);
#else
typedef struct os_log_s* os_log_t;
#endif
extern "C" struct os_log_s _os_log_default API_AVAILABLE(macos(10.12));
#define OS_LOG_DEFAULT OS_OBJECT_GLOBAL_OBJECT(os_log_t, _os_log_default)
OS_ENUM(os_log_type, uint8_t, OS_LOG_TYPE_DEFAULT = 0x00, OS_LOG_TYPE_INFO = 0x01, OS_LOG_TYPE_DEBUG = 0x02,
        OS_LOG_TYPE_ERROR = 0x10, OS_LOG_TYPE_FAULT = 0x11, );
extern "C" bool os_log_type_enabled(os_log_t oslog, os_log_type_t type) API_AVAILABLE(macos(10.12));

// log.h, macOS 10.13: errors have an entry of their own.
extern "C" void _os_log_error_impl(void* dso, os_log_t log, os_log_type_t type, const char* format, uint8_t* buf,
                                   uint32_t size) API_AVAILABLE(macos(10.13));
#define os_log_error(log, format, ...)                                                                \
  __extension__({                                                                                      \
    os_log_t _log_tmp = (log);                                                                         \
    os_log_type_t _type_tmp = OS_LOG_TYPE_ERROR;                                                       \
    if (os_log_type_enabled(_log_tmp, _type_tmp)) {                                                    \
      OS_LOG_CALL_WITH_FORMAT(_os_log_error_impl, (&__dso_handle, _log_tmp, _type_tmp), format, ##__VA_ARGS__); \
    }                                                                                                  \
  })
