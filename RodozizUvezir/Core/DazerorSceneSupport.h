#pragma once

#include <QObject>

// Whether this process can draw Qt Quick 3D scenes. The brand mark asks it
// once and draws a flat disc instead when the answer is no, so a machine
// without a usable OpenGL context still gets its window.
class DazerorSceneSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool threeDAvailable READ threeDAvailable CONSTANT)
public:
    explicit DazerorSceneSupport(QObject *parent = nullptr);

    static DazerorSceneSupport &shared();

    bool threeDAvailable() const;

    // The probe itself: Qt Quick is not asked to draw in software, and when
    // it runs on OpenGL a context can be created and made current.
    static bool probe();

    // Call before the first window. Qt Quick cannot open a window at all on
    // OpenGL without a context, so a process that cannot make one draws Qt
    // Quick in software instead (and the brand mark its flat disc). A backend
    // chosen through the environment is left alone.
    static void useSoftwareRendererWithoutOpenGL();

private:
    mutable std::optional<bool> m_available;
};
