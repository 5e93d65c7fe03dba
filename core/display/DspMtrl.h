// CRgb, CRgbf, CDspLight, CDspMtrl: colours, OpenGL lights and materials with their optional textures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CArchive;
class CESetObj;

// A colour of four bytes: red, green, blue and a fourth byte (opacity where an owner uses one).
// As a 32-bit value red is the lowest byte, so with the fourth byte dropped it is a COLORREF.
class CRgb {
public:
    CRgb() = default;
    CRgb(uint8_t red, uint8_t green, uint8_t blue, uint8_t fourth = 0xFF) : r(red), g(green), b(blue), a(fourth) {}

    CRgb& operator=(uint32_t colour)
    {
        SetCol(colour);
        return *this;
    }
    void SetCol(uint32_t colour);
    void Zero() { r = g = b = a = 0; }
    uint32_t Value() const { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24; }

    // Averages of the colour components; the new colour is opaque.
    CRgb operator+(const CRgb& o) const;
    CRgb& operator+=(const CRgb& o);
    // Components scaled and clamped to 0..255; a negative factor counts as 0.
    CRgb operator*(double factor) const;
    CRgb& operator*=(double factor);
    // Components divided and clamped to 0..255; a negative divisor counts as 0, and dividing by 0 gives
    // 255 for a lit component and 0 for a dark one.
    CRgb operator/(double divisor) const;
    CRgb& operator/=(double divisor);
    bool operator==(const CRgb& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }

    void Serialize(CArchive& ar);
    // "r, g, b" under the key; a text that does not give three numbers leaves the colour alone.
    void Settings(const std::string& key, CESetObj& obj);

    uint8_t r = 0xFF, g = 0xFF, b = 0xFF, a = 0xFF;
};

// A colour of four floats, nominally 0 to 1.
class CRgbf {
public:
    CRgbf() = default;
    CRgbf(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}
    void Serialize(CArchive& ar);
    const float* Data() const { return &r; }

    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
};

// One OpenGL light: a base colour, strength factors for each lighting term, and the values handed to
// OpenGL, derived from them.
class CDspLight {
public:
    CDspLight();
    CDspLight(const CDspLight&) = default;
    CDspLight& operator=(const CDspLight&) = default;
    ~CDspLight() = default;

    // The base colour from a COLORREF; m_colour stays as it is.
    void ConfigureColour(uint32_t colour);
    void CalculateValues();
    // Applies the light to the current context (its position in the modelling coordinates current now).
    void SetupLight() const;
    void LightSwitch(int on) { m_enabled = on; }
    virtual void Settings(CESetObj&) {}

    std::string m_name = "Default";
    int m_enabled = 0;
    uint32_t m_light = 0x4000; // GL_LIGHT0
    uint32_t m_colour = 0xFFFFFF;
    double m_red = 1.0, m_green = 1.0, m_blue = 1.0;
    double m_ambFactor = 0.4, m_difFactor = 1.0, m_specFactor = 0.0;
    float m_ambient[4] = {}, m_diffuse[4] = {}, m_specular[4] = {};
    // Kept and copied with the light for its owners; the light itself does not use them.
    double m_aux[5] = {0, 1, 1, 1, 1};
    float m_position[4] = {500, 500, -500, 0};
    float m_auxf[3] = {0, 0, 1};
};

// One OpenGL material: colours, shininess and an optional texture read from an image file. Copies
// share one texture, which the last copy deletes.
class CDspMtrl {
public:
    CDspMtrl();
    CDspMtrl(const std::string& name, double ar, double ag, double ab, double aa, double dr, double dg, double db,
             double da, double sr, double sg, double sb, double sa, double shininess);
    CDspMtrl(const CDspMtrl&) = default;
    CDspMtrl& operator=(const CDspMtrl&) = default;
    virtual ~CDspMtrl();

    virtual void Settings(CESetObj& obj);
    // Makes the image file (looked up ignoring case; regular files only) the material's texture in the
    // current context. 1 on success, 0 on failure.
    int Load(std::string path);
    void Bind() const;
    void SetMtrl();

    // The texture's GL name, 0 without one.
    uint32_t Texture() const;

    std::string m_name = "Default";
    CRgbf m_ambient, m_diffuse, m_specular;
    float m_shininess = 128.0f;
    float m_transparency = 0.0f;
    int m_dblSided = 1;
    std::string m_texFile;

private:
    struct Tex;
    std::shared_ptr<Tex> m_tex;
    // The texture file whose load failed; it is tried again only once the file name changes.
    std::string m_failedFile;
};
