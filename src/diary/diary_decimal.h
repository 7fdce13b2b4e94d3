// The powers of ten a double holds exactly (10^22 is the last): a decimal of
// at most 2^53 as its digits times or over one of them is a single correctly
// rounded operation, the very double a full conversion gives. The reader's
// numbers and the CSV's shortest forms rest on it.
// Constants only; any thread.
#pragma once

constexpr int DIARY_EXACT_POWERS = 23;
constexpr double DIARY_EXACT_POWERS_OF_TEN[DIARY_EXACT_POWERS] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
