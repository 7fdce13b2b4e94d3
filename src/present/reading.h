// The evaluated reading of the current mode. Written on the session's thread
// by evaluate_reading; over_threshold is also read by the recorder thread and
// crossing_pending is cleared by the diary, hence both atomic.
#pragma once
#include <atomic>

struct Reading {
    char value_text[32];
    char background_text[32];
    char unit_text[32];
    int unit_squared;
    double ratio;
    std::atomic<int> over_threshold;
    int was_over;
    std::atomic<int> crossing_pending;
};
extern Reading reading;

// Evaluates value against threshold for device_status.mode and .language.
void evaluate_reading(double value, double threshold);
