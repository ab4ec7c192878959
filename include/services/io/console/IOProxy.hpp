#pragma once

// The host's console back end and the console entry points kept for older
// callers.

#include <boost/noncopyable.hpp>

#include <string>

#include <ox/ox.hpp>
#include <services/export.hpp>

namespace services::io {

// The pluggable console back end. The host installs one for the life of the
// process; until it does, a default that does nothing (or answers 0) serves.
// The library does not own the installed proxy.
class SERVICES_API IOProxy : private boost::noncopyable {
  public:
    virtual ~IOProxy();
    virtual int read() const;       // 0
    virtual int flushRead() const;  // 0
    // Erases the current console line: 37 backspaces, 8 blanks and 8
    // backspaces to the command window, then flushes its streams.
    virtual void deleteCurrentLine() const;
    virtual void setCmdWindowLength(int length) const;  // nothing
    virtual int getCmdWindowLength() const;             // 0
    // Null, the buffer untouched.
    virtual char* getCmdWindowCommand(char* buffer, int size) const;
    virtual int getCommandFontSJISFlag() const;  // 0
    virtual void timedBufferFlush() const;       // nothing

    // The installed proxy, or the default one; never null.
    static const IOProxy* getProxy();
    // The first installation wins for the life of the process; later calls
    // (and null) change nothing and report nothing.
    static void setProxy(const IOProxy* const proxy);

  protected:
    IOProxy() = default;
};

// The host hook table's delete-current-line hook (nothing by default).
SERVICES_API void deleteCurrentLine();
// The host hook table's flush-read hook: its answer, -1 by default.
SERVICES_API int flushRead();

namespace legacy {
// The size text of the array in the current print format.
SERVICES_API std::u16string ioSizeString(const oxArray* array);
}  // namespace legacy

}  // namespace services::io

// Console functions of older callers: they do nothing or answer 0.
SERVICES_API void ioBackspace(int count);
SERVICES_API int ioGetCharNoEcho(bool a, bool b);
SERVICES_API int ioGetLineProtocol();
SERVICES_API int ioIsKeyboard();
SERVICES_API void ioResetLineProtocol(bool flag);
SERVICES_API void ioSetupLineProtocol();
SERVICES_API void svClearAlpha();
SERVICES_API void svHomeCursor();
SERVICES_API void svInitTTY();
