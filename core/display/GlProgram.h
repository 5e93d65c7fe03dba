// CGlProgram: one GLSL program (a vertex and a fragment shader) of the current share group, with its
// build log and uniforms, so that drawing code needs no GL 2.0 entry points of its own.
#pragma once

#include <cstdint>
#include <string>

class CGlProgram {
public:
    CGlProgram() = default;
    CGlProgram(const CGlProgram&) = delete;
    CGlProgram& operator=(const CGlProgram&) = delete;
    // The name is left to the share group: the context may be gone by the time this object is.
    ~CGlProgram() = default;

    // Compiles both shaders and links them in the current context. False on failure, with the GL's
    // compile or link log (or the reason) in log; the program is then not usable.
    bool Build(const char* vertexSource, const char* fragmentSource, std::string& log);
    // Built, and still known to the current context: a share group that was torn down takes its
    // programs with it, and the name may then mean nothing or something else.
    bool Usable() const;
    // Deletes the program (its context current) and forgets it.
    void Release();

    // Makes the program current, remembering the one that was; End puts that one back.
    void Begin();
    void End();

    // A uniform's location, -1 when the program has none of that name (a compiler may drop one
    // that does not affect the result).
    int Uniform(const char* name) const;
    // Values of the current program's uniforms; location -1 is ignored, as the GL does.
    static void Set(int location, int v);
    static void Set(int location, float v);
    static void Set(int location, float x, float y);
    static void Set(int location, float x, float y, float z);

private:
    uint32_t m_name = 0;
    int m_previous = 0;
};
