#include <ovutil/io/RecordStreams.hpp>

#include <atomic>
#include <mutex>

#include <foundation/usm/Detail.hpp>

#include "record_copy.hpp"
#include <fl/i18n/utf.hpp>

namespace ovutil::io {

namespace {

namespace usm = foundation::usm;

// One installed record stream with what its copies need: the mutex that
// makes a copy and a replacement exclusive, and a decoder per stream kind
// for narrow text split inside a UTF-8 sequence.
struct RecordSlot {
    std::mutex mutex;
    RecordStreamPtr stream;
    fl::i18n::Utf8Decoder narrow[2];
};

using detail::anyDiary;
using detail::anyLog;
using detail::gDiaries;
using detail::gLogInstalled;

RecordSlot& processDiarySlot() {
    static RecordSlot* slot = new RecordSlot;  // never destroyed: used at exit
    return *slot;
}

// The calling thread's machine's diary slot; the process's one without a
// machine. A machine's slot is made on first use and ends with the machine.
struct MachineDiarySlot : RecordSlot {
    ~MachineDiarySlot() {
        if (stream) {
            gDiaries.fetch_sub(1, std::memory_order_relaxed);
        }
    }
};

RecordSlot& diarySlot() {
    if (!usm::Detail<usm::scope::Ovm>::isRequiredContextActive()) {
        return processDiarySlot();
    }
    return usm::getOrCreate<MachineDiarySlot, usm::scope::Ovm>();
}

RecordSlot& logSlot() {
    static RecordSlot* slot = new RecordSlot;
    return *slot;
}

void install(RecordSlot& slot, const RecordStreamPtr& stream, bool isDiary) {
    RecordStreamPtr replaced;
    {
        std::lock_guard lock(slot.mutex);
        replaced = std::move(slot.stream);
        slot.stream = stream;
        for (auto& decoder : slot.narrow) {
            decoder = fl::i18n::Utf8Decoder();
        }
        if (isDiary) {
            gDiaries.fetch_add((stream ? 1 : 0) - (replaced ? 1 : 0), std::memory_order_relaxed);
        } else {
            gLogInstalled.store(static_cast<bool>(stream), std::memory_order_relaxed);
        }
    }
    // The former stream is released outside the lock: its owner may still
    // hold it and flush it.
}

void write(RecordSlot& slot, const char16_t* text, std::streamsize n) {
    std::lock_guard lock(slot.mutex);
    if (slot.stream) {
        slot.stream->write(text, n);
    }
}

void writeNarrow(RecordSlot& slot, StreamTypeEnum kind, const char* text, std::streamsize n) {
    std::lock_guard lock(slot.mutex);
    if (!slot.stream) {
        return;
    }
    constexpr int kChunk = 256;
    char16_t out[kChunk + 2];
    int used = 0;
    auto emit = [&](char16_t u) { out[used++] = u; };
    for (std::streamsize i = 0; i < n; ++i) {
        slot.narrow[kind].put(static_cast<unsigned char>(text[i]), emit);
        if (used >= kChunk) {
            slot.stream->write(out, used);
            used = 0;
        }
    }
    if (used != 0) {
        slot.stream->write(out, used);
    }
}

void flush(RecordSlot& slot) {
    std::lock_guard lock(slot.mutex);
    if (slot.stream) {
        slot.stream->flush();
    }
}

}  // namespace

void SetDiaryStreamPtr(const RecordStreamPtr& stream) {
    install(diarySlot(), stream, true);
}

void SetLogStreamPtr(const RecordStreamPtr& stream) {
    install(logSlot(), stream, false);
}

RecordStreamPtr GetDiaryStreamPtr() {
    RecordSlot& slot = diarySlot();
    std::lock_guard lock(slot.mutex);
    return slot.stream;
}

RecordStreamPtr GetLogStreamPtr() {
    RecordSlot& slot = logSlot();
    std::lock_guard lock(slot.mutex);
    return slot.stream;
}

namespace detail {

std::atomic<int> gDiaries{0};
std::atomic<bool> gLogInstalled{false};

void copyToRecords(StreamTypeEnum, const char16_t* text, std::streamsize n, bool diary, bool log) {
    if (n <= 0) {
        return;
    }
    if (diary && anyDiary()) {
        write(diarySlot(), text, n);
    }
    if (log && anyLog()) {
        write(logSlot(), text, n);
    }
}

void copyToRecords(StreamTypeEnum kind, const char* text, std::streamsize n, bool diary, bool log) {
    if (n <= 0) {
        return;
    }
    if (diary && anyDiary()) {
        writeNarrow(diarySlot(), kind, text, n);
    }
    if (log && anyLog()) {
        writeNarrow(logSlot(), kind, text, n);
    }
}

void flushRecords(bool diary, bool log) {
    if (diary && anyDiary()) {
        flush(diarySlot());
    }
    if (log && anyLog()) {
        flush(logSlot());
    }
}

}  // namespace detail

}  // namespace ovutil::io
