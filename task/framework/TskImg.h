// CTskImg: a plain two-dimensional buffer of 32-bit cells (generated volume slices).
#pragma once

#include <cstdint>

class CTskImg {
public:
    CTskImg() = default;
    virtual ~CTskImg();
    CTskImg(const CTskImg&) = delete;
    CTskImg& operator=(const CTskImg&) = delete;

    // Resizes to width x height cells; the contents are not cleared. Either size 0 frees the cells.
    void SetSize(unsigned width, unsigned height);

    uint32_t* cells = nullptr; // row-major, width x height; null when empty
    uint32_t width = 0;
    uint32_t height = 0;
};
