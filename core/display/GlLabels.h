// Text labels drawn from outline glyph lists, kept as textures of the pixels they cover, so a label that
// comes back unchanged frame after frame costs one textured quad instead of hundreds of small triangles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <unordered_set>

class CGlLabels {
public:
    // At most maxLabels labels and maxTexels texels are kept; the least recently drawn go first.
    explicit CGlLabels(size_t maxLabels = 512, size_t maxTexels = size_t(2) << 20);
    ~CGlLabels();
    CGlLabels(const CGlLabels&) = delete;
    CGlLabels& operator=(const CGlLabels&) = delete;

    // Draws the glyph codes (made by DspGL::GlyphCodes) through the glyph lists at base, at the origin of
    // the current modelview, as DspGL::CallGlyphCodes does (advance: the glyphs' advances in units of the
    // text height). The pixels come from a kept texture when the label was drawn before at the same size,
    // turn and sub-pixel place and the state leaves the glyphs' look to their coverage alone. A label is
    // kept the second time it is drawn alike: one that changes every frame (a pointer read-out, a zoom
    // under way) is drawn from its glyphs and never pays for the texture.
    void Draw(uint32_t base, const float* advance, const std::string& codes);
    // Deletes every kept texture; a context of the window's share group must be current.
    void Free();
    // New bounds; labels beyond them go at once (with a context of the share group current).
    void SetBounds(size_t maxLabels, size_t maxTexels);

    // False: every label is drawn from its glyphs (for comparisons).
    bool enabled = true;

    size_t Count() const { return m_entries.size(); }
    size_t Texels() const { return m_texels; }
    // Labels drawn from a kept texture, and labels drawn and kept, since the start.
    size_t Hits() const { return m_hits; }
    size_t Misses() const { return m_misses; }

private:
    // What decides a label's pixels: its glyph codes and list base, the linear part of its mapping
    // from glyph units to window pixels and where its origin falls inside a pixel.
    struct Key {
        std::string codes;
        uint32_t base = 0;
        double m[4] = {};
        double fx = 0, fy = 0;
        bool operator==(const Key& o) const;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    struct Entry {
        Key key;
        uint32_t tex = 0;
        int texels = 0; // the texture's size
        // Cut by the viewport's edge when drawn: shown from the texture only with its origin at the same
        // pixel of a viewport of the same size (origin x, y, viewport width, height).
        bool cut = false;
        int cutAt[4] = {};
        // The quad over the label's ink: its corners in the label's own units (as the glyphs are drawn)
        // and in texture coordinates; none for a label without ink.
        bool ink = false;
        double corner[4][2] = {};
        float s0 = 0, t0 = 0, s1 = 0, t1 = 0;
    };
    using Lru = std::list<Entry>;

    Entry* Make(const Key& key, int dx, int dy, int w, int h, int originX, int originY, const int viewport[4]);
    void DrawQuad(const Entry& e);
    void Evict();

    size_t m_maxLabels, m_maxTexels;
    size_t m_texels = 0;
    size_t m_hits = 0, m_misses = 0;
    Lru m_entries; // most recently drawn first
    std::unordered_map<Key, Lru::iterator, KeyHash> m_index;
    // Labels drawn once from their glyphs, not kept yet (forgotten all at once when it grows too large).
    std::unordered_set<Key, KeyHash> m_seen;
};
