// ApiGLES's shader and program operations: compile and link with their logs, attach and detach, use.
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include "Runtime/Logging/LogAssert.h"

namespace
{
    // CreateShader indexes this table with the stage value, so its order must follow
    // ShaderStageGLES and the value must lie between 0 and 5.
    const GLenum kShaderStages[6] = {GL_VERTEX_SHADER, GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
        GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER, GL_COMPUTE_SHADER};
}

GLuint ApiGLES::CreateShader(ShaderStageGLES stage, const char* source)
{
    const GLuint shader = glCreateShader(kShaderStages[stage]);
    glShaderSource(shader, 1, &source, nullptr);
    // The compile status is not read here. CompileShader asks for it later and handles a failure.
    glCompileShader(shader);
    return shader;
}

// Starts no compilation: it reads the result of the one CreateShader began. On failure it logs,
// deletes the shader and overwrites the caller's name.
bool ApiGLES::CompileShader(GLuint* shader)
{
    GLint status = 0;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    if (status == 1)
        return true;
    GLint length = 0;
    glGetShaderiv(*shader, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating null in this length, so a buffer of exactly that size holds the
    // whole log.
    if (length > 0)
    {
        char* log = static_cast<char*>(LUDEX_MALLOC(kMemGfxDevice, length));
        glGetShaderInfoLog(*shader, length, nullptr, log);
        ConsolePrintf("%s\n", log);
        LUDEX_FREE(kMemGfxDevice, log);
    }
    else
        LUDEX_LOG_ERROR("GLSL compilation failed, no infolog provided");
    DeleteShader(shader);
    // Also a name GL never made (0) ends as the invalid name.
    *shader = kInvalidNameGLES;
    return false;
}

void ApiGLES::DeleteShader(GLuint* shader)
{
    if (*shader == 0 || *shader == kInvalidNameGLES)
        return;
    glDeleteShader(*shader);
    *shader = kInvalidNameGLES;
}

// Attaches the stages but does not link. Call Link next and then LinkProgram, which reads the
// result. A name of 0 means the stage is absent.
GLuint ApiGLES::CreateProgram(GLuint vertex, GLuint hull, GLuint domain, GLuint geometry, GLuint fragment)
{
    const GLuint created = glCreateProgram();
    for (GLuint shader : {vertex, hull, domain, geometry, fragment})
    {
        if (shader != 0)
            glAttachShader(created, shader);
    }
    return created;
}

// Unlike CreateProgram this also starts the link, so only LinkProgram has to follow.
GLuint ApiGLES::CreateComputeProgram(GLuint shader)
{
    const GLuint created = glCreateProgram();
    glAttachShader(created, shader);
    glLinkProgram(created);
    return created;
}

void ApiGLES::Link(GLuint linked)
{
    glLinkProgram(linked);
}

bool ApiGLES::LinkProgram(GLuint* linked)
{
    GLint status = 0;
    glGetProgramiv(*linked, GL_LINK_STATUS, &status);
    if (status == 1)
        return true;
    GLint length = 0;
    glGetProgramiv(*linked, GL_INFO_LOG_LENGTH, &length);
    if (length > 0)
    {
        char* log = static_cast<char*>(LUDEX_MALLOC(kMemGfxDevice, length));
        glGetProgramInfoLog(*linked, length, nullptr, log);
        LUDEX_LOG_ERROR("-------- GLSL link error: %s\n\n", log);
        LUDEX_FREE(kMemGfxDevice, log);
    }
    else
        LUDEX_LOG_ERROR("-------- GLSL link failed, no info log provided.");
    DeleteProgram(linked);
    *linked = kInvalidNameGLES;
    return false;
}

void ApiGLES::DeleteProgram(GLuint* deleted)
{
    if (*deleted == 0 || *deleted == kInvalidNameGLES)
        return;
    // GL keeps a program alive while it is current, so it is unbound first. Clearing the shadow
    // also stops UseProgram from skipping a new program that receives the same name.
    if (*deleted == program)
    {
        program = 0;
        programHasTessellation = 0;
        glUseProgram(0);
    }
    glDeleteProgram(*deleted);
    *deleted = kInvalidNameGLES;
}

void ApiGLES::DetachShaders(GLuint detached, GLuint vertex, GLuint hull, GLuint domain, GLuint geometry,
    GLuint fragment)
{
    for (GLuint shader : {vertex, hull, domain, geometry, fragment})
    {
        if (shader != 0)
            glDetachShader(detached, shader);
    }
}

void ApiGLES::UseProgram(GLuint used, bool hasTessellation)
{
    // A skipped call also leaves programHasTessellation as it was, so one program has to be passed
    // with the same flag each time.
    if (shadowEnabled && program == used)
        return;
    program = used;
    programHasTessellation = hasTessellation;
    glUseProgram(used);
}
