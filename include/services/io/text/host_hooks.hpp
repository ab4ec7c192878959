#pragma once

// The host's hook table and the window-system forwarders: functions only the
// host front end can carry out, kept as process-wide slots with defaults that
// do nothing (or answer a neutral value) until the host installs its own.

#include <cstddef>
#include <functional>
#include <string>

#include <boost/optional.hpp>

#include <ox/ox.hpp>
#include <services/export.hpp>

// The size of the buffer the narrow find-first-file hook writes its answer
// into, terminating NUL included; the hook must not write more.
inline constexpr std::size_t kSvFindFirstFileBufferSize = 1088;

// The hook table the host fills: a null entry leaves its slot unchanged. Each
// slot takes one function for the life of the process.
struct _svIoCallbacks {
    // Writes a NUL-terminated answer of at most kSvFindFirstFileBufferSize
    // bytes (NUL included) into `result`.
    bool (*findFirstFileName)(const char* name, bool flag, char* result);
    void (*sysBeep)();
    int (*sleep)(double seconds);
    oxArray* (*sizeFcn)(const oxArray* array);
    int (*getLineProtocol)();
    void (*setupLineProtocol)();
    void (*writerThreadPassThrough)(bool);
    void (*writerThreadAddCommandText)(char*);
    int (*flushRead)();
    void (*deleteCurrentLine)();
    bool (*findFirstFileNameW)(const std::u16string& name, bool flag, std::u16string& result);
};

// Installs the non-null entries. All entries are checked first: when one
// would replace a different function already installed, std::logic_error
// "attempted to assign funcPtr twice to different values." is thrown and no
// slot changes. Installing the same function again is no error.
SERVICES_API void svSetIoCallbacks(const _svIoCallbacks* table);
// Installs the beep function under the same rule.
SERVICES_API void svSetWS_SysBeepFcn(void (*beep)());
// Replaces the raise-terminal function (null: no change).
SERVICES_API void svSetWS_RaiseXtermFcn(void (*raise)());

SERVICES_API void svWS_DisableUserEvents();
SERVICES_API void svWS_ProcessSynchronousSystemEvents();

SERVICES_API void svSetWS_JavaCallBackFcns(long long (*commandWindowHandle)(),
                                           long long (*desktopHandle)(),
                                           void (*registerNativeWindow)(long long, bool),
                                           void (*showCommandWindow)(),
                                           void (*unregisterNativeWindow)(long long));
SERVICES_API void svResetWS_JavaCallBackFcns();
SERVICES_API long long svWS_JavaGetCommandWindowHWND();
SERVICES_API long long svWS_JavaGetDesktopHWND();
SERVICES_API void svWS_JavaRegisterNativeWindow(long long window, bool flag);
SERVICES_API void svWS_JavaShowCommandWindow();
SERVICES_API void svWS_JavaUnregisterNativeWindow(long long window);
SERVICES_API void svWS_RaiseXterm();

// The host's find-first-file hooks; false (and, for the UTF-16 forms, an
// emptied result) when none is installed.
SERVICES_API bool svFindFirstFileName(const char* name, bool flag, char* result);
SERVICES_API bool svFindFirstFileName(const std::u16string& name, bool flag,
                                      std::u16string& result);
SERVICES_API bool svFindFirstFileNameW(const std::u16string& name, bool flag,
                                       std::u16string& result);

SERVICES_API int svIOGetLineProtocol();
SERVICES_API void svIOSetupLineProtocol();
SERVICES_API void svWriterThreadPassThrough(bool passThrough);
SERVICES_API void svWriterThreadAddCommandText(char* text);

// Flushes the command window's output and error streams; false when either
// is in the bad state afterwards.
SERVICES_API bool ioFlush();
// Reads and clears the pager's stop-printing request: 1 when it was set.
SERVICES_API int ioStopPrinting();

namespace services {

SERVICES_API void svSetWS_EventFcns(bool (*)(int, long long), int (*)(void (*)(long long)),
                                    void (*synchronousEvents)(), void (*)(),
                                    void (*processEvents)());
// Commits display updates, then until `done` answers true: processes events,
// commits, and lets a pending interrupt throw. An empty `done` throws
// std::bad_function_call.
SERVICES_API void svWS_ProcessEventsUntil(const std::function<bool()>& done);
SERVICES_API void svSetWS_WorkProcFcns(int (*add)(void (*)(void*), void*),
                                       int (*remove)(void (*)(void*), void*));
// The installed function's result, or -1.
SERVICES_API int svWS_AddWorkProc(void (*procedure)(void*), void* data);
SERVICES_API int svWS_RemoveWorkProc(void (*procedure)(void*), void* data);
SERVICES_API void svWS_SetExecuteDuringPauseFunctor(bool (*execute)(boost::optional<std::size_t>));
SERVICES_API void svWS_ExecuteDuringPauseOnWindows();

}  // namespace services
