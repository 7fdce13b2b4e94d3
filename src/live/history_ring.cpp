// The fixed ring of kept readings. Pure; the caller serialises access
// (history_ring.h).
#include "live/history_ring.h"

#include <cstdlib>
#include <cstring>

// Zero capacity is refused because the other functions take remainders by it. The ring's fields
// are set only once the allocation has succeeded, so a return of 1 leaves them as they were.
int history_init(HistoryRing* ring, size_t capacity) {
    if (capacity == 0) return 1;
    void* memory = std::calloc(capacity, sizeof(HistoryPoint));
    if (!memory) return 1;
    ring->points = static_cast<HistoryPoint*>(memory);
    ring->capacity = capacity;
    ring->next = 0;
    return 0;
}

void history_free(HistoryRing* ring) {
    std::free(ring->points);
    ring->points = nullptr;
    ring->capacity = 0;
    ring->next = 0;
}

void history_append(HistoryRing* ring, const HistoryPoint& point) {
    // With capacity 4, point 5 lands in slot 1 and overwrites point 1.
    ring->points[ring->next % ring->capacity] = point;
    ring->next++;
}

uint64_t history_oldest(const HistoryRing& ring) {
    // With capacity 4 and next 6, points 2 to 5 are held and the oldest is 2.
    return ring.next > ring.capacity ? ring.next - ring.capacity : 0;
}

size_t history_copy(const HistoryRing& ring, uint64_t* from, HistoryPoint* out, size_t max) {
    uint64_t oldest = history_oldest(ring);
    if (*from < oldest) *from = oldest;
    size_t n = 0;
    while (n < max && *from < ring.next) {
        // Whole runs up to the end of the slots at a time.
        size_t slot = static_cast<size_t>(*from % ring.capacity);
        // In that ring a copy from 2 takes slots 2 and 3, then wraps to slots 0 and 1.
        size_t run = ring.capacity - slot;
        uint64_t left = ring.next - *from;
        if (run > left) run = static_cast<size_t>(left);
        if (run > max - n) run = max - n;
        std::memcpy(out + n, ring.points + slot, run * sizeof(HistoryPoint));
        n += run;
        *from += run;
    }
    return n;
}

bool history_wanted(const HistoryPoint& p, int64_t since, uint32_t now_s) {
    // The first comparison keeps the unsigned subtraction from wrapping: a point stamped after
    // now_s counts as fresh.
    if (now_s >= p.steady_s && now_s - p.steady_s > HISTORY_KEEP_SECONDS) return false;
    return p.time >= since;
}
