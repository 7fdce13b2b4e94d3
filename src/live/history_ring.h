// The readings kept for the live page and /api/history: a ring of fixed
// size allocated once when the server starts, one point per tick while the
// instrument answers and one gap point when it is lost. Pure. The watch
// loop appends on the main thread and the HTTP server copies out on its
// own; the server's live_lock serialises the two (the ring takes none).
#pragma once
#include <cstddef>
#include <cstdint>

// Twenty-four hours of 700 ms ticks, rounded up.
constexpr size_t HISTORY_CAPACITY = (24 * 3600 * 1000 + 699) / 700;
constexpr uint32_t HISTORY_KEEP_SECONDS = 24 * 3600;

enum : uint8_t {
    HISTORY_CONNECTED = 1,   // a reading; without it the point is a gap (the instrument away)
    HISTORY_OVER = 2,        // over its threshold
    HISTORY_HAVE_VALUE = 4,  // value holds a finite normalized value
};

struct HistoryPoint {
    int64_t time;         // local civil seconds (live_time.h)
    double value;         // normalized: Scan 1/s, Gamma µSv/h, Dose µSv, Alpha/Beta 1/(min·cm²)
    const char* unit;     // the diary reader's static UTF-8 text for the value, unit_size bytes
    uint32_t steady_s;    // seconds since the ring was made, by the steady clock: its age
    int8_t mode;          // MeasurementMode; -1 none
    uint8_t flags;        // HISTORY_*
    uint8_t unit_size;
};

struct HistoryRing {
    HistoryPoint* points;  // capacity slots, from calloc: untouched pages cost no memory
    size_t capacity;
    uint64_t next;         // sequence number of the next point; point s sits in slot s % capacity
};

// 0 ok; 1 no memory. capacity at least 1.
int history_init(HistoryRing* ring, size_t capacity);
void history_free(HistoryRing* ring);
void history_append(HistoryRing* ring, const HistoryPoint& point);
// The sequence number of the oldest point still held.
uint64_t history_oldest(const HistoryRing& ring);
// Copies up to max points from sequence number *from on (an overwritten
// one moves to the oldest held) into out, and advances *from past them.
// Returns how many were copied; 0 when *from has reached ring.next.
size_t history_copy(const HistoryRing& ring, uint64_t* from, HistoryPoint* out, size_t max);
// A copied point belongs in an answer for since (civil seconds; INT64_MIN
// for all) at steady time now_s: not older than HISTORY_KEEP_SECONDS and
// not before since.
bool history_wanted(const HistoryPoint& p, int64_t since, uint32_t now_s);
