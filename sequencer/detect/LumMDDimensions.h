// SLumMDDimensions: the sizes the detect-and-track engine's state is laid out by, which every group of it shares.
#pragma once

struct SLumMDDimensions {
    static constexpr int kSonars = 4;    // sonar slots an engine works on
    static constexpr int kTgtTypes = 12; // target types 0 to 11 are counted and coloured
};
