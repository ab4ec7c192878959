#pragma once

// Keys typed while the engine is busy wait in one process-wide buffer (first
// in, first out, 4096 characters) until the engine asks for input; any
// thread may add, count, take and clear. Single-character input takes them
// one by one, else asks the host's getchar hook, else reads the console.

#include <cstddef>
#include <string>

#include <services/export.hpp>

// Queues a typed-ahead character; false, and nothing queued, when the buffer
// is full. The post-add hook, when installed, runs after the character is
// queued (outside the buffer's lock: it may use the buffer).
SERVICES_API bool ioAddTypeAheadChar(char ch);
// Takes the oldest queued character; 0 when none is queued.
SERVICES_API char ioGetTypeAheadChar();
SERVICES_API std::size_t ioGetTypeAheadCount();

// Flushes standard output, then answers the oldest queued character
// (sign-extended); with none queued, the getchar hook's answer to (a, b)
// unless `bypassHook` or no hook is installed; otherwise the console's
// getchar.
SERVICES_API int ioGetChar(int a, bool bypassHook, bool b);

// Install the getchar hook and the post-add hook, once each: installing the
// same function again is no error; another one (null included) throws
// std::logic_error "attempted to assign getchar_fcn twice to different
// values." ("postaddchar_fcn" for the second) and the first stays.
SERVICES_API void ioSetGetCharFcn(int (*getchar)(int, bool));
SERVICES_API void ioSetPostAddCharFcn(void (*postAdd)());

// Whether input is read from standard input: false once set false; otherwise
// true unless a desktop front end is in use.
SERVICES_API bool ioReadingFromStdin();
SERVICES_API void ioSetReadingFromStdin(bool reading);

// The bell of the calling machine: ioBuzz sounds it (the host's beep hook)
// unless it is off; ioGetBuzz 1 while it sounds; ioSetBuzz(0) turns it off,
// any other value on. It starts on for a client with interactive
// capabilities, off otherwise.
SERVICES_API void ioBuzz();
SERVICES_API int ioGetBuzz();
SERVICES_API void ioSetBuzz(int on);

namespace services::io {

// What the queued bytes are in: 0 the terminal's encoding, any other value
// the process's narrow encoding.
using HasTerminalEncoding = int;

// Empties the buffer and returns what it held, converted from the encoding
// named.
SERVICES_API std::u16string ioClearTypeAheadBuffer(HasTerminalEncoding encoding);

}  // namespace services::io
